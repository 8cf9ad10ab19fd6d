// Secret texts: what they hold reads back whole, a stream shows ***, and the password attributes
// of a connection string come apart from the rest as the driver manager reads them.
#include "platform/text/Secret.h"

#include <gtest/gtest.h>

#include <sstream>

using kv::text::Secret;
using kv::text::SplitConnectSecrets;

namespace {

TEST(Secret, HoldsWhatItIsGivenAndShowsNone) {
    Secret s("pw");
    for (int i = 0; i < 100; ++i) s += "x;{}";  // grown into larger buffers on the way
    EXPECT_EQ(s.size(), 402u);
    EXPECT_EQ(s.View().substr(0, 6), "pwx;{}");
    EXPECT_EQ(std::string(s.c_str()).size(), 402u);
    Secret moved(std::move(s));
    EXPECT_TRUE(s.empty());  // NOLINT: a moved-from secret is empty
    EXPECT_EQ(moved.size(), 402u);
    std::ostringstream out;
    out << moved;
    EXPECT_EQ(out.str(), "***");
    moved.Wipe();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved, "");
}

TEST(Secret, PasswordAttributesComeApartFromTheRest) {
    const struct {
        const char* connect;
        const char* rest;
        const char* passwords;
        const char* shown;
    } kCases[] = {
        {"DSN=h;UID=u;PWD=p", "DSN=h;UID=u;", "PWD=p;", "DSN=h;UID=u;PWD=***"},
        {"Driver=/d.so; password ={a;b}}c};Database=x;", "Driver=/d.so;Database=x;",
         "password ={a;b}}c};", "Driver=/d.so; password =***;Database=x;"},
        {"Pwd=1;PWD=2", "", "Pwd=1;PWD=2;", "Pwd=***;PWD=***"},
        {"DSN=h;pqopt={password=p}", "DSN=h;pqopt={password=p};", "", "DSN=h;pqopt={password=p}"},
        {"", "", "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.connect);
        const kv::text::ConnectSecrets parts = SplitConnectSecrets(c.connect);
        EXPECT_EQ(parts.rest, c.rest);
        EXPECT_EQ(parts.passwords, c.passwords);
        EXPECT_EQ(parts.shown, c.shown);
    }
}

}  // namespace
