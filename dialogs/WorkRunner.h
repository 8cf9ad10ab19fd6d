// WorkRunner: the dialogs' database work on a worker thread of the module, so that no wait on
// the database blocks the window. The one way every dialog runs a load, a merge, a reversal or
// the preview's reads: a handler hands the combine units their inputs in a function, RunWork
// runs it on a worker thread and returns once it has ended, and the handler goes on with the
// results on the UI thread. No widget is touched off the UI thread: the work reports through
// its WorkProgress only.
//
// While the work runs, the UI thread runs a nested event loop (the dialogs stay modal, on the
// host's own QApplication and event loop): the window repaints and moves, the dialog's
// controls are disabled and its commands ignored, and closing it waits for the work
// (CDialog::BeginWork). Short work shows the wait cursor only; from the progress window's delay
// (about a second) the progress window shows over the dialog, with the work's count, its note
// ("正在确认合帐结果…") and what a statement that has lasted a second waits for
// ("等待其他工作站释放帐户…", "正在等待数据库服务器…"). Its "取消" (cancellable work) cancels
// the running statement (kv::db::OperationWatch: from a helper thread; a statement that has
// not ended a second later is given up); a Cancel once the COMMIT is in flight does nothing.
// Every operation has its deadline (Limits.h): a server that has not answered by then is given
// up and the work fails with "数据库服务器没有响应，操作已撤销".
//
// The worker uses the C numeric conventions (amounts travel as text) and the connections of
// the module state (UpdateDb(), QueryDb()), which it closes itself when they were given up;
// the UI thread does not use them meanwhile. Module work pending shows to automation through
// kv::ui::PendingWork. No thread outlives the call.
//
// Errors: what the work throws is rethrown by RunWork on the UI thread, after every thread has
// ended.
// REQUIRES: the UI thread, a QApplication; the connections of the module state open (or
// openable again) for as long as the work runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "combine/WorkProgress.h"
#include "platform/db/Database.h"

class CDialog;

namespace kv::dialogs {

// How the work shows itself when it takes long.
struct WorkWindow {
    std::string heading;  // GBK, such as "正在合帐"
    std::string unit;     // GBK: what the count counts, such as "笔"
    bool cancellable = false;
};

// How the work ended, besides what it returned or threw.
struct WorkEnd {
    // What its watcher did: the cashier's Cancel, or the deadline (the server given up).
    CDatabase::Interruption interruption = CDatabase::Interruption::None;
};

// Runs work(progress) as above and returns when it has ended. dialog: the dialog whose work it
// is (its window shows the progress and is disabled meanwhile); nullptr: the innermost running
// dialog of the module, if any.
WorkEnd RunWork(CDialog* dialog, const WorkWindow& window,
                const std::function<void(WorkProgress& progress)>& work);

// The reads of one operation on QueryDb() (kv::db::RunReads: a session found lost is opened
// again and read once more), run by RunWork without a count: the wait cursor, and the progress
// window with `heading` and what it waits for once the reads take long.
void RunReadsOffUi(CDialog* dialog, const std::string& heading,
                   const std::function<void(CDatabase& queryDb)>& reads);

// The lines under a question (a forecast read without locks, such as MergePreviewLines), read
// by RunWork without a count and joined by line breaks. A session found lost is opened again
// and read once more. A database error once lines were read keeps those (the error goes to the
// trace, named by `who`); one before any were read has the lines read once more, and a second
// failure is thrown.
std::string ReadPreviewOffUi(
    CDialog* dialog, const std::string& heading, const char* who,
    const std::function<std::vector<std::string>(CDatabase& queryDb)>& lines);

}  // namespace kv::dialogs
