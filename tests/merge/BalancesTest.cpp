// The balance unit on its own, in a transaction of the test: a merge's changes (sign +1) to the
// source folios and profiles and to the target's folio and profile of every kind, on every
// schema; the same moves with sign -1 taking every amount back to the cent; and each row that
// cannot be changed named to the caller.
#include <algorithm>
#include <map>
#include <tuple>

#include "combine/Balances.h"
#include "platform/db/Transaction.h"
#include "platform/text/Format.h"
#include "tests/merge/MergeHotel.h"

namespace mergetest {
namespace {

using kv::merge::BalanceMiss;
using kv::merge::Balances;
using kv::merge::SourceMove;
using kv::text::Format;

// Two stays of guest 5 (runs 0 and 2: one profile row, one folio A row), and guest 6 moving as
// much off folio A as onto folio B: a zero net that leaves its profile alone.
const std::vector<SourceMove> kMoves = {
    {5, "A", 0, 8000, 3000}, {5, "B ", 0, 4550, 0}, {6, "A", 1, 2500, 0},
    {6, "B", 1, 0, 2500},    {5, " A", 2, 0, 1000},
};
constexpr long long kDebit = 15050, kCredit = 6500;  // the moves' totals, in cents

// A profile's amount column and what it takes: debit * a + credit * b.
using ProfileColumns = std::vector<std::tuple<const char*, int, int>>;
const ProfileColumns kGuestColumns = {{"Debit", 1, 0}, {"Credit", 0, 1}, {"Balance", 1, -1}};
const ProfileColumns kGroupColumns = {
    {"Charge", 1, 0}, {"Credit", 0, 1}, {"PostConstrain", -1, 1}, {"Balance", 1, -1}};
const ProfileColumns kCompanyColumns = {{"varcharge", 1, 0}, {"Credit", 0, 1}, {"Balance", 1, -1}};

struct TargetX {
    const char* name;
    int32_t kind, acct;
    const char* folioColumn;
    const Table* profile;  // none for a special account
    const ProfileColumns* columns;
};
void PrintTo(const TargetX& t, std::ostream* os) {
    *os << t.name;
}
const TargetX kTargets[] = {
    {"Guest", 0, kTargetGuest, "GstAcct", &kGstProfile, &kGuestColumns},
    {"Group", 1, kGroup, "GrpAcct", &kGrpProfile, &kGroupColumns},
    {"Company", 2, kCompany, "CompAcct", &kTaMain, &kCompanyColumns},
    {"Agent", 3, kAgent, "CompAcct", &kTaMain, &kCompanyColumns},
    {"Special", -1, kSpecial, "CompAcct", nullptr, nullptr},
};

// The stamps of a profile row, by table: clerk, date, time.
const std::map<std::string, std::vector<const char*>> kStamps = {
    {"gstprofile", {"ChangeClerk", "ChangeDate", "ChangeTime"}},
    {"grpprofile", {"ChgClerk", "ChgDate", "ChgTime"}},
    {"tamain", {"Chg_clerk", "Chg_date", "Chg_time"}},
};

class BalancesTest : public MergeHotel {
  public:
    explicit BalancesTest(kvtest::Schema schema = kvtest::Schema::Shipped) : MergeHotel(schema) {}

    // Applies the moves with sign in a transaction of its own, committed when they are done;
    // misses: what the caller was told.
    kv::merge::Result Apply(int sign, const kv::merge::BalanceTarget& target,
                            std::vector<BalanceMiss>* misses = nullptr,
                            const std::vector<SourceMove>& moves = kMoves) {
        auto db = Connect();
        kv::db::Transaction transaction(*db);
        Balances balances(
            *db, sign,
            [misses](const BalanceMiss& miss) {
                if (misses) misses->push_back(miss);
                return kv::merge::Refuse(kv::merge::Reason::NotWritten, {}, miss.why);
            },
            [sign] {
                return kv::merge::ChangeStamp{sign > 0 ? "MG" : "RV", CTime(2024, 3, 16),
                                              sign > 0 ? "08:08:08" : "09:09:09"};
            });
        kv::merge::Result result = balances.Apply(moves, target);
        if (result) transaction.Commit();
        return result;
    }
};

// The key of the row of t whose columns hold the values.
long KeyOf(const Snapshot& s, const Table& t, const std::map<std::string, std::string>& where) {
    for (const auto& [key, row] : s[t]) {
        bool all = true;
        for (const auto& [column, value] : where) all = all && row.at(column) == value;
        if (all) return key;
    }
    ADD_FAILURE() << t.name << ": no such row";
    return 0;
}

// Every money column of the balance tables in cents, and every other column but the stamps,
// of every row.
void ExpectBalances(const Snapshot& expected, const Snapshot& actual) {
    for (const Table* t : {&kFolio, &kGstProfile, &kGrpProfile, &kTaMain}) {
        for (const auto& [key, row] : expected[*t]) {
            ASSERT_TRUE(actual[*t].count(key)) << t->name << " " << key;
            const Row& now = actual[*t].at(key);
            for (const kv::records::ColumnInfo& c : t->columns) {
                const auto stamps = kStamps.find(t->name);
                if (stamps != kStamps.end() &&
                    std::find(stamps->second.begin(), stamps->second.end(),
                              std::string(c.member)) != stamps->second.end())
                    continue;
                if (c.kind == kv::records::ColumnKind::Money)
                    EXPECT_EQ(Cents(now.at(c.member)), Cents(row.at(c.member)))
                        << t->name << " " << key << " " << c.member;
                else
                    EXPECT_EQ(now.at(c.member), row.at(c.member))
                        << t->name << " " << key << " " << c.member;
            }
        }
    }
}

// row[column] += cents.
void Add(Row& row, const char* column, long long cents) {
    row[column] = Money(Format("%.2f", static_cast<double>(Cents(row[column]) + cents) / 100.0));
}

using KindOnSchema = std::tuple<TargetX, kvtest::Schema>;
class BalancesByKind : public BalancesTest, public ::testing::WithParamInterface<KindOnSchema> {
  public:
    BalancesByKind() : BalancesTest(std::get<1>(GetParam())) {}
};

TEST_P(BalancesByKind, AMergeChangesEveryRowAndItsReversalTakesItBack) {
    const TargetX& t = std::get<0>(GetParam());
    const kv::merge::BalanceTarget target{t.kind, t.acct, "A"};
    const Snapshot before = Take(db_);

    ASSERT_TRUE(Apply(+1, target).Done());
    const Snapshot merged = Take(db_);
    Snapshot expected = before;
    auto folio = [&](const char* column, int32_t acct, const char* code) -> Row& {
        const long key = KeyOf(before, kFolio, {{column, std::to_string(acct)}, {"Code", code}});
        return expected.tables["folio"][key];
    };
    // What each source folio gave up, in cents.
    const std::tuple<int32_t, const char*, long long> kFolios[] = {
        {5, "A", 4000}, {5, "B", 4550}, {6, "A", 2500}, {6, "B", -2500}};
    for (const auto& [acct, code, moved] : kFolios) {
        Add(folio("GstAcct", acct, code), "Txfred", moved);
        Add(folio("GstAcct", acct, code), "Balance", -moved);
    }
    Add(expected.tables["gstprofile"][5], "Debit", 8550);
    Add(expected.tables["gstprofile"][5], "Balance", -8550);
    Row& target_folio = folio(t.folioColumn, t.acct, "A");
    Add(target_folio, "Debit", kDebit);
    Add(target_folio, "Credit", kCredit);
    Add(target_folio, "Balance", kDebit - kCredit);
    if (t.profile)
        for (const auto& [column, a, b] : *t.columns)
            Add(expected.tables[t.profile->name][t.acct], column, a * kDebit + b * kCredit);
    ExpectBalances(expected, merged);

    // The rows changed carry the stamps; guest 6's profile, with its zero net, is untouched.
    EXPECT_EQ(merged[kGstProfile].at(5).at("ChangeClerk"), "MG");
    EXPECT_EQ(merged[kGstProfile].at(5).at("ChangeTime"), "08:08:08");
    EXPECT_EQ(merged[kGstProfile].at(6), before[kGstProfile].at(6));
    if (t.profile) {
        const std::vector<const char*>& stamps = kStamps.at(t.profile->name);
        EXPECT_EQ(merged[*t.profile].at(t.acct).at(stamps[0]), "MG");
        EXPECT_EQ(merged[*t.profile].at(t.acct).at(stamps[1]), "2024-03-16 00:00:00");
        EXPECT_EQ(merged[*t.profile].at(t.acct).at(stamps[2]), "08:08:08");
    }

    ASSERT_TRUE(Apply(-1, target).Done());
    const Snapshot reversed = Take(db_);
    ExpectBalances(before, reversed);
    EXPECT_EQ(reversed[kGstProfile].at(5).at("ChangeClerk"), "RV");
    EXPECT_EQ(reversed[kGstProfile].at(6), before[kGstProfile].at(6));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BalancesByKind,
                         ::testing::Combine(::testing::ValuesIn(kTargets),
                                            ::testing::ValuesIn(kvtest::AllSchemas())),
                         [](const auto& info) {
                             return CaseName(std::get<0>(info.param).name, std::get<1>(info.param));
                         });

// Moves of nothing write the folios as they are and leave the target's profile alone.
TEST_F(BalancesTest, NothingMovedLeavesTheTargetProfileAlone) {
    const Snapshot before = Take(db_);
    ASSERT_TRUE(Apply(-1, {0, kTargetGuest, "A"}, nullptr, {{5, "A", 0, 0, 0}}).Done());
    const Snapshot after = Take(db_);
    ExpectBalances(before, after);
    EXPECT_EQ(after[kGstProfile].at(kTargetGuest), before[kGstProfile].at(kTargetGuest));
    EXPECT_EQ(after[kGstProfile].at(5), before[kGstProfile].at(5));
}

// A row that cannot be changed is named to the caller (its refusal ends the changes, and the
// caller's transaction takes back what was written); an amount that is no number is refused.
struct MissX {
    const char* name;
    const char* remove;  // a row the hotel lacks: DELETE FROM ...; or a row not written:
    const char* table;   // its UPDATE on table skipped while
    const char* when;    // this holds (NEW.<column>)
    int32_t kind, targetAcct;
    const char* folio;  // the target's
    BalanceMiss::Row row;
    bool missing;
    int32_t acct;
    const char* code;
};
void PrintTo(const MissX& m, std::ostream* os) {
    *os << m.name;
}
const MissX kMisses[] = {
    {"SourceFolioMissing", "folio WHERE gstacct = 6 AND code = 'B'", nullptr, nullptr, 0,
     kTargetGuest, "A", BalanceMiss::SourceFolio, true, 6, "B"},
    {"SourceFolioNotWritten", nullptr, "folio", "NEW.gstacct = 6", 0, kTargetGuest, "A",
     BalanceMiss::SourceFolio, false, 6, "A"},
    {"SourceProfileMissing", "gstprofile WHERE acct = 5", nullptr, nullptr, 0, kTargetGuest, "A",
     BalanceMiss::SourceProfile, true, 5, ""},
    {"SourceProfileNotWritten", nullptr, "gstprofile", "NEW.acct = 5", 0, kTargetGuest, "A",
     BalanceMiss::SourceProfile, false, 5, ""},
    {"TargetFolioMissing", nullptr, nullptr, nullptr, 1, kGroup, "C", BalanceMiss::TargetFolio,
     true, kGroup, "C"},
    {"TargetFolioNotWritten", nullptr, "folio", "NEW.compacct = 707", -1, kSpecial, "A",
     BalanceMiss::TargetFolio, false, kSpecial, "A"},
    {"TargetProfileMissing", "grpprofile WHERE acct = 601", nullptr, nullptr, 1, kGroup, "A",
     BalanceMiss::TargetProfile, true, kGroup, ""},
    {"TargetProfileNotWritten", nullptr, "tamain", "NEW.acct = 702", 3, kAgent, "A",
     BalanceMiss::TargetProfile, false, kAgent, ""},
};

class BalanceMisses : public BalancesTest, public ::testing::WithParamInterface<MissX> {};

TEST_P(BalanceMisses, NameTheRowToTheCaller) {
    const MissX& m = GetParam();
    if (m.remove) db_.Exec(std::string("DELETE FROM ") + m.remove);
    if (m.table) IgnoreTrigger(m.table, "UPDATE", m.when);
    const std::string before = db_.Dump(MergeTableNames());
    for (int sign : {+1, -1}) {
        SCOPED_TRACE(sign);
        std::vector<BalanceMiss> misses;
        kv::merge::Result result = Apply(sign, {m.kind, m.targetAcct, m.folio}, &misses);
        ASSERT_FALSE(result.Done());
        ASSERT_EQ(misses.size(), 1u);
        EXPECT_EQ(misses[0].row, m.row);
        EXPECT_EQ(misses[0].missing, m.missing);
        EXPECT_EQ(misses[0].acct, m.acct);
        EXPECT_EQ(misses[0].code, m.code);
        EXPECT_FALSE(misses[0].why.empty());
        EXPECT_EQ(result.Refused().why, misses[0].why);
        EXPECT_EQ(db_.Dump(MergeTableNames()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BalanceMisses, ::testing::ValuesIn(kMisses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BalancesTest, AnAmountThatIsNoNumberIsRefusedAsDamage) {
    const char* notANumber = kvtest::Quirks::HasServerProcess() ? "'NaN'" : "'inf'";
    db_.Exec(Format("UPDATE gstprofile SET debit = %s WHERE acct = 5", notANumber));
    const std::string before = db_.Dump(MergeTableNames());
    std::vector<BalanceMiss> misses;
    kv::merge::Result result = Apply(+1, {0, kTargetGuest, "A"}, &misses);
    ASSERT_FALSE(result.Done());
    EXPECT_EQ(result.Refused().reason, kv::merge::Reason::BalanceDamaged);
    EXPECT_TRUE(misses.empty());
    EXPECT_EQ(db_.Dump(MergeTableNames()), before);
}

// An amount a balance column cannot hold, as read or as it would be written, is refused and
// named to the caller, the books left as they are: the range is the column's own (the group's
// folio A takes a debit of 150.50), 12 digits with 2 after the point where it declares none,
// never more than 15 digits in all.
struct RangeX {
    const char* name;
    kvtest::Schema schema;
    const char* set;    // SQL before the moves
    bool sqliteOnly;    // a value only SQLite's DECIMAL keeps, as a floating-point number
    const char* debit;  // the target folio's Debit after the moves, or nullptr: refused
    BalanceMiss::Row row = BalanceMiss::TargetFolio;  // when refused: the row, the column
    const char* column = nullptr;                     // and the amount named
    const char* amount = nullptr;
};
void PrintTo(const RangeX& r, std::ostream* os) {
    *os << r.name;
}
const RangeX kRanges[] = {
    {"TheTargetFolioReachesTheColumnsLimit", kvtest::Schema::Shipped, "debit = 9999999849.49",
     false, "9999999999.990000"},
    {"ACentBeyondTheLimit", kvtest::Schema::Shipped, "debit = 9999999849.50", false, nullptr,
     BalanceMiss::TargetFolio, "Debit", "10000000000.00"},
    {"AWiderColumnHoldsIt", kvtest::Schema::WideAmounts, "debit = 9999999849.50", false,
     "10000000000.000000"},
    {"NoColumnHoldsMoreThanFifteenDigits", kvtest::Schema::WideAmounts, "debit = 9999999999849.50",
     false, nullptr, BalanceMiss::TargetFolio, "Debit", "10000000000000.00"},
    {"AStoredBalanceBeyondItsColumn", kvtest::Schema::Shipped, "credit = 1e20", true, nullptr,
     BalanceMiss::TargetFolio, "Credit", "1e+20"},
    {"AStoredBalanceFarBeyond", kvtest::Schema::Shipped, "credit = 1e300", true, nullptr,
     BalanceMiss::TargetFolio, "Credit", "1e+300"},
};

class BalanceRanges : public BalancesTest, public ::testing::WithParamInterface<RangeX> {
  public:
    BalanceRanges() : BalancesTest(GetParam().schema) {}
};

TEST_P(BalanceRanges, AnAmountBeyondItsColumnIsNamedToTheCaller) {
    const RangeX& r = GetParam();
    if (r.sqliteOnly && kvtest::Quirks::HasServerProcess())
        GTEST_SKIP() << "the server's decimal column cannot hold it";
    const std::string folio = Format("grpacct = %d AND code = 'A'", kGroup);
    db_.Exec(Format("UPDATE folio SET %s WHERE %s", r.set, folio.c_str()));
    const std::string before = db_.Dump(MergeTableNames());
    std::vector<BalanceMiss> misses;
    kv::merge::Result result = Apply(+1, {1, kGroup, "A"}, &misses);
    if (r.debit) {
        ASSERT_TRUE(result.Done()) << result.Refused().why;
        EXPECT_EQ(Money(db_.Scalar("SELECT debit FROM folio WHERE " + folio)), r.debit);
        return;
    }
    ASSERT_FALSE(result.Done());
    ASSERT_EQ(misses.size(), 1u);
    EXPECT_TRUE(misses[0].outOfRange);
    EXPECT_EQ(misses[0].row, r.row);
    EXPECT_EQ(misses[0].acct, kGroup);
    EXPECT_EQ(misses[0].column, r.column);
    EXPECT_EQ(misses[0].amount, r.amount);
    EXPECT_EQ(db_.Dump(MergeTableNames()), before);
}

INSTANTIATE_TEST_SUITE_P(Columns, BalanceRanges, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mergetest
