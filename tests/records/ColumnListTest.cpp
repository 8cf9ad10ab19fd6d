// The record classes' column lists against their field exchange, and CGstLogTbl against the two
// lists it is made of. No database: the classes are built on a connection that is never opened.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "tests/records/ColumnValues.h"

namespace kvtest {
namespace {

// One column as the field exchange reports it. The value pointer is only compared, never read.
struct Field {
    std::string name;
    CFieldExchange::Kind kind;
    const void* value;
    int maxLength;
};

// Stands in for the visitor that would bind columns to a result set: it writes down what
// DoFieldExchange announces, so the order and the targets can be checked without a database.
class Collect : public CFieldExchange::Visitor {
  public:
    void Field(int index, const char* name, CFieldExchange::Kind kind, void* value, int maxLength,
               kv::db::FieldMark*) override {
        // The index must run 0, 1, 2 and so on without gaps, so it equals the number of fields
        // collected before.
        EXPECT_EQ(index, static_cast<int>(fields.size())) << name;
        fields.push_back({name, kind, value, maxLength});
    }
    // Qualified because inside this class the plain name Field means the method above.
    std::vector<kvtest::Field> fields;
};

// The pointers in the result lead into rs, so they are valid only as long as rs lives.
template <class Tbl>
std::vector<Field> Exchange(Tbl& rs) {
    Collect collect;
    CFieldExchange fx(collect);
    rs.DoFieldExchange(&fx);
    return collect.fields;
}

// Kinds without a case of their own, LongText among them, are expected to be exchanged as Text. A
// new kind that is not text needs a case here.
CFieldExchange::Kind ExchangeKind(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::Long:
            return CFieldExchange::Kind::Long;
        case ColumnKind::Int:
            return CFieldExchange::Kind::Int;
        case ColumnKind::Byte:
            return CFieldExchange::Kind::Byte;
        case ColumnKind::Date:
            return CFieldExchange::Kind::Date;
        default:
            return CFieldExchange::Kind::Text;
    }
}

template <class Tbl>
class RecordClassTest : public ::testing::Test {};

struct Expected {
    const char* table;
    int fields;
    bool generatedKey;
};
// Declared without a general definition, so a class in the type list that lacks a specialization
// breaks the build instead of passing unchecked.
template <class Tbl>
Expected ExpectedOf();
template <>
Expected ExpectedOf<CFolioTbl>() {
    return {"[dbo].[FOLIO]", 20, true};
}
template <>
Expected ExpectedOf<CGrpProfileTbl>() {
    return {"[dbo].[GrpProfile]", 58, false};
}
template <>
Expected ExpectedOf<CGstLogTbl>() {
    // This class reads two tables at once: its 169 fields are the 72 of the guest profile and the
    // 97 of the reservation.
    return {"[dbo].[GstProfile],[dbo].[Reservation]", 169, false};
}
template <>
Expected ExpectedOf<CGstProfileTbl>() {
    return {"[dbo].[GstProfile]", 72, false};
}
template <>
Expected ExpectedOf<CReceiptTbl>() {
    return {"[dbo].[RECEIPT]", 24, true};
}
template <>
Expected ExpectedOf<CReservationTbl>() {
    return {"[dbo].[Reservation]", 97, false};
}
template <>
Expected ExpectedOf<CRoomTbl>() {
    return {"[dbo].[Room]", 28, false};
}
template <>
Expected ExpectedOf<CTaMainTbl>() {
    return {"[dbo].[TaMain]", 63, false};
}
template <>
Expected ExpectedOf<CTransTbl>() {
    return {"[dbo].[TRANS]", 45, true};
}

using AllClasses = ::testing::Types<CFolioTbl, CGrpProfileTbl, CGstLogTbl, CGstProfileTbl,
                                    CReceiptTbl, CReservationTbl, CRoomTbl, CTaMainTbl, CTransTbl>;
// Each typed test below runs once for each class in the list. A new record class needs an entry
// there and a specialization of ExpectedOf.
TYPED_TEST_SUITE(RecordClassTest, AllClasses);

TYPED_TEST(RecordClassTest, ConventionsOfTheClass) {
    CDatabase db;
    TypeParam rs(&db);
    const Expected e = ExpectedOf<TypeParam>();
    EXPECT_EQ(rs.m_nFields, e.fields);
    EXPECT_EQ(rs.m_nDefaultType, unsigned(CRecordset::snapshot));
    EXPECT_EQ(rs.GetDefaultSQL(), e.table);
    EXPECT_EQ(rs.GetDefaultConnect(), "ODBC;DSN=vantordb");
    EXPECT_EQ(rs.HasGeneratedKey(), e.generatedKey);
    EXPECT_TRUE(rs.m_strFilter.empty());
    EXPECT_TRUE(rs.m_strSort.empty());
}

// DoFieldExchange binds exactly the column table: same names, kinds and maxima, in order, each
// into the member the table names.
TYPED_TEST(RecordClassTest, ExchangeFollowsTheColumnTable) {
    CDatabase db;
    TypeParam rs(&db);
    const auto columns = TypeParam::Columns();
    const auto fields = Exchange(rs);
    const auto addresses = Addresses(rs);
    // These two must stop the test on failure, because the loop uses one index for all three
    // lists.
    ASSERT_EQ(fields.size(), columns.size());
    ASSERT_EQ(addresses.size(), columns.size());
    // insert reports false for a value already present, which reveals a column or a member listed
    // twice.
    std::set<std::string> names, members;
    for (size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(columns[i].name);
        EXPECT_EQ(fields[i].name, columns[i].name);
        EXPECT_EQ(fields[i].kind, ExchangeKind(columns[i].kind));
        EXPECT_EQ(fields[i].maxLength, columns[i].maxLength);
        // The addresses are compared because the values of a new record could not reveal a mix-up:
        // two number fields both hold 0, whichever is bound.
        EXPECT_EQ(fields[i].value, addresses[i]);
        EXPECT_TRUE(names.insert(columns[i].name).second) << "bound twice";
        EXPECT_TRUE(members.insert(columns[i].member).second) << "member twice";
        EXPECT_EQ(columns[i].name[0], '[');
    }
}

// A new record holds the starting values: 0, empty texts, dates not set.
TYPED_TEST(RecordClassTest, StartsWithZeroEmptyAndNotSet) {
    CDatabase db;
    TypeParam rs(&db);
    const auto columns = TypeParam::Columns();
    const auto values = Values(rs);
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnKind k = columns[i].kind;
        const char* expected = k == ColumnKind::Date ? "<not set>" : IsTextKind(k) ? "" : "0";
        EXPECT_EQ(values[i], expected) << columns[i].name;
    }
}

TEST(ColumnLists, TextMaximaAre255ExceptReservationSpecialAndNote) {
    auto expectMaxima = [](std::span<const ColumnInfo> columns, bool reservation) {
        for (const auto& c : columns) {
            const std::string name = c.name;
            // The flag is needed because the guest profile has a [Special] column too, and that
            // one keeps 255. Columns that are not text must have the maximum 0.
            const bool wide = reservation && (name == "[Special]" || name == "[Note]");
            EXPECT_EQ(c.maxLength, IsTextKind(c.kind) ? (wide ? 600 : 255) : 0) << name;
        }
    };
    expectMaxima(CReservationTbl::Columns(), true);
    for (auto columns : {CFolioTbl::Columns(), CGrpProfileTbl::Columns(), CGstLogTbl::Columns(),
                         CGstProfileTbl::Columns(), CReceiptTbl::Columns(), CRoomTbl::Columns(),
                         CTaMainTbl::Columns(), CTransTbl::Columns()})
        expectMaxima(columns, false);
}

// CGstLogTbl is the guest profile's columns, then the reservation's, with the names both tables
// have bound qualified and their fields named after the table.
TEST(ColumnLists, GstLogIsGstProfileThenReservation) {
    std::set<std::string> profile, reservation;
    // Compared by bare name, so that the sets hold just the column names, without brackets.
    for (const auto& c : CGstProfileTbl::kColumns) profile.insert(BareName(c.name));
    for (const auto& c : CReservationTbl::kColumns) reservation.insert(BareName(c.name));
    std::set<std::string> shared;
    for (const auto& n : profile)
        if (reservation.count(n)) shared.insert(n);
    // The full list is spelled out so that a column added to both tables is noticed here. In a
    // query over two tables its plain name would be ambiguous and has to be qualified.
    EXPECT_EQ(shared, (std::set<std::string>{"ArAcct", "CompanyAcct", "Credit", "CxlClerk",
                                             "CxlDate", "CxlTime", "Debit", "GrpAcct", "OrgClerk",
                                             "OrgDate", "OrgTime", "Special", "Status", "TaAcct"}));

    const auto log = CGstLogTbl::Columns();
    const auto p = CGstProfileTbl::Columns();
    const auto r = CReservationTbl::Columns();
    ASSERT_EQ(log.size(), p.size() + r.size());
    for (size_t i = 0; i < log.size(); ++i) {
        const bool onProfile = i < p.size();
        // The second list starts where the first ends: with 72 profile columns, index 72 is the
        // first reservation column.
        const ColumnInfo& own = onProfile ? p[i] : r[i - p.size()];
        const std::string table = onProfile ? "GstProfile" : "Reservation";
        const std::string bare = BareName(own.name);
        SCOPED_TRACE(log[i].name);
        if (shared.count(bare)) {
            // Status of the profile becomes [dbo].[GstProfile].[Status] with the member
            // GstProfile_Status, and the reservation has a pair of its own.
            EXPECT_EQ(std::string(log[i].name), "[dbo].[" + table + "].[" + bare + "]");
            EXPECT_EQ(std::string(log[i].member), table + "_" + bare);
        } else {
            EXPECT_EQ(std::string(log[i].name), own.name);
            EXPECT_EQ(std::string(log[i].member), own.member);
        }
        // A long text of the reservation is an ordinary Text in the combined class. Other kinds
        // are carried over unchanged.
        const ColumnKind expectedKind =
            own.kind == ColumnKind::LongText ? ColumnKind::Text : own.kind;
        EXPECT_EQ(log[i].kind, expectedKind);
    }
}

}  // namespace
}  // namespace kvtest
