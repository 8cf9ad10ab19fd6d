// Reading: open types, positions and counts, filters and re-runs, free queries.
#include <cstdlib>

#include "platform/text/Amount.h"
#include "tests/db/DbFixture.h"

namespace {

TEST_F(DbTest, FilterMatchingNothingOpensEmptyAndRequeryPositionsOnTheRow) {
    AddAcct(7, "12.50", "seven");
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=0";
    // Open returns true even when no row matches, so its result says that the query ran, not that
    // there is a row to read. An empty set reports IsBOF and IsEOF together.
    ASSERT_TRUE(set.Open());
    EXPECT_TRUE(set.IsOpen());
    EXPECT_EQ(set.GetRecordCount(), 0);
    EXPECT_TRUE(set.IsEOF());
    EXPECT_TRUE(set.IsBOF());

    set.m_strFilter = "Acct=7";
    // Requery takes up the filter as it stands now and lands on the first match, so the fields can
    // be read without a MoveFirst.
    set.Requery();
    EXPECT_EQ(set.GetRecordCount(), 1);
    EXPECT_FALSE(set.IsEOF());
    EXPECT_EQ(set.Acct, 7);
    EXPECT_EQ(set.Name, "seven");
    // Balance is held as text, so it is compared as a number: "12.50" and "12.5" would both pass.
    EXPECT_DOUBLE_EQ(kv::text::ReadAmount(set.Balance), 12.5);
}

TEST_F(DbTest, DynasetOpenedOnAFilterMatchingNothingIsEmptyToo) {
    AddAcct(7, "1", "seven");
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=0";
    ASSERT_TRUE(set.Open(CRecordset::dynaset));
    EXPECT_EQ(set.GetRecordCount(), 0);
    set.m_strFilter = "Acct=7";
    set.Requery();
    ASSERT_GT(set.GetRecordCount(), 0);
    EXPECT_EQ(set.Acct, 7);
}

TEST_F(DbTest, MovesAndTheCountOfRowsSeen) {
    for (int i = 1; i <= 4; ++i) AddAcct(i, std::to_string(i * 10), "n" + std::to_string(i));
    CAcctTbl set(db_.get());
    // The rows went in as 1 to 4, so reading 4 first proves that the order comes from m_strSort
    // and not from insertion.
    set.m_strSort = "[Acct] DESC";
    set.Open();
    EXPECT_EQ(set.GetRecordCount(), 1);  // the rows seen so far, not the rows there are
    EXPECT_EQ(set.Acct, 4);
    set.MoveNext();
    EXPECT_EQ(set.GetRecordCount(), 2);
    EXPECT_EQ(set.Acct, 3);
    // Stepping back does not lower the count, which keeps the furthest row reached: 1 after Open,
    // 2 after MoveNext, still 2 here, and 4 once MoveLast has been to the end.
    set.MovePrev();
    EXPECT_EQ(set.Acct, 4);
    EXPECT_EQ(set.GetRecordCount(), 2);
    // From the first row this steps in front of it, where there is no current row. MoveLast must
    // still work from there, just as MoveFirst must work from past the end below.
    set.MovePrev();
    EXPECT_TRUE(set.IsBOF());
    set.MoveLast();
    EXPECT_EQ(set.Acct, 1);
    EXPECT_EQ(set.GetRecordCount(), 4);
    set.MoveNext();
    EXPECT_TRUE(set.IsEOF());
    set.MoveFirst();
    EXPECT_FALSE(set.IsEOF());
    EXPECT_EQ(set.Acct, 4);

    // The read loop of the module.
    std::vector<int> seen;
    for (set.MoveFirst(); !set.IsEOF(); set.MoveNext()) seen.push_back(set.Acct);
    EXPECT_EQ(seen, (std::vector<int>{4, 3, 2, 1}));
}

TEST_F(DbTest, AmountColumnsReadAsTextThatAtofReads) {
    struct Case {
        const char* stored;
        double expected;
    } cases[] = {{"12.50", 12.5}, {"-5", -5},     {"0", 0}, {"1234567890.12", 1234567890.12},
                 {"0.01", 0.01},  {"-0.10", -0.1}};
    // Accounts are numbered 1 to 6 in table order, and the sort on Acct brings them back in that
    // order, so row and case advance together in the loop below.
    int acct = 1;
    for (const auto& c : cases) AddAcct(acct++, c.stored);
    CAcctTbl set(db_.get());
    set.m_strSort = "Acct";
    set.Open();
    for (const auto& c : cases) {
        // Stops the test if a row is missing, before fields are read with no current row.
        ASSERT_FALSE(set.IsEOF());
        SCOPED_TRACE(c.stored);
        EXPECT_DOUBLE_EQ(std::atof(set.Balance.c_str()), c.expected) << set.Balance;
        set.MoveNext();
    }
}

TEST_F(DbTest, NullColumnsReadAsZeroEmptyAndNotSet) {
    // The NULLs are written out so that column defaults cannot fill these fields. The stamp column
    // is left out of the list and must still read as not set.
    Native("INSERT INTO " + Table("acct") +
           " (acct, balance, name, kind, note) VALUES (3, NULL, NULL, NULL, NULL)");
    CAcctTbl set(db_.get());
    set.Open();
    ASSERT_FALSE(set.IsEOF());
    EXPECT_EQ(set.Balance, "");
    EXPECT_EQ(set.Name, "");
    EXPECT_EQ(set.Kind, 0);
    EXPECT_FALSE(set.Stamp.IsSet());
    // The empty text of a NULL balance counts as zero, so sums need no special case for it.
    EXPECT_DOUBLE_EQ(kv::text::ReadAmount(set.Balance), 0);
}

TEST_F(DbTest, FreeQueryReadsByNameAndPosition) {
    AddAcct(1, "10", "one");
    AddAcct(2, "20", "two");
    CRecordset rs(db_.get());
    rs.Open(CRecordset::snapshot,
            "SELECT [Acct],[Name] FROM [dbo].[ACCT] WHERE ACCT.Acct>0 ORDER BY [Acct]");
    ASSERT_GT(rs.GetRecordCount(), 0);
    std::string acct, name, byName;
    rs.GetFieldValue("acct", acct);  // names match whatever their case
    // Positions count from zero, so 1 is Name, the second column. The cast to short picks the
    // overload that takes a position.
    rs.GetFieldValue(short(1), name);
    rs.GetFieldValue("NAME", byName);
    EXPECT_EQ(acct, "1");
    EXPECT_EQ(name, "one");
    EXPECT_EQ(byName, "one");
    rs.MoveNext();
    rs.GetFieldValue("Acct", acct);
    EXPECT_EQ(acct, "2");
    // The set is on its second row here, so the throw is due to the unknown column and not to a
    // missing row. Position 2 fails likewise, as the two columns are 0 and 1.
    EXPECT_THROW(rs.GetFieldValue("nosuch", acct), CDBException);
    EXPECT_THROW(rs.GetFieldValue(short(2), acct), CDBException);
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    rs.Close();
    EXPECT_FALSE(rs.IsOpen());
}

TEST_F(DbTest, FreeQueryMayStartWithACommonTableExpression) {
    CRecordset rs(db_.get());
    rs.Open(CRecordset::snapshot, "WITH x AS (SELECT 7 AS seven) SELECT seven FROM x");
    std::string v;
    rs.GetFieldValue("Seven", v);
    EXPECT_EQ(v, "7");
}

TEST_F(DbTest, FreeQueryWithoutRowsIsEmpty) {
    CRecordset rs(db_.get());
    rs.Open(CRecordset::snapshot, "SELECT [Acct],[Name] FROM [dbo].[ACCT] ORDER BY [Acct]");
    EXPECT_EQ(rs.GetRecordCount(), 0);
    EXPECT_TRUE(rs.IsEOF());
    std::string v;
    // Column 0 exists in the query, but there is no current row to take it from, so the read
    // throws instead of leaving v empty.
    EXPECT_THROW(rs.GetFieldValue(short(0), v), CDBException);
}

TEST_F(DbTest, FreeQueryReadsNumbersAsText) {
    AddAcct(1, "12.5");
    CRecordset rs(db_.get());
    // Twice has no column behind it and is found by its alias: 12.5 * 2 gives 25. The two amounts
    // are compared as numbers because their text may carry trailing zeros, while the integer kind
    // must be exactly "0".
    rs.Open(CRecordset::snapshot,
            "SELECT [Balance], [Balance]*2 AS Twice, [Kind] FROM [dbo].[ACCT]");
    std::string balance, twice, kind;
    rs.GetFieldValue(short(0), balance);
    rs.GetFieldValue("Twice", twice);
    rs.GetFieldValue(short(2), kind);
    EXPECT_DOUBLE_EQ(std::atof(balance.c_str()), 12.5);
    EXPECT_DOUBLE_EQ(std::atof(twice.c_str()), 25);
    EXPECT_EQ(kind, "0");
}

TEST_F(DbTest, RequeriesOfOneShapeReuseOnePreparedStatement) {
    for (int i = 1; i <= 30; ++i) AddAcct(i, std::to_string(i), "n" + std::to_string(i));
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=0";
    set.Open();
    // Taken after Open, so the statement prepared for the shape "Acct=?" is not counted. The 30
    // runs below differ from it just in the number and should add nothing.
    const long prepares = db_->PrepareCount();
    for (int i = 30; i >= 1; --i) {
        set.m_strFilter = "Acct=" + std::to_string(i);
        set.Requery();
        ASSERT_EQ(set.GetRecordCount(), 1);
        EXPECT_EQ(set.Acct, i);
        EXPECT_EQ(set.Name, "n" + std::to_string(i));
    }
    for (int i = 1; i <= 5; ++i) {
        // Two literals give a new shape, "Acct=? and Name=?", prepared on the first of these five
        // runs and reused by the other four.
        set.m_strFilter =
            "Acct=" + std::to_string(i) + " and Name=" + SqlLiteral("n" + std::to_string(i));
        set.Requery();
        ASSERT_EQ(set.GetRecordCount(), 1);
        EXPECT_EQ(set.Acct, i);
    }
    EXPECT_EQ(db_->PrepareCount() - prepares, 1);  // the second shape only
}

TEST_F(DbTest, AMarkerOfTheFilterItselfNeverTakesAnEarlierRunsValue) {
    // A '?' written in the filter makes a text of the same shape as the literal it stands
    // for, with one parameter fewer: the statement kept from the run before must not execute
    // with that run's value (bound to its buffers, freed since) in place of the missing one.
    AddAcct(1, "1", "n1");
    AddAcct(2, "2", "n2");
    struct Case {
        const char* before;
        const char* withMarker;
    };
    // The first filter, "Acct=2", is sent as "Acct=?" with the value 2; the second is that very
    // text with no value. The cases put the marker alone, after a literal and before one.
    for (const Case& c : {Case{"Acct=2", "Acct=?"}, Case{"Acct=2 and Kind=0", "Acct=1 and Kind=?"},
                          Case{"Name='n2' and Acct=2", "Name=? and Acct=2"}}) {
        SCOPED_TRACE(c.withMarker);
        CAcctTbl set(db_.get());
        set.m_strFilter = c.before;
        set.Open();
        // The first run must find account 2, so that a value left over from it would return a row
        // below instead of throwing.
        ASSERT_EQ(set.GetRecordCount(), 1);
        set.m_strFilter = c.withMarker;
        EXPECT_THROW(set.Requery(), CDBException);
        // The statement still serves a run that binds all its parameters.
        set.m_strFilter = c.before;
        set.Requery();
        ASSERT_EQ(set.GetRecordCount(), 1);
        EXPECT_EQ(set.Acct, 2);
    }
}

TEST_F(DbTest, DatesAreLocalTimesAndNotSetIsNull) {
    Native("INSERT INTO " + Table("acct") + " (acct, stamp) VALUES (1, '2024-03-05 08:09:10')");
    CAcctTbl set(db_.get());
    set.Open();
    ASSERT_TRUE(set.Stamp.IsSet());
    // The stored text names no time zone, so its digits must come back unshifted, both as a CTime
    // built from local parts and as formatted text.
    EXPECT_EQ(set.Stamp, CTime(2024, 3, 5, 8, 9, 10));
    EXPECT_EQ(set.Stamp.Format("%Y-%m-%d %H:%M:%S"), "2024-03-05 08:09:10");
}

}  // namespace

namespace {

TEST_F(DbTest, FilterLiteralsKeepTheirMeaningAsParameters) {
    Native("INSERT INTO " + Table("acct") +
           " (acct, balance, name, stamp) VALUES (1, 12, 'A', '2024-03-05 08:09:10'), "
           "(2, 12.5, 'B', '2024-03-06 00:00:00')");
    // Account 1 has balance 12 and account 2 has 12.5. Whole numbers and quoted texts become
    // parameters while 12.5 stays in the statement, so both ways of comparing a balance are
    // covered. A date without a time means midnight, which is why >='2024-03-06' includes account
    // 2.
    struct Case {
        const char* filter;
        std::vector<int> accts;
    } cases[] = {
        {"Stamp='2024-03-05 08:09:10'", {1}},
        {"Stamp>='2024-03-06'", {2}},
        {"Balance=12", {1}},
        {"Balance=12.5", {2}},
        {"Balance>12 and Name='B'", {2}},
        {"Name in('A','B') and Acct<>-1", {1, 2}},
        {"Name like 'A%'", {1}},
        {"Acct=1 or Acct=2", {1, 2}},
    };
    CAcctTbl set(db_.get());
    // The sort stays in force through each Requery, so the accounts can be compared as ordered
    // lists.
    set.m_strSort = "Acct";
    set.m_strFilter = "Acct=0";
    set.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        set.m_strFilter = c.filter;
        set.Requery();
        std::vector<int> got;
        // No MoveFirst is needed, as Requery has just positioned the set on its first row. The
        // loop leaves it at the end, and the next Requery starts afresh.
        for (; !set.IsEOF(); set.MoveNext()) got.push_back(set.Acct);
        EXPECT_EQ(got, c.accts);
    }
}

}  // namespace
