/*
 * Maps a command name from the front end to a CommandId, reads that command's arguments and runs
 * it, either inline or as a runtime task. invoke_handler is the entry point: match_command
 * resolves the name, and spawn_command schedules a task that wraps the reply so only its first
 * answer is delivered. Inside that task, start_command either calls run_command, which answers
 * synchronously, or hands notion_create_page and notion_append_blocks both `later` and the reply,
 * so they can answer from a delayed continuation. An argument refusal becomes the call's answer
 * before any command body runs.
 */
#include "main/dispatch.h"

#include <atomic>
#include <memory>
#include <thread>

#include "main/args.h"
#include "main/guarded_call.h"

namespace kestrava {

// Bucketing by length means a name of an unlisted length, such as 8 or 15 characters, is refused
// without a single string comparison. "get_track" has 9 characters and meets one candidate; an
// 11-character name is compared against up to eight.
std::optional<CommandId> match_command(std::string_view name) {
  using enum CommandId;
  struct Entry {
    std::string_view name;
    CommandId id;
  };
  // Returns the id of the first entry whose name equals the whole `name`. Names within a bucket
  // are distinct, so their order only changes how many comparisons are made.
  auto first_of = [&](std::initializer_list<Entry> entries) -> std::optional<CommandId> {
    for (const auto& entry : entries)
      if (entry.name == name) return entry.id;
    return std::nullopt;
  };
  switch (name.size()) {
    case 9:
      return first_of({{"get_track", get_track}});
    case 11:
      return first_of({{"create_edit", create_edit}, {"commit_edit", commit_edit},
                       {"delete_edit", delete_edit}, {"get_listing", get_listing},
                       {"get_details", get_details}, {"list_images", list_images},
                       {"proxy_image", proxy_image}, {"analyze_aab", analyze_aab}});
    case 12:
      return first_of({{"upload_image", upload_image}, {"update_track", update_track},
                       {"diagnose_app", diagnose_app}});
    case 13:
      return first_of({{"validate_edit", validate_edit}, {"upload_bundle", upload_bundle},
                       {"fetch_reviews", fetch_reviews}});
    case 14:
      return first_of({{"update_listing", update_listing}, {"update_details", update_details}});
    case 16:
      return first_of({{"test_google_auth", test_google_auth},
                       {"check_app_exists", check_app_exists}});
    case 17:
      return first_of({{"delete_all_images", delete_all_images},
                       {"search_play_store", search_play_store}});
    case 18:
      return first_of({{"notion_create_page", notion_create_page}});
    case 20:
      return first_of({{"notion_append_blocks", notion_append_blocks},
                       {"fetch_public_listing", fetch_public_listing}});
    case 22:
      return first_of({{"notion_test_connection", notion_test_connection}});
    case 23:
      return first_of({{"check_connection_status", check_connection_status}});
    case 24:
      return first_of({{"set_service_account_path", set_service_account_path}});
    case 25:
      return first_of({{"read_service_account_info", read_service_account_info}});
    default:
      return std::nullopt;
  }
}

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

// Unwraps one argument read, or leaves run_command with the reader's refusal text.
#define KST_ARG(var, expr)                               \
  auto var##_read = (expr);                              \
  if (!var##_read) return fail(std::move(var##_read).error()); \
  auto var = std::move(*var##_read)

// Each case reads its arguments in the listed order through KST_ARG and returns the reader's
// refusal for the first one that fails, so later arguments are not read. The command body is
// called with the unwrapped values only when every read succeeds.
CommandResult run_command(CommandId id, std::string_view name, const Json& args,
                          CommandContext& ctx) {
  namespace cmd = commands;
  const args::ArgReader in(name, args);
  switch (id) {
    case CommandId::set_service_account_path: {
      KST_ARG(path, in.text("path"));
      return cmd::set_service_account_path(ctx, path);
    }
    case CommandId::test_google_auth:
    case CommandId::read_service_account_info:
    case CommandId::check_connection_status: {
      // No arguments are read, but arguments that are no object are refused as everywhere else.
      if (auto shape = in.shape_error()) return fail(std::move(*shape));
      if (id == CommandId::test_google_auth) return cmd::test_google_auth(ctx);
      if (id == CommandId::read_service_account_info) return cmd::read_service_account_info(ctx);
      return cmd::check_connection_status(ctx);
    }
    case CommandId::notion_test_connection: {
      KST_ARG(token, in.text("token"));
      KST_ARG(page_id, in.text("pageId"));
      return cmd::notion_test_connection(ctx, token, page_id);
    }
    case CommandId::notion_create_page:
    case CommandId::notion_append_blocks: {
      // On the calling thread, the waits between attempts are plain sleeps.
      CommandResult answer;
      // start_command does not send these two ids back to run_command, so there is no loop.
      // Because this `later` sleeps and then runs the continuation in place, every continuation
      // the command schedules finishes before start_command returns, and `answer` holds whatever
      // reached the reply.
      start_command(
          id, name, args, ctx,
          [](std::chrono::milliseconds wait, std::function<void()> then) {
            std::this_thread::sleep_for(wait);
            then();
          },
          [&answer](CommandResult result) { answer = std::move(result); });
      return answer;
    }
    case CommandId::create_edit: {
      KST_ARG(package, in.text("packageName"));
      return cmd::create_edit(ctx, package);
    }
    case CommandId::validate_edit:
    case CommandId::commit_edit:
    case CommandId::delete_edit:
    case CommandId::get_details: {
      KST_ARG(package, in.text("packageName"));
      KST_ARG(edit, in.text("editId"));
      // The outer case already limits id to these four, so default here can only be get_details.
      switch (id) {
        case CommandId::validate_edit: return cmd::validate_edit(ctx, package, edit);
        case CommandId::commit_edit: return cmd::commit_edit(ctx, package, edit);
        case CommandId::delete_edit: return cmd::delete_edit(ctx, package, edit);
        default: return cmd::get_details(ctx, package, edit);
      }
    }
    case CommandId::get_listing: {
      KST_ARG(package, in.text("packageName"));
      KST_ARG(edit, in.text("editId"));
      KST_ARG(language, in.text("language"));
      return cmd::get_listing(ctx, package, edit, language);
    }
    case CommandId::update_listing: {
      KST_ARG(package, in.text("packageName"));
      KST_ARG(edit, in.text("editId"));
      KST_ARG(listing, in.listing("listing"));
      return cmd::update_listing(ctx, package, edit, listing);
    }
    case CommandId::update_details: {
      KST_ARG(package, in.text("packageName"));
      KST_ARG(edit, in.text("editId"));
      KST_ARG(details, in.details("details"));
      return cmd::update_details(ctx, package, edit, details);
    }
    case CommandId::upload_bundle: {
      KST_ARG(package, in.text("packageName"));
      KST_ARG(edit, in.text("editId"));
      KST_ARG(path, in.text("aabPath"));
      return cmd::upload_bundle(ctx, package, edit, path);
    }
    case CommandId::get_track: {
      KST_ARG(package, in.text("packageName"));
      KST_ARG(edit, in.text("editId"));
      KST_ARG(track, in.text("track"));
      return cmd::get_track(ctx, package, edit, track);
    }
    case CommandId::update_track: {
      KST_ARG(package, in.text("packageName"));
      KST_ARG(edit, in.text("editId"));
      KST_ARG(track, in.text("track"));
      KST_ARG(version_code, in.text("versionCode"));
      KST_ARG(fraction, in.optional_fraction("userFraction"));
      return cmd::update_track(ctx, package, edit, track, version_code, fraction);
    }
    case CommandId::check_app_exists: {
      KST_ARG(package, in.text("packageName"));
      return cmd::check_app_exists(ctx, package);
    }
    case CommandId::diagnose_app: {
      KST_ARG(package, in.text("packageName"));
      return cmd::diagnose_app(ctx, package);
    }
    case CommandId::upload_image: {
      KST_ARG(package, in.text("packageName"));
      KST_ARG(edit, in.text("editId"));
      KST_ARG(type, in.text("imageType"));
      KST_ARG(path, in.text("filePath"));
      KST_ARG(language, in.text("language"));
      return cmd::upload_image(ctx, package, edit, type, path, language);
    }
    case CommandId::list_images:
    case CommandId::delete_all_images: {
      KST_ARG(package, in.text("packageName"));
      KST_ARG(edit, in.text("editId"));
      KST_ARG(type, in.text("imageType"));
      KST_ARG(language, in.text("language"));
      return id == CommandId::list_images
                 ? cmd::list_images(ctx, package, edit, type, language)
                 : cmd::delete_all_images(ctx, package, edit, type, language);
    }
    case CommandId::proxy_image: {
      KST_ARG(url, in.text("url"));
      return cmd::proxy_image(ctx, url);
    }
    case CommandId::analyze_aab: {
      KST_ARG(path, in.text("aabPath"));
      return cmd::analyze_aab(ctx, path);
    }
    case CommandId::search_play_store: {
      KST_ARG(query, in.text("query"));
      KST_ARG(max, in.optional_usize("maxResults"));
      return cmd::search_play_store(ctx, query, max);
    }
    case CommandId::fetch_public_listing: {
      KST_ARG(package, in.text("packageName"));
      return cmd::fetch_public_listing(ctx, package);
    }
    case CommandId::fetch_reviews: {
      KST_ARG(package, in.text("packageName"));
      KST_ARG(max, in.optional_u32("maxResults"));
      return cmd::fetch_reviews(ctx, package, max);
    }
  }
  // Reached only when `id` holds a value that is not one of the named enumerators, since every
  // named case returns.
  return fail(command_not_found(name));
}

// Every id other than the two Notion commands is run to completion by run_command and answered
// once through `reply` before this returns.
void start_command(CommandId id, std::string_view name, const Json& args, CommandContext& ctx,
                   const RunLater& later, Reply reply) {
  namespace cmd = commands;
  if (id != CommandId::notion_create_page && id != CommandId::notion_append_blocks) {
    reply(run_command(id, name, args, ctx));
    return;
  }
  const args::ArgReader in(name, args);
  // The lambda captures `in`, `ctx` and `reply` by reference and runs immediately, so nothing
  // outlives this call through it. KST_ARG's early return leaves the lambda with the refusal and
  // `reply` untouched, while a successful path moves `reply` into the command.
  auto body = [&]() -> CommandResult {
    if (id == CommandId::notion_create_page) {
      KST_ARG(token, in.text("token"));
      KST_ARG(parent, in.text("parentPageId"));
      KST_ARG(title, in.text("title"));
      cmd::notion_create_page(ctx, token, parent, title, later, std::move(reply));
    } else {
      KST_ARG(token, in.text("token"));
      KST_ARG(page_id, in.text("pageId"));
      KST_ARG(text, in.text("textContent"));
      cmd::notion_append_blocks(ctx, token, page_id, text, later, std::move(reply));
    }
    // Only marks that every argument was read; its value is never delivered, because the command
    // answers through the moved-in reply.
    return Json(nullptr);
  };
  // Only an argument refusal comes back here; the command itself answers through `reply`.
  if (auto refused = body(); !refused) reply(std::move(refused));
}

#undef KST_ARG

// `runtime` is captured by reference in the task and in every `later` it hands out, so it must
// outlive every scheduled continuation.
void spawn_command(TaskRuntime& runtime, std::string name, Reply reply, CommandStart start) {
  runtime.spawn([&runtime, name = std::move(name), reply = std::move(reply),
                 start = std::move(start)]() mutable {
    // The answer may come later, from a continuation on another worker; whatever comes first,
    // the body's answer or the text of what it threw, is the only one.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // Copies of `once` share one flag. Whichever copy calls first flips it with exchange and
    // delivers; every later call, from a continuation or a catch, sees true and is dropped.
    Reply once = [answered, reply = std::move(reply)](CommandResult result) {
      if (!answered->exchange(true)) reply(std::move(result));
    };
    // Each continuation runs as its own runtime task after `wait`. An exception escaping it is
    // turned into the failure text here, since it no longer runs inside the try below.
    const RunLater later = [&runtime, name, once](std::chrono::milliseconds wait,
                                                  std::function<void()> then) {
      runtime.spawn_after(wait, [name, once, then = std::move(then)] {
        try {
          then();
        } catch (...) {
          once(fail(failure_text(name)));
        }
      });
    };
    // Covers only what `start` throws on this worker; if the body has already answered, the
    // failure text is discarded by `once`.
    try {
      start(later, once);
    } catch (...) {
      once(fail(failure_text(name)));
    }
  });
}

// An unknown name returns false before anything is spawned, so `reply` is never called for it. For
// a known name, the task owns copies of the name, the arguments and the context, since the
// caller's may be gone before a worker runs it.
bool invoke_handler(std::string_view name, Json args, Reply reply, CommandContext ctx,
                    TaskRuntime& runtime) {
  auto id = match_command(name);
  if (!id) return false;
  spawn_command(runtime, std::string(name), std::move(reply),
                [id = *id, name = std::string(name), args = std::move(args), ctx](
                    const RunLater& later, Reply once) mutable {
                  start_command(id, name, args, ctx, later, std::move(once));
                });
  return true;
}

}  // namespace kestrava
