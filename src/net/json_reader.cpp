#include "net/json_reader.h"

#include <memory>
#include <optional>
#include <unordered_map>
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

  DocumentBuilder(std::string_view text, JsonReading how) : text_(text), how_(how) {}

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
    frame.existing = member_index(frame, key);
    if (frame.existing && how_.note_duplicates)
      document_.duplicate_keys.insert(json_pointer_child(open_pointer(), key));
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
  // An open container and the key its next member goes under. Where the container itself sits
  // is not stored: it is the last element or the pending key of the frame below, so the reader
  // holds a fixed amount per level and a document reads in time linear in its length.
  struct Frame {
    Json* node;
    std::string pending_key;
    std::optional<std::size_t> existing; // the pending key's member when it was given before
    // Member positions by key, once an object is large enough that scanning would make reading
    // it quadratic.
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
  };
  using Members = Json::object_t::Container;
  static constexpr std::size_t kIndexFrom = 16;

  static Members& members_of(Frame& frame) { return frame.node->get_ref<Json::object_t&>(); }

  static std::optional<std::size_t> member_index(Frame& frame, const std::string& key) {
    if (frame.index) {
      auto it = frame.index->find(key);
      return it == frame.index->end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }
    const Members& members = members_of(frame);
    for (std::size_t i = 0; i < members.size(); ++i)
      if (members[i].first == key)
        return i;
    return std::nullopt;
  }

  // The pointer of the innermost open container, spelled out only when a duplicate needs it and
  // then kept until that container closes or opens a child.
  const std::string& open_pointer() {
    if (open_pointer_)
      return *open_pointer_;
    std::string pointer;
    for (std::size_t level = 1; level < stack_.size(); ++level) {
      const Frame& parent = stack_[level - 1];
      if (parent.node->is_array()) {
        pointer += '/';
        pointer += std::to_string(parent.node->size() - 1);
      } else {
        pointer = json_pointer_child(std::move(pointer), parent.pending_key);
      }
    }
    return open_pointer_.emplace(std::move(pointer));
  }

  // Puts a finished value where it belongs and answers its slot.
  Json* insert(Json value) {
    if (stack_.empty()) {
      document_.value = std::move(value);
      return &document_.value;
    }
    Frame& parent = stack_.back();
    if (parent.node->is_array()) {
      parent.node->push_back(std::move(value));
      return &parent.node->back();
    }
    Members& members = members_of(parent);
    if (parent.existing) { // a key given twice keeps its first place and its last value
      Json& slot = members[*parent.existing].second;
      slot = std::move(value);
      return &slot;
    }
    members.emplace_back(parent.pending_key, std::move(value));
    if (parent.index) {
      parent.index->emplace(parent.pending_key, members.size() - 1);
    } else if (members.size() == kIndexFrom) {
      parent.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
      for (std::size_t i = 0; i < members.size(); ++i)
        parent.index->emplace(members[i].first, i);
    }
    return &members.back().second;
  }

  bool place(Json value) {
    insert(std::move(value));
    return true;
  }

  // Only the innermost open container ever grows, so the pointers held for its ancestors stay
  // valid until they are closed.
  bool open(Json container) {
    if (stack_.size() == how_.max_depth) {
      error_ = "recursion limit exceeded" + where(opening_offset(how_.max_depth + 1));
      return false;
    }
    Json* slot = insert(std::move(container));
    stack_.push_back(Frame{slot, {}, std::nullopt, nullptr});
    open_pointer_.reset();
    return true;
  }

  bool close() {
    stack_.pop_back();
    open_pointer_.reset();
    return true;
  }

  // The offset of the first bracket that opens nesting level `depth`. Called only once the parser
  // has accepted everything before it, so strings are the only thing to step over.
  std::size_t opening_offset(std::size_t depth) const {
    std::size_t level = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      const char c = text_[i];
      if (in_string) {
        if (c == '\\') ++i;
        else if (c == '"') in_string = false;
      } else if (c == '"') {
        in_string = true;
      } else if (c == '[' || c == '{') {
        if (++level == depth) return i;
      } else if (c == ']' || c == '}') {
        --level;
      }
    }
    return text_.size();
  }

  // " at line L column C" of a byte offset.
  std::string where(std::size_t offset) const {
    if (offset > text_.size())
      offset = text_.size();
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start + 1);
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
    return what + where(position == 0 ? 0 : position - 1);
  }

  std::string_view text_;
  JsonReading how_;
  JsonDocument document_;
  std::vector<Frame> stack_;
  std::optional<std::string> open_pointer_;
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

std::expected<JsonDocument, std::string> read_json(std::string_view text, JsonReading how) {
  DocumentBuilder builder(text, how);
  bool ok =
      Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                      /*strict=*/true);
  if (!ok)
    return std::unexpected(builder.error().empty() ? "syntax error" : builder.error());
  return builder.take();
}

std::string json_pointer_child(std::string parent, std::string_view key) {
  std::string out = std::move(parent);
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
