/*
 * Runs the page's SQL text on a connection. execute walks the text statement by statement through
 * sqlite3_prepare_v2's tail pointer, gives each statement the next slice of the positional values,
 * and answers the rows changed and the last insert id. select accepts exactly one statement and
 * turns each stepped row into an object through row_object. bind_share keeps the running offset
 * into the values and requires, at the last statement, that every value has been used. Errors come
 * back as SQLite's message for the connection or as the count-mismatch text.
 */
#include "shell/facilities/sql/sql_statements.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "net/http_client.h"
#include "net/json_numbers.h"

namespace kestrava::shell::sql {
namespace {

using StatementPtr = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// True when only blanks, semicolons and comments remain.
bool only_trivia(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size()) {
    char c = rest[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';') {
      ++i;
    } else if (rest.compare(i, 2, "--") == 0) {
      auto end = rest.find('\n', i);
      if (end == std::string_view::npos) return true;
      i = end + 1;
    } else if (rest.compare(i, 2, "/*") == 0) {
      auto end = rest.find("*/", i + 2);
      // An unclosed block comment also counts as trivia to the end of the text.
      if (end == std::string_view::npos) return true;
      i = end + 2;
    } else {
      return false;
    }
  }
  return true;
}

std::string sqlite_message(sqlite3* db) { return sqlite3_errmsg(db); }

std::string count_mismatch(std::size_t wanted, std::size_t given) {
  return "the query has " + std::to_string(wanted) + " placeholder" + (wanted == 1 ? "" : "s") +
         " but " + std::to_string(given) + " value" + (given == 1 ? " was" : "s were") + " given";
}

// Prepares the next statement of `rest` (advancing it); a null statement means nothing is left.
std::expected<StatementPtr, std::string> prepare_next(sqlite3* db, std::string_view& rest) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  // SQLite stops after the first statement and points tail just past it. A text holding only
  // blanks or comments prepares to a null statement with SQLITE_OK.
  int rc = sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &raw, &tail);
  StatementPtr statement(raw, sqlite3_finalize);
  // On failure, rest is left where it was.
  if (rc != SQLITE_OK) return std::unexpected(sqlite_message(db));
  rest.remove_prefix(static_cast<std::size_t>(tail - rest.data()));
  return statement;
}

// Binds the statement's share of the values and checks the count where it is known.
std::expected<void, std::string> bind_share(sqlite3_stmt* statement, const Json& values,
                                            std::size_t& offset, bool last) {
  const auto wanted = static_cast<std::size_t>(sqlite3_bind_parameter_count(statement));
  // Example: three values, a first statement with two placeholders and a last one with one. First,
  // 0+2 fits and offset becomes 2; then 2+1 equals 3. Had the last statement two placeholders, 2+2
  // exceeds 3 and the answer is "the query has 4 placeholders but 3 values were given".
  if (offset + wanted > values.size() || (last && offset + wanted != values.size()))
    return std::unexpected(count_mismatch(offset + wanted, values.size()));
  if (auto bound = bind_values(statement, values, offset); !bound) return bound;
  offset += wanted;
  return {};
}

}  // namespace

std::expected<void, std::string> bind_values(sqlite3_stmt* statement, const Json& values,
                                             std::size_t offset) {
  const int count = sqlite3_bind_parameter_count(statement);
  for (int index = 1; index <= count; ++index) {
    const std::size_t at = offset + static_cast<std::size_t>(index) - 1;
    // Values run short only when called without bind_share's check. The remaining parameters then
    // stay unbound, which SQLite reads as NULL.
    if (at >= values.size()) break;
    const Json& value = values[at];
    int rc = SQLITE_OK;
    switch (value.type()) {
      case Json::value_t::null:
        rc = sqlite3_bind_null(statement, index);
        break;
      case Json::value_t::boolean:
        rc = sqlite3_bind_int64(statement, index, value.get<bool>() ? 1 : 0);
        break;
      case Json::value_t::number_integer:
        rc = sqlite3_bind_int64(statement, index, *net::json_i64(value));
        break;
      case Json::value_t::number_unsigned: {
        const std::uint64_t number = *net::json_u64(value);
        // Unsigned numbers above the int64 maximum, such as 2^64-1, bind as the nearest double
        // instead of wrapping to a negative integer.
        rc = number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? sqlite3_bind_int64(statement, index, static_cast<std::int64_t>(number))
                 : sqlite3_bind_double(statement, index, static_cast<double>(number));
        break;
      }
      case Json::value_t::number_float: {
        const double number = *net::json_f64(value);
        // 2^63 is the first double past the int64 range.
        const bool integral = std::isfinite(number) && std::trunc(number) == number &&
                              number >= -9223372036854775808.0 && number < 9223372036854775808.0;
        rc = integral ? sqlite3_bind_int64(statement, index, static_cast<std::int64_t>(number))
                      : sqlite3_bind_double(statement, index, number);
        break;
      }
      case Json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the bound text does not depend on
        // the Json value outliving the statement.
        rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
      }
      default:
        return std::unexpected("cannot bind the value at position " + std::to_string(at + 1) +
                               ": arrays and objects are not supported, bind their JSON text");
    }
    // The message is read from the statement's own connection.
    if (rc != SQLITE_OK) return std::unexpected(sqlite_message(sqlite3_db_handle(statement)));
  }
  return {};
}

Json row_object(sqlite3_stmt* statement) {
  Json row = Json::object();
  const int columns = sqlite3_column_count(statement);
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(statement, i);
    // Columns sharing a name write the same key, so the last of them wins, and the row holds one
    // member per distinct name.
    Json& cell = row[name != nullptr ? name : ""];
    switch (sqlite3_column_type(statement, i)) {
      case SQLITE_INTEGER:
        cell = static_cast<std::int64_t>(sqlite3_column_int64(statement, i));
        break;
      case SQLITE_FLOAT:
        cell = sqlite3_column_double(statement, i);
        break;
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        // The byte count is read after sqlite3_column_text, so it measures the UTF-8 text just
        // fetched.
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
        cell = net::lossy_utf8(std::string_view(text != nullptr ? text : "", size));
        break;
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, i));
        // A zero-length blob may come back as a null pointer, but the loop then reads nothing and
        // the cell is an empty array.
        const int size = sqlite3_column_bytes(statement, i);
        Json array = Json::array();
        for (int b = 0; b < size; ++b) array.push_back(static_cast<int>(bytes[b]));
        cell = std::move(array);
        break;
      }
      default:
        cell = nullptr;
    }
  }
  return row;
}

CommandResult execute(sqlite3* db, std::string_view query, const Json& values) {
  std::string_view rest = query;
  std::size_t offset = 0;
  // The difference of the connection's change counter before and after counts the rows changed by
  // every statement of the text together.
  const auto changes_before = sqlite3_total_changes64(db);
  bool ran_any = false;
  // Whether only trivia follows is asked again after preparing, so bind_share knows when the
  // statement is the last and can catch leftover values.
  while (!only_trivia(rest)) {
    auto prepared = prepare_next(db, rest);
    if (!prepared) return fail(prepared.error());
    // SQLite found nothing but comments in what remains.
    if (!*prepared) break;
    sqlite3_stmt* statement = prepared->get();
    if (auto bound = bind_share(statement, values, offset, only_trivia(rest)); !bound)
      return fail(bound.error());
    int rc;
    // Any rows a statement produces are stepped through and dropped; execute answers no rows.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    // Statements that already ran stay applied when a later one fails; nothing here undoes them.
    if (rc != SQLITE_DONE) return fail(sqlite_message(db));
    ran_any = true;
  }
  // A text with no statement but with values is refused. For example, "-- nothing" with one value
  // answers "the query has 0 placeholders but 1 value was given".
  if (!ran_any && !values.empty()) return fail(count_mismatch(0, values.size()));
  // lastInsertId is the connection's latest insert, which comes from an earlier call when this
  // text inserted nothing.
  return Json::array({static_cast<std::int64_t>(sqlite3_total_changes64(db) - changes_before),
                      static_cast<std::int64_t>(sqlite3_last_insert_rowid(db))});
}

CommandResult select(sqlite3* db, std::string_view query, const Json& values) {
  std::string_view rest = query;
  auto prepared = prepare_next(db, rest);
  if (!prepared) return fail(prepared.error());
  Json rows = Json::array();
  // An empty or comment-only query answers no rows.
  if (!*prepared) {
    if (!values.empty()) return fail(count_mismatch(0, values.size()));
    return rows;
  }
  // Trailing statements are refused before any value is bound or any row is stepped, so no part of
  // the text runs.
  if (!only_trivia(rest)) return fail("select runs one statement at a time");
  std::size_t offset = 0;
  // Treated as the last statement, so the values must match its placeholders exactly.
  if (auto bound = bind_share(prepared->get(), values, offset, true); !bound)
    return fail(bound.error());
  int rc;
  while ((rc = sqlite3_step(prepared->get())) == SQLITE_ROW) rows.push_back(row_object(prepared->get()));
  if (rc != SQLITE_DONE) return fail(sqlite_message(db));
  return rows;
}

}  // namespace kestrava::shell::sql
