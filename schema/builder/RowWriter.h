// RowWriter: inserts rows for the builder, one at a time or gathered into large statements.
//
// A row is a list of typed values (Cell) for a table and a column list of bracketed names
// ("[Register],[GstAcct]"); the db layer translates the names per dialect. Gathered rows are
// written per table and column list:
//   - as one INSERT ... VALUES (...),(...) of up to 500 rows, or
//   - on PostgreSQL, as INSERT ... SELECT * FROM unnest(<one array per column>) of up to 5000
//     rows: the server then parses a handful of array literals instead of thousands of values,
//     several times faster for large loads.
// Values never become SQL text of their own: numbers are formatted from integers, texts and
// dates go inside string literals (SqlLiteral).
//
// Errors: CDBException from the db layer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Time.h"

namespace kv::hotel {

struct Cell {
    enum class Type { Integer, Decimal, Text, Date };
    Type type = Type::Integer;
    std::string value;  // decimal digits, "12.34", GBK text, "YYYY-MM-DD HH:MM:SS"
    bool null = false;

    static Cell Int(int64_t value) { return {Type::Integer, std::to_string(value)}; }
    static Cell Cents(int64_t cents);  // an amount: "-12.34"
    static Cell Gbk(std::string text) { return {Type::Text, std::move(text)}; }
    static Cell Utf8(std::string_view text);  // stored as GBK
    static Cell Time(const CTime& date);      // NULL when not set
};
using Row = std::vector<Cell>;

class RowWriter {
  public:
    // REQUIRES: db is open and outlives the writer.
    explicit RowWriter(CDatabase& db);

    // Writes one row now.
    void Insert(const char* table, const std::string& columns, const Row& row);
    // Gathers one row; a full batch is written at once, the rest by Flush.
    void Add(const char* table, const std::string& columns, Row row);
    void Flush();
    // Forgets the gathered rows.
    void Discard() { batches_.clear(); }

  private:
    struct Batch {
        std::string head;  // "INSERT INTO table (columns) "
        std::vector<Row> rows;
    };
    void Write(Batch& batch);

    CDatabase& db_;
    const bool unnest_;
    std::map<std::string, Batch> batches_;  // by head
};

// "80.00", "-5", "12.5", "+3.25" -> cents. Anything else, or more than two places or twelve
// digits, throws std::invalid_argument.
int64_t ParseCents(std::string_view amount);
std::string CentsText(int64_t cents);

}  // namespace kv::hotel
