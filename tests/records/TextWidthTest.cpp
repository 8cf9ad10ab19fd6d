// Texts longer than a field's maximum arrive cut to it, never inside a two-byte character:
// 255 bytes for every text, 600 for CReservationTbl's Special and Note (255 through CGstLogTbl).
#include <gtest/gtest.h>

#include "platform/text/Gbk.h"
#include "tests/records/ColumnValues.h"
#include "tests/records/RecordsFixture.h"

namespace kvtest {
namespace {

std::string Zhang(int n) {  // n two-byte characters
    std::string out;
    for (int i = 0; i < n; ++i) out += kv::text::Gbk("张");
    return out;
}

struct WidthCase {
    const char* what;
    std::string stored;
    std::string read255;  // through a 255-byte field
    std::string read600;  // through a 600-byte field
};

// How the case shows in test lists (gtest would print the struct's bytes, pointers included).
void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.what;
}

// Every stored text fits the column (varchar counts characters on PostgreSQL).
std::vector<WidthCase> Cases() {
    return {
        {"255 bytes", "a" + Zhang(127), "a" + Zhang(127), "a" + Zhang(127)},
        {"256 bytes, cut on a character boundary", "a" + Zhang(127) + "b", "a" + Zhang(127),
         "a" + Zhang(127) + "b"},
        {"256 bytes, the 255th is a lead byte", Zhang(128), Zhang(127), Zhang(128)},
        {"600 bytes", Zhang(300), Zhang(127), Zhang(300)},
        {"601 bytes, cut on a character boundary", Zhang(300) + "x", Zhang(127), Zhang(300)},
        {"601 bytes, the 600th is a lead byte", "x" + Zhang(300), "x" + Zhang(127),
         "x" + Zhang(299)},
    };
}

class TextWidthTest : public RecordsTest, public ::testing::WithParamInterface<WidthCase> {
  protected:
    std::string Literal(const std::string& text) { return "'" + text + "'"; }
};

TEST_P(TextWidthTest, ReservationAndGstLogTextsAreCutToTheirMaxima) {
    const WidthCase& c = GetParam();
    tdb.Exec("INSERT INTO GstProfile (Acct) VALUES (7)");
    tdb.Exec(
        "INSERT INTO Reservation (Register, GstAcct, Room, Special, Note) VALUES (70, 7, "
        "'101', " +
        Literal(c.stored) + ", " + Literal(c.stored) + ")");

    CReservationTbl stay(&db);
    stay.Open();
    ASSERT_FALSE(stay.IsEOF());
    EXPECT_EQ(stay.Special, c.read600);
    EXPECT_EQ(stay.Note, c.read600);

    CGstLogTbl log(&db);
    log.m_strFilter = "Reservation.GstAcct=GstProfile.Acct";
    log.Open();
    ASSERT_FALSE(log.IsEOF());
    EXPECT_EQ(log.Reservation_Special, c.read255);
    EXPECT_EQ(log.Note, c.read255);
}

INSTANTIATE_TEST_SUITE_P(Widths, TextWidthTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Postings: the texts that a 255-character column holds.
TEST_F(RecordsTest, PostingTextsAreCutTo255) {
    for (const WidthCase& c : Cases()) {
        if (c.stored.size() > 257) continue;
        SCOPED_TRACE(c.what);
        tdb.Exec("DELETE FROM TRANS");
        tdb.Exec("INSERT INTO TRANS (Refer, Comment) VALUES ('" + c.stored + "', '" + c.stored +
                 "')");
        CTransTbl rs(&db);
        rs.Open();
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.Refer, c.read255);
        EXPECT_EQ(rs.Comment, c.read255);
    }
}

}  // namespace
}  // namespace kvtest
