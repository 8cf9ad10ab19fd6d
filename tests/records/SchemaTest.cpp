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

#include "tests/records/ColumnValues.h"
#include "tests/records/RecordsFixture.h"

namespace kvtest {
namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Declared type of every column of a table, by lower-case name.
std::map<std::string, std::string> ColumnTypes(TestDatabase& tdb, const std::string& table) {
    std::map<std::string, std::string> types;
    if (tdb.backend() == Backend::SQLite) {
        for (const Row& r : tdb.Query("PRAGMA table_info(" + table + ")"))
            types[Lower(r[1].value_or(""))] = Lower(r[2].value_or(""));
    } else {
        for (const Row& r :
             tdb.Query("SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
                       "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = "
                       "c.relnamespace WHERE n.nspname = 'dbo' AND c.relname = '" +
                       Lower(table) + "' AND a.attnum > 0 AND NOT a.attisdropped"))
            types[r[0].value_or("")] = r[1].value_or("");
    }
    return types;
}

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
        EXPECT_EQ(types.size(), columns.size()) << table << ": no column the class leaves out";
        for (const ColumnInfo& c : columns) {
            auto it = types.find(Lower(BareName(c.name)));
            ASSERT_NE(it, types.end()) << table << " " << c.name;
            EXPECT_EQ(it->second, ExpectedType(backend(), c.kind)) << table << " " << c.name;
        }
    }
    // The transaction-code tables, read by free queries.
    const auto groups = ColumnTypes(tdb, "TRNGRP");
    EXPECT_EQ(groups.at("code"), ExpectedType(backend(), ColumnKind::Text));
    EXPECT_EQ(groups.at("descp"), ExpectedType(backend(), ColumnKind::Text));
    EXPECT_EQ(groups.at("status"), ExpectedType(backend(), ColumnKind::Byte));
    const auto codes = ColumnTypes(tdb, "TRNCFG");
    EXPECT_EQ(codes.at("code"), "integer");
    EXPECT_EQ(codes.at("descp"), ExpectedType(backend(), ColumnKind::Text));
    EXPECT_EQ(codes.at("status"), ExpectedType(backend(), ColumnKind::Byte));
    EXPECT_EQ(codes.at("trngroup"), ExpectedType(backend(), ColumnKind::Text));
}

// Column lists of the indexes on a table, such as "gstacct,register,settled".
std::vector<std::string> Indexes(TestDatabase& tdb, const std::string& table) {
    std::vector<std::string> out;
    if (tdb.backend() == Backend::SQLite) {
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
            std::string inside = def.substr(def.find('(') + 1);
            inside = inside.substr(0, inside.find(')'));
            std::string columns;
            for (char ch : inside)
                if (ch != ' ' && ch != '"') columns += ch;
            size_t ops = columns.find("varchar_pattern_ops");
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
        EXPECT_TRUE(std::find(indexes.begin(), indexes.end(), c.columns) != indexes.end())
            << c.table << " (" << c.columns << ")";
    }
}

std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

int RunCommand(const std::string& command) {
    int status = std::system((command + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// create-hotel makes the tables in a new database, and refuses to run over an existing one.
TEST(CreateHotel, MakesAnEmptyHotelDatabase) {
    const std::string script = std::string(KOLVISAR_SOURCE_DIR) + "/schema/create-hotel";
    const std::string countTables =
        CurrentBackend() == Backend::SQLite
            ? "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"
            : "SELECT COUNT(*) FROM pg_tables WHERE schemaname='dbo'";
    std::unique_ptr<NativeDb> hotel;
    std::function<void()> cleanup;
    std::string again;
    if (CurrentBackend() == Backend::SQLite) {
        std::string dir = (std::filesystem::temp_directory_path() / "kv-create-XXXXXX").string();
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        cleanup = [dir] { std::filesystem::remove_all(dir); };
        const std::string file = dir + "/hotel.db";
        ASSERT_EQ(RunCommand(script + " --sqlite " + Quoted(file)), 0);
        hotel = OpenNativeSqlite(file);
        again = script + " --sqlite " + Quoted(file);
    } else {
        PgServer pg = PgServer::FromEnvironment();
        const std::string name = "kvt_create_" + std::to_string(getpid());
        setenv("PGPASSWORD", pg.password.c_str(), 1);
        const std::string server =
            "host=" + pg.host + " port=" + pg.port + " user=" + pg.user + " dbname=postgres";
        cleanup = [name] {
            OpenNativePostgres("postgres")
                ->Exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        };
        ASSERT_EQ(
            RunCommand(script + " --postgresql " + Quoted(server) + " --new-database " + name), 0);
        hotel = OpenNativePostgres(name);
        again = script + " --postgresql " + Quoted(server + " dbname=" + name);
    }
    EXPECT_EQ(hotel->Scalar(countTables), "10");
    hotel->Exec("INSERT INTO TRANS (Amount) VALUES (80)");
    EXPECT_EQ(hotel->Scalar("SELECT Serial FROM TRANS"), "1");
    EXPECT_EQ(hotel->Scalar("SELECT COUNT(*) FROM FOLIO"), "0");

    EXPECT_EQ(RunCommand(again), 1);
    EXPECT_EQ(hotel->Scalar("SELECT COUNT(*) FROM TRANS"), "1") << "the database is left alone";
    hotel.reset();
    cleanup();
}

}  // namespace
}  // namespace kvtest
