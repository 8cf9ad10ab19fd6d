// Every record class against the hotel tables, on the current backend: each column reads back
// as written, NULL columns read as the starting values, a column left to its default reads as
// the starting value, and an addition writes every column.
#include <gtest/gtest.h>

#include "tests/records/ColumnValues.h"
#include "tests/records/RecordsFixture.h"

namespace kvtest {
namespace {

template <class Tbl>
class RoundTripTest : public RecordsTest {
  protected:
    static std::span<const ColumnInfo> Columns() { return Tbl::Columns(); }
    // The first column is the row key.
    std::string KeyFilter(int index) {
        const ColumnInfo& key = Columns()[0];
        return std::string(key.name) + "=" + SampleLiteral(key.kind, index);
    }
    void InsertSamples(int first) {
        tdb.Exec(SampleInsert(backend(), Tbl::kTable, Columns().data(),
                              static_cast<int>(Columns().size()), first));
    }
    // A row with the key of index and NULL in every other column.
    void InsertNulls(int index) {
        std::string names = NativeColumn(backend(), Columns()[0].name), values;
        for (size_t i = 1; i < Columns().size(); ++i) {
            names += "," + NativeColumn(backend(), Columns()[i].name);
            values += ",NULL";
        }
        tdb.Exec("INSERT INTO " + NativeTable(backend(), Tbl::kTable) + " (" + names +
                 ") VALUES (" + SampleLiteral(Columns()[0].kind, index) + values + ")");
    }
    void ExpectValues(const std::vector<std::string>& actual,
                      const std::vector<std::string>& expected, size_t from = 0) {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = from; i < actual.size(); ++i)
            EXPECT_EQ(actual[i], expected[i]) << Columns()[i].name;
    }
};

using SingleTableClasses = ::testing::Types<CFolioTbl, CGrpProfileTbl, CGstProfileTbl, CReceiptTbl,
                                            CReservationTbl, CRoomTbl, CTaMainTbl, CTransTbl>;
TYPED_TEST_SUITE(RoundTripTest, SingleTableClasses);

TYPED_TEST(RoundTripTest, ReadsEveryColumnAsWritten) {
    this->InsertSamples(0);
    TypeParam rs(&this->db);
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetRecordCount(), 1);
    const auto columns = this->Columns();
    this->ExpectValues(Values(rs), Samples(columns.data(), int(columns.size()), 0));
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    rs.Close();
}

// A row of NULLs after a row of values: every field goes back to its starting value rather than
// keeping the previous row's.
TYPED_TEST(RoundTripTest, NullColumnsReadAsStartingValues) {
    this->InsertSamples(0);
    this->InsertNulls(2);
    TypeParam rs(&this->db);
    rs.m_strFilter = this->KeyFilter(0);
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    rs.m_strFilter = this->KeyFilter(2);
    rs.Requery();
    ASSERT_FALSE(rs.IsEOF());
    TypeParam fresh(&this->db);
    this->ExpectValues(Values(rs), Values(fresh), 1);
}

// The shipped schema's defaults equal the starting values; money columns default to 0.
TYPED_TEST(RoundTripTest, DefaultsAreTheStartingValues) {
    const ColumnInfo& key = this->Columns()[0];
    if (TypeParam::kGeneratedKey)
        this->tdb.Exec("INSERT INTO " + NativeTable(this->backend(), TypeParam::kTable) +
                       " DEFAULT VALUES");
    else
        this->tdb.Exec("INSERT INTO " + NativeTable(this->backend(), TypeParam::kTable) + " (" +
                       NativeColumn(this->backend(), key.name) + ") VALUES (" +
                       SampleLiteral(key.kind, 0) + ")");
    TypeParam rs(&this->db);
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    TypeParam fresh(&this->db);
    std::vector<std::string> expected = Values(fresh);
    for (size_t i = 0; i < expected.size(); ++i) {
        ColumnKind kind = this->Columns()[i].kind;
        if (kind == ColumnKind::Money || kind == ColumnKind::Rate) expected[i] = Show(kind, "0");
    }
    this->ExpectValues(Values(rs), expected, 1);
}

// AddNew with every field assigned writes every column; the database numbers a generated key.
TYPED_TEST(RoundTripTest, AdditionWritesEveryColumn) {
    const auto columns = this->Columns();
    {
        TypeParam rs(&this->db);
        rs.m_strFilter = this->KeyFilter(0);  // no row yet
        rs.Open(CRecordset::dynaset);
        EXPECT_TRUE(rs.IsEOF());
        rs.AddNew();
        AssignSamples(rs, 0);
        ASSERT_TRUE(rs.Update());
        rs.Close();
    }
    TypeParam rs(&this->db);
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    std::vector<std::string> values = Values(rs);
    const std::vector<std::string> expected = Samples(columns.data(), int(columns.size()), 0);
    if (TypeParam::kGeneratedKey) {
        EXPECT_NE(values[0], expected[0]) << "the database numbers the key";
    }
    this->ExpectValues(values, expected, TypeParam::kGeneratedKey ? 1 : 0);
}

// CGstLogTbl reads a profile and a stay side by side: every column from its own table.
TEST_F(RecordsTest, GstLogReadsBothTablesColumns) {
    const auto profile = CGstProfileTbl::Columns();
    const auto stay = CReservationTbl::Columns();
    const int p = int(profile.size());
    tdb.Exec(SampleInsert(backend(), CGstProfileTbl::kTable, profile.data(), p, 0));
    tdb.Exec(SampleInsert(backend(), CReservationTbl::kTable, stay.data(), int(stay.size()), p));
    CGstLogTbl rs(&db);
    // The samples differ per column, so the join condition cannot hold: pick the pair by keys.
    rs.m_strFilter = "GstProfile.Acct=" + Sample(ColumnKind::Long, 0) +
                     " and Reservation.Register=" + Sample(ColumnKind::Long, p);
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    const auto columns = CGstLogTbl::Columns();
    const auto values = Values(rs);
    const auto expected = Samples(columns.data(), int(columns.size()), 0);
    ASSERT_EQ(values.size(), expected.size());
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], expected[i]) << columns[i].name;
}

}  // namespace
}  // namespace kvtest
