// The bank: a hotel whose money the reliability tests move around with real merges from many
// processes, and the books it must balance afterwards.
//
// Seed() writes source guests in house in their own rooms, each with open charges and credits on
// folios A and B, and a target of every kind (two guests, one of them also a source, so that
// merges can run towards each other; a group; a company; an agent; a special account of kind 7;
// an account of negative kind, which keeps no profile), each with folios A and B. Every posting's
// Comment is unique ("P<serial>"): it follows the posting onto its copies, so a copy can be told
// to whom it belongs.
//
// Ledger is every money column of FOLIO and of the three profile tables, in cents. Expect() adds
// the changes a successful merge makes (from its MergeRecord), so that
//   Read(db) == opening.Expect(every merge that reported success)
// is the balance check. CheckBooks() checks the rows the merges wrote.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <functional>
#include <memory>
#include <random>

#include "combine/AccountSetBuilder.h"
#include "combine/MergeRun.h"
#include "combine/Selection.h"
#include "module/HostContext.h"
#include "platform/db/Database.h"
#include "tests/reliability/MergeLog.h"
#include "tests/support/NativeDb.h"
#include "tests/support/TestDatabase.h"

namespace kvrel {

struct BankTarget {
    int32_t kind = 0, acct = 0, reg = 0;  // reg: the stay, for a guest target
    std::vector<std::string> folios;
};

struct BankPlan {
    std::vector<std::string> rooms;  // source rooms, ASCII
    std::vector<BankTarget> targets;
    int seededPostings = 0;

    void Write(const std::string& path) const;
    static BankPlan Read(const std::string& path);
};

struct BankSize {
    int guests = 16;
    int postingsPerGuest = 100;
};

// Seeds the bank into an empty hotel database. REQUIRES: db open. seed: the amounts.
BankPlan SeedBank(CDatabase& db, const BankSize& size, unsigned seed);

// One workstation: its two connections and the merge dialog's data, worked through the dialog's
// own units without a window.
class Workstation {
  public:
    // Opens both connections (update first). Throws CDBException.
    explicit Workstation(const std::string& connect);

    // Rows of the posting grid as shown (every item ticked in the item grid, the tree's root
    // selected); ticks(rows) returns, for each row, whether the cashier ticks it.
    using Ticks = std::function<std::vector<bool>(std::size_t rows)>;

    // What the dialog does from its construction to the collected selection: the room text
    // becomes the account set, the postings are loaded and listed, the ticks collected. Returns
    // whether any row was ticked. Throws CDBException.
    bool Load(const HostContext& host, const std::string& roomText, const Ticks& ticks);

    // The merge of what Load ticked, and its record (clerk from the host context).
    MergeRecord Prepared() const;
    // progress: where the merge reports (nullptr: nowhere).
    MergeRecord Merge(kv::dialogs::WorkProgress* progress = nullptr);

    CDatabase& update() { return *update_; }
    CDatabase& query() { return *query_; }
    const Postings& postings() const { return postings_; }

  private:
    std::unique_ptr<CDatabase> update_, query_;
    kv::dialogs::MergeScope scope_;
    Postings postings_;
    MergeTarget target_;
    kv::dialogs::SelectionResult selection_;
};

// Every row ticked; a random one to four rows.
std::vector<bool> TickAll(std::size_t rows);
Workstation::Ticks TickSome(std::mt19937& rng);

// A host context for a target of the plan.
HostContext HostFor(const BankTarget& target, const std::string& folio, const std::string& clerk);

struct Ledger {
    // FOLIO by Serial; the key columns and the money.
    struct Folio {
        int32_t gstAcct = 0, grpAcct = 0, compAcct = 0;
        std::string code;
        int64_t debit = 0, credit = 0, txfred = 0, balance = 0;
        bool operator==(const Folio&) const = default;
    };
    struct Profile {  // GstProfile: debit, credit, balance; GrpProfile: charge as debit and
                      // postConstrain; TaMain: varcharge as debit
        int64_t debit = 0, credit = 0, balance = 0, postConstrain = 0;
        bool operator==(const Profile&) const = default;
    };
    std::map<int32_t, Folio> folios;
    std::map<int32_t, Profile> guests, groups, companies;

    static Ledger Read(kvtest::NativeDb& db);
    int64_t TotalFolioBalance() const;

    // Adds what a successful merge changes. Returns "" or what could not be applied (a folio
    // row the merge must have found is not there).
    std::string Expect(const MergeRecord& merge);

    // Every difference from `actual`, one line each; empty when equal.
    std::vector<std::string> Differences(const Ledger& actual) const;
};

struct BookCheck {
    std::vector<std::string> violations;
    int checks = 0;  // invariants evaluated (per row and per merge)
    void Check(bool holds, const std::string& what) {
        ++checks;
        if (!holds) violations.push_back(what);
    }
};

// The rows the merges wrote, against what they reported:
//  - every posting not open is moved (2, naming a receipt of a merge that reported success) with
//    exactly one copy under that receipt (same Comment, code and amount, on the merge's target
//    and folio), or a summary (191, settled) — and nothing else;
//  - every receipt belongs to a successful merge (by its clerk), holds its batch's net amount
//    (never the provisional "10" unless that is the net) and has exactly one summary;
//  - the moved postings are exactly those of the successful merges, each moved once;
//  - a merge that reported failure wrote nothing: no row names its clerk.
//  - the postings the seed wrote are all still there (seededPostings of them).
void CheckBooks(kvtest::NativeDb& db, const std::vector<MergeRecord>& merges, int seededPostings,
                BookCheck& out);

// Faults at a write step of a merge: a trigger before every INSERT and UPDATE of the tables a
// merge writes counts the steps of the running transaction (the count is rolled back with it)
// and at step k has the server end the connection (PostgreSQL) or fails the statement.
enum class Fault { Terminate, Raise };
// "Terminate" or "Raise": the fault's name in test names and ctest lists.
inline const char* FaultName(Fault how) {
    return how == Fault::Terminate ? "Terminate" : "Raise";
}
inline void PrintTo(Fault how, std::ostream* os) {
    *os << FaultName(how);
}
void InstallStepFaults(kvtest::TestDatabase& db);
// k = 0: no fault.
void FaultAtStep(kvtest::TestDatabase& db, int k, Fault how);

}  // namespace kvrel
