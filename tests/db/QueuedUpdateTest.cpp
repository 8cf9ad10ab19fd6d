// Writes of many rows that each carry their own values: rows changed one by one and written
// together (QueueRowUpdate, QueueKeyUpdate, UpdateQueued), and the keys the database gives the
// rows of a multi-row addition (WriteQueuedKeys).
#include <cstdlib>
#include <functional>
#include <map>

#include "platform/db/RecordSql.h"
#include "tests/db/DbFixture.h"

namespace {

using Dialect = CDatabase::Dialect;

const std::string kGbk = "\xd5\xcb\xbb\xa7";  // two GBK characters

// Adds accounts 1..count through the layer (a native insert per row would be slow), each with
// its own name, balance and date.
void AddAccts(CDatabase* db, int count) {
    CAcctTbl set(db);
    set.m_strFilter = "Acct=0";
    set.Open(CRecordset::dynaset);
    for (int acct = 1; acct <= count; ++acct) {
        set.AddNew();
        set.Acct = acct;
        set.Name = "a" + std::to_string(acct);
        set.Balance = std::to_string(acct) + ".50";
        set.Stamp = CTime(2030, 1 + acct % 12, 1 + acct % 28, 7, 0, acct % 60);
        set.QueueNew();
    }
    ASSERT_EQ(set.WriteQueued(), count);
}

void OpenAll(CAcctTbl& set) {
    set.m_strSort = "Acct";
    set.Open(CRecordset::dynaset);
}

TEST_F(DbTest, QueuedRowUpdatesWritePerRowValuesOfEveryKindExactly) {
    AddAccts(db_.get(), 5);
    CAcctTbl set(db_.get());
    OpenAll(set);
    for (int i = 1; !set.IsEOF(); set.MoveNext(), ++i) {
        set.Edit();
        set.Balance = std::to_string(i * 100 + i) + ".0" + std::to_string(i);  // 101.01, ...
        set.Name = kGbk + std::to_string(i);
        set.Stamp = CTime(2030, 1 + i, i, 8, 9, i);
        set.Kind = static_cast<uint8_t>(200 + i);
        set.Note = "same for all";  // one value in every row: one marker
        set.QueueRowUpdate();
    }
    EXPECT_EQ(set.QueuedUpdateCount(), 5u);
    const long executions = db_->ExecuteCount();
    EXPECT_EQ(set.UpdateQueued(), 5);
    EXPECT_EQ(db_->ExecuteCount() - executions, 1);
    EXPECT_EQ(set.QueuedUpdateCount(), 0u);

    auto rows = tdb_.Query("SELECT acct, balance, name, stamp, kind, note FROM " + Table("acct") +
                           " ORDER BY acct");
    ASSERT_EQ(rows.size(), 5u);
    for (int i = 1; i <= 5; ++i) {
        const auto& r = rows[static_cast<size_t>(i - 1)];
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(std::atof(r[1]->c_str()), i * 100 + i + i / 100.0);
        EXPECT_EQ(*r[2], kGbk + std::to_string(i));
        EXPECT_EQ(*r[3], CTime(2030, 1 + i, i, 8, 9, i).Format("%Y-%m-%d %H:%M:%S"));
        EXPECT_EQ(*r[4], std::to_string(200 + i));
        EXPECT_EQ(*r[5], "same for all");
    }
}

// Another connection changes row 2's name and deletes row 3 between the read and the write:
// those rows are left as they are, the others written. Row 4's note was read NULL and must
// still be NULL. Each case re-checks its columns either per row or once for every row; the
// amounts and dates read must compare equal to the columns they came from.
TEST_F(DbTest, QueuedRowUpdatesKeepTheRowsChangedOrDeletedSinceRead) {
    struct Case {
        const char* what;
        bool namesAlike;  // every row read the same name: compared once
        bool allNotesNull;
    };
    for (const Case& c : {Case{"per row", false, false}, Case{"shared", true, true}}) {
        SCOPED_TRACE(c.what);
        Native("DELETE FROM " + Table("acct"));
        AddAccts(db_.get(), 5);
        if (c.namesAlike) Native("UPDATE " + Table("acct") + " SET name = 'x', balance = 7.25");
        Native("UPDATE " + Table("acct") + " SET note = NULL WHERE acct " +
               (c.allNotesNull ? ">= 1" : "= 4"));
        CAcctTbl set(db_.get());
        OpenAll(set);
        for (int i = 1; !set.IsEOF(); set.MoveNext(), ++i) {
            set.Kind = static_cast<uint8_t>(10 + i);
            set.QueueRowUpdate({"[Kind]"});
        }
        Native("UPDATE " + Table("acct") + " SET name = 'other' WHERE acct = 2");
        Native("DELETE FROM " + Table("acct") + " WHERE acct = 3");
        EXPECT_EQ(set.UpdateQueued({"Name", "[Note]", "Balance", "Stamp"}), 3);
        auto rows = tdb_.Query("SELECT acct, kind, note FROM " + Table("acct") + " ORDER BY acct");
        ASSERT_EQ(rows.size(), 4u);
        const std::map<std::string, std::string> kinds = {
            {"1", "11"}, {"2", "0"}, {"4", "14"}, {"5", "15"}};
        for (const auto& r : rows) EXPECT_EQ(*r[1], kinds.at(*r[0])) << "acct " << *r[0];
        EXPECT_FALSE(rows[2][2].has_value());  // acct 4: the NULL stays
    }
}

// Without columns a kept row writes what Update would after its Edit: an unchanged row counts
// as changed and sends nothing; a changed field is written, the fields left alone are not
// (another connection's change of them stays).
TEST_F(DbTest, QueuedRowUpdateWithoutColumnsWritesWhatTheEditChanged) {
    AddAccts(db_.get(), 2);
    CAcctTbl set(db_.get());
    OpenAll(set);
    set.Edit();
    set.Name = "a1";  // assigned, but the value read
    set.QueueRowUpdate();
    const long executions = db_->ExecuteCount();
    EXPECT_EQ(set.UpdateQueued(), 1);
    EXPECT_EQ(db_->ExecuteCount(), executions);

    set.MoveNext();
    set.Edit();
    set.Name = "changed";
    set.QueueRowUpdate();
    Native("UPDATE " + Table("acct") + " SET kind = 7 WHERE acct = 2");
    EXPECT_EQ(set.UpdateQueued(), 1);
    auto rows = tdb_.Query("SELECT name, kind FROM " + Table("acct") + " WHERE acct = 2");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0][0], "changed");
    EXPECT_EQ(*rows[0][1], "7");
}

// More rows than one statement carries, kept from the rows read and by key: every row lands,
// and a key kept twice takes its later values, as row by row.
TEST_F(DbTest, QueuedUpdatesBeyondOneStatementAndByKeyAllLand) {
    const int count = static_cast<int>(CRecordset::kMaxSetRows) + 205;
    AddAccts(db_.get(), count);
    CAcctTbl set(db_.get());
    OpenAll(set);
    ASSERT_TRUE(db_->BeginTrans());
    for (int i = 1; !set.IsEOF(); set.MoveNext(), ++i) {
        set.Name = "r" + std::to_string(i);
        set.QueueRowUpdate({"Name"});
    }
    set.Name = "by key";
    for (long long key : {3LL, 1100LL}) set.QueueKeyUpdate(key, {"Name"});
    set.Name = "later";
    set.Kind = 9;
    set.QueueKeyUpdate(3, {"Name", "Kind"});
    set.QueueKeyUpdate(5, {"Name", "Kind"});
    set.Name = "latest";
    set.QueueKeyUpdate(5, {"Name", "Kind"});
    set.QueueKeyUpdate(count + 50, {"Name"});  // no such row
    EXPECT_EQ(set.UpdateQueued({"Name"}), count + 5);
    ASSERT_TRUE(db_->CommitTrans());

    auto rows = tdb_.Query("SELECT acct, name, kind FROM " + Table("acct") + " ORDER BY acct");
    ASSERT_EQ(rows.size(), static_cast<size_t>(count));
    const std::map<int, std::pair<std::string, std::string>> special = {
        {3, {"later", "9"}}, {5, {"latest", "9"}}, {1100, {"by key", "0"}}};
    for (int i = 1; i <= count; ++i) {
        const auto& r = rows[static_cast<size_t>(i - 1)];
        const auto it = special.find(i);
        const auto want =
            it != special.end() ? it->second : std::make_pair("r" + std::to_string(i), "0");
        EXPECT_EQ(*r[1], want.first) << "acct " << i;
        EXPECT_EQ(*r[2], want.second) << "acct " << i;
    }
}

// A row the database refuses (a key taken) fails the whole statement: no row of it changes,
// the queue is empty, and the transaction can no longer be committed.
TEST_F(DbTest, ARefusedQueuedUpdateFailsTheStatementWhole) {
    AddAccts(db_.get(), 4);
    AddAcct(99, "0");
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct<50";
    OpenAll(set);
    ASSERT_TRUE(db_->BeginTrans());
    for (; !set.IsEOF(); set.MoveNext()) {
        set.Acct = set.Acct == 2 ? 99 : set.Acct + 10;
        set.QueueRowUpdate({"Acct"});
    }
    EXPECT_THROW(set.UpdateQueued(), CDBException);
    EXPECT_EQ(set.QueuedUpdateCount(), 0u);
    EXPECT_FALSE(db_->CommitTrans());
    ASSERT_TRUE(db_->Rollback());
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + Table("acct") + " WHERE acct IN (1, 2, 3, 4, 99)"),
              "5");
}

// The keys handed back are those of the rows added, in the order kept, beyond one statement
// and across two field lists; rows already there do not shift them.
TEST_F(DbTest, WriteQueuedKeysGivesTheKeysOfTheRowsAddedInOrder) {
    Native("INSERT INTO " + Table("ticket") + " (acct, name) VALUES (1, 'before')");
    CTicketTbl set(db_.get());
    set.m_strFilter = "Serial=0";
    set.Open(CRecordset::dynaset);
    ASSERT_TRUE(db_->BeginTrans());
    const int count = static_cast<int>(CRecordset::kMaxSetRows) + 205;
    for (int i = 0; i < count; ++i) {
        set.AddNew();
        set.Name = "t" + std::to_string(i);
        if (i % 5 == 0) set.Amount = std::to_string(i) + ".25";
        set.QueueNew();
    }
    const std::vector<long long> keys = set.WriteQueuedKeys();
    EXPECT_EQ(set.QueuedCount(), 0u);
    ASSERT_TRUE(db_->CommitTrans());
    ASSERT_EQ(keys.size(), static_cast<size_t>(count));

    std::map<long long, std::string> names;
    for (const auto& r : tdb_.Query("SELECT serial, name FROM " + Table("ticket")))
        names[std::atoll(r[0]->c_str())] = *r[1];
    ASSERT_EQ(names.size(), static_cast<size_t>(count) + 1);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(names[keys[static_cast<size_t>(i)]], "t" + std::to_string(i)) << i;
}

TEST_F(DbTest, QueuedWritesOutOfOrderAreMisuse) {
    AddAccts(db_.get(), 1);
    CAcctTbl accts(db_.get());
    CTicketTbl tickets(db_.get());
    CAcctTbl empty(db_.get());
    const std::vector<std::pair<const char*, std::function<void()>>> misuses = {
        {"without columns and without Edit", [&] { accts.QueueRowUpdate(); }},
        {"after AddNew",
         [&] {
             accts.AddNew();
             accts.QueueRowUpdate({"Name"});
         }},
        {"no current row", [&] { empty.QueueRowUpdate({"Name"}); }},
        {"the database's key by key", [&] { tickets.QueueKeyUpdate(1, {"Serial"}); }},
        {"the database's key of a row",
         [&] {
             tickets.MoveFirst();
             tickets.QueueRowUpdate({"[Serial]"});
         }},
        {"keys of a class without a generated key",
         [&] {
             accts.AddNew();
             accts.Acct = 2;
             accts.QueueNew();
             accts.WriteQueuedKeys();
         }},
        {"keys of a copy",
         [&] {
             tickets.AddNew();
             tickets.Name = "copy";
             tickets.QueueCopy(1, {});
             tickets.WriteQueuedKeys();
         }},
    };
    Native("INSERT INTO " + Table("ticket") + " (acct, name) VALUES (1, 'x')");
    for (const auto& [what, call] : misuses) {
        SCOPED_TRACE(what);
        OpenAll(accts);
        tickets.Open(CRecordset::dynaset);
        empty.m_strFilter = "Acct=0";
        empty.Open(CRecordset::dynaset);
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const CDBException& e) {
            EXPECT_EQ(e.SqlState(), "HY010");
        }
        EXPECT_EQ(accts.QueuedCount(), 0u);
        EXPECT_EQ(tickets.QueuedCount(), 0u);
        accts.Close();
        tickets.Close();
        empty.Close();
    }
}

// The kept texts are the texts built afresh; the shapes as each dialect writes them.
TEST(QueuedUpdateTexts, KeptAsBuiltAndWrittenPerDialect) {
    const std::string table = "[dbo].[ACCT]";
    const std::vector<std::string> set = {"[Name]", "[Kind]"}, checked = {"[Note]", "[Stamp]"};
    kv::db::RecordTexts texts;
    for (int pass = 0; pass < 2; ++pass)
        for (Dialect d : {Dialect::SQLite, Dialect::PostgreSQL, Dialect::SqlServer})
            for (size_t rows : {1u, 3u}) {
                EXPECT_EQ(texts.MultiInsertKeys(d, table, set, rows, "[Acct]"),
                          kv::db::MultiInsertKeysStatement(d, table, set, rows, "[Acct]"));
                for (const char* setShape : {"rv", "vv", "rr"})
                    for (const char* checkShape : {"rn", "vn", "vr", ""}) {
                        const auto names = *checkShape ? checked : std::vector<std::string>();
                        EXPECT_EQ(texts.QueuedUpdate(d, table, "[Acct]", set, setShape, names,
                                                     checkShape, rows),
                                  kv::db::QueuedUpdateStatement(d, table, "[Acct]", set, setShape,
                                                                names, checkShape, rows));
                    }
            }
    EXPECT_EQ(kv::db::MultiInsertKeysStatement(Dialect::SQLite, table, {"[Name]"}, 2, "[Acct]"),
              "INSERT INTO [ACCT] ([Name]) VALUES (?),(?)");
    EXPECT_EQ(kv::db::MultiInsertKeysStatement(Dialect::PostgreSQL, table, {"[Name]"}, 1, "[Acct]"),
              "INSERT INTO dbo.\"acct\" (\"name\") VALUES (?) RETURNING \"acct\"");
    EXPECT_EQ(kv::db::MultiInsertKeysStatement(Dialect::SqlServer, table, {"[Name]"}, 2, "[Acct]"),
              "INSERT INTO [dbo].[ACCT] ([Name]) OUTPUT INSERTED.[Acct] VALUES (?),(?)");

    EXPECT_EQ(kv::db::QueuedUpdateStatement(Dialect::SQLite, table, "[Acct]", set, "rv", checked,
                                            "rv", 2),
              "UPDATE [ACCT] SET [Name]=[v].[column2],[Kind]=? FROM (VALUES (?,?,?),(?,?,?)) AS "
              "[v] WHERE [ACCT].[Acct]=[v].[column1] AND [ACCT].[Note] IS [v].[column3] AND "
              "[ACCT].[Stamp]=?");
    EXPECT_EQ(kv::db::QueuedUpdateStatement(Dialect::PostgreSQL, table, "[Acct]", {"[Name]"}, "r",
                                            {"[Note]"}, "n", 1),
              "UPDATE dbo.\"acct\" SET \"name\"=\"v\".\"column2\" FROM (VALUES ((SELECT \"acct\" "
              "FROM dbo.\"acct\" WHERE 1=0),(SELECT \"name\" FROM dbo.\"acct\" WHERE 1=0)),(?,?)) "
              "AS \"v\" WHERE dbo.\"acct\".\"acct\"=\"v\".\"column1\" AND dbo.\"acct\".\"note\" IS "
              "NULL");
    EXPECT_EQ(kv::db::QueuedUpdateStatement(Dialect::SqlServer, table, "[Acct]", {"[Name]"}, "r",
                                            {"[Note]"}, "r", 1),
              "UPDATE [dbo].[ACCT] SET [Name]=[v].[column2] FROM [dbo].[ACCT] JOIN (VALUES "
              "(?,?,?)) AS [v]([column1],[column2],[column3]) ON "
              "[dbo].[ACCT].[Acct]=[v].[column1] WHERE ([dbo].[ACCT].[Note]=[v].[column3] OR "
              "([dbo].[ACCT].[Note] IS NULL AND [v].[column3] IS NULL))");
    // Nothing differs between the rows: the keys in a list, no join.
    EXPECT_EQ(kv::db::QueuedUpdateStatement(Dialect::SQLite, table, "[Acct]", set, "vv", checked,
                                            "vn", 3),
              "UPDATE [ACCT] SET [Name]=?,[Kind]=? WHERE [Acct] IN (?,?,?) AND [Note]=? AND "
              "[Stamp] IS NULL");
}

}  // namespace
