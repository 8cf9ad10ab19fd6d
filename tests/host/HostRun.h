// kolvisar-host run as a child program with an environment of the test's own, and a private X
// display for what a cashier sees.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>

namespace kvtest {

struct HostRun {
    int exitCode = -1;
    QStringList out;  // stdout lines
    QString err;
    QStringList errLines;  // stderr lines
};

// The tests' environment changed by `set` (an empty value removes the variable).
inline QProcessEnvironment ChangedEnvironment(const std::map<QString, QString>& set) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : set) {
        if (value.isEmpty())
            env.remove(name);
        else
            env.insert(name, value);
    }
    return env;
}

// Runs the host with the environment of the tests changed by `set` (an empty value removes
// the variable).
inline HostRun RunHost(const QStringList& args, const std::map<QString, QString>& set = {}) {
    QProcess p;
    // No display: the host itself runs scripted dialogs on the offscreen platform.
    std::map<QString, QString> changes = {
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    for (const auto& [name, value] : set) changes[name] = value;
    p.setProcessEnvironment(ChangedEnvironment(changes));
    p.start(KOLVISAR_HOST, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << "the host did not finish";
    HostRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.errLines = r.err.split('\n', Qt::SkipEmptyParts);
    return r;
}

// The environment of a run of the real module that reads none of the user's settings: the
// settings folder and an empty odbc.ini inside dir, no KOLVISAR_ variable.
inline std::map<QString, QString> PrivateModuleEnv(const QTemporaryDir& dir) {
    QFile ini(dir.filePath("odbc.ini"));
    EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.close();
    return {{"XDG_CONFIG_HOME", dir.filePath("config")},
            {"ODBCINI", dir.filePath("odbc.ini")},
            {"KOLVISAR_SETTINGS", ""},
            {"KOLVISAR_DSN", ""},
            {"KOLVISAR_CONNECT", ""},
            {"KOLVISAR_UID", ""},
            {"KOLVISAR_PWD", ""},
            {"KOLVISAR_TRACE", ""}};
}

// A private X display (Xvfb) for the tests of what a cashier sees; not running when Xvfb is
// not installed.
class XDisplay {
  public:
    XDisplay() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()) return;
        // -displayfd: the server picks a free display and writes its number once it is ready.
        server_.start("Xvfb",
                      {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        while (server_.waitForReadyRead(10000)) {
            number_ += QString::fromLatin1(server_.readAllStandardOutput());
            if (number_.endsWith('\n')) break;
        }
        number_ = number_.trimmed();
    }
    ~XDisplay() {
        server_.terminate();
        server_.waitForFinished(5000);
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    // ":N", or "" when there is no server.
    QString Name() const { return number_.isEmpty() ? QString() : ":" + number_; }

  private:
    QProcess server_;
    QString number_;
};

}  // namespace kvtest
