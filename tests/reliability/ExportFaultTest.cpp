// The fault at a write step seen by the cashier: the export of the built library, driven by
// an automation script as kolvisar-host drives it, merges while the server ends the
// connection (or a statement fails) at a write step. The dialog shows "合帐失败!", nothing of
// the merge remains, the export returns, and the next call of the export in the same process
// merges.
#include <gtest/gtest.h>

#include <QString>
#include <cstdio>
#include <string>

#include "host/ModuleLibrary.h"
#include "host/Script.h"
#include "host/ScriptRunner.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "tests/module/Env.h"
#include "tests/reliability/Bank.h"
#include "tests/reliability/Child.h"

namespace kvrel {
namespace {

const std::vector<std::string> kMergeTables = {"trans",      "folio",      "receipt",
                                               "gstprofile", "grpprofile", "tamain"};

// Rooms 101 and 102, two postings ticked, merged, the outcome answered, back to the host.
const char* const kMergeScript = R"(dialog 129
type 1002 101,102
click 1
dialog 130
tick 1006 1 1
tick 1006 6 1
click 1
answer yes
answer ok
click 2
)";

class ExportFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        CDatabase setup;
        setup.OpenEx(db_.ConnectString());
        plan_ = SeedBank(setup, {.guests = 3, .postingsPerGuest = 4}, 11);
        InstallStepFaults(db_);
        env_.CleanSettings(dir_ / "config")
            .Set("KOLVISAR_CONNECT", db_.ConnectString())
            .Set("KOLVISAR_TRACE", "1");
        std::string error;
        ASSERT_TRUE(library_.Load(KOLVISAR_MODULE_LIBRARY, &error)) << error;
        export_ = library_.Export(&error);
        ASSERT_NE(export_, nullptr) << error;
    }

    struct Outcome {
        std::string out;    // what the script runner printed (message boxes among it)
        std::string trace;  // stderr: the trace channel
        bool finished = false;
    };

    // One call of the export into the company target, driven by the script.
    Outcome Export(const char* script) {
        kv::host::ScriptError error;
        auto actions = kv::host::ParseScript(QString::fromUtf8(script), &error);
        EXPECT_TRUE(actions) << error.reason.toStdString();
        FILE* out = std::tmpfile();
        Outcome o;
        {
            CapturedStderr trace;
            kv::host::ScriptRunner runner(std::move(*actions), out);
            runner.Start();
            int32_t company = 0;
            for (const BankTarget& t : plan_.targets)
                if (t.kind == 2) company = t.acct;
            export_(0, company, 0, 2, "A", kv::text::Gbk("收银").c_str(),
                    CTime(2024, 3, 15).GetTime(), 0);
            o.finished = runner.Finish();
            o.trace = trace.Text();
        }
        std::fflush(out);
        std::rewind(out);
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) o.out.append(buf, n);
        std::fclose(out);
        return o;
    }

    kvtest::TestDatabase db_;
    kvtest::TempDir dir_;
    kvtest::ScopedEnv env_;
    BankPlan plan_;
    kv::host::ModuleLibrary library_;
    kv::host::ExportFn export_ = nullptr;
};

TEST_F(ExportFaults, AFaultedMergeShowsFailureAndTheNextCallMerges) {
    const Fault how =
        db_.backend() == kvtest::Backend::PostgreSQL ? Fault::Terminate : Fault::Raise;
    // The first write, one in the middle of a batch, the target's folio (the last but one).
    for (int k : {1, 4, 11}) {
        SCOPED_TRACE(kv::text::Format("fault at step %d", k));
        FaultAtStep(db_, k, how);
        const std::string before = db_.Dump(kMergeTables);
        Outcome o = Export(kMergeScript);
        EXPECT_TRUE(o.finished) << o.out;
        EXPECT_NE(o.out.find("message: 确定合帐？"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("message: 合帐失败!"), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find("合帐成功"), std::string::npos) << o.out;
        EXPECT_EQ(db_.Dump(kMergeTables), before);
        EXPECT_NE(o.trace.find("kolvisar: merge failed"), std::string::npos) << o.trace;
        // Only a PostgreSQL run has a server password to leak (and a server to ask for it).
        if (db_.backend() == kvtest::Backend::PostgreSQL) {
            EXPECT_EQ(o.trace.find(kvtest::PgServer::FromEnvironment().password),
                      std::string::npos);
        }
    }

    FaultAtStep(db_, 0, how);
    const std::string before = db_.Dump(kMergeTables);
    Outcome o = Export(kMergeScript);
    EXPECT_TRUE(o.finished) << o.out;
    EXPECT_NE(o.out.find("message: 合帐成功!"), std::string::npos) << o.out << o.trace;
    EXPECT_NE(db_.Dump(kMergeTables), before);
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM trans WHERE settled = 2"), "2");
}

}  // namespace
}  // namespace kvrel
