// How the combine engine fails: one way for all its units.
//
//   - A database fault (a statement or the driver failed, a lock wait or the server's time ran
//     out, the connection went) is a CDBException with its category (platform/db/Exception.h),
//     thrown by the db layer. The units let it out; the operation's transaction
//     (OperationTransaction.h) catches it once and makes the operation's refusal of it.
//   - A refusal (the data does not allow the work: a posting changed or gone, a folio or
//     profile missing, an amount that reads as no number, a write the database did not do, the
//     cashier's cancel) is a Refusal, returned in a Result: its reason code, the cashier's line
//     and the technical text. A step that refuses returns at once; nothing is thrown for it.
//   - An operation (MergeRun, CombineReversal) ends with Execute's bool, and keeps the texts of
//     its refusal for LastError() and CashierReason().
// Nothing else is thrown on purpose; anything else that leaves a step (std::bad_alloc, a
// broken contract) is caught by the transaction and refused as unexpected.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "combine/Reason.h"

namespace kv::merge {

struct Refusal {
    Reason reason = Reason::NotWritten;
    std::string line;  // the cashier's (GBK): the reason's line, or a database fault's own
    std::string why;   // the trace's: what failed, rows named by key
};

// The refusal of reason with args put into its line; why: the technical text, or the line.
inline Refusal Refuse(Reason reason, const std::vector<std::string>& args = {},
                      std::string why = {}) {
    Refusal refusal{reason, ReasonText(reason, args), std::move(why)};
    if (refusal.why.empty()) refusal.why = refusal.line;
    return refusal;
}

// What a step came to: done, or refused.
class [[nodiscard]] Result {
  public:
    Result() = default;  // done
    Result(Refusal refusal) : refusal_(std::move(refusal)) {}

    bool Done() const { return !refusal_; }
    explicit operator bool() const { return Done(); }
    // REQUIRES: !Done().
    const Refusal& Refused() const { return *refusal_; }

  private:
    std::optional<Refusal> refusal_;
};

}  // namespace kv::merge
