#include "shell/ipc.h"

#include <openssl/rand.h>

#include <cstdio>
#include <stdexcept>

#include "main/dispatch.h"
#include "main/hex.h"
#include "net/json_reader.h"

namespace kestrava::shell {

std::string random_ipc_key() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the IPC key");
  std::string key;
  char digits[3];
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    key += digits;
  }
  return key;
}

std::string bridge_script(std::string_view key, std::string_view gemini_base) {
  const std::string key_literal = Json(std::string(key)).dump();
  const std::string base_literal =
      Json(std::string(gemini_base)).dump(-1, ' ', true, Json::error_handler_t::replace);
  const std::string handler_literal = Json(std::string(kIpcHandlerName)).dump();
  return R"JS((function () {
  'use strict';
  if (window.__KESTRAVA_IPC__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers[)JS" + handler_literal + R"JS(];
  if (!channel) return;
  var key = )JS" + key_literal + R"JS(;
  var listeners = new Map();
  function invoke(cmd, args) {
    var message;
    try {
      message = JSON.stringify({ key: key, cmd: String(cmd), args: args === undefined || args === null ? {} : args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return channel.postMessage(message).then(function (text) {
      var answer = JSON.parse(text);
      if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
      return answer.ok;
    });
  }
  function listen(event, handler) {
    var set = listeners.get(event);
    if (!set) { set = new Set(); listeners.set(event, set); }
    var entry = function (payload) { handler({ event: event, payload: payload }); };
    set.add(entry);
    return Promise.resolve(function unlisten() { set.delete(entry); });
  }
  function emit(event, payload) {
    var set = listeners.get(event);
    if (!set) return;
    set.forEach(function (entry) {
      try { entry(payload); } catch (error) { console.error('[Kestrava]', error); }
    });
  }
  var ready = handlers[)JS" + Json(std::string(kReadyHandlerName)).dump() + R"JS(];
  if (ready) {
    document.addEventListener('DOMContentLoaded', function () { ready.postMessage(''); }, { once: true });
  }
  Object.defineProperty(window, '__KESTRAVA_IPC__', {
    value: Object.freeze({ invoke: invoke, listen: listen, __emit: emit }),
    enumerable: false, configurable: false, writable: false
  });
  Object.defineProperty(window, '__KESTRAVA_GEMINI_BASE__', {
    value: )JS" + base_literal + R"JS(, enumerable: false, configurable: false, writable: false
  });
})();
)JS";
}

std::string event_script(std::string_view event, const Json& payload) {
  return "window.__KESTRAVA_IPC__ && window.__KESTRAVA_IPC__.__emit(" +
         Json(std::string(event)).dump(-1, ' ', true, Json::error_handler_t::replace) + ", " +
         payload.dump(-1, ' ', true, Json::error_handler_t::replace) + ");";
}

namespace {

// The code unit of a "\uXXXX" escape starting at `at`, or -1.
int escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// JSON.stringify writes a string's unpaired UTF-16 surrogate (half of an emoji cut by a
// substring, say) as a lone "\ud83d" escape, which is no Unicode text and which the parser
// refuses. Each becomes U+FFFD, as the page's own text encoder would write it.
std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      out.push_back(c);
      continue;
    }
    if (c == '"') {
      in_string = false;
      out.push_back(c);
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) {
      out.push_back(c);
      continue;
    }
    const int unit = escaped_unit(text, i);
    if (unit < 0) {  // any other escape: both characters as they are
      out.append(text.substr(i, 2));
      ++i;
      continue;
    }
    if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(text, i + 6))) {
      out.append(text.substr(i, 12));
      i += 11;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      out.append("\\ufffd");
      i += 5;
    } else {
      out.append(text.substr(i, 6));
      i += 5;
    }
  }
  return out;
}

}  // namespace

std::optional<IpcMessage> parse_ipc_message(std::string_view text, std::string_view key) {
  auto read = net::read_json(text, net::kPageMessage);
  if (!read) read = net::read_json(replace_lone_surrogates(text), net::kPageMessage);
  if (!read) return std::nullopt;
  Json& message = read->value;
  if (!message.is_object()) return std::nullopt;
  auto key_it = message.find("key");
  if (key_it == message.end() || !key_it->is_string() || key_it->get_ref<const std::string&>() != key)
    return std::nullopt;
  auto cmd_it = message.find("cmd");
  if (cmd_it == message.end() || !cmd_it->is_string()) return std::nullopt;
  IpcMessage parsed{cmd_it->get<std::string>(), Json::object()};
  // Arguments that are no object still reach the command, whose reader names the type problem.
  if (auto args_it = message.find("args"); args_it != message.end() && !args_it->is_null())
    parsed.args = std::move(*args_it);
  return parsed;
}

std::string reply_text(const CommandResult& result) {
  Json answer = Json::object();
  if (result) answer["ok"] = *result;
  else answer["error"] = result.error();
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

IpcRouter::IpcRouter(const FacilityRegistry& facilities, CommandContext commands,
                     TaskRuntime& runtime, Host& host, std::string window_label)
    : facilities_(facilities),
      commands_(commands),
      runtime_(runtime),
      host_(host),
      window_label_(std::move(window_label)) {}

void IpcRouter::route(std::string cmd, Json args, Reply reply) {
  if (observer_) observer_(cmd);
  Host& host = host_;
  Reply on_main = [&host, reply = std::move(reply)](CommandResult result) {
    host.post([reply, result = std::move(result)]() mutable { reply(std::move(result)); });
  };
  if (cmd.starts_with("plugin:")) {
    facilities_.route(cmd, std::move(args), window_label_, std::move(on_main));
    return;
  }
  if (!invoke_handler(cmd, std::move(args), on_main, commands_, runtime_))
    on_main(fail(command_not_found(cmd)));
}

}  // namespace kestrava::shell
