#include <gtest/gtest.h>

#include <string>

#include "platform/text/Trace.h"

using kv::trace::RedactConnectString;

namespace {

struct RedactCase {
    std::string in, out;
};

TEST(Trace, RedactConnectStringHidesEveryPassword) {
    const RedactCase cases[] = {
        {"DSN=vantordb;UID=SA;PWD=secret;", "DSN=vantordb;UID=SA;PWD=***;"},
        {"DSN=vantordb;UID=SA;PWD=secret", "DSN=vantordb;UID=SA;PWD=***"},
        {"Driver=/x.so;Password=p4ss;Database=h", "Driver=/x.so;Password=***;Database=h"},
        {"pwd=a;PASSWORD=b", "pwd=***;PASSWORD=***"},
        {"DSN=x; PWD=leading blank", "DSN=x; PWD=***"},
        // A braced value runs to its closing brace, ';' and doubled '}}' included.
        {"PWD={a;b}}c};DSN=x", "PWD=***;DSN=x"},
        {"UID={us;er};PWD={p}", "UID={us;er};PWD=***"},
        {"DSN=vantordb;UID=SA", "DSN=vantordb;UID=SA"},
        {"XPWD=shown;PWDX=shown", "XPWD=shown;PWDX=shown"},
        // Empty attributes before the password (the driver manager accepts ";;PWD=").
        {"UID=u;;PWD=hunter2;", "UID=u;;PWD=***;"},
        {";PWD=hunter2", ";PWD=***"},
        {"DSN=x;; ;Password=p", "DSN=x;; ;Password=***"},
        // Blanks around the key, as the driver manager reads it.
        {"DSN=x;PWD =hunter2;", "DSN=x;PWD =***;"},
        {"PASSWORD  =hunter2", "PASSWORD  =***"},
        // libpq's own password inside psqlODBC's pqopt; its other options are shown.
        {"pqopt={password=hunter2};DSN=x", "pqopt={password=***};DSN=x"},
        {"PQOPT={sslmode=disable password = 'hun ter\\'2' keepalives=1}",
         "PQOPT={sslmode=disable password = *** keepalives=1}"},
        {"pqopt={sslmode=disable password=hunter2}", "pqopt={sslmode=disable password=***}"},
        {"pqopt={passwordx=shown}", "pqopt={passwordx=shown}"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(RedactConnectString(c.in), c.out);
    }
}

}  // namespace
