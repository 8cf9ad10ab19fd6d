// Writing: Edit and AddNew write only the fields assigned, Update's flag, generated keys.
#include "platform/text/Amount.h"
#include "tests/db/DbFixture.h"

namespace {

TEST_F(DbTest, EditWritesOnlyTheAssignedFields) {
    AddAcct(1, "10.00", "before");
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=1";
    set.Open(CRecordset::dynaset);
    ASSERT_EQ(set.GetRecordCount(), 1);
    set.Edit();
    set.Name = "after";
    // Another workstation changes the balance meanwhile: our update must not undo it.
    Native("UPDATE " + Table("acct") + " SET balance = 99 WHERE acct = 1");
    ASSERT_TRUE(set.Update());
    EXPECT_EQ(set.Name, "after");  // the current row holds the written values
    EXPECT_EQ(Scalar("SELECT name FROM " + Table("acct") + " WHERE acct = 1"), "after");
    EXPECT_DOUBLE_EQ(
        std::atof(Scalar("SELECT balance FROM " + Table("acct") + " WHERE acct = 1").c_str()), 99);
}

TEST_F(DbTest, AddNewWritesOnlyTheAssignedFieldsAndLeavesTheDefaults) {
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=0";
    set.Open(CRecordset::dynaset);
    set.AddNew();
    set.Acct = 5;
    set.Balance = kv::text::FormatAmount(1234.5);
    set.Stamp = CTime(2030, 12, 31, 23, 59, 58);
    ASSERT_TRUE(set.Update());
    auto rows = tdb_.Query("SELECT acct, balance, name, note, kind FROM " + Table("acct"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0][0], "5");
    EXPECT_DOUBLE_EQ(std::atof(rows[0][1]->c_str()), 1234.5);
    EXPECT_EQ(*rows[0][2], "");
    EXPECT_EQ(*rows[0][3], "n/a");  // not assigned: the column's default, not ""
    EXPECT_EQ(*rows[0][4], "0");

    set.m_strFilter = "Acct=5";
    set.Requery();
    ASSERT_EQ(set.GetRecordCount(), 1);
    EXPECT_EQ(set.Stamp, CTime(2030, 12, 31, 23, 59, 58));
    EXPECT_EQ(set.Note, "n/a");
}

TEST_F(DbTest, DatesWrittenAsLocalTimeAndNotSetAsNull) {
    AddAcct(1, "0");
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=1";
    set.Open(CRecordset::dynaset);
    set.Edit();
    set.Stamp = CTime(2024, 7, 1, 6, 5, 4);
    ASSERT_TRUE(set.Update());
    const std::string stored = Scalar("SELECT stamp FROM " + Table("acct") + " WHERE acct = 1");
    EXPECT_EQ(stored, "2024-07-01 06:05:04");
    set.Edit();
    set.Stamp = CTime();
    ASSERT_TRUE(set.Update());
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + Table("acct") + " WHERE stamp IS NULL"), "1");
}

TEST_F(DbTest, UpdateOfARowRemovedMeanwhileReportsNoSuccess) {
    AddAcct(1, "10");
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=1";
    set.Open(CRecordset::dynaset);
    ASSERT_EQ(set.GetRecordCount(), 1);
    set.Edit();
    set.Balance = "20.00";
    Native("DELETE FROM " + Table("acct") + " WHERE acct = 1");
    EXPECT_FALSE(set.Update());
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + Table("acct")), "0");

    // With nothing assigned, success still means the row is there.
    AddAcct(2, "10");
    set.m_strFilter = "Acct=2";
    set.Requery();
    set.Edit();
    EXPECT_TRUE(set.Update());
    set.Edit();
    Native("DELETE FROM " + Table("acct") + " WHERE acct = 2");
    EXPECT_FALSE(set.Update());
}

TEST_F(DbTest, CancelUpdateRestoresTheRow) {
    AddAcct(1, "10", "kept");
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=1";
    set.Open(CRecordset::dynaset);
    set.Edit();
    set.Name = "changed";
    set.CancelUpdate();
    EXPECT_EQ(set.Name, "kept");
    EXPECT_THROW(set.Update(), CDBException);  // no Edit or AddNew open any more
    set.AddNew();
    set.Name = "new";
    set.CancelUpdate();
    EXPECT_EQ(set.Name, "kept");
    EXPECT_EQ(set.Acct, 1);
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + Table("acct")), "1");
}

TEST_F(DbTest, WritesAreRefusedWhereTheyCannotWork) {
    AddAcct(1, "10");
    CRecordset free(db_.get());
    free.Open(CRecordset::snapshot, "SELECT [Acct] FROM [dbo].[ACCT]");
    EXPECT_THROW(free.Edit(), CDBException);
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=5";
    set.Open(CRecordset::dynaset);
    EXPECT_THROW(set.Edit(), CDBException);  // no current row
}

TEST_F(DbTest, AdditionGetsItsKeyFromTheDatabaseAndMoveLastFindsIt) {
    Native("INSERT INTO " + Table("ticket") + " (acct, amount) VALUES (1, 5)");
    CTicketTbl set(db_.get());
    set.Open(CRecordset::dynaset);  // the whole table, never read for the additions
    set.AddNew();
    set.Serial = 999;  // ignored: the database numbers the row
    set.Acct = 42;
    set.Name = "added";
    ASSERT_TRUE(set.Update());
    const int key = set.Serial;
    EXPECT_NE(key, 999);
    EXPECT_EQ(
        Scalar("SELECT acct FROM " + Table("ticket") + " WHERE serial = " + std::to_string(key)),
        "42");

    // Another connection adds a row after ours: MoveLast is still ours.
    Native("INSERT INTO " + Table("ticket") + " (acct) VALUES (7)");
    set.MoveLast();
    EXPECT_EQ(set.Serial, key);
    EXPECT_EQ(set.Acct, 42);
    EXPECT_DOUBLE_EQ(std::atof(set.Amount.c_str()), 0);  // the column default, read back
    // And the row can be edited in place, as the receipt is at the end of a batch.
    set.Edit();
    set.Amount = "-30.00";
    ASSERT_TRUE(set.Update());
    EXPECT_DOUBLE_EQ(std::atof(Scalar("SELECT amount FROM " + Table("ticket") +
                                      " WHERE serial = " + std::to_string(key))
                                   .c_str()),
                     -30);
}

TEST_F(DbTest, RepeatedAdditionsReuseTheirStatement) {
    CTicketTbl set(db_.get());
    set.Open(CRecordset::dynaset);
    set.AddNew();
    set.Acct = 1;
    set.Name = "a";
    ASSERT_TRUE(set.Update());
    const long prepares = db_->PrepareCount();
    std::vector<int> keys;
    for (int i = 2; i <= 20; ++i) {
        set.AddNew();
        set.Acct = i;
        set.Name = "n" + std::to_string(i);
        ASSERT_TRUE(set.Update());
        keys.push_back(set.Serial);
    }
    EXPECT_EQ(db_->PrepareCount(), prepares);
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_GT(keys[i], keys[i - 1]);
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + Table("ticket")), "20");
}

}  // namespace
