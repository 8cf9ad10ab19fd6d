// Copies read in the statement (QueueCopy) and given rows of different field sets, added by
// WriteQueued in the order kept: exact values, the table's declared defaults, copies of rows
// gone, chunks, and the statement texts of each dialect.
#include <cstdio>

#include "platform/db/RecordSql.h"
#include "tests/db/DbFixture.h"

namespace {

// POST: serial numbered by the database; code, tag, due and posid have defaults, memo none.
const char* kSqlitePost = R"(
CREATE TABLE post(serial INTEGER PRIMARY KEY AUTOINCREMENT, acct integer, amount numeric(12,2),
                  name varchar(40), posted timestamp, code integer default 9,
                  tag varchar(10) default 'x', due timestamp default '2030-01-02 03:04:05',
                  memo varchar(20), posid integer default 7);
)";
const char* kPostgresPost = R"(
CREATE TABLE dbo.post(serial serial primary key, acct integer, amount numeric(12,2),
                      name varchar(40), posted timestamp, code integer default 9,
                      tag varchar(10) default 'x', due timestamp default '2030-01-02 03:04:05',
                      memo varchar(20), posid integer default 7);
)";

class CPostTbl : public CRecordset {
  public:
    explicit CPostTbl(CDatabase* db) : CRecordset(db) {
        m_nFields = 10;
        m_nDefaultType = dynaset;
        SetGeneratedKey();
    }
    kv::db::NumberField<int32_t> Serial;
    kv::db::NumberField<int32_t> Acct;
    kv::db::TextField Amount;
    kv::db::TextField Name;
    kv::db::DateField Posted;
    kv::db::NumberField<int32_t> Code;
    kv::db::TextField Tag;
    kv::db::DateField Due;
    kv::db::TextField Memo;
    kv::db::NumberField<int32_t> PosID;

    std::string GetDefaultSQL() override { return "[dbo].[POST]"; }
    void DoFieldExchange(CFieldExchange* pFX) override {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "[Serial]", Serial);
        RFX_Long(pFX, "[Acct]", Acct);
        RFX_Text(pFX, "[Amount]", Amount);
        RFX_Text(pFX, "[Name]", Name, 40);
        RFX_Date(pFX, "[Posted]", Posted);
        RFX_Long(pFX, "[Code]", Code);
        RFX_Text(pFX, "[Tag]", Tag, 10);
        RFX_Date(pFX, "[Due]", Due);
        RFX_Text(pFX, "[Memo]", Memo, 8);  // shorter than the column: copies keep theirs whole
        RFX_Long(pFX, "[PosID]", PosID);
    }
};

const std::string kGbk = "\xBA\xCF\xD5\xCA";  // two GBK characters
const char* kColumns = "acct, amount, name, posted, code, tag, due, memo, posid";

class QueuedCopyTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        Native(IsPostgres() ? kPostgresPost : kSqlitePost);
    }
    // A source row added natively; "NULL" and numbers as they are, texts quoted by the caller.
    void AddPost(const std::string& values) {
        Native("INSERT INTO " + Table("post") + " (" + kColumns + ") VALUES (" + values + ")");
    }
    // The rows from serial `from` on, in serial order, each column as text ("-" for NULL).
    std::vector<std::string> Rows(int from) {
        std::vector<std::string> out;
        for (const auto& row :
             tdb_.Query(std::string("SELECT ") + kColumns + " FROM " + Table("post") +
                        " WHERE serial >= " + std::to_string(from) + " ORDER BY serial")) {
            std::string line;
            for (size_t c = 0; c < row.size(); ++c) {
                std::string text = row[c] ? *row[c] : "-";
                if (c == 1 &&
                    row[c]) {  // the amount as a number: SQLite keeps 5.5, PostgreSQL 5.50
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%.2f", std::atof(text.c_str()));
                    text = buf;
                }
                line += (c ? "|" : "") + text;
            }
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(QueuedCopyTest, CopiesAndGivenRowsLandExactlyInTheOrderKept) {
    // Source 1: every column set, a GBK name, a memo longer than the field binds; source 2:
    // NULLs that a copy keeps.
    AddPost("11, 12.34, " + SqlLiteral(kGbk + "ab") +
            ", '2024-05-06 07:08:09', 3, 't1', '2025-01-01 00:00:00', 'memo-of-12ch', 41");
    AddPost("12, 5.5, NULL, NULL, 4, NULL, NULL, NULL, 42");
    const long prepares = db_->PrepareCount();
    CPostTbl set(db_.get());
    set.m_strFilter = "Serial=0";
    set.Open();
    set.AddNew();  // changes of each kind, per row
    set.Acct = 21;
    set.Amount = "100.25";
    set.Posted = CTime(2026, 12, 22, 10, 11, 12);
    set.Name = kGbk;
    set.QueueCopy(1, {"[PosID]"});
    set.AddNew();
    set.Acct = 22;
    set.Amount = "-3.10";
    set.Posted = CTime(2026, 12, 23, 1, 2, 3);
    set.Name = "second";
    set.QueueCopy(2, {"PosID"});
    set.AddNew();  // a given row: its columns not assigned take the table's defaults
    set.Acct = 30;
    set.Amount = "7.75";
    set.Name = "summary";
    set.QueueNew();
    set.AddNew();  // a whole copy, its key and nothing else left out
    set.QueueCopy(2, {});
    set.AddNew();  // another field set
    set.Memo = "m";
    set.PosID = 0;
    set.QueueNew();
    EXPECT_EQ(set.QueuedCount(), 5u);
    // The source changes after it was kept: the copy reads it as WriteQueued finds it.
    Native("UPDATE " + Table("post") + " SET code = 5 WHERE serial = 2");
    ASSERT_TRUE(db_->BeginTrans());
    EXPECT_EQ(set.WriteQueued(), 5);
    ASSERT_TRUE(db_->CommitTrans());
    // One statement, and the catalog's defaults read once.
    EXPECT_LE(db_->PrepareCount() - prepares, 3);

    const std::string day = "2030-01-02 03:04:05";
    const std::vector<std::string> expected = {
        "21|100.25|" + kGbk + "|2026-12-22 10:11:12|3|t1|2025-01-01 00:00:00|memo-of-12ch|7",
        "22|-3.10|second|2026-12-23 01:02:03|5|-|-|-|7",
        "30|7.75|summary|-|9|x|" + day + "|-|7",
        "12|5.50|-|-|5|-|-|-|42",
        "-|-|-|-|9|x|" + day + "|m|0",
    };
    EXPECT_EQ(Rows(3), expected);
}

TEST_F(QueuedCopyTest, ACopyOfARowGoneAddsNothing) {
    AddPost("1, 1, 'a', NULL, 1, 'a', NULL, NULL, 1");
    AddPost("2, 2, 'b', NULL, 2, 'b', NULL, NULL, 2");
    CPostTbl set(db_.get());
    set.m_strFilter = "Serial=0";
    set.Open();
    for (long long source : {1LL, 2LL, 99LL}) {
        set.AddNew();
        set.Name = "c" + std::to_string(source);
        set.QueueCopy(source, {"PosID"});
    }
    Native("DELETE FROM " + Table("post") + " WHERE serial = 1");
    EXPECT_EQ(set.WriteQueued(), 1);
    EXPECT_EQ(set.QueuedCount(), 0u);
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + Table("post")), "2");
    EXPECT_EQ(Scalar("SELECT name FROM " + Table("post") + " WHERE serial > 2"), "c2");
}

// The merge's pattern beyond one statement: batches of copies, each followed by its summary.
// Values alike in a batch go in once; the keys still ascend in the order kept.
TEST_F(QueuedCopyTest, BatchesBeyondOneStatementKeepTheirOrder) {
    for (int s = 1; s <= 10; ++s)
        AddPost(std::to_string(s) + ", " + std::to_string(s) + ".5, 'src', NULL, 1, 't', NULL, " +
                "NULL, 1");
    const int batches = static_cast<int>(CRecordset::kMaxSetRows) / 10 + 15;
    CPostTbl set(db_.get());
    set.m_strFilter = "Serial=0";
    set.Open();
    std::vector<std::string> names;
    for (int b = 0; b < batches; ++b) {
        for (int s = 1; s <= 10; ++s) {
            set.AddNew();
            set.Acct = 900;
            set.Amount = "1.50";
            set.Posted = CTime(2026, 1, 1 + b % 28, 0, 0, 0);
            set.Name = "c" + std::to_string(b) + "." + std::to_string(s);
            set.QueueCopy(s, {"PosID"});
            names.push_back(set.Name);
        }
        set.AddNew();
        set.Acct = 900;
        set.Amount = std::to_string(b) + ".25";
        set.Name = "s" + std::to_string(b);
        set.Code = 0;
        set.QueueNew();
        names.push_back(set.Name);
    }
    const long executions = db_->ExecuteCount();
    EXPECT_EQ(set.WriteQueued(), static_cast<long>(names.size()));
    // Chunks of kMaxSetRows rows, and the catalog's defaults once.
    EXPECT_LE(db_->ExecuteCount() - executions,
              static_cast<long>(names.size() / CRecordset::kMaxSetRows + 2));

    const auto rows = tdb_.Query("SELECT name, acct, amount, code, posid, tag FROM " +
                                 Table("post") + " WHERE serial > 10 ORDER BY serial");
    ASSERT_EQ(rows.size(), names.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(*rows[i][0], names[i]);
        EXPECT_EQ(*rows[i][1], "900");
        const bool summary = names[i][0] == 's';
        EXPECT_DOUBLE_EQ(std::atof(rows[i][2]->c_str()),
                         summary ? std::atof(names[i].c_str() + 1) + 0.25 : 1.5);
        EXPECT_EQ(*rows[i][3], summary ? "0" : "1");
        EXPECT_EQ(*rows[i][4], "7");
        EXPECT_EQ(*rows[i][5], summary ? "x" : "t");
    }
}

// A row the database refuses fails the combined statement whole: neither the copy nor the
// given rows are added, and the transaction can no longer be committed.
TEST_F(QueuedCopyTest, ARefusedRowFailsTheCombinedStatementWhole) {
    AddAcct(1, "2.50", "one");
    Native("UPDATE " + Table("acct") + " SET note = 'src'");
    CAcctTbl set(db_.get());
    set.m_strFilter = "Acct=0";
    set.Open(CRecordset::dynaset);
    ASSERT_TRUE(db_->BeginTrans());
    set.AddNew();
    set.Acct = 10;  // a key the database does not number: the copy is given its own
    set.QueueCopy(1, {});
    set.AddNew();
    set.Acct = 1;  // taken
    set.Kind = 2;
    set.QueueNew();
    EXPECT_THROW(set.WriteQueued(), CDBException);
    EXPECT_EQ(set.QueuedCount(), 0u);
    EXPECT_FALSE(db_->CommitTrans());
    ASSERT_TRUE(db_->Rollback());
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + Table("acct")), "1");

    set.AddNew();  // the same copy alone is added, with its source's values
    set.Acct = 10;
    set.QueueCopy(1, {"Note"});
    EXPECT_EQ(set.WriteQueued(), 1);
    auto rows = tdb_.Query("SELECT balance, name, note FROM " + Table("acct") + " WHERE acct = 10");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(std::atof(rows[0][0]->c_str()), 2.5);
    EXPECT_EQ(*rows[0][1], "one");
    EXPECT_EQ(*rows[0][2], "n/a");  // not copied: the column's default
}

TEST_F(QueuedCopyTest, QueueCopyNeedsAnAddNewAndBoundColumns) {
    CPostTbl set(db_.get());
    set.m_strFilter = "Serial=0";
    set.Open();
    EXPECT_THROW(set.QueueCopy(1, {}), CDBException);
    set.AddNew();
    EXPECT_THROW(set.QueueCopy(1, {"NoSuchColumn"}), CDBException);
    EXPECT_EQ(set.QueuedCount(), 0u);
}

// The combined additions' texts: kept as built afresh in every dialect, and SQL Server's, which
// no server here runs, as written out.
TEST(CombinedInsertTexts, KeptAsBuiltAfreshInEveryDialect) {
    using Dialect = CDatabase::Dialect;
    using kv::db::AddBranch;
    const std::string table = "[dbo].[TRANS]";
    const std::vector<std::string> columns = {"[Acct]", "[Amount]", "[Memo]"};
    const std::vector<std::string> defaults = {"", "0", ""};
    const std::vector<std::vector<AddBranch>> shapes = {
        {{true, 2, "vsw"}, {false, 1, "vvd"}},
        {{true, 3, "swd"}},
        {{false, 2, "vdv"}, {false, 1, "wwd"}},
        {{false, 1, "vvv"}},
    };
    kv::db::RecordTexts texts;
    for (int pass = 0; pass < 2; ++pass)
        for (Dialect dialect : {Dialect::SQLite, Dialect::PostgreSQL, Dialect::SqlServer})
            for (const auto& branches : shapes)
                EXPECT_EQ(
                    texts.CombinedInsert(dialect, table, "[Serial]", columns, branches, defaults),
                    kv::db::CombinedInsertStatement(dialect, table, "[Serial]", columns, branches,
                                                    defaults));
    EXPECT_EQ(
        kv::db::CombinedInsertStatement(Dialect::SqlServer, table, "[Serial]", columns, shapes[0],
                                        defaults),
        "INSERT INTO [dbo].[TRANS] ([Acct],[Amount],[Memo]) SELECT [u].[Acct],[u].[Amount],"
        "[u].[Memo] FROM (SELECT [c].[column1] AS [o],[c].[column3] AS [Acct],[s].[Amount] AS "
        "[Amount],[w].[column2] AS [Memo] FROM (VALUES (?,?,?),(?,?,?)) AS "
        "[c]([column1],[column2],[column3]) JOIN [dbo].[TRANS] AS [s] ON "
        "[s].[Serial]=[c].[column2] CROSS JOIN (VALUES (?,?)) AS [w]([column1],[column2]) WHERE "
        "[w].[column1] IS NOT NULL UNION ALL SELECT [g].[column1] AS [o],[g].[column2] AS "
        "[Acct],[g].[column3] AS [Amount],NULL AS [Memo] FROM (VALUES (?,?,?)) AS "
        "[g]([column1],[column2],[column3]) WHERE [g].[column1] IS NOT NULL) AS [u] ORDER BY "
        "[u].[o]");
}

// A part of the hotel's postings table, to run the combined addition on the hotel's schemas.
class CTransPart : public CRecordset {
  public:
    explicit CTransPart(CDatabase* db) : CRecordset(db) {
        m_nFields = 8;
        m_nDefaultType = dynaset;
        SetGeneratedKey();
    }
    kv::db::NumberField<int32_t> Serial, GstAcct, PosID, ReceiptNo;
    kv::db::DateField Date;
    kv::db::TextField Folio, Amount, Comment;

    std::string GetDefaultSQL() override { return "[dbo].[TRANS]"; }
    void DoFieldExchange(CFieldExchange* pFX) override {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "[Serial]", Serial);
        RFX_Long(pFX, "[GstAcct]", GstAcct);
        RFX_Long(pFX, "[PosID]", PosID);
        RFX_Date(pFX, "[Date]", Date);
        RFX_Text(pFX, "[Folio]", Folio);
        RFX_Text(pFX, "[Amount]", Amount);
        RFX_Text(pFX, "[Comment]", Comment);
        RFX_Long(pFX, "[ReceiptNo]", ReceiptNo);
    }
};

class ForeignSchemaCopyTest : public ::testing::TestWithParam<kvtest::Schema> {
  protected:
    kvtest::TestDatabase tdb_{GetParam()};
    std::string Trans() const {
        return tdb_.backend() == kvtest::Backend::PostgreSQL ? "dbo.trans" : "trans";
    }
};

// Whatever defaults the hotel's table declares (none, others than ours, columns of its own),
// a copy takes its source's values and a given row the table's defaults.
TEST_P(ForeignSchemaCopyTest, CopiesAndGivenRowsFollowTheTablesDefaults) {
    using kvtest::LeftAlone;
    using kvtest::ValueKind;
    tdb_.Exec("INSERT INTO " + Trans() +
              " (gstacct, posid, date, folio, amount, comment, receiptno) VALUES "
              "(5, 3, '2024-05-06 07:08:09', 'A', 12.34, 'src', 77)");
    CDatabase db;
    db.SetLoginTimeout(120);
    db.OpenEx("ODBC;" + tdb_.ConnectString(), CDatabase::noOdbcDialog);
    CTransPart set(&db);
    set.m_strFilter = "Serial=0";
    set.Open();
    set.AddNew();
    set.GstAcct = 6;
    set.Folio = "B";
    set.QueueCopy(1, {"[PosID]"});
    set.AddNew();
    set.GstAcct = 6;
    set.Amount = "1.50";
    set.QueueNew();
    ASSERT_EQ(set.WriteQueued(), 2);

    const auto rows =
        tdb_.Query("SELECT gstacct, posid, date, folio, amount, comment, receiptno FROM " +
                   Trans() + " WHERE serial > 1 ORDER BY serial");
    ASSERT_EQ(rows.size(), 2u);
    const kvtest::Schema schema = GetParam();
    const auto& copy = rows[0];
    EXPECT_EQ(*copy[0], "6");
    EXPECT_EQ(copy[1], LeftAlone(schema, ValueKind::Number));
    EXPECT_EQ(*copy[2], "2024-05-06 07:08:09");
    EXPECT_EQ(*copy[3], "B");
    EXPECT_DOUBLE_EQ(std::atof(copy[4]->c_str()), 12.34);
    EXPECT_EQ(*copy[5], "src");
    EXPECT_EQ(*copy[6], "77");
    const auto& given = rows[1];
    EXPECT_EQ(*given[0], "6");
    EXPECT_EQ(given[1], LeftAlone(schema, ValueKind::Number));
    EXPECT_EQ(given[2], LeftAlone(schema, ValueKind::Date));
    EXPECT_EQ(given[3], LeftAlone(schema, ValueKind::Text));
    EXPECT_DOUBLE_EQ(std::atof(given[4]->c_str()), 1.5);
    EXPECT_EQ(given[5], LeftAlone(schema, ValueKind::Text));
    EXPECT_EQ(given[6], LeftAlone(schema, ValueKind::Number));
    if (schema != kvtest::Schema::Reordered) return;
    for (const kvtest::HotelColumn& c : kvtest::kHotelColumns) {  // the hotel's own, not bound
        for (const auto& row :
             tdb_.Query(std::string("SELECT ") + c.name + " FROM " + Trans() + " WHERE serial > 1"))
            EXPECT_EQ(row[0], std::optional<std::string>(c.value)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Schemas, ForeignSchemaCopyTest, ::testing::ValuesIn(kvtest::AllSchemas()),
                         [](const auto& info) { return kvtest::SchemaName(info.param); });

}  // namespace
