// The hotel schema against the record classes' column lists: every bound column exists with a
// type that fits its kind, the indexes of the module's lookups exist, and create-hotel makes an
// empty hotel database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>

#include "tests/records/ColumnValues.h"
#include "tests/records/RecordsFixture.h"

namespace kvtest {
namespace {

std::string Lower(std::string s) {
    // The cast to unsigned char comes first because std::tolower is undefined for a negative char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Declared type of every column of a table, by lower-case name.
std::map<std::string, std::string> ColumnTypes(TestDatabase& tdb, const std::string& table) {
    std::map<std::string, std::string> types;
    if (tdb.backend() == Backend::SQLite) {
        // Fields 1 and 2 of a table_info row are the name and the declared type. SQLite keeps the
        // type as the schema spells it, hence the lower-casing; a table that does not exist gives
        // no rows, not an error.
        for (const Row& r : tdb.Query("PRAGMA table_info(" + table + ")"))
            types[Lower(r[1].value_or(""))] = Lower(r[2].value_or(""));
    } else {
        // format_type puts the length or precision into the text, so a varchar(255) column reads
        // "character varying(255)". System columns have an attnum below 1 and dropped ones stay in
        // pg_attribute; without the two conditions they would upset the column count in
        // EveryBoundColumnHasAFittingType.
        for (const Row& r :
             tdb.Query("SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
                       "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = "
                       "c.relnamespace WHERE n.nspname = 'dbo' AND c.relname = '" +
                       Lower(table) + "' AND a.attnum > 0 AND NOT a.attisdropped"))
            types[r[0].value_or("")] = r[1].value_or("");
    }
    return types;
}

// Types are compared as exact text, so each answer has to be spelled as ColumnTypes reads it from
// that backend's catalog.
std::string ExpectedType(Backend backend, ColumnKind kind) {
    const bool pg = backend == Backend::PostgreSQL;
    switch (kind) {
        case ColumnKind::Long:
        case ColumnKind::Int:
            return "integer";
        case ColumnKind::Byte:
            return pg ? "smallint" : "integer";
        case ColumnKind::Date:
            return pg ? "timestamp without time zone" : "datetime";
        case ColumnKind::Text:
            return pg ? "character varying(255)" : "varchar(255)";
        case ColumnKind::LongText:
            return pg ? "character varying(600)" : "varchar(600)";
        case ColumnKind::Money:
            return pg ? "numeric(12,2)" : "decimal(12,2)";
        case ColumnKind::Rate:
            return pg ? "numeric(12,6)" : "decimal(12,6)";
    }
    return {};
}

TEST_F(RecordsTest, EveryBoundColumnHasAFittingType) {
    for (auto [table, columns] : {std::pair{CFolioTbl::kTable, CFolioTbl::Columns()},
                                  {CGrpProfileTbl::kTable, CGrpProfileTbl::Columns()},
                                  {CGstProfileTbl::kTable, CGstProfileTbl::Columns()},
                                  {CReceiptTbl::kTable, CReceiptTbl::Columns()},
                                  {CReservationTbl::kTable, CReservationTbl::Columns()},
                                  {CRoomTbl::kTable, CRoomTbl::Columns()},
                                  {CTaMainTbl::kTable, CTaMainTbl::Columns()},
                                  {CTransTbl::kTable, CTransTbl::Columns()}}) {
        const auto types = ColumnTypes(tdb, BareName(table));
        // The loop below walks the class's list and cannot see a further column in the table; this
        // count can.
        EXPECT_EQ(types.size(), columns.size()) << table << ": no column the class leaves out";
        for (const ColumnInfo& c : columns) {
            auto it = types.find(Lower(BareName(c.name)));
            ASSERT_NE(it, types.end()) << table << " " << c.name;
            EXPECT_EQ(it->second, ExpectedType(backend(), c.kind)) << table << " " << c.name;
        }
    }
    // The transaction-code tables, read by free queries.
    const auto groups = ColumnTypes(tdb, "TRNGRP");
    // These columns are named by hand, and at() throws for a missing one, which gtest reports as a
    // failure. Further columns in the two tables are not looked for.
    EXPECT_EQ(groups.at("code"), ExpectedType(backend(), ColumnKind::Text));
    EXPECT_EQ(groups.at("descp"), ExpectedType(backend(), ColumnKind::Text));
    EXPECT_EQ(groups.at("status"), ExpectedType(backend(), ColumnKind::Byte));
    const auto codes = ColumnTypes(tdb, "TRNCFG");
    EXPECT_EQ(codes.at("code"), "integer");
    EXPECT_EQ(codes.at("descp"), ExpectedType(backend(), ColumnKind::Text));
    EXPECT_EQ(codes.at("status"), ExpectedType(backend(), ColumnKind::Byte));
    EXPECT_EQ(codes.at("trngroup"), ExpectedType(backend(), ColumnKind::Text));
}

// A table's columns in table order: lower-case name, NOT NULL, default as the catalog holds it.
struct ColumnFact {
    std::string name;
    bool notNull;
    // No value means the column has no default; a default of empty text is still a value, since
    // the catalog holds the quoted expression.
    std::optional<std::string> defaultValue;
};
std::vector<ColumnFact> ColumnFacts(TestDatabase& tdb, const std::string& table) {
    std::vector<ColumnFact> facts;
    if (tdb.backend() == Backend::SQLite) {
        for (const Row& r : tdb.Query("PRAGMA table_info(" + table + ")"))
            facts.push_back({Lower(r[1].value_or("")), r[3] == "1", r[4]});
    } else {
        // is_nullable has the opposite sense, so "NO" becomes notNull. Without ORDER BY the rows
        // could come in any order.
        for (const Row& r : tdb.Query("SELECT column_name, is_nullable, column_default FROM "
                                      "information_schema.columns WHERE table_schema = 'dbo' AND "
                                      "table_name = '" +
                                      Lower(table) + "' ORDER BY ordinal_position"))
            facts.push_back({r[0].value_or(""), r[1] == "NO", r[2]});
    }
    return facts;
}

// Each schema variant is the hotel tables it says it is: every bound column there with its
// type, the defaults and the order of the variant, the hotel's own columns, numbered keys.
TEST(SchemaVariants, AreTheHotelTablesTheySay) {
    const std::vector<std::pair<const char*, std::span<const ColumnInfo>>> tables = {
        {CTransTbl::kTable, CTransTbl::Columns()},
        {CReceiptTbl::kTable, CReceiptTbl::Columns()},
        {CFolioTbl::kTable, CFolioTbl::Columns()},
        {CGstProfileTbl::kTable, CGstProfileTbl::Columns()},
        {CGrpProfileTbl::kTable, CGrpProfileTbl::Columns()},
        {CTaMainTbl::kTable, CTaMainTbl::Columns()}};
    for (Schema schema : AllSchemas()) {
        SCOPED_TRACE(SchemaName(schema));
        TestDatabase tdb(schema);
        for (const auto& [table, columns] : tables) {
            SCOPED_TRACE(table);
            const auto types = ColumnTypes(tdb, BareName(table));
            for (const ColumnInfo& c : columns) {
                auto it = types.find(Lower(BareName(c.name)));
                ASSERT_NE(it, types.end()) << c.name;
                EXPECT_EQ(it->second, ExpectedType(tdb.backend(), c.kind)) << c.name;
            }
            const std::vector<ColumnFact> facts = ColumnFacts(tdb, BareName(table));
            std::vector<std::string> order, bound;
            for (const ColumnFact& f : facts) order.push_back(f.name);
            for (const ColumnInfo& c : columns) bound.push_back(Lower(BareName(c.name)));
            // The class must list its key first: that column is left out of the default checks
            // below, as its value need not come from a default of the variant.
            const std::string key = bound.front();
            std::size_t own = 0;
            for (const ColumnFact& f : facts) {
                SCOPED_TRACE(f.name);
                if (f.name == key) continue;
                const std::string value = f.defaultValue.value_or("");
                if (std::find(bound.begin(), bound.end(), f.name) == bound.end()) {
                    ++own;  // the hotel's own column
                    // A NOT NULL column needs a default, or inserts that do not name it, like
                    // those below, would be refused.
                    EXPECT_TRUE(f.notNull);
                    EXPECT_NE(value, "");
                } else if (schema == Schema::NoDefaults) {
                    EXPECT_FALSE(f.notNull);
                    EXPECT_FALSE(f.defaultValue.has_value());
                } else if (schema == Schema::OtherDefaults) {
                    // The number and the quoted text need only begin the expression, because a
                    // catalog may add to it: PostgreSQL shows a text default x as 'x'::character
                    // varying. The date may stand anywhere in it.
                    EXPECT_TRUE(value.rfind(std::to_string(kOtherNumber), 0) == 0 ||
                                value.find(std::string("'") + kOtherText + "'") == 0 ||
                                value.find(kOtherDate) != std::string::npos)
                        << value;
                }
            }
            EXPECT_EQ(own, schema == Schema::Reordered ? kHotelColumns.size() : 0u);
            if (schema == Schema::Reordered) {
                EXPECT_NE(order, bound);
            }
        }
        // The database still numbers the keys it numbers.
        for (const char* table : {"TRANS", "FOLIO", "RECEIPT"}) {
            tdb.Exec(std::string("INSERT INTO ") + table + " (GstAcct) VALUES (1)");
            // In new tables the two rows get 1 and 2; asking for the second shows that the number
            // advances.
            tdb.Exec(std::string("INSERT INTO ") + table + " (GstAcct) VALUES (2)");
            const std::string key = std::string(table) == "RECEIPT" ? "Invoice" : "Serial";
            EXPECT_EQ(tdb.Scalar("SELECT " + key + " FROM " + table + " WHERE GstAcct = 2"), "2")
                << table;
        }
    }
}

// Column lists of the indexes on a table, such as "gstacct,register,settled".
std::vector<std::string> Indexes(TestDatabase& tdb, const std::string& table) {
    std::vector<std::string> out;
    if (tdb.backend() == Backend::SQLite) {
        // Field 1 of index_list is the index's name and field 2 of index_info a column's name. The
        // columns come in key order, so gstacct and code join to "gstacct,code".
        for (const Row& index : tdb.Query("PRAGMA index_list(" + table + ")")) {
            std::string columns;
            for (const Row& c : tdb.Query("PRAGMA index_info(" + index[1].value_or("") + ")"))
                columns += (columns.empty() ? "" : ",") + Lower(c[2].value_or(""));
            out.push_back(columns);
        }
    } else {
        for (const Row& r : tdb.Query("SELECT indexdef FROM pg_indexes WHERE schemaname = 'dbo' "
                                      "AND tablename = '" +
                                      Lower(table) + "'")) {
            std::string def = r[0].value_or("");
            // Takes what stands between the first pair of parentheses: "... USING btree (gstacct,
            // code)" gives "gstacct, code", and the next loop makes it "gstacct,code".
            std::string inside = def.substr(def.find('(') + 1);
            inside = inside.substr(0, inside.find(')'));
            std::string columns;
            for (char ch : inside)
                if (ch != ' ' && ch != '"') columns += ch;
            size_t ops = columns.find("varchar_pattern_ops");
            // The blanks are gone by now, so "code varchar_pattern_ops" reads
            // "codevarchar_pattern_ops". All from the operator class on is erased, which suits one
            // on the last column.
            if (ops != std::string::npos) columns.erase(ops);
            out.push_back(columns);
        }
    }
    return out;
}

TEST_F(RecordsTest, IndexesOfTheModulesLookups) {
    struct Case {
        const char* table;
        const char* columns;
        bool integerKey;  // SQLite keeps an integer primary key as the rowid, without an index
    };
    const Case cases[] = {
        {"TRANS", "gstacct,register,settled", false},
        {"TRANS", "serial", true},
        {"FOLIO", "gstacct,code", false},
        {"FOLIO", "grpacct,code", false},
        {"FOLIO", "compacct,code", false},
        {"FOLIO", "serial", true},
        {"Reservation", "room", false},
        {"Reservation", "grpacct", false},
        {"Reservation", "register", true},
        {"Room", "status1", false},
        {"Room", "room", false},
        {"TRNCFG", "trngroup", false},
        {"GstProfile", "acct", true},
        {"GrpProfile", "acct", true},
        {"TaMain", "acct", true},
        {"RECEIPT", "invoice", true},
    };
    for (const Case& c : cases) {
        if (c.integerKey && backend() == Backend::SQLite) continue;
        const auto indexes = Indexes(tdb, c.table);
        // The whole list has to match in order: an index on "gstacct,code,serial" or
        // "code,gstacct" does not count for "gstacct,code".
        EXPECT_TRUE(std::find(indexes.begin(), indexes.end(), c.columns) != indexes.end())
            << c.table << " (" << c.columns << ")";
    }
}

// For the shell: keeps blanks in a path or connection string within one argument. The text itself
// must hold no single quote.
std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

// Gives the exit code out of the wait status, or -1 for a command that a signal ended. The
// messages on stderr are dropped.
int RunCommand(const std::string& command) {
    int status = std::system((command + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// create-hotel makes the tables in a new database, and refuses to run over an existing one.
TEST(CreateHotel, MakesAnEmptyHotelDatabase) {
    const std::string script = std::string(KOLVISAR_SOURCE_DIR) + "/schema/create-hotel";
    // SQLite makes tables of its own, such as sqlite_sequence for AUTOINCREMENT keys, which are
    // not the hotel's.
    const std::string countTables =
        CurrentBackend() == Backend::SQLite
            ? "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"
            : "SELECT COUNT(*) FROM pg_tables WHERE schemaname='dbo'";
    std::unique_ptr<NativeDb> hotel;
    std::function<void()> cleanup;
    std::string again;
    if (CurrentBackend() == Backend::SQLite) {
        std::string dir = (std::filesystem::temp_directory_path() / "kv-create-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs the string's own writable
        // buffer.
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        cleanup = [dir] { std::filesystem::remove_all(dir); };
        const std::string file = dir + "/hotel.db";
        ASSERT_EQ(RunCommand(script + " --sqlite " + Quoted(file)), 0);
        hotel = OpenNativeSqlite(file);
        again = script + " --sqlite " + Quoted(file);
    } else {
        PgServer pg = PgServer::FromEnvironment();
        const std::string name = "kvt_create_" + std::to_string(getpid());
        // The script inherits the password through the environment, so it does not appear on the
        // command line.
        setenv("PGPASSWORD", pg.password.c_str(), 1);
        const std::string server =
            "host=" + pg.host + " port=" + pg.port + " user=" + pg.user + " dbname=postgres";
        // A database cannot be dropped over a connection to itself, hence the one to postgres, and
        // FORCE ends sessions still open on it.
        cleanup = [name] {
            OpenNativePostgres("postgres")
                ->Exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        };
        ASSERT_EQ(
            RunCommand(script + " --postgresql " + Quoted(server) + " --new-database " + name), 0);
        hotel = OpenNativePostgres(name);
        // The string now holds dbname twice; in a libpq connection string the later one counts, so
        // this names the new database.
        again = script + " --postgresql " + Quoted(server + " dbname=" + name);
    }
    EXPECT_EQ(hotel->Scalar(countTables), "10");
    // This row is the mark for the second run: its number 1 shows a new table, and the count of 1
    // further down shows that nothing was wiped.
    hotel->Exec("INSERT INTO TRANS (Amount) VALUES (80)");
    EXPECT_EQ(hotel->Scalar("SELECT Serial FROM TRANS"), "1");
    EXPECT_EQ(hotel->Scalar("SELECT COUNT(*) FROM FOLIO"), "0");

    // Exactly 1, so a script that could not be started (127 from the shell) or was killed (-1)
    // does not pass as a refusal.
    EXPECT_EQ(RunCommand(again), 1);
    EXPECT_EQ(hotel->Scalar("SELECT COUNT(*) FROM TRANS"), "1") << "the database is left alone";
    // The connection is closed first, before its file or database is removed.
    hotel.reset();
    cleanup();
}

}  // namespace
}  // namespace kvtest
