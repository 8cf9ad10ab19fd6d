/*
 * Runs the host program as a child process and picks grid rows out of what it prints.
 * RunScriptedHost passes a script and settings from a temporary directory and returns the output
 * lines, in which DumpAfter finds one dump by its header.
 */
#include "tests/mergedlg/HostRun.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <fstream>

namespace mergedlgtest {

QStringList RunScriptedHost(kvtest::TestDatabase& db, const QStringList& args,
                            const std::string& script, int* status, int expected, QString* errors,
                            const std::string& connect) {
    QTemporaryDir dir;
    const QString scriptPath = dir.filePath("walk.txt");
    const QString settingsPath = dir.filePath("kolvisar.conf");
    // The unnamed stream closes at the end of the statement, so the script is on disk before the
    // host starts.
    std::ofstream(scriptPath.toStdString()) << script;
    std::ofstream(settingsPath.toStdString())
        << "# the test's connection comes by KOLVISAR_CONNECT\n";

    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KOLVISAR_SETTINGS", settingsPath);
    env.insert("KOLVISAR_CONNECT",
               QString::fromStdString(connect.empty() ? db.ConnectString() : connect));
    host.setProcessEnvironment(env);
    host.start(KOLVISAR_HOST_PROGRAM, QStringList{"--library", KOLVISAR_MODULE_LIBRARY} + args +
                                          QStringList{"--script", scriptPath});
    EXPECT_TRUE(host.waitForFinished(120000)) << "kolvisar-host did not end";
    *status = host.exitCode();
    const QString out = QString::fromUtf8(host.readAllStandardOutput());
    const QString err = QString::fromUtf8(host.readAllStandardError());
    if (*status != expected) ADD_FAILURE() << out.toStdString() << err.toStdString();
    if (errors) *errors = err;
    return out.split('\n', Qt::SkipEmptyParts);
}

QStringList DumpAfter(const QStringList& lines, const QString& header, int nth) {
    QStringList block;
    int seen = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i] != header) continue;
        // With nth 1, the first header raises seen from 0 to 1 and is skipped, and the second is
        // taken. Too few headers leave block empty.
        if (seen++ != nth) continue;
        // A dump also ends at the first line with another tab count: under a header with two tabs,
        // a line with one tab stops it.
        for (int j = i + 1;
             j < lines.size() && lines[j] != header && lines[j].count('\t') == header.count('\t');
             ++j)
            block << lines[j];
    }
    return block;
}

}  // namespace mergedlgtest
