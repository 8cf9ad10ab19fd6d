// HotelBuilder: writes hotel data for tests, the demo and the benchmarks, through the db layer
// (CDatabase::ExecuteSQL with SqlLiteral, and free queries), in a few lines:
//
//   HotelBuilder h(db);
//   h.Room("101", "O");
//   auto g = h.Guest("张三");
//   auto s = h.Stay(g, "101");                 // in house (Status 4)
//   h.Posting(s, 10, "80.00", "A");            // a charge of 80.00 on folio A
//   h.Folio(g, "A");                           // Debit 80.00, Credit 0, Balance 80.00
//
// Texts: every text argument is UTF-8 (source literals); the builder stores it as GBK, as the
// module sees it. A caller holding GBK bytes converts them with kv::text::Utf8FromGbk first.
//
// Keys: accounts (GstProfile, GrpProfile, TaMain Acct) and registrations (Reservation Register)
// are numbered by the builder, from the largest number in the table plus one (guests from 1001,
// groups from 5001, companies and agents from 8001, registrations from 1), unless the caller
// gives one. TRANS Serial, FOLIO Serial and RECEIPT Invoice are numbered by the database; the
// builder returns them (in bulk mode it returns 0, see below).
//
// Balances stay consistent with the open postings (Settled 0) the builder writes: a folio's
// Debit is the sum of its open charges (TransCode <= 100), Credit the sum of its open credits
// (above 100, stored as positive amounts), Balance = Debit - Credit; the account's profile
// carries the same totals over all its folios (GstProfile Debit/Credit/Balance, GrpProfile
// Charge/Credit/Balance, TaMain varcharge/Credit/Balance). Folio() writes the totals of the
// postings made so far; a later posting updates its folio row (if the builder made it) and its
// profile. Postings in other states count in no balance. Rows the builder did not write do not
// count.
//
// Bulk mode, for large data sets: BeginBulk() starts a transaction and from then on rows are
// gathered and written in large statements (RowWriter); CommitBulk() writes the rest and the
// balances, and commits. Database-numbered keys are not read back in bulk mode
// (Posting, Folio and Receipt return 0). A builder destroyed in bulk mode rolls back.
//
// Errors: a database failure throws CDBException; an amount that is not a decimal number with at
// most two places throws std::invalid_argument. Amounts are parsed and written as numbers and
// texts go inside string literals, so no argument can change a statement.
//
// Thread use: one thread; the builder is meant to be the only writer while it sets up data
// (outside bulk mode, a new row's database-numbered key is read back as the largest one).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/db/Database.h"
#include "platform/db/Time.h"
#include "platform/db/Transaction.h"
#include "records/Codes.h"
#include "schema/builder/RowWriter.h"

namespace kv::hotel {

// Account kinds, numbered as the host's TargetAcctType.
enum class AccountKind : int32_t {
    Guest = kv::codes::kGuestAccount,
    Group = kv::codes::kGroupAccount,
    Company = kv::codes::kCompanyAccount,
    Agent = kv::codes::kTravelAgentAccount
};

// One account: a guest profile, a group profile, or a TaMain row (company or agent).
struct AccountRef {
    AccountKind kind = AccountKind::Guest;
    int32_t acct = 0;
};

// One stay, as Stay() made it.
struct StayRef {
    int32_t Register = 0;
    int32_t GstAcct = 0;
    std::string Room = {};  // GBK
};

struct GuestOptions {
    int32_t Acct = 0;          // 0: the next free number
    std::string EngName = {};  // UTF-8
};

struct AccountOptions {
    int32_t Acct = 0;  // 0: the next free number
};

struct StayOptions {
    int32_t Register = 0;  // 0: the next free number
    int32_t GrpAcct = 0;   // the stay's group, 0 for none
    int32_t CompanyAcct = 0;
    int32_t TaAcct = 0;
};

struct PostingOptions {
    std::string Refer = {};          // UTF-8
    std::string Comment = {};        // UTF-8
    std::string Clerk = {};          // UTF-8
    std::string Time = {};           // "HH:MM:SS"; empty: the time of day of the business date
    int Settled = kv::codes::kOpen;  // only open postings count in balances
    int SubTranCode = 0;
    std::optional<std::string> Room = {};  // UTF-8; not given: the stay's room
    CTime Date = {};                       // not set: the business date
};

struct FolioOptions {
    std::string Descp = {};   // UTF-8
    std::string Txfred = {};  // amount; empty: the column's default (0)
    std::string Paid = {};    // amount; empty: the column's default (0)
};

struct ReceiptOptions {
    std::string Clerk = {};  // UTF-8
    CTime Date = {};         // not set: the business date
};

class HotelBuilder {
  public:
    // REQUIRES: db is open and outlives the builder. Reads the largest account and
    // registration numbers present.
    explicit HotelBuilder(CDatabase& db);
    HotelBuilder(const HotelBuilder&) = delete;
    HotelBuilder& operator=(const HotelBuilder&) = delete;

    // The date every row gets unless told otherwise; 2024-01-15 12:00:00 local time at first.
    void SetBusinessDate(const CTime& date) { businessDate_ = date; }
    const CTime& BusinessDate() const { return businessDate_; }

    // Room master row. status1: a code beginning with "O" is an occupied room.
    void Room(std::string_view room, std::string_view status1 = "O");

    // Profiles; each returns the account number.
    int32_t Guest(std::string_view chnName, const GuestOptions& options = {});
    int32_t Group(std::string_view name, const AccountOptions& options = {});
    int32_t Company(std::string_view name, const AccountOptions& options = {});  // TaOrCompany 0
    int32_t Agent(std::string_view name, const AccountOptions& options = {});    // TaOrCompany 1

    // A stay (Reservation row) of a guest in a room; status 4 and 32 are in house.
    StayRef Stay(int32_t gstAcct, std::string_view room, int status = 4,
                 const StayOptions& options = {});

    // Transaction groups (TRNGRP) and codes (TRNCFG); status 1 is active.
    void TransGroup(std::string_view code, std::string_view descp, int status = 1);
    void TransCode(int code, std::string_view descp, std::string_view group, int status = 1);

    // A posting on a stay's guest account (with its Register), or on any account (a guest
    // account without a stay gets Register -1). The other two account columns hold -1. amount:
    // a decimal number with at most two places ("80.00", "-5", "12.5"); credits (codes above
    // 100) are stored positive. Returns the Serial the database gave it.
    int32_t Posting(const StayRef& stay, int transCode, std::string_view amount,
                    std::string_view folio, const PostingOptions& options = {});
    int32_t Posting(const AccountRef& account, int transCode, std::string_view amount,
                    std::string_view folio, const PostingOptions& options = {});

    // A folio row of an account, carrying the totals of its open postings made so far. The
    // account column of the kind holds the account, the other two -1. Returns its Serial.
    int32_t Folio(int32_t gstAcct, std::string_view code, const FolioOptions& options = {});
    int32_t Folio(const AccountRef& account, std::string_view code,
                  const FolioOptions& options = {});

    // A receipt for a guest account and folio. Returns its Invoice.
    int32_t Receipt(int32_t gstAcct, std::string_view amount, std::string_view folio,
                    const ReceiptOptions& options = {});

    // Bulk mode (see above). REQUIRES: not in bulk mode / in bulk mode.
    void BeginBulk();
    void CommitBulk();
    bool InBulk() const { return bulk_.has_value(); }

  private:
    struct Totals {
        int64_t debit = 0;   // cents
        int64_t credit = 0;  // cents
    };
    using AccountKey = std::tuple<AccountKind, int32_t>;
    using FolioKey = std::tuple<AccountKind, int32_t, std::string>;  // code in GBK

    static int32_t NextKey(int32_t& counter, int32_t given);
    int32_t PostingRow(const AccountRef& account, int32_t reg, const std::string& roomGbk,
                       int transCode, std::string_view amount, std::string_view folio,
                       const PostingOptions& options);
    int32_t TaMain(std::string_view name, int taOrCompany, const AccountOptions& options);
    // Writes one row; in bulk mode it is gathered.
    void Insert(const char* table, const std::string& columns, Row row);
    // The largest value of a column, read with a free query; 0 for an empty table.
    int32_t MaxOf(const char* table, const char* column);
    // The key the database gave the row just inserted (0 in bulk mode).
    int32_t Generated(const char* table, const char* column);
    // Rewrites the totals of a folio row or a profile, now or, in bulk mode, at the commit.
    void FolioTotalsChanged(const FolioKey& key);
    void ProfileTotalsChanged(const AccountKey& key);
    void WriteFolioTotals(const FolioKey& key);
    void WriteProfileTotals(const AccountKey& key);

    CDatabase& db_;
    CTime businessDate_;
    int32_t nextGuest_, nextGroup_, nextTa_, nextRegister_;
    // The bulk mode's transaction; an unfinished one is rolled back with the builder.
    std::optional<kv::db::Transaction> bulk_;
    RowWriter writer_;
    std::map<FolioKey, Totals> folioTotals_;
    std::map<AccountKey, Totals> profileTotals_;
    std::set<FolioKey> folios_;  // folio rows the builder made
    std::set<FolioKey> dirtyFolios_;
    std::set<AccountKey> dirtyProfiles_;
};

}  // namespace kv::hotel
