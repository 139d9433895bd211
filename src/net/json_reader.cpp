#include "net/json_reader.h"

#include <vector>

namespace kestrava::net {
namespace {

// Builds the document from parser events, noting keys that repeat within one object.
class DocumentBuilder {
public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit DocumentBuilder(std::string_view text) : text_(text) {}

  bool null() { return place(Json(nullptr)); }
  bool boolean(bool value) { return place(Json(value)); }
  bool number_integer(number_integer_t value) { return place(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return place(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return place(Json(value)); }
  bool string(string_t& value) { return place(Json(std::move(value))); }
  bool binary(binary_t& value) { return place(Json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& key) {
    Frame& frame = stack_.back();
    if (frame.node->contains(key))
      document_.duplicate_keys.insert(json_pointer_child(frame.pointer, key));
    frame.pending_key = std::move(key);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) {
    error_ = describe(position, ex.what());
    return false;
  }

  JsonDocument take() { return std::move(document_); }
  const std::string& error() const { return error_; }

private:
  struct Frame {
    Json* node;
    std::string pointer;
    std::string pending_key;
  };

  // Puts a finished value where it belongs and answers its slot and pointer.
  std::pair<Json*, std::string> insert(Json value) {
    if (stack_.empty()) {
      document_.value = std::move(value);
      return {&document_.value, ""};
    }
    Frame& parent = stack_.back();
    if (parent.node->is_array()) {
      std::string pointer = parent.pointer + "/" + std::to_string(parent.node->size());
      parent.node->push_back(std::move(value));
      return {&parent.node->back(), std::move(pointer)};
    }
    Json& slot = (*parent.node)[parent.pending_key];
    slot = std::move(value);
    return {&slot, json_pointer_child(parent.pointer, parent.pending_key)};
  }

  bool place(Json value) {
    insert(std::move(value));
    return true;
  }

  // Only the innermost open container ever grows, so the pointers held for its ancestors stay
  // valid until they are closed.
  bool open(Json container) {
    auto [slot, pointer] = insert(std::move(container));
    stack_.push_back(Frame{slot, std::move(pointer), {}});
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  // The parser's message without the input it quotes, placed by line and column.
  std::string describe(std::size_t position, std::string_view message) const {
    std::string what = "syntax error";
    constexpr std::string_view kMarker = "syntax error while parsing ";
    if (auto at = message.find(kMarker); at != std::string_view::npos) {
      std::string_view rest = message.substr(at + kMarker.size());
      auto dash = rest.find(" - ");
      std::string_view context = rest.substr(0, dash);
      std::string_view detail = dash == std::string_view::npos ? "" : rest.substr(dash + 3);
      if (auto quote = detail.find("; last read: "); quote != std::string_view::npos)
        detail = detail.substr(0, quote);
      what = "syntax error while parsing " + std::string(context);
      if (!detail.empty())
        what += ": " + std::string(detail);
    }
    // `position` counts the characters read, the offending one included.
    std::size_t offset = position == 0 ? 0 : position - 1;
    if (offset > text_.size())
      offset = text_.size();
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return what + " at line " + std::to_string(line) + " column " +
           std::to_string(offset - line_start + 1);
  }

  std::string_view text_;
  JsonDocument document_;
  std::vector<Frame> stack_;
  std::string error_;
};

} // namespace

std::string json_kind(const Json& value) {
  switch (value.type()) {
  case Json::value_t::null:
    return "null";
  case Json::value_t::boolean:
    return "boolean";
  case Json::value_t::number_integer:
  case Json::value_t::number_unsigned:
    return "integer";
  case Json::value_t::number_float:
    return "floating point";
  case Json::value_t::string:
    return "string";
  case Json::value_t::array:
    return "sequence";
  case Json::value_t::object:
    return "map";
  default:
    return "value";
  }
}

std::expected<JsonDocument, std::string> read_json(std::string_view text) {
  DocumentBuilder builder(text);
  bool ok =
      Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                      /*strict=*/true);
  if (!ok)
    return std::unexpected(builder.error().empty() ? "syntax error" : builder.error());
  return builder.take();
}

std::string json_pointer_child(std::string_view parent, std::string_view key) {
  std::string out(parent);
  out.push_back('/');
  for (char c : key) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out.push_back(c);
  }
  return out;
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + json_kind(value) + ", expected " + std::string(expected);
}

std::optional<std::string> RecordReader::require_object() const {
  if (object_.is_object())
    return std::nullopt;
  return invalid_type(object_, "struct " + std::string(name_));
}

std::string RecordReader::missing(std::string_view key) const {
  return "missing field `" + std::string(key) + "`";
}

std::expected<const Json*, std::string> RecordReader::member(std::string_view key) const {
  if (document_.duplicate_keys.contains(pointer_of(key)))
    return std::unexpected("duplicate field `" + std::string(key) + "`");
  auto it = object_.find(key);
  if (it == object_.end() || it->is_null())
    return nullptr;
  return &*it;
}

std::expected<std::optional<std::string>, std::string>
RecordReader::text(std::string_view key) const {
  auto value = member(key);
  if (!value)
    return std::unexpected(value.error());
  if (*value == nullptr)
    return std::optional<std::string>{};
  if (!(*value)->is_string())
    return std::unexpected(invalid_type(**value, "a string"));
  return (*value)->get<std::string>();
}

std::expected<std::optional<double>, std::string> RecordReader::number(std::string_view key) const {
  auto value = member(key);
  if (!value)
    return std::unexpected(value.error());
  if (*value == nullptr)
    return std::optional<double>{};
  if (!(*value)->is_number())
    return std::unexpected(invalid_type(**value, "f64"));
  return (*value)->get<double>();
}

std::expected<std::optional<std::uint64_t>, std::string>
RecordReader::unsigned_integer(std::string_view key) const {
  auto value = member(key);
  if (!value)
    return std::unexpected(value.error());
  if (*value == nullptr)
    return std::optional<std::uint64_t>{};
  const Json& v = **value;
  if (v.is_number_unsigned())
    return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  if (v.is_number_integer())
    return std::unexpected(std::string("invalid value: integer, expected u64"));
  return std::unexpected(invalid_type(v, "u64"));
}

std::expected<std::optional<std::vector<std::string>>, std::string>
RecordReader::text_list(std::string_view key) const {
  auto value = member(key);
  if (!value)
    return std::unexpected(value.error());
  if (*value == nullptr)
    return std::optional<std::vector<std::string>>{};
  const Json& v = **value;
  if (!v.is_array())
    return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& element : v) {
    if (!element.is_string())
      return std::unexpected(invalid_type(element, "a string"));
    out.push_back(element.get<std::string>());
  }
  return out;
}

} // namespace kestrava::net
