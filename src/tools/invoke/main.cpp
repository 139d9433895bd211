// kestrava-invoke: runs own commands headlessly through the real dispatcher, argument reader and
// task runtime, with one AppState for the whole run.
//
//   standard input:  one command per line, "COMMAND JSON-ARGS" (the arguments may be omitted)
//   standard output: one line per command, {"ok": RESULT} or {"error": "TEXT"}, in input order
//
// Commands run one after the other. With --parallel, every line is dispatched at once and the
// answers are printed (still in input order) when all have arrived.
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "main/app_state.h"
#include "main/dispatch.h"
#include "main/endpoints.h"
#include "main/open_file_limit.h"
#include "main/task_runtime.h"
#include "net/json_reader.h"

using namespace kestrava;

namespace {

std::string answer_line(const CommandResult& result) {
  Json line = Json::object();
  if (result) line["ok"] = *result;
  else line["error"] = result.error();
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::future<CommandResult> dispatch_line(const std::string& line, CommandContext ctx,
                                         TaskRuntime& runtime) {
  auto promise = std::make_shared<std::promise<CommandResult>>();
  auto future = promise->get_future();
  auto space = line.find(' ');
  std::string name = line.substr(0, space);
  std::string arg_text = space == std::string::npos ? "" : line.substr(space + 1);
  Json args = Json::object();
  if (arg_text.find_first_not_of(" \t\r") != std::string::npos) {
    auto read = net::read_json(arg_text, net::kPageMessage);
    if (!read) {
      promise->set_value(fail("kestrava-invoke: arguments are not JSON: " + arg_text));
      return future;
    }
    args = std::move(read->value);
  }
  bool handled = invoke_handler(name, std::move(args),
                                [promise](CommandResult result) { promise->set_value(std::move(result)); },
                                ctx, runtime);
  if (!handled) promise->set_value(fail(command_not_found(name)));
  return future;
}

}  // namespace

int main(int argc, char** argv) {
  // As the application does at start, so a run of many waiting commands meets the same limit.
  if (auto problem = raise_open_file_limit()) std::cerr << *problem << "\n";
  bool parallel = argc > 1 && std::string(argv[1]) == "--parallel";
  auto endpoints = load_endpoints();
  if (endpoints.error) {
    std::cerr << *endpoints.error << "\n";
    return 2;
  }
  AppState state;
  TaskRuntime runtime;
  CommandContext ctx{state, endpoints.endpoints};

  std::vector<std::future<CommandResult>> pending;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto future = dispatch_line(line, ctx, runtime);
    if (parallel) {
      pending.push_back(std::move(future));
    } else {
      std::cout << answer_line(future.get()) << std::endl;
    }
  }
  for (auto& future : pending) std::cout << answer_line(future.get()) << std::endl;
  return 0;
}
