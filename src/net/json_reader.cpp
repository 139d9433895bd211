#include "net/json_reader.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kestrava::net {
namespace {

// Builds the document from parser events, noting keys that repeat within one object. A counting
// builder builds nothing and only follows the depth, so that a document deeper than its cap is
// refused at the same place, with the same text, without holding its levels.
class DocumentBuilder {
public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  DocumentBuilder(std::string_view text, JsonReading how, bool counting = false)
      : text_(text), how_(how), counting_(counting) {}

  bool null() { return place(Json(nullptr)); }
  bool boolean(bool value) { return place(Json(value)); }
  bool number_integer(number_integer_t value) { return place(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return place(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return place(Json(value)); }
  bool string(string_t& value) { return place(Json(std::move(value))); }
  bool binary(binary_t& value) { return place(Json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& key) {
    if (counting_)
      return true;
    Frame& frame = stack_.back();
    frame.existing = member_index(frame, key);
    if (frame.existing && how_.note_duplicates) {
      DuplicateKeys& duplicates = document_.duplicate_keys;
      duplicates.mark(duplicates.child(duplicates_node(stack_.size() - 1), key));
    }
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
  // is not stored: it is the last element or the current member of the frame below, so the
  // reader holds a fixed amount per level and a document reads in time linear in its length.
  struct Frame {
    // The container's place: an array grows there, an object is put there whole when it closes.
    Json* node;
    bool object;
    // An object's members until it closes. The document type's own member vector has constant
    // keys, so growing it copies every member, and the copy of a deep one recurses per level.
    std::vector<std::pair<std::string, Json>> members;
    std::string pending_key;
    std::optional<std::size_t> existing; // the pending key's member when it was given before
    std::size_t current = 0;             // the member the latest value went under
    // Member positions by key, once an object is large enough that scanning would make reading
    // it quadratic.
    std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
    // This container's node among the duplicate keys, once one below it needed it.
    std::optional<std::size_t> duplicates;
  };
  static constexpr std::size_t kIndexFrom = 16;

  static std::optional<std::size_t> member_index(Frame& frame, const std::string& key) {
    if (frame.index) {
      auto it = frame.index->find(key);
      return it == frame.index->end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }
    for (std::size_t i = 0; i < frame.members.size(); ++i)
      if (frame.members[i].first == key)
        return i;
    return std::nullopt;
  }

  // The duplicate-key node of the open container at `level`, made for it and for the levels
  // above that have none yet. Each level's token is taken once, so a long key above many repeats
  // costs its length once.
  std::size_t duplicates_node(std::size_t level) {
    std::size_t top = level + 1; // the levels from `top` to `level` still need their node
    while (top > 0 && !stack_[top - 1].duplicates)
      --top;
    std::size_t node = top == 0 ? 0 : *stack_[top - 1].duplicates;
    for (std::size_t at = top; at <= level; ++at) {
      if (at > 0) {
        const Frame& parent = stack_[at - 1];
        node = document_.duplicate_keys.child(
            node, parent.object ? parent.members[parent.current].first
                                : std::to_string(parent.node->size() - 1));
      }
      stack_[at].duplicates = node;
    }
    return node;
  }

  // Puts a finished value where it belongs and answers its slot.
  Json* insert(Json value) {
    if (stack_.empty()) {
      document_.value = std::move(value);
      return &document_.value;
    }
    Frame& parent = stack_.back();
    if (!parent.object) {
      Json::array_t& elements = parent.node->get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    if (parent.existing) { // a key given twice keeps its first place and its last value
      parent.current = *parent.existing;
      Json& slot = parent.members[parent.current].second;
      slot = std::move(value);
      return &slot;
    }
    parent.members.emplace_back(std::move(parent.pending_key), std::move(value));
    parent.current = parent.members.size() - 1;
    if (parent.index) {
      parent.index->emplace(parent.members.back().first, parent.current);
    } else if (parent.members.size() == kIndexFrom) {
      parent.index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
      for (std::size_t i = 0; i < parent.members.size(); ++i)
        parent.index->emplace(parent.members[i].first, i);
    }
    return &parent.members.back().second;
  }

  bool place(Json value) {
    if (!counted())
      return false;
    if (!counting_)
      insert(std::move(value));
    return true;
  }

  // Counts one more value; false, with the error set, once there are more than the cap allows.
  bool counted() {
    if (!how_.max_values || ++values_ <= *how_.max_values)
      return true;
    error_ = "the document holds more than " + std::to_string(*how_.max_values) + " values";
    return false;
  }

  // Only the innermost open container ever grows, so the places held for its ancestors stay
  // valid until they are closed.
  bool open(bool object) {
    if (!counted())
      return false;
    if ((counting_ ? depth_ : stack_.size()) == how_.max_depth) {
      error_ = "recursion limit exceeded" + where(opening_offset(how_.max_depth + 1));
      return false;
    }
    if (counting_) {
      ++depth_;
      return true;
    }
    Json* slot = insert(object ? Json() : Json::array());
    stack_.push_back(Frame{slot, object, {}, {}, std::nullopt, 0, nullptr, std::nullopt});
    return true;
  }

  bool close() {
    if (counting_) {
      --depth_;
      return true;
    }
    Frame& frame = stack_.back();
    if (frame.object) {
      Json object(Json::value_t::object);
      auto& members = object.get_ref<Json::object_t&>();
      members.reserve(frame.members.size());
      for (auto& [key, value] : frame.members)
        members.emplace_back(std::move(key), std::move(value));
      *frame.node = std::move(object);
    }
    stack_.pop_back();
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
  bool counting_;
  std::size_t depth_ = 0; // open containers, when counting
  std::size_t values_ = 0;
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

namespace {

// Whether brackets outside strings nest deeper than `cap` anywhere in `text`. Malformed text may
// be counted wrongly; the parser that reads it afterwards is what judges it.
bool nests_deeper_than(std::string_view text, std::size_t cap) {
  std::size_t level = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++level > cap)
        return true;
    } else if ((c == ']' || c == '}') && level > 0) {
      --level;
    }
  }
  return false;
}

} // namespace

std::expected<JsonDocument, std::string> read_json(std::string_view text, JsonReading how) {
  // A document deeper than its cap is read by a builder that only counts: one that builds holds
  // every level up to the cap before it can refuse (about 200 bytes a level, which for the page's
  // cap of 250,000 levels is 50 MB), and the refusal is the same either way.
  const bool too_deep = nests_deeper_than(text, how.max_depth);
  DocumentBuilder builder(text, how, /*counting=*/too_deep);
  bool ok =
      Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                      /*strict=*/true);
  if (!ok)
    return std::unexpected(builder.error().empty() ? "syntax error" : builder.error());
  if (too_deep) // not reached: text the parser accepts nests as the count says
    return std::unexpected(std::string("syntax error"));
  return builder.take();
}

Json copy_json(const Json& value) {
  // A container of `from`'s kind with room for all its members, so that filling it never moves
  // them (the member vector's growth would copy each, recursively); a scalar as it is.
  auto shell = [](const Json& from) {
    if (from.is_object()) {
      Json out(Json::value_t::object);
      out.get_ref<Json::object_t&>().reserve(from.size());
      return out;
    }
    if (from.is_array()) {
      Json out(Json::value_t::array);
      out.get_ref<Json::array_t&>().reserve(from.size());
      return out;
    }
    return from;
  };
  struct Level {
    const Json* from;
    Json* to;
    std::size_t next;
  };
  Json out = shell(value);
  std::vector<Level> open;
  if (value.is_structured())
    open.push_back({&value, &out, 0});
  while (!open.empty()) {
    Level& level = open.back();
    if (level.next == level.from->size()) {
      open.pop_back();
      continue;
    }
    const std::size_t at = level.next++;
    const Json* from = nullptr;
    Json* to = nullptr;
    if (level.from->is_object()) {
      const auto& member = static_cast<const Json::object_t::Container&>(
          level.from->get_ref<const Json::object_t&>())[at];
      auto& members = static_cast<Json::object_t::Container&>(level.to->get_ref<Json::object_t&>());
      members.emplace_back(member.first, shell(member.second));
      from = &member.second;
      to = &members.back().second;
    } else {
      from = &level.from->get_ref<const Json::array_t&>()[at];
      auto& elements = level.to->get_ref<Json::array_t&>();
      elements.push_back(shell(*from));
      to = &elements.back();
    }
    if (from->is_structured())
      open.push_back({from, to, 0}); // may move `level`: it is not used past here
  }
  return out;
}

std::size_t DuplicateKeys::child(std::size_t parent, std::string token) {
  auto [it, added] = children_.try_emplace({parent, std::move(token)}, repeated_.size());
  if (added)
    repeated_.push_back(false);
  return it->second;
}

void DuplicateKeys::mark(std::size_t node) {
  if (!repeated_[node])
    ++repeated_count_;
  repeated_[node] = true;
}

bool DuplicateKeys::contains(std::string_view pointer) const {
  std::size_t node = 0;
  while (!pointer.empty()) {
    if (pointer.front() != '/')
      return false;
    pointer.remove_prefix(1);
    const std::size_t end = std::min(pointer.find('/'), pointer.size());
    std::string token;
    for (std::size_t i = 0; i < end; ++i) {
      if (pointer[i] == '~' && i + 1 < end && (pointer[i + 1] == '0' || pointer[i + 1] == '1')) {
        token.push_back(pointer[i + 1] == '0' ? '~' : '/');
        ++i;
      } else {
        token.push_back(pointer[i]);
      }
    }
    pointer.remove_prefix(end);
    auto it = children_.find({node, std::move(token)});
    if (it == children_.end())
      return false;
    node = it->second;
  }
  return repeated_[node];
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
  auto number = json_f64(**value);
  if (!number)
    return std::unexpected(invalid_type(**value, "f64"));
  return *number;
}

std::expected<std::optional<std::uint64_t>, std::string>
RecordReader::unsigned_integer(std::string_view key) const {
  auto value = member(key);
  if (!value)
    return std::unexpected(value.error());
  if (*value == nullptr)
    return std::optional<std::uint64_t>{};
  const Json& v = **value;
  if (auto number = json_u64(v))
    return *number;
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
