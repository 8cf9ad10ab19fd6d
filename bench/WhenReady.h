// The benchmarks drive the real dialogs, whose database work runs off the UI thread inside a
// nested event loop (dialogs/WorkRunner.h): a step queued before a modal run fires inside the
// dialog's first load, while its controls are disabled and its connections in the worker's use.
#pragma once

#include <QTimer>
#include <functional>

#include "platform/ui/PendingWork.h"

namespace kvbench {

// Calls `then` on the UI thread at the first turn of an event loop with no work of the module
// pending (the dialog's load has ended and its controls are enabled again). The UI thread polls
// meanwhile, so `then` comes as soon as the work has ended.
inline void WhenNoWorkPending(std::function<void()> then) {
    QTimer::singleShot(0, [then = std::move(then)]() mutable {
        if (kv::ui::WorkPending()) return WhenNoWorkPending(std::move(then));
        then();
    });
}

}  // namespace kvbench
