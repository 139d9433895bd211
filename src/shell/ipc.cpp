#include "shell/ipc.h"

#include <openssl/rand.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "main/dispatch.h"
#include "main/hex.h"
#include "net/http_client.h"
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

namespace {

std::string ascii_dump(const Json& value) {
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

// `value` as ascii_dump writes it, level by level from a stack of its own instead of by recursion,
// so that however deeply the page nests a payload, the thread's stack is not what limits it.
std::string ascii_dump_flat(const Json& value) {
  struct Level {
    const Json* container;
    Json::const_iterator next;
  };
  std::string out;
  std::vector<Level> open;
  // Writes a scalar or an empty container whole; opens any other container.
  auto start = [&](const Json& v) {
    if (!v.is_structured() || v.empty()) {
      out += ascii_dump(v);
      return;
    }
    out += v.is_object() ? '{' : '[';
    open.push_back({&v, v.cbegin()});
  };
  start(value);
  while (!open.empty()) {
    Level& level = open.back();
    if (level.next == level.container->cend()) {
      out += level.container->is_object() ? '}' : ']';
      open.pop_back();
      continue;
    }
    if (level.next != level.container->cbegin()) out += ',';
    if (level.container->is_object()) {
      out += ascii_dump(Json(level.next.key()));
      out += ':';
    }
    const Json& child = *level.next;
    ++level.next;
    start(child);  // may grow the stack: `level` is not used past here
  }
  return out;
}

}  // namespace

std::string event_script(std::string_view event, const Json& payload) {
  return "window.__KESTRAVA_IPC__ && window.__KESTRAVA_IPC__.__emit(" +
         ascii_dump(Json(std::string(event))) + ", " + ascii_dump_flat(payload) + ");";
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

namespace {

// Bytes `c` takes inside a JSON string as the serializer writes it: \" \\ \b \f \n \r \t, the
// other control characters as \u00XX, everything else as it is.
std::size_t escaped_size(unsigned char c) {
  switch (c) {
    case '"': case '\\': case '\b': case '\f': case '\n': case '\r': case '\t': return 2;
    default: return c < 0x20 ? 6 : 1;
  }
}

// {"KEY":"TEXT"} for UTF-8 `text`, the same bytes as the serializer's, written into one buffer of
// the exact size: a large text costs its answer and nothing more.
std::string text_answer(std::string_view key, std::string_view text) {
  std::size_t size = key.size() + 7;
  for (char c : text) size += escaped_size(static_cast<unsigned char>(c));
  std::string out;
  out.reserve(size);
  out += "{\"";
  out += key;
  out += "\":\"";
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (escaped_size(c) == 1) continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\b': out += 'b'; break;
      case '\f': out += 'f'; break;
      case '\n': out += 'n'; break;
      case '\r': out += 'r'; break;
      case '\t': out += 't'; break;
      default:
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text.substr(plain));
  out += "\"}";
  return out;
}

}  // namespace

std::string reply_text(CommandResult result) {
  // A text answer (a file read whole, say) is written straight from the text; it is taken out of
  // the result, so its memory goes with the call.
  if (result && result->is_string()) {
    const std::string text = std::move(result->get_ref<std::string&>());
    if (net::is_utf8(text)) return text_answer("ok", text);
    return Json{{"ok", text}}.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  Json answer = Json::object();
  if (result) answer["ok"] = std::move(*result);
  else answer["error"] = std::move(result.error());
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
