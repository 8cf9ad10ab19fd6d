// kolvisar-host run on the built library against a test database, driven by a script: for the
// end-to-end tests of the module's dialogs.
#pragma once

#include <QStringList>
#include <string>

#include "tests/support/TestDatabase.h"

namespace mergedlgtest {

// Runs the host with `args` (the target account's options, --history) and the script; returns
// its output lines (UTF-8) and sets *status. A status other than `expected` adds a failure with
// the output; errors, when given, receives the standard error. The module connects with
// `connect`, or db's connection string when it is empty.
QStringList RunScriptedHost(kvtest::TestDatabase& db, const QStringList& args,
                            const std::string& script, int* status, int expected = 0,
                            QString* errors = nullptr, const std::string& connect = {});

// The dump lines of the nth dump (from 0) of a grid with this header line: the rows after it.
QStringList DumpAfter(const QStringList& lines, const QString& header, int nth);

}  // namespace mergedlgtest
