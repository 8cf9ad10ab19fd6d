// Every way a merge can fail leaves the hotel database exactly as it was: the writes of the
// batches and balances done before the failure are rolled back with it.
#include <functional>

#include "combine/PostingRecheck.h"
#include "platform/text/Format.h"
#include "tests/merge/MergeHotel.h"

namespace mergetest {
namespace {

using kv::text::Format;
using Step = std::function<void(MergeHotel&)>;

struct FailureCase {
    const char* name;
    const char* reason;  // part of LastError()
    int32_t kind, acct;
    const char* folio;
    std::vector<std::string> ticks;
    Step setup = nullptr;      // before the postings are loaded
    Step afterLoad = nullptr;  // between loading and merging: another workstation, or the server
    bool serverOnly = false;
    bool foreignKeys = false;  // the update connection enforces foreign keys
};

void Exec(MergeHotel& h, const std::string& sql) {
    h.db_.Exec(sql);
}

// A hotel whose amount column keeps three decimals (SQLite keeps what it is given), with R1's
// amount set to the given text.
void FinerAmount(MergeHotel& h, const char* amount) {
    if (h.db_.backend() == kvtest::Backend::PostgreSQL)
        Exec(h, "ALTER TABLE trans ALTER COLUMN amount TYPE decimal(12,3)");
    Exec(h, Format("UPDATE trans SET amount = %s WHERE serial = %d", amount, h.Serial("R1")));
}

// The postings of both source accounts, on folios A and B: the failure comes after writes.
const std::vector<std::string> kMany = {"R1", "PAY1", "R3", "押金1234"};

const FailureCase kFailures[] = {
    {"SourceFolioMissing", "account 5 has no folio 'B'", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) { Exec(h, "DELETE FROM folio WHERE gstacct = 5 AND code = 'B'"); }},
    {"SourceProfileMissing", "guest profile 6 is missing", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) { Exec(h, "DELETE FROM gstprofile WHERE acct = 6"); }},
    {"TargetFolioMissing", "target account 501 has no folio 'C'", 0, kTargetGuest, "C", kMany},
    {"TargetGuestProfileMissing", "target guest profile 501 is missing", 0, kTargetGuest, "A",
     kMany, [](MergeHotel& h) { Exec(h, "DELETE FROM gstprofile WHERE acct = 501"); }},
    {"TargetGroupProfileMissing", "target group profile 601 is missing", 1, kGroup, "A", kMany,
     [](MergeHotel& h) { Exec(h, "DELETE FROM grpprofile WHERE acct = 601"); }},
    {"TargetCompanyProfileMissing", "target company profile 701 is missing", 2, kCompany, "A",
     kMany, [](MergeHotel& h) { Exec(h, "DELETE FROM tamain WHERE acct = 701"); }},
    {"BlankFolioLetter", "of account 7 has no folio letter", 0, kTargetGuest, "A", {"R1", "BLANK"}},

    // Another workstation moved or removed a listed posting meanwhile.
    {"PostingGoneBeforeMerge", "is gone", 0, kTargetGuest, "A", kMany, nullptr,
     [](MergeHotel& h) { Exec(h, Format("DELETE FROM trans WHERE serial = %d", h.Serial("R3"))); }},
    {"PostingSettledElsewhere", "is no longer open (state 2)", 0, kTargetGuest, "A", kMany, nullptr,
     [](MergeHotel& h) {
         Exec(h, Format("UPDATE trans SET settled = 2 WHERE serial = %d", h.Serial("R3")));
     }},

    {"PostingAmountChangedElsewhere", "changed since it was listed", 0, kTargetGuest, "A", kMany,
     nullptr,
     [](MergeHotel& h) {
         Exec(h, Format("UPDATE trans SET amount = 46.50 WHERE serial = %d", h.Serial("R3")));
     }},
    {"PostingCodeChangedElsewhere", "changed since it was listed", 0, kTargetGuest, "A", kMany,
     nullptr,
     [](MergeHotel& h) {
         Exec(h, Format("UPDATE trans SET transcode = 130 WHERE serial = %d", h.Serial("R3")));
     }},

    // Another workstation moved a listed posting elsewhere (and adjusted the balances): to
    // another folio of the guest, to a room-mate's stay, onto a group or a company account.
    {"PostingMovedToAnotherFolio", "changed since it was listed ([Folio])", 0, kTargetGuest, "A",
     kMany, nullptr,
     [](MergeHotel& h) {
         Exec(h, Format("UPDATE trans SET folio = 'A' WHERE serial = %d", h.Serial("R3")));
     }},
    {"PostingMovedToARoomMate", "changed since it was listed ([Register])", 0, kTargetGuest, "A",
     kMany, nullptr,
     [](MergeHotel& h) {
         Exec(h, Format("UPDATE trans SET register = 70, gstacct = 7 WHERE serial = %d",
                        h.Serial("R3")));
     }},
    {"PostingMovedToAnotherGuest", "changed since it was listed ([GstAcct])", 0, kTargetGuest, "A",
     kMany, nullptr,
     [](MergeHotel& h) {
         Exec(h, Format("UPDATE trans SET gstacct = 6 WHERE serial = %d", h.Serial("R1")));
     }},
    {"PostingMovedOntoAGroup", "changed since it was listed ([GrpAcct])", 0, kTargetGuest, "A",
     kMany, nullptr,
     [](MergeHotel& h) {
         Exec(h, Format("UPDATE trans SET grpacct = 601 WHERE serial = %d", h.Serial("PAY1")));
     }},
    {"PostingMovedOntoACompany", "changed since it was listed ([CompanyAcct])", 0, kTargetGuest,
     "A", kMany, nullptr,
     [](MergeHotel& h) {
         Exec(h,
              Format("UPDATE trans SET companyacct = 701 WHERE serial = %d", h.Serial("押金1234")));
     }},

    // An amount finer than a cent is damage, not money: listed so, or stored so meanwhile
    // (listed as 80.00, now 80.004: the same cents, another amount).
    {"AmountFinerThanACent", "has an amount finer than a cent (80.005000)", 0, kTargetGuest, "A",
     kMany, [](MergeHotel& h) { FinerAmount(h, "80.005"); }},
    {"AmountMadeFinerElsewhere", "changed since it was listed", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) {
         if (h.db_.backend() == kvtest::Backend::PostgreSQL)
             Exec(h, "ALTER TABLE trans ALTER COLUMN amount TYPE decimal(12,3)");
     },
     [](MergeHotel& h) { FinerAmount(h, "80.004"); }},

    // Writes that report no success: the row operation is skipped by a trigger.
    {"RewriteNotWritten", "was not rewritten", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) { h.IgnoreTrigger("trans", "UPDATE", "NEW.refer = 'PAY1'"); }},
    {"CopyNotAdded", "the copy of posting", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) { h.IgnoreTrigger("trans", "INSERT", "NEW.refer LIKE 'R3%'"); }},
    {"SummaryNotAdded", "the summary of receipt", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) {
         h.IgnoreTrigger("trans", "INSERT", "NEW.transcode = 191 AND NEW.folio = 'B'");
     }},
    {"ReceiptNotAdded", "the new receipt was not added", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) { h.IgnoreTrigger("receipt", "INSERT", "NEW.amount = 10"); }},
    {"ReceiptNotCompleted", "was not completed", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) { h.IgnoreTrigger("receipt", "UPDATE", "NEW.gstacct = 6"); }},
    {"SourceFolioNotUpdated", "folio 'A' of account 6 was not updated", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) { h.IgnoreTrigger("folio", "UPDATE", "NEW.gstacct = 6"); }},
    {"TargetFolioNotUpdated", "target folio 'A' was not updated", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) { h.IgnoreTrigger("folio", "UPDATE", "NEW.gstacct = 501"); }},
    {"SourceProfileNotUpdated", "guest profile 6 was not updated", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) { h.IgnoreTrigger("gstprofile", "UPDATE", "NEW.acct = 6"); }},
    {"TargetGuestProfileNotUpdated", "target guest profile 501 was not updated", 0, kTargetGuest,
     "A", kMany, [](MergeHotel& h) { h.IgnoreTrigger("gstprofile", "UPDATE", "NEW.acct = 501"); }},
    {"TargetGroupProfileNotUpdated", "target group profile 601 was not updated", 1, kGroup, "A",
     kMany, [](MergeHotel& h) { h.IgnoreTrigger("grpprofile", "UPDATE", "NEW.acct = 601"); }},
    {"TargetCompanyProfileNotUpdated", "target company profile 702 was not updated", 3, kAgent, "A",
     kMany, [](MergeHotel& h) { h.IgnoreTrigger("tamain", "UPDATE", "NEW.acct = 702"); }},

    // Database errors raised by a statement of the merge.
    {"AdditionRaisesError", "injected fault", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) { h.RaiseTrigger("trans", "INSERT", "NEW.transcode = 191"); }},
    {"ErrorMidBatch", "injected fault", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) { h.RaiseTrigger("trans", "UPDATE", "NEW.refer = 'PAY1'"); }},
    {"ReceiptRaisesError", "injected fault", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) { h.RaiseTrigger("receipt", "INSERT", "NEW.folio = 'B'"); }},
    {"ProfileRaisesError", "injected fault", 2, kCompany, "A", kMany,
     [](MergeHotel& h) { h.RaiseTrigger("tamain", "UPDATE", "NEW.acct = 701"); }},

    // The commit itself fails: a deferred foreign key is violated by the merge's receipts.
    {"CommitFails", "the commit did not succeed", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) { h.FailCommitAfterInsert("receipt"); }, nullptr, false, true},

    // The server ends the merge's connection in the middle of the merge, and before it.
    {"ConnectionEndedMidMerge", "database error", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) {
         h.AddTrigger("AFTER", "INSERT", "receipt", "NEW.folio = 'B'", "",
                      "PERFORM pg_terminate_backend(pg_backend_pid());");
     },
     nullptr, true},
    // The server ended the sessions and takes no new one (it went away): the merge cannot open
    // its connection again. (A server that takes new sessions at once costs no failure: the
    // merge runs once more on its connection opened again, tests/servers.)
    {"ConnectionEndedBeforeMergeAndTheServerGone", "", 0, kTargetGuest, "A", kMany, nullptr,
     [](MergeHotel& h) {
         kvtest::OpenNativePostgres("postgres")
             ->Exec("ALTER DATABASE " + h.db_.Scalar("SELECT current_database()") +
                    " ALLOW_CONNECTIONS false");
         h.db_.TerminateOtherConnections();
     },
     true},

    // The server makes every new session of the database read-only.
    {"DatabaseReadOnly", "25006", 0, kTargetGuest, "A", kMany,
     [](MergeHotel& h) {
         kvtest::OpenNativePostgres("postgres")
             ->Exec("ALTER DATABASE " + h.db_.Scalar("SELECT current_database()") +
                    " SET default_transaction_read_only = on");
     },
     nullptr, true},
};

// What the cashier reads for a few of the failures, by case (UTF-8); every failure has a line.
const std::map<std::string, std::string> kCashierReasons = {
    {"SourceFolioMissing", "房间 101 张三 没有 B 帐本"},
    {"DatabaseReadOnly", "数据库是只读的，无法写入"},
    {"SourceProfileMissing",
     "房间 V号楼层1 X一二三四五六七八九十甲乙丙丁戊己庚辛壬Y 的客人档案不存在"},
    {"TargetFolioMissing", "合帐目标 501 王五 没有 C 帐本"},
    {"TargetGroupProfileMissing", "合帐目标 601 王五 的档案不存在"},
    {"BlankFolioLetter", "房间 103 的帐目“BLANK”没有帐本号，不能合帐"},
    {"PostingGoneBeforeMerge",
     "房间 101 的帐目“R3”(45.50)已在其他工作站被改动或转走，请刷新后重选"},
    {"PostingMovedToAnotherFolio", "房间 101 的帐目“R3”(45.50)已在其他工作站被改动或转走"},
    {"AmountFinerThanACent", "房间 101 的帐目“R1”金额 80.005 不是整分，数据有误"},
    {"RewriteNotWritten", "数据库没有写入合帐的改动，已全部撤销"},
    {"ErrorMidBatch", "数据库出错："},
    {"ConnectionEndedMidMerge", "与数据库服务器的连接已断开"},
};

void PrintTo(const FailureCase& f, std::ostream* os) {
    *os << f.name;
}

// Each failure on the shipped tables and on each variant a hotel's own database may have.
using FailureOnSchema = std::tuple<FailureCase, kvtest::Schema>;
class MergeFailures : public MergeHotel, public ::testing::WithParamInterface<FailureOnSchema> {
  public:
    MergeFailures() : MergeHotel(std::get<1>(GetParam())) {}
};

TEST_P(MergeFailures, LeaveTheDatabaseAsItWas) {
    const FailureCase& f = std::get<0>(GetParam());
    if (f.serverOnly && !kvtest::Quirks::HasServerProcess())
        GTEST_SKIP() << "needs a database server whose connections can be ended";
    if (f.setup) f.setup(*this);
    auto ws = NewWorkstation(
        f.foreignKeys && db_.backend() == kvtest::Backend::SQLite ? kForeignKeys : "");
    ASSERT_TRUE(LoadAndTick(*ws, f.ticks));
    if (f.afterLoad) f.afterLoad(*this);
    const std::string before = db_.Dump(MergeTableNames());

    Outcome outcome = Execute(*ws, Target(f.kind, f.acct, f.folio, "888", "王五"));

    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error, "");
    EXPECT_NE(outcome.error.find(f.reason), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.reason, "");
    EXPECT_EQ(outcome.reason.find('\n'), std::string::npos) << outcome.reason;
    if (auto it = kCashierReasons.find(f.name); it != kCashierReasons.end()) {
        EXPECT_NE(outcome.reason.find(it->second), std::string::npos) << outcome.reason;
    }
    EXPECT_EQ(db_.Dump(MergeTableNames()), before);
    // Nothing of the merge holds the database any more: another connection can lock it all.
    EXPECT_FALSE(ws->update->InTransaction());
    if (db_.backend() == kvtest::Backend::SQLite) {
        EXPECT_NO_THROW(Exec(*this, "BEGIN IMMEDIATE; ROLLBACK"));
    } else {
        for (const std::string& table : MergeTableNames())
            EXPECT_NO_THROW(
                Exec(*this, "BEGIN; SELECT 1 FROM " + table + " FOR UPDATE NOWAIT; ROLLBACK"))
                << table;
    }
}

INSTANTIATE_TEST_SUITE_P(Merge, MergeFailures,
                         ::testing::Combine(::testing::ValuesIn(kFailures),
                                            ::testing::ValuesIn(kvtest::AllSchemas())),
                         [](const ::testing::TestParamInfo<FailureOnSchema>& info) {
                             return CaseName(std::get<0>(info.param).name, std::get<1>(info.param));
                         });

// The re-check as a condition, for statements that re-check a whole set at once: it finds the
// listed row while it is unchanged, and no longer once another workstation moved it.
TEST_F(MergeHotel, RecheckConditionFindsTheListedRowOnlyUnchanged) {
    auto ws = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*ws, {"R3"}));
    const TransItem* r3 = nullptr;
    for (const TransItem& p : ws->postings)
        if (p.Serial == Serial("R3")) r3 = &p;
    ASSERT_NE(r3, nullptr);
    const std::string count =
        Format("SELECT COUNT(*) FROM trans WHERE serial = %d AND ", r3->Serial) +
        ws->query->Translate(kv::merge::RecheckCondition(*r3));
    EXPECT_EQ(db_.Scalar(count), "1") << count;
    for (const char* move : {"folio = 'A'", "companyacct = 701", "amount = 45.49"}) {
        SCOPED_TRACE(move);
        Exec(*this, "BEGIN");
        Exec(*this, Format("UPDATE trans SET %s WHERE serial = %d", move, r3->Serial));
        EXPECT_EQ(db_.Scalar(count), "0");
        Exec(*this, "ROLLBACK");
    }
}

// The target takes the sums the batches moved, from the stored amounts, whatever totals the
// caller ticked: both sides of the books agree to the cent.
TEST_F(MergeHotel, TargetTakesTheMovedSumsNotTheTickedTotals) {
    auto ws = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*ws, {"R1", "PAY1"}));
    ws->tickedDebit += 0.035;
    ws->tickedCredit -= 0.02;
    Outcome outcome = Execute(*ws, Target(0, kTargetGuest, "A", "888", "王五"));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(Money(db_.Scalar("SELECT debit FROM folio WHERE gstacct = 501 AND code = 'A'")),
              Money("90.00"));
    EXPECT_EQ(Money(db_.Scalar("SELECT credit FROM folio WHERE gstacct = 501 AND code = 'A'")),
              Money("30.00"));
    EXPECT_EQ(Money(db_.Scalar("SELECT balance FROM gstprofile WHERE acct = 501")), Money("50.00"));
}

// The failure is the merge's, not the connection's: after a rolled-back merge the same
// connections merge again, and the second merge counts once.
TEST_F(MergeHotel, MergesAgainAfterARolledBackMerge) {
    IgnoreTrigger("folio", "UPDATE", "NEW.gstacct = 501");
    auto ws = NewWorkstation();
    ASSERT_TRUE(LoadAndTick(*ws, {"R1"}));
    ASSERT_FALSE(Execute(*ws, Target(0, kTargetGuest, "A", "888", "王五")).ok);
    if (db_.backend() == kvtest::Backend::SQLite)
        Exec(*this, "DROP TRIGGER kv_fault_1");
    else
        Exec(*this, "DROP TRIGGER kv_fault_1 ON folio");

    ASSERT_TRUE(LoadAndTick(*ws, {"R1"}));
    Outcome outcome = Execute(*ws, Target(0, kTargetGuest, "A", "888", "王五"));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(Money(db_.Scalar("SELECT debit FROM folio WHERE gstacct = 501 AND code = 'A'")),
              Money("90.00"));
    EXPECT_EQ(db_.Scalar(Format("SELECT COUNT(*) FROM trans WHERE txfrreceipt > 0 AND "
                                "gstacct = 501")),
              "1");
}

}  // namespace
}  // namespace mergetest
