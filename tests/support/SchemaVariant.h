// Hotel databases the module did not design. A hotel's own database may give its columns other
// defaults than schema/ does, none at all, another order, and columns of its own; every test of
// a behaviour that writes runs on these too. Each variant is made from the shipped schema text
// (schema/sqlite.sql, schema/postgresql.sql) when the test database is created, so it follows
// every change to that schema.
//
// Use: construct the test database with the variant,
//
//   kvtest::TestDatabase db(kvtest::Schema::NoDefaults);
//
// or run a parameterized test over kvtest::AllSchemas() (SchemaName gives the test name). The
// variants change the six tables the module writes (kChangedTables); every other table is as
// shipped. Keys stay as shipped: the profile tables' Acct NOT NULL PRIMARY KEY, and TRANS
// Serial, FOLIO Serial and RECEIPT Invoice numbered by the database.
//
//   Shipped        schema/ as it is: every default equals the record's starting value.
//   NoDefaults     every other column nullable, with no default: a column the module leaves
//                  alone is NULL.
//   OtherDefaults  every other column defaults to a value no record starts with: numbers
//                  (integers and money) 9, texts 'x', dates kOtherDate.
//   Reordered      the columns in reverse order (never the binding order), with the shipped
//                  defaults, and the hotel's own columns kHotelColumns among them, NOT NULL with
//                  a default, which the module does not bind.
//   WideAmounts    the shipped tables with every money column of 20 digits, 2 after the point,
//                  where the shipped ones have 12 (for the amounts' ranges; not in AllSchemas).
//
// LeftAlone says what a native read of a column gives when no one wrote it.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/NativeDb.h"

namespace kvtest {

enum class Schema { Shipped, NoDefaults, OtherDefaults, Reordered, WideAmounts };

const std::vector<Schema>& AllSchemas();
// "Shipped", "NoDefaults", "OtherDefaults", "Reordered", "WideAmounts": usable in a test's name.
const char* SchemaName(Schema schema);
// How a variant shows in test lists and ctest names (gtest would print its bytes).
inline void PrintTo(Schema schema, std::ostream* os) {
    *os << SchemaName(schema);
}

// The tables a variant changes, in lower case.
extern const std::vector<std::string> kChangedTables;

// OtherDefaults' values.
constexpr int kOtherNumber = 9;
extern const char* const kOtherText;  // "x"
extern const char* const kOtherDate;  // "1999-09-09 09:09:09"

// Reordered's own columns of the hotel, added to each changed table: name (lower case), and
// the value a row gets.
struct HotelColumn {
    const char* name;
    const char* value;
};
extern const std::vector<HotelColumn> kHotelColumns;

// The statements that create the hotel tables of the variant for the backend.
std::string SchemaSql(Backend backend, Schema schema);

// What a column of a changed table holds when a row was added without it, as a native read
// gives it (NULL as nullopt; numbers as integers, not normalized amounts).
enum class ValueKind { Number, Text, Date };
std::optional<std::string> LeftAlone(Schema schema, ValueKind kind);

}  // namespace kvtest
