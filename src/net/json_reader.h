#pragma once
// The one reader of JSON from outside (replies of Google and Notion, key files, IPC messages, the
// update manifest, files the core keeps) with what the record readers need beyond a plain parse:
// keys that occur twice in one object are remembered, and error texts never quote the input (a
// damaged key file must not leak key material into a message). An object of any width reads in
// time linear in its length (the document type keeps its members in a vector, whose own key
// lookup would make building it quadratic), and a value of any depth reads without recursion.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Numbers in a document are read through these, never by the document type's own casts.
#include "net/json_numbers.h"

namespace kestrava::net {

using Json = nlohmann::ordered_json;

// The keys that occurred more than once in their object, by JSON pointer ("/releases/0/name").
// They are kept as a tree of pointer tokens, each token once, so that a long key above many
// objects that repeat a key costs its length once, not once per repeat.
class DuplicateKeys {
public:
  // `pointer` spelled as json_pointer_child spells it.
  bool contains(std::string_view pointer) const;
  bool empty() const { return repeated_count_ == 0; }

  // The node of `token` below node `parent` (0 is the document itself), made when new.
  std::size_t child(std::size_t parent, std::string token);
  void mark(std::size_t node);

private:
  std::map<std::pair<std::size_t, std::string>, std::size_t> children_;
  std::vector<bool> repeated_{false};
  std::size_t repeated_count_ = 0;
};

struct JsonDocument {
  Json value; // a key given twice keeps its last value
  DuplicateKeys duplicate_keys;
};

// Deepest nesting of arrays and objects a document may have; real replies and key files stay
// below ten levels.
inline constexpr std::size_t kMaxJsonDepth = 512;

struct JsonReading {
  std::size_t max_depth = kMaxJsonDepth;
  // Off where no record reader looks at the document.
  bool note_duplicates = true;
  // Values (scalars, arrays and objects) a document may hold, where one is set: each costs the
  // document some 50 to 100 bytes, so a reply of small values held whole would cost tens of times
  // its size. Past the cap the reading stops ("the document holds more than 100000 values").
  std::optional<std::size_t> max_values = std::nullopt;
};
// Deepest nesting of a page's IPC message. The page's own JSON writer gives up long before this;
// a payload a few hundred thousand levels deep still passes, but a message nested a million
// levels deep (6 MB of text) is refused without building any of it.
inline constexpr std::size_t kMaxPageMessageDepth = 250'000;
// The page's IPC messages: duplicates are not looked at.
inline constexpr JsonReading kPageMessage{kMaxPageMessageDepth, false};

// Parses one JSON value; only whitespace may follow it. Reading takes time and memory linear in
// the text at any depth; nesting deeper than `how.max_depth` fails ("recursion limit exceeded at line 1
// column 513") without building the document. The error names what went wrong and where
// ("unexpected end of input; expected string literal at line 3 column 1"), without input text.
std::expected<JsonDocument, std::string> read_json(std::string_view text, JsonReading how = {});

// A copy of `value` made level by level from a stack of its own, for values from the page, which
// may nest deeper than a copy by recursion survives (the document type's own copy recurses once
// per level).
Json copy_json(const Json& value);

// The pointer token of `key` inside `parent` ("~" and "/" escaped).
std::string json_pointer_child(std::string parent, std::string_view key);

// Reads the members of one JSON object as a record: unknown keys are skipped, null is absent, a
// known key given twice or of the wrong type is an error. Errors read like the JSON reader's:
// "duplicate field `id`", "invalid type: integer, expected a string", "missing field `id`".
class RecordReader {
public:
  RecordReader(const JsonDocument& document, const Json& object, std::string pointer,
               std::string_view record_name)
      : document_(document), object_(object), pointer_(std::move(pointer)), name_(record_name) {}

  // Fails when the value is not an object: "invalid type: sequence, expected struct Listing".
  std::optional<std::string> require_object() const;

  std::expected<std::optional<std::string>, std::string> text(std::string_view key) const;
  std::expected<std::optional<double>, std::string> number(std::string_view key) const;
  std::expected<std::optional<std::uint64_t>, std::string>
  unsigned_integer(std::string_view key) const;
  std::expected<std::optional<std::vector<std::string>>, std::string>
  text_list(std::string_view key) const;

  // The member's value when present and not null (after the duplicate check).
  std::expected<const Json*, std::string> member(std::string_view key) const;
  std::string pointer_of(std::string_view key) const { return json_pointer_child(pointer_, key); }
  std::string missing(std::string_view key) const;

private:
  const JsonDocument& document_;
  const Json& object_;
  std::string pointer_;
  std::string_view name_;
};

// The kind of a value as error texts name it: "null", "boolean", "integer", "floating point",
// "string", "sequence", "map".
std::string json_kind(const Json& value);

// How a value fails an expectation: "invalid type: string, expected u64". Values are described by
// their kind only, never by their content.
std::string invalid_type(const Json& value, std::string_view expected);

} // namespace kestrava::net
