#pragma once
// Running the page's statements on an open SQLite connection: "?" values bound by position,
// rows typed by their stored values. These run on the connection's worker thread.
#include <sqlite3.h>

#include <string_view>

#include "main/command_result.h"

namespace kestrava::shell::sql {

// Binds `values` to the statement's parameters starting at `values[offset]`. Texts, integers,
// reals, booleans (as 1 and 0) and null bind; integral numbers bind as 64-bit integers.
// Arrays and objects are refused: the page stores documents as JSON text.
std::expected<void, std::string> bind_values(sqlite3_stmt* statement, const Json& values,
                                             std::size_t offset);

// One row as an object keyed by column name (or its "as" alias), in column order: INTEGER →
// integer, REAL → number, TEXT → text, NULL → null, BLOB → array of byte values (0..255).
Json row_object(sqlite3_stmt* statement);

// Every statement of `query` in turn; answers [rowsAffected, lastInsertId].
CommandResult execute(sqlite3* db, std::string_view query, const Json& values);

// One statement; answers its rows.
CommandResult select(sqlite3* db, std::string_view query, const Json& values);

}  // namespace kestrava::shell::sql
