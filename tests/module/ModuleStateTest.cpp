/*
 * Checks that a scoped state installs a host context and two database pointers where g_Host,
 * UpdateDb and QueryDb read them, and that its end puts back what stood there before, also when
 * scopes are nested. Both tests read the same process-wide state, so the first has to leave it as
 * it found it for the second to see it empty.
 */
#include "module/ModuleState.h"

#include <gtest/gtest.h>

#include "platform/db/Database.h"

namespace {

TEST(ModuleState, ScopedStateSetsAndRestores) {
    EXPECT_EQ(UpdateDb(), nullptr);
    EXPECT_EQ(QueryDb(), nullptr);
    // A copy, since g_Host itself is overwritten while a scope lives.
    const HostContext before = g_Host;
    CDatabase update, query;  // never opened: the state only holds the pointers
    HostContext host;
    host.TargetAcct = 7;
    host.TargetRegister = 8;
    host.TargetAcctType = kv::codes::kGroupAccount;
    host.TargetFolio = "F1";
    host.Clerk = "\xD5\xC5\xC8\xFD";  // 张三
    host.BusinessDate = CTime(1700000000);
    {
        kv::module::ScopedModuleState state(host, &update, &query);
        EXPECT_EQ(UpdateDb(), &update);
        EXPECT_EQ(QueryDb(), &query);
        EXPECT_EQ(g_Host.TargetAcct, 7);
        EXPECT_EQ(g_Host.Clerk, host.Clerk);
        {
            HostContext inner;
            inner.TargetAcct = 9;
            // Null is installed as given, not taken as a wish to keep the outer pointer.
            kv::module::ScopedModuleState nested(inner, nullptr, &update);
            EXPECT_EQ(UpdateDb(), nullptr);
            EXPECT_EQ(g_Host.TargetAcct, 9);
        }
        EXPECT_EQ(UpdateDb(), &update);
        EXPECT_EQ(g_Host.BusinessDate, CTime(1700000000));
    }
    EXPECT_EQ(UpdateDb(), nullptr);
    EXPECT_EQ(QueryDb(), nullptr);
    EXPECT_EQ(g_Host.TargetAcct, before.TargetAcct);
    EXPECT_EQ(g_Host.Clerk, before.Clerk);
}

TEST(ModuleState, HostContextStartsEmpty) {
    // Nothing in this program runs the export, so the context is as the library loads it.
    EXPECT_EQ(g_Host.TargetAcct, 0);
    EXPECT_EQ(g_Host.TargetRegister, 0);
    EXPECT_EQ(g_Host.TargetAcctType, 0);
    EXPECT_TRUE(g_Host.TargetFolio.empty());
    EXPECT_TRUE(g_Host.Clerk.empty());
    EXPECT_EQ(g_Host.BusinessDate.GetTime(), 0);
}

}  // namespace
