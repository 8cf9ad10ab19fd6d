// The statement texts a record set keeps: each must be the text built afresh from the same
// arguments, whatever was asked before it (lock, dialect, other column sets, a full memo).
#include <gtest/gtest.h>

#include "platform/db/RecordSql.h"

namespace {

using kv::db::RecordTexts;
using Dialect = CDatabase::Dialect;

const std::vector<kv::db::Field> kFields = {
    {"[Serial]", CFieldExchange::Kind::Long, nullptr, 0, nullptr},
    {"[dbo].[TRANS].[Amount]", CFieldExchange::Kind::Text, nullptr, 20, nullptr},
    {"[Date]", CFieldExchange::Kind::Date, nullptr, 0, nullptr},
};
const std::string kTable = "[dbo].[TRANS]";

struct Query {
    Dialect dialect;
    std::string filter, sort;
    bool lock;
};

TEST(RecordTexts, SelectsAsBuiltAfresh) {
    const std::vector<Query> queries = {
        {Dialect::PostgreSQL, "Serial=12", "", false},
        {Dialect::PostgreSQL, "Serial=13", "[Date]", true},
        {Dialect::PostgreSQL, "", "", true},
        {Dialect::PostgreSQL, "[Folio]='A' and Amount>1.5", "Serial desc", false},
        {Dialect::SQLite, "Serial=12", "", true},  // the dialect changes under the memo
        {Dialect::SQLite, "[dbo].[TRANS].[Serial]=7", "", false},
        {Dialect::SqlServer, "Serial=12", "", true},
        {Dialect::SqlServer, "Serial=12", "", false},
        {Dialect::PostgreSQL, "Serial=12", "", false},
    };
    RecordTexts texts;
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& q : queries) {
            SCOPED_TRACE(q.filter + " / " + q.sort + (q.lock ? " locked" : ""));
            const auto fresh =
                kv::db::SelectStatement(q.dialect, kFields, kTable, q.filter, q.sort, q.lock);
            const auto kept = texts.Select(q.dialect, kFields, kTable, q.filter, q.sort, q.lock);
            EXPECT_EQ(kept.sql, fresh.sql);
            ASSERT_EQ(kept.params.size(), fresh.params.size());
            for (size_t i = 0; i < kept.params.size(); ++i) {
                EXPECT_EQ(kept.params[i].integer, fresh.params[i].integer);
                EXPECT_EQ(kept.params[i].text, fresh.params[i].text);
            }
            EXPECT_EQ(texts.ByKey(q.dialect, kFields, kTable, q.lock),
                      kv::db::SelectByKey(q.dialect, kFields, kTable, q.lock));
        }
    }
}

TEST(RecordTexts, WritesPerColumnSetStayBounded) {
    // Every subset of five columns (31 non-empty and the empty one), as UPDATE and as INSERT
    // with and without a generated key: more than the memo keeps, asked twice over.
    const std::vector<std::string> all = {"[Amount]", "[Date]", "[Folio]", "[Clerk]", "[Time]"};
    RecordTexts texts;
    for (int pass = 0; pass < 2; ++pass) {
        for (Dialect dialect : {Dialect::PostgreSQL, Dialect::SQLite}) {
            for (unsigned mask = 0; mask < (1u << all.size()); ++mask) {
                std::vector<std::string> columns;
                for (size_t i = 0; i < all.size(); ++i)
                    if (mask & (1u << i)) columns.push_back(all[i]);
                EXPECT_EQ(texts.Update(dialect, kTable, columns, "[Serial]"),
                          kv::db::UpdateStatement(dialect, kTable, columns, "[Serial]"));
                EXPECT_EQ(texts.Insert(dialect, kTable, columns, "[Serial]"),
                          kv::db::InsertStatement(dialect, kTable, columns, "[Serial]"));
                EXPECT_EQ(texts.Insert(dialect, kTable, columns, ""),
                          kv::db::InsertStatement(dialect, kTable, columns, ""));
                EXPECT_LE(texts.WriteCount(), RecordTexts::kMaxWrites);
            }
        }
    }
}

// The set-based texts differ by shape: number of rows, columns, re-checked columns, which are
// compared once for every row, and which values read were NULL; each kept text must be the one
// built afresh.
TEST(RecordTexts, SetBasedTextsPerShapeAsBuiltAfresh) {
    const std::vector<std::string> set = {"[Settled]", "[Clerk]"};
    const std::vector<std::string> checked = {"[Amount]", "[Date]"};
    const std::vector<std::vector<std::vector<bool>>> nullShapes = {
        {{false, false}}, {{false, true}}, {{false, false}, {true, false}, {false, false}}};
    RecordTexts texts;
    for (int pass = 0; pass < 2; ++pass) {
        for (Dialect dialect : {Dialect::PostgreSQL, Dialect::SQLite, Dialect::SqlServer}) {
            for (size_t rows : {1u, 2u, 7u})
                EXPECT_EQ(texts.MultiInsert(dialect, kTable, set, rows),
                          kv::db::MultiInsertStatement(dialect, kTable, set, rows));
            for (const auto& nulls : nullShapes) {
                for (const std::string shared : {"rr", "vr", "rn", "vn"}) {
                    EXPECT_EQ(
                        texts.KeyedUpdate(dialect, kTable, set, "[Serial]", checked, shared, nulls),
                        kv::db::KeyedUpdateStatement(dialect, kTable, set, "[Serial]", checked,
                                                     shared, nulls));
                }
                const std::vector<std::vector<bool>> plain(nulls.size());
                EXPECT_EQ(
                    texts.KeyedUpdate(dialect, kTable, set, "[Serial]", {}, "", plain),
                    kv::db::KeyedUpdateStatement(dialect, kTable, set, "[Serial]", {}, "", plain));
            }
        }
    }
    EXPECT_EQ(kv::db::KeyedUpdateStatement(Dialect::SQLite, kTable, {"[Settled]"}, "[Serial]",
                                           {"[Amount]"}, "r", {{false}, {true}}),
              "UPDATE [TRANS] SET [Settled]=? WHERE [Serial] IN (?,?) AND CASE WHEN [Serial]=? AND "
              "[Amount]=? THEN 1 WHEN [Serial]=? AND [Amount] IS NULL THEN 1 ELSE 0 END=1");
    // Columns every row read alike are compared once; with none left per row, no CASE.
    EXPECT_EQ(kv::db::KeyedUpdateStatement(Dialect::SQLite, kTable, {"[Settled]"}, "[Serial]",
                                           {"[Folio]", "[Amount]", "[Room]"}, "vrn",
                                           {{false, false, false}, {false, true, false}}),
              "UPDATE [TRANS] SET [Settled]=? WHERE [Serial] IN (?,?) AND [Folio]=? AND [Room] IS "
              "NULL AND CASE WHEN [Serial]=? AND [Amount]=? THEN 1 WHEN [Serial]=? AND [Amount] "
              "IS NULL THEN 1 ELSE 0 END=1");
    EXPECT_EQ(kv::db::KeyedUpdateStatement(Dialect::SQLite, kTable, {"[Settled]"}, "[Serial]",
                                           {"[Folio]", "[Room]"}, "vn", {{false, false}}),
              "UPDATE [TRANS] SET [Settled]=? WHERE [Serial] IN (?) AND [Folio]=? AND [Room] IS "
              "NULL");
}

}  // namespace
