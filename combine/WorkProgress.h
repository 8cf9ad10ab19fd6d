// WorkProgress: how long work of the dialogs' units (the merge, the loading of the postings)
// tells whoever shows its progress, without any widget of its own: the dialog passes an
// implementation that owns the window (ProgressWindow), or none.
#pragma once

#include <cstddef>
#include <string>

namespace kv::dialogs {

class WorkProgress {
  public:
    virtual ~WorkProgress() = default;
    // done of total units so far (postings moved, accounts read); what: the item being worked
    // on (GBK: an account's room and name). Returns false when the work is to stop: the cashier
    // cancelled; the caller then stops and undoes what it did.
    virtual bool Step(std::size_t done, std::size_t total, const std::string& what) = 0;
    // What the work waits for, in the cashier's words (GBK), in place of the steps: such as
    // "正在确认合帐结果…" while the outcome of a commit whose reply was lost is looked for, and
    // under it why it takes long ("数据库正在切换服务器"). Shown at once; the next Step replaces
    // it.
    virtual void Note(const std::string& text) { (void)text; }
};

}  // namespace kv::dialogs
