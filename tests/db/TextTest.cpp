// GBK texts through the layer: round trips, cutting to the maximum, hostile texts.
#include <set>

#include "platform/text/Cut.h"
#include "platform/text/Gbk.h"
#include "tests/db/DbFixture.h"

namespace {

using kv::text::Gbk;

// Characters whose trail byte reads as '\', '[', ']' or '|' when taken alone.
const std::string kTricky = Gbk("张三 合帐 昞盶乕乚膢 O'Brien \\ ;");

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST_F(DbTest, GbkTextRoundTripsByteForByte) {
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=0";
    set.Open(CRecordset::dynaset);
    set.AddNew();
    set.Acct = 1;
    set.Name = kTricky;
    ASSERT_TRUE(set.Update());

    // The native connection reads GBK too: the same bytes.
    EXPECT_EQ(Scalar("SELECT name FROM " + Table("acct")), kTricky);
    if (IsPostgres()) {
        // And the server holds the right characters, whatever encoding it stores.
        EXPECT_EQ(Scalar("SELECT encode(convert_to(name, 'UTF8'), 'hex') FROM " + Table("acct")),
                  Hex(kv::text::Utf8FromGbk(kTricky)));
    }
    // Found again by a filter with the text as a literal, and read back whole.
    set.m_strFilter = "Name=" + SqlLiteral(kTricky);
    set.Requery();
    ASSERT_EQ(set.GetRecordCount(), 1);
    EXPECT_EQ(set.Name, kTricky);
    // A free query sends the literal inside the statement text.
    CRecordset rs(db_.get());
    rs.Open(CRecordset::snapshot,
            ("SELECT [Name] FROM [dbo].[ACCT] WHERE [Name]=" + SqlLiteral(kTricky)).c_str());
    ASSERT_GT(rs.GetRecordCount(), 0);
    std::string name;
    rs.GetFieldValue(short(0), name);
    EXPECT_EQ(name, kTricky);
}

TEST_F(DbTest, LongTextsArriveCutToTheMaximumNeverInsideACharacter) {
    const std::string zhang = Gbk("张");
    std::string name = "ab", note = "abc", whole = "x";
    for (int i = 0; i < 150; ++i) name += zhang;   // 302 bytes: byte 255 is a lead byte
    for (int i = 0; i < 400; ++i) note += zhang;   // 803 bytes
    for (int i = 0; i < 599; ++i) whole += zhang;  // 1199 bytes: more than one read
    Native("INSERT INTO " + Table("acct") + " (acct, name, note) VALUES (1, " + SqlLiteral(name) +
           ", " + SqlLiteral(note) + ")");
    Native("INSERT INTO " + Table("acct") + " (acct, note) VALUES (2, " + SqlLiteral(whole) + ")");

    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=1";
    set.Open();
    EXPECT_EQ(set.Name.size(), 254u);
    EXPECT_EQ(set.Name, name.substr(0, 254));
    EXPECT_EQ(set.Note.size(), 599u);
    EXPECT_EQ(set.Note, note.substr(0, 599));
    EXPECT_TRUE(kv::text::IsWellFormedGbk(set.Name));
    EXPECT_TRUE(kv::text::IsWellFormedGbk(set.Note));

    CRecordset rs(db_.get());
    rs.Open(CRecordset::snapshot, "SELECT [Note] FROM [dbo].[ACCT] WHERE [Acct]=2");
    std::string read;
    rs.GetFieldValue("Note", read);
    EXPECT_EQ(read, whole);  // a free query reads the whole value
}

TEST_F(DbTest, OverLongTextsAreWrittenCutToTheMaximum) {
    std::string name = "a";
    for (int i = 0; i < 200; ++i) name += Gbk("合");
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=0";
    set.Open(CRecordset::dynaset);
    set.AddNew();
    set.Acct = 1;
    set.Name = name;  // 401 bytes
    ASSERT_TRUE(set.Update());
    EXPECT_EQ(Scalar("SELECT name FROM " + Table("acct")), kv::text::CutBytes(name, 255));
}

// What SqlLiteral's literal stands for: the text between its quotes.
std::string LiteralContent(const std::string& text) {
    const std::string literal = SqlLiteral(text);
    std::string out;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        out += literal[i];
        if (literal[i] == '\'') ++i;
    }
    return out;
}

struct Hostile {
    const char* label;
    std::string text;
};

std::vector<Hostile> HostileTexts() {
    std::string longText(300, 'L');
    return {
        {"quote", "O'Brien"},
        {"lone quote", "'"},
        {"two quotes", "''"},
        {"backslash", "\\"},
        {"backslash quote", "a\\'b"},
        {"statement", "x'; DELETE FROM acct; --"},
        {"comment open", "/* c"},
        {"line comment", "-- c"},
        {"always true", "' OR '1'='1"},
        {"semicolons", ";;"},
        {"marker", "?"},
        {"gbk trail backslash before quote", "\x95\x5C'"},
        {"gbk", Gbk("张三")},
        {"over-long", longText},
        {"lone lead byte at the end", "abc\xBF"},
        {"lone lead byte before a quote", "\xBF'"},
        {"euro sign", "\x80"},
        {"euro sign before a quote", "\x80' OR 'a'='a"},
        {"nul", std::string("a\0b", 3)},
        {"empty", ""},
        {"blank", " "},
    };
}

TEST_F(DbTest, HostileTextsAreDataOnly) {
    const auto cases = HostileTexts();
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=0";
    set.Open(CRecordset::dynaset);
    int acct = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        set.AddNew();
        set.Acct = acct++;
        set.Name = c.text;
        ASSERT_TRUE(set.Update());
    }
    // What each row holds: the text, with malformed bytes as '?' (on PostgreSQL 0x80 too, which
    // the server refuses) and cut to 255 bytes.
    std::vector<std::string> stored;
    for (const auto& c : cases)
        stored.push_back(kv::text::CutBytes(
            IsPostgres() ? LiteralContent(c.text) : kv::text::SanitizeGbk(c.text), 255));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_EQ(
            Scalar("SELECT name FROM " + Table("acct") + " WHERE acct = " + std::to_string(i + 1)),
            stored[i]);
    }

    const std::string before = tdb_.Dump({Table("acct")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::set<int> expected;
        for (size_t i = 0; i < cases.size(); ++i)
            if (stored[i] == LiteralContent(c.text)) expected.insert(static_cast<int>(i + 1));

        // As a filter of a record set (its literal becomes a parameter) ...
        set.m_strFilter = "Name=" + SqlLiteral(c.text);
        set.Requery();
        std::set<int> got;
        for (; !set.IsEOF(); set.MoveNext()) got.insert(set.Acct);
        EXPECT_EQ(got, expected);

        // ... and inside the text of a free query (the literal goes to the server as written).
        CRecordset rs(db_.get());
        rs.Open(CRecordset::snapshot,
                ("SELECT [Acct] FROM [dbo].[ACCT] WHERE [Name]=" + SqlLiteral(c.text)).c_str());
        std::set<int> gotFree;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string v;
            rs.GetFieldValue(short(0), v);
            gotFree.insert(std::atoi(v.c_str()));
        }
        EXPECT_EQ(gotFree, expected);
    }
    EXPECT_EQ(tdb_.Dump({Table("acct")}), before);
}

}  // namespace

namespace {

bool ServerHolds(kvtest::TestDatabase& tdb, const std::string& ch) {
    try {
        tdb.Scalar("SELECT " + SqlLiteral(ch));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Every kind of GBK lead byte right before a closing quote, in statement texts (free queries
// and ExecuteSQL send their literals inside the text, which the driver scans too).
TEST_F(DbTest, GbkBeforeAClosingQuoteInStatementTexts) {
    const unsigned char leads[] = {0x81, 0xA1, 0xC8, 0xD5, 0xE4, 0xEF, 0xF0, 0xF7, 0xFE};
    const unsigned char trails[] = {0x40, 0x5C, 0x7E, 0xA1, 0xFE};
    AddAcct(1, "0");
    for (unsigned char lead : leads) {
        for (unsigned char trail : trails) {
            const std::string ch{static_cast<char>(lead), static_cast<char>(trail)};
            if (IsPostgres() && !ServerHolds(tdb_, ch)) continue;  // a code the server cannot map
            SCOPED_TRACE(kv::text::Utf8FromGbk(ch) + " " + std::to_string(lead) + "/" +
                         std::to_string(trail));
            const std::string text = "a" + ch;
            db_->ExecuteSQL("UPDATE [dbo].[ACCT] SET [Name]=" + SqlLiteral(text) +
                            ", [Note]=" + SqlLiteral("{\"" + ch + "\"}") + " WHERE [Acct]=1");
            EXPECT_EQ(Scalar("SELECT name FROM " + Table("acct")), text);
            EXPECT_EQ(Scalar("SELECT note FROM " + Table("acct")), "{\"" + ch + "\"}");
            CRecordset rs(db_.get());
            rs.Open(CRecordset::snapshot, ("SELECT [Name] FROM [dbo].[ACCT] WHERE [Name]=" +
                                           SqlLiteral(text) + " AND [Note]<>'{?}'")
                                              .c_str());
            ASSERT_GT(rs.GetRecordCount(), 0);
            std::string name;
            rs.GetFieldValue(short(0), name);
            EXPECT_EQ(name, text);
        }
    }
}

}  // namespace
