// Set-based writes: rows kept by QueueNew and added in multi-row INSERTs, the rows read
// rewritten by their keys with the re-check of unchanged columns, positioning by row number.
#include "tests/db/DbFixture.h"

namespace {

// Keeps `count` tickets numbered from `first`: name "t<i>", acct i % 7, and every fifth one
// with its amount assigned too, so that two field lists alternate.
void QueueTickets(CTicketTbl& set, int first, int count) {
    for (int i = first; i < first + count; ++i) {
        set.AddNew();
        set.Name = "t" + std::to_string(i);
        set.Acct = i % 7;
        if (i % 5 == 0) set.Amount = std::to_string(i) + ".25";
        set.QueueNew();
    }
}

TEST_F(DbTest, QueuedRowsAreAddedInOrderWithTheFieldsUpdateWouldWrite) {
    CTicketTbl set(db_.get());
    set.m_strFilter = "Serial=0";
    set.Open(CRecordset::dynaset);
    ASSERT_TRUE(db_->BeginTrans());
    // More rows than one statement carries, so that chunks and field lists both split them.
    const int count = static_cast<int>(CRecordset::kMaxSetRows) + 205;
    QueueTickets(set, 1, count);
    EXPECT_EQ(set.QueuedCount(), static_cast<size_t>(count));
    const long prepares = db_->PrepareCount();
    EXPECT_EQ(set.WriteQueued(), count);
    EXPECT_EQ(set.QueuedCount(), 0u);
    ASSERT_TRUE(db_->CommitTrans());
    // Runs of one field list; every shape is prepared once, however often it recurs.
    const long shapes = db_->PrepareCount() - prepares;
    EXPECT_LE(shapes, 8);

    auto rows = tdb_.Query("SELECT serial, name, acct, amount, stamp FROM " + Table("ticket") +
                           " ORDER BY serial");
    ASSERT_EQ(rows.size(), static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
        const auto& r = rows[static_cast<size_t>(i - 1)];
        SCOPED_TRACE(*r[1]);
        EXPECT_EQ(*r[1], "t" + std::to_string(i));  // the database numbered them in order
        EXPECT_EQ(*r[2], std::to_string(i % 7));
        EXPECT_DOUBLE_EQ(std::atof(r[3]->c_str()), i % 5 == 0 ? i + 0.25 : 0);
        EXPECT_FALSE(r[4].has_value());  // never assigned: NULL
    }

    // The same rows again: no statement is prepared anew.
    const long again = db_->PrepareCount();
    QueueTickets(set, count + 1, count);
    EXPECT_EQ(set.WriteQueued(), count);
    EXPECT_EQ(db_->PrepareCount(), again);
}

TEST_F(DbTest, QueuedRowsKeepTheColumnDefaultsOfFieldsNotAssigned) {
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=0";
    set.Open(CRecordset::dynaset);
    for (int acct : {1, 2}) {
        set.AddNew();
        set.Acct = acct;
        set.Stamp = CTime(2030, 1, acct, 8, 9, 10);
        set.QueueNew();
    }
    ASSERT_EQ(set.WriteQueued(), 2);
    auto rows = tdb_.Query("SELECT acct, note, stamp FROM " + Table("acct") + " ORDER BY acct");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*rows[0][1], "n/a");
    EXPECT_EQ(*rows[1][2], "2030-01-02 08:09:10");
}

// A row the database refuses fails the whole statement: nothing of it is added, the queue is
// empty, and the transaction can no longer be committed.
TEST_F(DbTest, ARefusedQueuedRowFailsTheStatementWhole) {
    AddAcct(3, "0");
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=0";
    set.Open(CRecordset::dynaset);
    ASSERT_TRUE(db_->BeginTrans());
    for (int acct : {1, 2, 3, 4}) {  // 3 is taken
        set.AddNew();
        set.Acct = acct;
        set.Name = "new";
        set.QueueNew();
    }
    EXPECT_THROW(set.WriteQueued(), CDBException);
    EXPECT_EQ(set.QueuedCount(), 0u);
    EXPECT_FALSE(db_->CommitTrans());
    ASSERT_TRUE(db_->Rollback());
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + Table("acct")), "1");
}

TEST_F(DbTest, QueueNewNeedsAnAddNewWithAFieldAssigned) {
    CTicketTbl set(db_.get());
    set.m_strFilter = "Serial=0";
    set.Open(CRecordset::dynaset);
    EXPECT_THROW(set.QueueNew(), CDBException);
    set.AddNew();
    EXPECT_THROW(set.QueueNew(), CDBException);  // only the key, which the database numbers
}

// The rows read are rewritten by their keys, each only while its re-checked columns hold the
// values read; what another connection did meanwhile decides which rows change. Read alike
// (one balance, every stamp NULL), a column is compared once for all rows: one row changed
// there still keeps only that row.
TEST_F(DbTest, RowsReadAreRewrittenOnlyWhileTheirCheckedColumnsHoldTheValuesRead) {
    struct Case {
        const char* name;
        std::string meanwhile;  // native statement run after the read, or ""
        long changed;           // rows the rewrite reports
        const char* left;       // names afterwards, by acct order
        bool alike = false;     // every row the same balance, every stamp NULL
    };
    const std::string acct = Table("acct");
    const std::vector<Case> cases = {
        {"nothing happened", "", 4, "w,w,w,w"},
        {"a balance changed", "UPDATE " + acct + " SET balance = 7 WHERE acct = 2", 3, "w,a,w,w"},
        {"a row removed", "DELETE FROM " + acct + " WHERE acct = 3", 3, "w,w,w"},
        {"a NULL stamp set", "UPDATE " + acct + " SET stamp = '2030-01-01' WHERE acct = 4", 3,
         "w,w,w,a"},
        {"a column not checked changed", "UPDATE " + acct + " SET note = 'x'", 4, "w,w,w,w"},
        {"alike, nothing happened", "", 4, "w,w,w,w", true},
        {"alike, a balance changed", "UPDATE " + acct + " SET balance = 7 WHERE acct = 2", 3,
         "w,a,w,w", true},
        {"alike, a stamp set", "UPDATE " + acct + " SET stamp = '2030-01-01' WHERE acct = 3", 3,
         "w,w,a,w", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Native("DELETE FROM " + acct);
        for (int a = 1; a <= 4; ++a) AddAcct(a, c.alike ? "5.00" : std::to_string(a) + ".10", "a");
        if (!c.alike)
            Native("UPDATE " + acct + " SET stamp = '2024-05-06 07:08:09' WHERE acct < 4");
        CAcctTbl set(db_.get());
        set.m_strFilter = "Acct IN (1,2,3,4)";
        set.m_strSort = "Acct";
        set.Open(CRecordset::snapshot);
        if (!c.meanwhile.empty()) Native(c.meanwhile);
        set.Name = "w";
        set.Kind = 9;
        EXPECT_EQ(set.UpdateRowsRead({"Name", "Kind"}, {"Balance", "Stamp"}), c.changed);
        std::string left;
        for (const auto& row : tdb_.Query("SELECT name, kind FROM " + acct + " ORDER BY acct")) {
            left += (left.empty() ? "" : ",") + *row[0];
            EXPECT_EQ(*row[1], *row[0] == "w" ? "9" : "0");
        }
        EXPECT_EQ(left, c.left);
    }
}

TEST_F(DbTest, RowsReadBeyondOneStatementAreRewrittenInChunks) {
    const int count = static_cast<int>(CRecordset::kMaxSetRows) + 3;
    CTicketTbl set(db_.get());
    set.m_strFilter = "Serial=0";
    set.Open(CRecordset::dynaset);
    QueueTickets(set, 1, count);
    ASSERT_EQ(set.WriteQueued(), count);
    set.m_strFilter = "Acct<>3";
    set.Requery();
    set.Name = "done";
    const long expected = count - (count + 4) / 7;  // acct i % 7 == 3 stays
    EXPECT_EQ(set.UpdateRowsRead({"Name"}, {"Acct", "Amount"}), expected);
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + Table("ticket") + " WHERE name = 'done'"),
              std::to_string(expected));
    EXPECT_EQ(
        Scalar("SELECT count(*) FROM " + Table("ticket") + " WHERE name = 'done' AND acct = 3"),
        "0");
    EXPECT_THROW(set.UpdateRowsRead({"Serial"}, {}), CDBException);  // the database's number
    EXPECT_THROW(set.UpdateRowsRead({"NoSuchColumn"}, {}), CDBException);
}

TEST_F(DbTest, SetAbsolutePositionMovesToTheRowByNumber) {
    for (int a = 1; a <= 3; ++a) AddAcct(a, "0", "n" + std::to_string(a));
    CAcctTbl set(db_.get());
    set.m_strSort = "Acct";
    set.Open(CRecordset::snapshot);
    for (long n : {3L, 1L, 2L}) {
        set.SetAbsolutePosition(n);
        EXPECT_EQ(set.Acct, n);
        EXPECT_FALSE(set.IsEOF());
    }
    set.SetAbsolutePosition(4);
    EXPECT_TRUE(set.IsEOF());
    EXPECT_THROW(set.SetAbsolutePosition(0), CDBException);
}

}  // namespace

namespace {

TEST_F(DbTest, UpdateKeysWritesRowsByKeyWithoutReadingThem) {
    for (int a = 1; a <= 3; ++a) AddAcct(a, "1.00", "a");
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=0";
    set.Open(CRecordset::dynaset);
    set.Name = "k";
    set.Balance = "5.00";
    EXPECT_EQ(set.UpdateKeys({1, 3, 9}, {"Name", "[Balance]"}), 2);  // 9 is no row
    auto rows = tdb_.Query("SELECT name, balance FROM " + Table("acct") + " ORDER BY acct");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(*rows[0][0] + *rows[1][0] + *rows[2][0], "kak");
    EXPECT_DOUBLE_EQ(std::atof(rows[2][1]->c_str()), 5);
    EXPECT_DOUBLE_EQ(std::atof(rows[1][1]->c_str()), 1);
}

}  // namespace
