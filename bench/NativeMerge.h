// The merge's lower bound: the rows MergeRun writes, written through the database's own client
// library (libsqlite3, libpq) with no ODBC and no record-set layer in between, in one
// transaction, each statement prepared once and nothing read back but the new receipt numbers.
//
// Per batch (one account, one folio letter, in MergeRun's order): one receipt added, per
// posting one copy onto the target (INSERT ... SELECT from the posting, only while it is open)
// and one conditional rewrite (UPDATE ... WHERE Serial = ? AND Settled = 0), one summary
// posting, the receipt completed, the source folio updated; per account the source profile;
// then the target folio and profile. Balances are updated in the statement (column + amount)
// instead of being read first. The texts are the merge's own (combine/MergeText.h). Written
// for a guest target (kind 0), the benchmarks' case.
//
// The set-based bound (Shape::SetBased, NativeSetMerge) sends the merge's own statements
// instead, for the whole merge: every receipt in one INSERT ... RETURNING; per 1,000 postings
// one SELECT of them (FOR UPDATE on PostgreSQL) WHERE Serial IN (...), one INSERT ... SELECT
// of their copies, each read from its posting, and of the summaries of the batches ending
// there, and one UPDATE joined on a list of values that repeats the re-check (state, code,
// amount, stay, accounts, folio as read) and must change each; the receipts completed, the
// source folios and the profiles each in one UPDATE; the target as above.
//
// Errors: a statement that fails, or a conditional write that finds no row, throws
// std::runtime_error; the transaction is left to the connection's end (rolled back).
#pragma once

#include <chrono>

#include "bench/BenchDb.h"
#include "bench/Cpu.h"
#include "combine/MergeAccount.h"
#include "combine/MergeRun.h"
#include "combine/TransItem.h"

namespace kvbench {

enum class Prepare {
    Once,            // each statement prepared once and re-run with new parameters
    EveryExecution,  // prepared before and freed after each execution (SQLite only)
};

enum class Shape {
    PerRow,    // per posting one copy and one conditional rewrite
    SetBased,  // per batch one locking SELECT, one UPDATE with the re-check, multi-row INSERTs
};

struct NativeMergeRun {
    double seconds = 0;  // BEGIN to COMMIT
    long statements = 0;
    CpuTimes cpu;  // over the same span
};

// REQUIRES: postings have Picked set on the postings to move (as CollectSelection leaves them);
// no other connection writes the database meanwhile.
NativeMergeRun NativeMerge(const BenchDb& db, const AccountSet& accounts, const Postings& postings,
                           const MergeTarget& target, double tickedDebit, double tickedCredit,
                           Prepare prepare, Shape shape = Shape::PerRow);

class Connection;

// What both bounds end with: the target folio and profile (from the ticked totals), COMMIT, and
// the run's figures from start and cpu; statements: those run before.
NativeMergeRun FinishNative(Connection& conn, const MergeTarget& target, double tickedDebit,
                            double tickedCredit, const CpuMeter& cpu,
                            std::chrono::steady_clock::time_point start, long statements);

// The set-based bound (bench/NativeSetMerge.cpp).
NativeMergeRun NativeSetMerge(const BenchDb& db, const AccountSet& accounts,
                              const Postings& postings, const MergeTarget& target,
                              double tickedDebit, double tickedCredit, Prepare prepare);

}  // namespace kvbench
