// libkolvisar.so as a host sees it: its exported symbols, both entry points, and what a call
// leaves behind; with a probe host for load and unload and for what reaches stderr.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "tests/module/Capture.h"
#include "tests/module/Env.h"
#include "tests/module/Observe.h"
#include "tests/support/TestDatabase.h"

namespace {

// Itanium-mangled name of a function that takes three std::string pointers; each S5_ repeats the
// first parameter's type. It spells out the __cxx11 string ABI, so a library built with another
// string ABI would not be found by it. The return type is not encoded and dlsym checks no types,
// so VersionFn must be kept in step by hand.
const char* const kVersionInfor =
    "_Z12VersionInforPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES5_S5_";
using ExportFn = void (*)(int32_t, int32_t, int32_t, int32_t, const char*, const char*, int64_t,
                          int32_t);
using VersionFn = void (*)(std::string*, std::string*, std::string*);

// The destructor body closes the library first; then env, dir and db go, in reverse order of
// declaration. Code of the library thus never outlives the database it was pointed at.
class LibraryTest : public testing::Test {
  protected:
    LibraryTest() {
        env.CleanSettings(dir / "config").Set("KOLVISAR_CONNECT", db.ConnectString());
        // The targets the calls name: guests 1 and 100, group 101.
        db.Exec("INSERT INTO gstprofile (acct) VALUES (1), (100)");
        db.Exec("INSERT INTO grpprofile (acct) VALUES (101)");
        // RTLD_NOW makes an unresolved symbol fail here and not at some later call; RTLD_LOCAL
        // keeps the exports out of the global scope, so the tests reach them only through this
        // handle. A failed load leaves lib null, which the tests that use the handle assert on
        // with dlerror().
        lib = dlopen(KOLVISAR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    }
    ~LibraryTest() override {
        if (lib) dlclose(lib);
    }
    // Runs the probe host in a process of its own, with the library's path and the command as
    // arguments, so exit status, stdout and stderr belong to one load and unload.
    kvtest::ProcessResult Probe(const char* command, std::map<std::string, std::string> set,
                                const std::set<std::string>& unset = {}) {
        return kvtest::RunProcess({KOLVISAR_PROBE, KOLVISAR_LIBRARY, command}, set, unset);
    }

    kvtest::TestDatabase db;
    kvtest::TempDir dir;
    kvtest::ScopedEnv env;
    void* lib = nullptr;
};

TEST_F(LibraryTest, ExportsExactlyTheTwoEntryPoints) {
    // Only dynamic symbols the library defines are listed; its imports would otherwise drown the
    // three expected names.
    FILE* nm = popen(("nm -D --defined-only " + std::string(KOLVISAR_LIBRARY)).c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> names;
    std::string listing;
    char line[4096];
    while (std::fgets(line, sizeof line, nm)) {
        listing += line;
        std::istringstream in(line);
        std::string address, type, name;
        in >> address >> type >> name;
        // T is a global symbol in the text section. A weak function (W) or exported data (D, B)
        // fails here even before the names are compared.
        EXPECT_EQ(type, "T") << line;
        names.insert(name);
    }
    // popen runs a shell, so a missing nm shows up only as its exit status (127), not as a null
    // stream.
    ASSERT_EQ(pclose(nm), 0);
    EXPECT_EQ(names, (std::set<std::string>{"KolvisarExport", "KolvisarHistory", kVersionInfor}))
        << listing;
}

TEST_F(LibraryTest, VersionInforIsFoundOnlyByItsMangledNameAndOpensNothing) {
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_NE(dlsym(lib, "KolvisarExport"), nullptr);
    EXPECT_EQ(dlsym(lib, "VersionInfor"), nullptr);
    auto version = reinterpret_cast<VersionFn>(dlsym(lib, kVersionInfor));
    ASSERT_NE(version, nullptr);
    // The strings start filled in the first two cases and empty in the third, so appending to old
    // text would fail; the second round shows that a call does not change what the next one
    // returns.
    for (int call = 0; call < 2; ++call) {
        std::string v = "old", d = "old text", n;
        version(&v, &d, &n);
        EXPECT_EQ(v, "1.0");
        EXPECT_EQ(d, "10/26/2001");
        EXPECT_EQ(n, "Kolvisar.dll");
    }
    // The fixture's own setup connections end asynchronously on the server: wait for them.
    kvtest::ExpectServerConnections(db, 0);
}

TEST_F(LibraryTest, ExportReturnsWithNoConnectionOrWindowLeft) {
    ASSERT_NE(lib, nullptr) << dlerror();
    auto exportFn = reinterpret_cast<ExportFn>(dlsym(lib, "KolvisarExport"));
    ASSERT_NE(exportFn, nullptr);
    // Must live before the first call: the export runs a modal dialog, and without the timer that
    // rejects it the call would wait for a user.
    kvtest::ModalCanceller cancel;  // the room selection dialog closed with cancel
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        // The first call names guest 100 and passes 0 as the fourth argument, the second names
        // group 101 and passes 1. The clerk's name is in GBK bytes.
        exportFn(-1, 100 + call, 7, call, "F0001", "\xD5\xC5\xC8\xFD", 1700000000, -1);
        // Checked inside the loop, so a connection left by the first call is not blamed on the
        // second.
        kvtest::ExpectServerConnections(db, 0);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    }
    // Without this count, a call that gave up before showing a dialog would pass the checks above,
    // as it leaves nothing behind either.
    EXPECT_EQ(cancel.closed(), 2);  // each call ran the room selection dialog, closed by cancel
    auto version = reinterpret_cast<VersionFn>(dlsym(lib, kVersionInfor));
    std::string v, d, n;
    version(&v, &d, &n);
    EXPECT_EQ(n, "Kolvisar.dll");  // unchanged by the calls
}

TEST_F(LibraryTest, LoadAndUnloadWriteTheTraceLines) {
    kvtest::ProcessResult on = Probe("version", {{"KOLVISAR_TRACE", "1"}});
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.out, "1.0 10/26/2001 Kolvisar.dll\n");
    // The whole of stderr is compared, so the order of the two lines counts and any further output
    // fails the test.
    EXPECT_EQ(on.err,
              "kolvisar: KOLVISAR.DLL Initializing!\nkolvisar: KOLVISAR.DLL Terminating!\n");
    kvtest::ProcessResult off = Probe("version", {});
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.err, "");
}

TEST_F(LibraryTest, FailureToConnectGivesControlBackWithoutThePassword) {
    const std::string secret = "hunter2-Kx7";
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
    };
    const Case cases[] = {
        {"unknown data source",
         {{"KOLVISAR_DSN", "nosuchhotel"}, {"KOLVISAR_UID", "cashier"}, {"KOLVISAR_PWD", secret}}},
        {"missing driver",
         {{"KOLVISAR_CONNECT", "Driver=/nonexistent/libnodriver.so;PWD=" + secret},
          {"KOLVISAR_PWD", secret}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto vars = c.env;
        // Tracing is on so that the trace lines are searched for the password too.
        vars["KOLVISAR_TRACE"] = "1";
        kvtest::ProcessResult r = Probe("export", vars, {"KOLVISAR_CONNECT"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("kolvisar: cannot connect to "), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("made: 0"), std::string::npos) << r.out;  // no dialog was started
    }
}

TEST_F(LibraryTest, HostWithoutApplicationGetsOneForTheCall) {
    kvtest::ProcessResult r = Probe("export", {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "made: 1\nleft: none\n") << r.err;
}

TEST_F(LibraryTest, NoDisplayIsReportedInsteadOfAborting) {
    // Without a platform name or display variable Qt finds nothing to draw on, and constructing a
    // QApplication would normally abort the process. Status 0 shows that the host survives.
    kvtest::ProcessResult r =
        Probe("export", {}, {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("kolvisar: no display for the dialogs"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "made: 0\nleft: none\n");
    kvtest::ExpectServerConnections(db, 0);
}

}  // namespace
