/*
 * Turns typed cells into INSERT statements and converts amounts between text and whole cents. A
 * row given to Insert becomes its own statement at once, while Add collects rows under their
 * statement head until a batch is full or Flush is called. Both statement forms take cells in
 * column-list order, and text and dates pass through SqlLiteral. Rows still gathered reach the
 * database only through Flush, so it has to run before anything relies on them.
 */
#include "schema/builder/RowWriter.h"

#include <stdexcept>

#include "platform/text/Gbk.h"

namespace kv::hotel {

namespace {

constexpr size_t kValuesRows = 500;
constexpr size_t kUnnestRows = 5000;

std::string Literal(const Cell& cell) {
    if (cell.null) return "NULL";
    switch (cell.type) {
        case Cell::Type::Integer:
        case Cell::Type::Decimal:
            return cell.value;
        default:
            return SqlLiteral(cell.value);
    }
}

// Array types in the standard spelling: the db layer would read "bigint[]" as a bracketed name.
const char* ArrayType(Cell::Type type) {
    switch (type) {
        case Cell::Type::Integer:
            return "bigint ARRAY";
        case Cell::Type::Decimal:
            return "numeric ARRAY";
        case Cell::Type::Text:
            return "text ARRAY";
        case Cell::Type::Date:
            return "timestamp ARRAY";
    }
    return "text ARRAY";
}

// One element of a PostgreSQL array literal: texts in double quotes with '"' and '\' escaped by
// a backslash. A GBK trail byte can equal '\' or '"': the escaping walks characters, not bytes.
void AppendElement(std::string& out, const Cell& cell) {
    // An unquoted NULL is a null element, while a text cell holding the word NULL goes out in
    // quotes and stays text.
    if (cell.null) {
        out += "NULL";
        return;
    }
    if (cell.type == Cell::Type::Integer || cell.type == Cell::Type::Decimal) {
        out += cell.value;
        return;
    }
    out += '"';
    const std::string& s = cell.value;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A lead byte takes its trail byte along unexamined: the pair 0x95 0x5C is copied as it
        // is, since a backslash put between them would split the character.
        if (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) {
            out += s[i];
            out += s[++i];
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out += s[i];
    }
    out += '"';
}

std::string ValuesStatement(const std::string& head, const std::vector<Row>& rows) {
    std::string sql = head + "VALUES ";
    for (size_t r = 0; r < rows.size(); ++r) {
        sql += r ? ",(" : "(";
        for (size_t c = 0; c < rows[r].size(); ++c) (sql += c ? "," : "") += Literal(rows[r][c]);
        sql += ")";
    }
    return sql;
}

// Turns rows into columns: (1,a),(2,b) gives the arrays {1,2} and {"a","b"}, which unnest pairs up
// again by position. Needs at least one row; the first sets the column count and array types for
// all.
std::string UnnestStatement(const std::string& head, const std::vector<Row>& rows) {
    std::string sql = head + "SELECT * FROM unnest(";
    const size_t columns = rows.front().size();
    for (size_t c = 0; c < columns; ++c) {
        std::string array = "{";
        for (size_t r = 0; r < rows.size(); ++r) {
            if (r) array += ',';
            AppendElement(array, rows[r][c]);
        }
        array += '}';
        sql += std::string(c ? "," : "") + "CAST(" + SqlLiteral(array) + " AS " +
               ArrayType(rows.front()[c].type) + ")";
    }
    return sql + ")";
}

}  // namespace

Cell Cell::Cents(int64_t cents) {
    return {Type::Decimal, CentsText(cents)};
}

Cell Cell::Utf8(std::string_view text) {
    return {Type::Text, kv::text::GbkFromUtf8(text)};
}

Cell Cell::Time(const CTime& date) {
    // The null cell keeps type Date, because the first row's cell type picks the array cast even
    // when its value is NULL.
    if (!date.IsSet()) return {Type::Date, {}, true};
    return {Type::Date, date.Format("%Y-%m-%d %H:%M:%S")};
}

RowWriter::RowWriter(CDatabase& db)
    : db_(db), unnest_(db.GetDialect() == CDatabase::Dialect::PostgreSQL) {}

void RowWriter::Insert(const char* table, const std::string& columns, const Row& row) {
    db_.ExecuteSQL(
        ValuesStatement(std::string("INSERT INTO ") + table + " (" + columns + ") ", {row}));
}

void RowWriter::Add(const char* table, const std::string& columns, Row row) {
    std::string head = std::string("INSERT INTO ") + table + " (" + columns + ") ";
    Batch& batch = batches_[head];
    if (batch.head.empty()) batch.head = std::move(head);
    batch.rows.push_back(std::move(row));
    if (batch.rows.size() >= (unnest_ ? kUnnestRows : kValuesRows)) Write(batch);
}

// The rows leave the batch before the statement runs, so if it throws they are not sent again by a
// later Flush. The head stays for the next rows.
void RowWriter::Write(Batch& batch) {
    if (batch.rows.empty()) return;
    std::vector<Row> rows;
    rows.swap(batch.rows);
    db_.ExecuteSQL(unnest_ ? UnnestStatement(batch.head, rows) : ValuesStatement(batch.head, rows));
}

void RowWriter::Flush() {
    // Batches go out in the order of their head text, not in the order the rows were added; within
    // a batch the order is kept.
    for (auto& entry : batches_) Write(entry.second);
}

int64_t ParseCents(std::string_view amount) {
    auto bad = [&] { return std::invalid_argument("not an amount: " + std::string(amount)); };
    std::string_view s = amount;
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int64_t units = 0, cents = 0;
    size_t digits = 0, decimals = 0;
    bool point = false;
    for (char c : s) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            // Twelve unit digits, leading zeros included, keep units * 100 far inside int64_t.
            if (point ? ++decimals > 2 : ++digits > 12) throw bad();
            (point ? cents : units) = (point ? cents : units) * 10 + (c - '0');
        } else {
            throw bad();
        }
    }
    if (digits == 0 && decimals == 0) throw bad();
    // A single decimal counts tenths: "-12.5" gives units 12 and cents 5, then 50, and returns
    // -1250.
    if (decimals == 1) cents *= 10;
    const int64_t value = units * 100 + cents;
    return negative ? -value : value;
}

std::string CentsText(int64_t cents) {
    const int64_t a = cents < 0 ? -cents : cents;
    std::string fraction = std::to_string(a % 100);
    if (fraction.size() < 2) fraction.insert(0, "0");
    // The sign is written separately because -5 / 100 is 0 and would lose it: -5 gives "-0.05".
    return (cents < 0 ? "-" : "") + std::to_string(a / 100) + "." + fraction;
}

}  // namespace kv::hotel
