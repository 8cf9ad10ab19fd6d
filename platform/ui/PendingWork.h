// Work of the module pending off the UI thread, told to whoever drives the dialogs from
// outside (kolvisar-host's script runner, the tests' modal driver): a property of the
// application, so that a driver built without the module (kolvisar-host loads it at run time)
// reads it too. A driver waits while it is above 0 before its next action, as a cashier waits
// for the window to answer; the time waited counts for no action's timeout.
// Thread use: the UI thread.
#pragma once

#include <QCoreApplication>
#include <QVariant>

namespace kv::ui {

inline constexpr const char* kPendingWorkProperty = "kolvisarPendingWork";

// Whether work is pending now.
inline bool WorkPending() {
    return qApp && qApp->property(kPendingWorkProperty).toInt() > 0;
}

// Counts one piece of work as pending for its lifetime.
class PendingWork {
  public:
    PendingWork() { Add(+1); }
    ~PendingWork() { Add(-1); }
    PendingWork(const PendingWork&) = delete;
    PendingWork& operator=(const PendingWork&) = delete;

  private:
    static void Add(int n) {
        if (qApp)
            qApp->setProperty(kPendingWorkProperty,
                              qApp->property(kPendingWorkProperty).toInt() + n);
    }
};

}  // namespace kv::ui
