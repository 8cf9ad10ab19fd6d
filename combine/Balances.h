// Balances: the folio and profile balances that a merge changes and the reversal of one of its
// receipts changes back, written in one place for both. Each source folio (a guest's folio of
// one letter) gives up what its batches moved, each source guest profile the net of its
// account, and the target's folio and profile take the totals:
//
//   source folio   FOLIO of GstAcct and the letter: Txfred += sign * (debit - credit),
//                  Balance += sign * (credit - debit); one change per row, its moves summed
//   source profile GstProfile of GstAcct, per run of moves of one account: net = debit - credit;
//                  a run whose net is 0 changes nothing, else Debit +=
//                  sign * net, Balance -= sign * net and the change stamps; two stays of one
//                  guest change one row
//   target folio   FOLIO of the target kind's account column and the code: Credit += sign *
//                  credit, Debit += sign * debit, Balance += sign * (debit - credit), always
//   target profile unless both totals are 0, by kind: a guest GstProfile Credit, Debit,
//                  Balance; a group GrpProfile Charge (debit), Credit, PostConstrain += sign *
//                  (credit - debit), Balance; kind 2 and above TaMain varcharge (debit),
//                  Credit, Balance; each with the change stamps. Negative kinds keep none.
//
// sign is +1 for a merge and -1 for a reversal. Amounts move in whole cents, exactly (KeyedWrite
// AddTo); every amount read and every one written must lie within its column's range
// (AmountRange.h), or the row is refused as out of range. The totals are the runs' sums.
// Statements: the source folios and profiles are each read in one SELECT and written in one
// UPDATE per CRecordset::kMaxSetRows rows; the target's rows by key. Everything is read through
// dynasets inside the caller's transaction, so the rows changed stay locked until it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "combine/Result.h"
#include "platform/db/Database.h"
#include "platform/db/Time.h"

class CFolioTbl;
class CGstProfileTbl;

namespace kv::merge {

// What moved off one source folio: a batch of a merge, or the receipt a reversal undoes.
struct SourceMove {
    int32_t gstAcct = 0;
    std::string letter;  // the folio's letter (trimmed here)
    int run = 0;         // moves of one account in a row share a run: one net for its profile
    long long debit = 0, credit = 0;  // the charges and the credits moved, in cents
};

// The account the moves went to.
struct BalanceTarget {
    int32_t kind = 0;  // kv::codes::TargetAccountKind, any other value a special account
    int32_t acct = 0;
    std::string folioCode;  // trimmed
};

// A balance row that could not be changed, for the caller's refusal.
struct BalanceMiss {
    enum Row { SourceFolio, SourceProfile, TargetFolio, TargetProfile } row = SourceFolio;
    bool missing = false;  // the row is not there; otherwise the database did not write it
    int32_t acct = 0;      // 0: one of several source rows, which one is not known
    std::string code;      // a folio's code
    std::string why;       // the technical text (what the merge traces)
    // An amount of the row, or what it would become, beyond its column's range: the column
    // ("Balance") and the amount as shown (ShownAmount).
    bool outOfRange = false;
    std::string column, amount;
};

// The change stamps of a profile row.
struct ChangeStamp {
    std::string clerk;  // GBK
    CTime date;
    std::string clock;  // the time of day
};

class Balances {
  public:
    // sign: +1 or -1 (above). refuse: the caller's refusal of a row that could not be changed.
    // stamp: asked once for the source profiles' stamps and once for the target profile's.
    // REQUIRES: updateDb outlives the object.
    Balances(CDatabase& updateDb, int sign, std::function<Refusal(const BalanceMiss&)> refuse,
             std::function<ChangeStamp()> stamp);

    // Changes the source folios, the source profiles, the target folio and the target profile,
    // in this order. The first refusal ends it: a row missing, not written or with an amount
    // out of range (refuse), an amount that reads as no number (Reason::BalanceDamaged).
    // REQUIRES: inside the transaction on updateDb. A database error throws CDBException.
    Result Apply(const std::vector<SourceMove>& moves, const BalanceTarget& target);

  private:
    struct Totals {
        long long debit = 0, credit = 0;  // cents
    };
    struct Change;
    // Every change of a row of table, in order; the first amount that reads as no number, or
    // that is or would become out of range, refuses as row, acct and code name the row.
    Result AddAll(const char* table, BalanceMiss::Row row, int32_t acct, const std::string& code,
                  std::initializer_list<Change> changes);
    Result SourceFolios(const std::vector<SourceMove>& moves);
    // Totals: what the runs moved, summed as the target takes it.
    Result SourceProfiles(const std::vector<SourceMove>& moves, Totals& total);
    Result TargetFolio(const BalanceTarget& target, const Totals& total);
    Result TargetProfile(const BalanceTarget& target, const Totals& total);
    // The target's profile row of record class Profile (what: its kind, for the technical
    // texts): found by its account, its amounts changed, stamped and written.
    template <class Profile, class Amounts, class Stamp>
    Result TargetRow(const char* what, int32_t acct, Amounts amounts, Stamp stamp);
    Refusal Miss(BalanceMiss::Row row, bool missing, int32_t acct, const std::string& code,
                 std::string why) const;
    // sign * cents.
    long long Signed(long long cents) const { return sign_ * cents; }

    CDatabase& db_;
    const int sign_;
    std::function<Refusal(const BalanceMiss&)> refuse_;
    std::function<ChangeStamp()> stamp_;
};

}  // namespace kv::merge
