/*
 * Derives the SQL of a test database from the shipped schema text, and tells what unwritten
 * columns then hold. SchemaSql copies the text line by line; for a table in kChangedTables it
 * collects the column lines, Table arranges them, and ColumnLine rewrites each one by regex. The
 * work is textual, so it depends on the layout of the schema files. LeftAlone answers from the
 * same constants that OtherDefault writes into the SQL, so expected and stored values change
 * together.
 */
#include "tests/support/SchemaVariant.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "tests/support/TestDatabase.h"

namespace kvtest {

// Names stay in lower case, because SchemaSql lowers the name it parsed before looking it up; the
// size is also the number of tables it must find.
const std::vector<std::string> kChangedTables = {"trans",      "receipt",    "folio",
                                                 "gstprofile", "grpprofile", "tamain"};
const char* const kOtherText = "x";
const char* const kOtherDate = "1999-09-09 09:09:09";
// Repeats the names and defaults spelled out in HotelColumnLines; a change to one needs the same
// change in the other.
const std::vector<HotelColumn> kHotelColumns = {{"hotelown", "7"}, {"hotelnote", "own"}};

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The kind of a column definition "    <name> <type> ...", by its type.
ValueKind KindOfType(const std::string& definition) {
    const std::size_t name = definition.find_first_not_of(' ');
    const std::size_t afterName = definition.find(' ', name);
    // The name is cut off first, so a column whose name contains "date" or "time" is not taken for
    // a date by it.
    const std::string type = Lower(definition.substr(afterName));
    if (type.find("char") != std::string::npos) return ValueKind::Text;
    if (type.find("date") != std::string::npos || type.find("time") != std::string::npos)
        return ValueKind::Date;
    return ValueKind::Number;
}

// Gives the default as an SQL literal: texts and dates get their quotes here, as the constants
// hold the bare value a read returns.
std::string OtherDefault(ValueKind kind) {
    switch (kind) {
        case ValueKind::Text:
            return std::string("'") + kOtherText + "'";
        case ValueKind::Date:
            return std::string("'") + kOtherDate + "'";
        case ValueKind::Number:
            break;
    }
    return std::to_string(kOtherNumber);
}

// The hotel's own columns, NOT NULL with a default, as the backend declares them.
std::vector<std::string> HotelColumnLines(Backend backend) {
    const bool pg = backend == Backend::PostgreSQL;
    return {pg ? "    \"hotelown\" integer NOT NULL DEFAULT 7"
               : "    [HotelOwn] INTEGER NOT NULL DEFAULT 7",
            pg ? "    \"hotelnote\" varchar(20) NOT NULL DEFAULT 'own'"
               : "    [HotelNote] VARCHAR(20) NOT NULL DEFAULT 'own'"};
}

// One column definition of a changed table, without its comma, rewritten for the variant.
std::string ColumnLine(Schema schema, const std::string& line) {
    if (schema == Schema::WideAmounts) {
        static const std::regex money("decimal\\(12,2\\)", std::regex::icase);
        return std::regex_replace(line, money, "DECIMAL(20,2)");
    }
    // A primary key line passes unchanged, so keys keep their NOT NULL and numbering in each
    // variant.
    if (schema == Schema::Reordered || line.find("PRIMARY KEY") != std::string::npos) return line;
    // Cuts from DEFAULT to the end of the line, and NOT NULL goes separately: "amt decimal(12,2)
    // NOT NULL DEFAULT 0" becomes "amt decimal(12,2)". With NOT NULL kept and no default, an
    // insert that omits the column would fail.
    static const std::regex defaultClause("\\s+DEFAULT\\s+.*$", std::regex::icase);
    static const std::regex notNull("\\s+NOT\\s+NULL", std::regex::icase);
    std::string bare = std::regex_replace(std::regex_replace(line, defaultClause, ""), notNull, "");
    if (schema == Schema::OtherDefaults) bare += " DEFAULT " + OtherDefault(KindOfType(bare));
    return bare;
}

// Needs at least one column, since Reordered inserts after the first; SchemaSql throws on an empty
// list before calling.
std::string Table(Backend backend, Schema schema, const std::vector<std::string>& columns) {
    std::vector<std::string> lines;
    for (const std::string& c : columns) lines.push_back(ColumnLine(schema, c));
    if (schema == Schema::Reordered) {
        std::reverse(lines.begin(), lines.end());
        const std::vector<std::string> own = HotelColumnLines(backend);
        lines.insert(lines.begin() + 1, own[0]);
        // The size already counts the first insertion. Columns a to f become f, own[0], e, own[1],
        // d, c, b, a: seven lines at this point, so the index is 3.
        lines.insert(lines.begin() + static_cast<long>(lines.size() / 2), own[1]);
    }
    std::string body;
    for (std::size_t i = 0; i < lines.size(); ++i)
        body += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
    return body;
}

}  // namespace

const std::vector<Schema>& AllSchemas() {
    // Built on the first call, so it is ready even for callers that run during static
    // initialization.
    static const std::vector<Schema> all = {Schema::Shipped, Schema::NoDefaults,
                                            Schema::OtherDefaults, Schema::Reordered};
    return all;
}

const char* SchemaName(Schema schema) {
    switch (schema) {
        case Schema::NoDefaults:
            return "NoDefaults";
        case Schema::OtherDefaults:
            return "OtherDefaults";
        case Schema::Reordered:
            return "Reordered";
        case Schema::WideAmounts:
            return "WideAmounts";
        case Schema::Shipped:
            break;
    }
    return "Shipped";
}

std::string SchemaSql(Backend backend, Schema schema) {
    const std::string shipped =
        ReadFile(std::string(KOLVISAR_SOURCE_DIR) + "/schema/" +
                 (backend == Backend::PostgreSQL ? "postgresql.sql" : "sqlite.sql"));
    if (schema == Schema::Shipped) return shipped;

    // The shipped files declare each table as "CREATE TABLE <name> (", one column per line
    // ending in a comma but the last, and ");".
    static const std::regex head("^CREATE TABLE (\\w+) \\($");
    std::istringstream in(shipped);
    std::string out, line;
    std::size_t changed = 0;
    while (std::getline(in, line)) {
        std::smatch m;
        const bool ours =
            std::regex_match(line, m, head) &&
            std::count(kChangedTables.begin(), kChangedTables.end(), Lower(m[1].str())) == 1;
        out += line + "\n";
        if (!ours) continue;
        std::vector<std::string> columns;
        while (std::getline(in, line) && line.rfind(");", 0) != 0) {
            // Commas come off here and Table puts them back, because the shipped last column has
            // none and may no longer be last.
            if (!line.empty() && line.back() == ',') line.pop_back();
            columns.push_back(line);
        }
        if (columns.empty()) throw std::runtime_error("schema: no columns in " + m[1].str());
        // After the loop, line holds the closing ");" line, which is copied as it stands.
        out += Table(backend, schema, columns) + line + "\n";
        ++changed;
    }
    // A renamed or reformatted table would otherwise pass through unchanged, and tests would run
    // on the shipped definition under the variant's name.
    if (changed != kChangedTables.size())
        throw std::runtime_error("schema: the variant found " + std::to_string(changed) +
                                 " of the tables it changes");
    return out;
}

std::optional<std::string> LeftAlone(Schema schema, ValueKind kind) {
    switch (schema) {
        case Schema::NoDefaults:
            return std::nullopt;
        case Schema::OtherDefaults:
            if (kind == ValueKind::Text) return kOtherText;
            if (kind == ValueKind::Date) return kOtherDate;
            return std::to_string(kOtherNumber);
        case Schema::Shipped:
        case Schema::Reordered:
        case Schema::WideAmounts:
            break;
    }
    // An empty text is a value, distinct from nullopt, which stands for NULL; of the shipped
    // defaults only dates are NULL.
    if (kind == ValueKind::Text) return "";
    if (kind == ValueKind::Date) return std::nullopt;
    return "0";
}

}  // namespace kvtest
