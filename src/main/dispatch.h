#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "main/command_result.h"
#include "main/commands.h"
#include "main/task_runtime.h"

namespace kestrava {

enum class CommandId {
  get_track,
  create_edit, commit_edit, delete_edit, get_listing, get_details, list_images, proxy_image,
  analyze_aab,
  upload_image, update_track, diagnose_app,
  validate_edit, upload_bundle, fetch_reviews,
  update_listing, update_details,
  test_google_auth, check_app_exists,
  delete_all_images, search_play_store,
  notion_create_page,
  notion_append_blocks, fetch_public_listing,
  notion_test_connection,
  check_connection_status,
  set_service_account_path,
  read_service_account_info,
};

// Exact, case-sensitive match of a whole command name: a switch on the length, then the names of
// that length in a fixed order.
std::optional<CommandId> match_command(std::string_view name);

// Reads the command's arguments and runs its body on the calling thread (waits between
// attempts included).
CommandResult run_command(CommandId id, std::string_view name, const Json& args,
                          CommandContext& ctx);

// Reads the arguments and starts the command; the answer goes to `reply`, at once or, for a
// command that waits between attempts, from the continuation `later` runs.
void start_command(CommandId id, std::string_view name, const Json& args, CommandContext& ctx,
                   const RunLater& later, Reply reply);

// Starts a command: answers through `once`, at once or from a continuation it hands to `later`.
using CommandStart = std::function<void(const RunLater& later, Reply once)>;

// Runs `start` as a task of the runtime. Whatever it or one of its continuations throws answers
// the call as "Command NAME failed: WHAT"; `reply` receives the first answer only.
void spawn_command(TaskRuntime& runtime, std::string name, Reply reply, CommandStart start);

// The shell's handler for every name that is not a facility's. Returns false (the call dropped)
// when the name is not an own command; otherwise spawns the command on the runtime and returns
// true at once. `reply` receives the result or the error text, from a worker thread.
bool invoke_handler(std::string_view name, Json args, Reply reply, CommandContext ctx,
                    TaskRuntime& runtime);

// The bridge's answer for a name nobody handles.
std::string command_not_found(std::string_view name);

}  // namespace kestrava
