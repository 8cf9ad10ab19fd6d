// What a test can see of the module from outside: server connections to the test database,
// and modal dialogs closed as the cashier's cancel would close them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/TestDatabase.h"

namespace kvtest {

// Server connections to the test database besides the test's own native one (PostgreSQL);
// -1 on SQLite, which has none to count.
inline int OtherConnections(TestDatabase& db) {
    if (db.backend() != Backend::PostgreSQL) return -1;
    return std::stoi(db.Scalar(
        "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
        "pg_backend_pid()"));
}

// A closed connection's server process ends shortly after the client lets go: wait for the
// count to settle on `expected` (up to 10 s) and return the last count seen.
inline int SettledOtherConnections(TestDatabase& db, int expected) {
    int n = OtherConnections(db);
    for (int i = 0; i < 200 && n != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        n = OtherConnections(db);
    }
    return n;
}

// Expects the server connections of the test database, besides the test's own, to settle on
// `expected` (PostgreSQL; SQLite has none to count).
inline void ExpectServerConnections(TestDatabase& db, int expected) {
    if (db.backend() == Backend::PostgreSQL) {
        EXPECT_EQ(SettledOtherConnections(db, expected), expected);
    }
}

// While it lives, every modal dialog that becomes active is rejected (the "cancel" of the
// cashier), so that a call of the export that runs the dialogs returns.
class ModalCanceller {
  public:
    ModalCanceller() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++closed_;
                dialog->reject();
            }
        });
        timer_.start(20);
    }
    int closed() const { return closed_; }

  private:
    QTimer timer_;
    int closed_ = 0;
};

}  // namespace kvtest
