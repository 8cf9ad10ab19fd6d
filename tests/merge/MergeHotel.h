// The merge tests' hotel: three source guests with open postings on folios A and B, one target
// of every kind with its folio and profile, decoy rows that a merge must leave alone, and a
// receipt of another workstation numbered far above the ones the database gives next.
//
// MergeHotel seeds it into a fresh test database (the shipped schema or a variant), loads the
// postings as the merge dialog does, ticks chosen postings as the grid would and runs MergeRun.
// Snapshot reads every row of the tables a merge touches, column by column as the record classes
// bind them, so that tests can check each written column and that nothing else changed.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "combine/MergeAccount.h"
#include "combine/MergeRun.h"
#include "combine/TransItem.h"
#include "platform/db/Database.h"
#include "records/RecordColumns.h"
#include "tests/support/TestDatabase.h"

namespace mergetest {

// UTF-8 source text as the GBK bytes the database holds.
std::string G(const std::string& utf8);

// ---- reading back ------------------------------------------------------------------------------

struct Table {
    const char* name;  // as native SQL names it
    std::span<const kv::records::ColumnInfo> columns;
};
extern const Table kTrans, kFolio, kReceipt, kGstProfile, kGrpProfile, kTaMain;
// Every table a merge writes.
const std::vector<const Table*>& MergeTables();
std::vector<std::string> MergeTableNames();

// A row by field name. Values are normalized so that both backends compare equal: amounts and
// rates "%.6f", dates "YYYY-MM-DD HH:MM:SS", NULL nullopt, everything else as the text read.
using Row = std::map<std::string, std::optional<std::string>>;
using Rows = std::map<long, Row>;  // by the table's key (first column)

struct Snapshot {
    std::map<std::string, Rows> tables;  // by Table::name
    const Rows& operator[](const Table& t) const { return tables.at(t.name); }
};
Snapshot Take(kvtest::TestDatabase& db);

// Every column of the table at what a row added without it holds on the schema, normalized.
Row LeftAloneRow(const Table& t, kvtest::Schema schema);
// A case's test name on a schema: the name itself on the shipped tables, else followed by
// "On" and the variant ("GuestTargetOneChargeOnNoDefaults").
std::string CaseName(const char* name, kvtest::Schema schema);

// The normalized form of an amount text ("80.00" -> "80.000000").
std::string Money(const std::string& amount);
// Cents of a normalized amount (nullopt reads as 0, as atof of "" does).
long long Cents(const std::optional<std::string>& value);

// ---- the hotel ---------------------------------------------------------------------------------

constexpr int32_t kTargetGuest = 501, kTargetRegister = 77, kGroup = 601, kCompany = 701,
                  kAgent = 702, kSpecial = 707, kNoProfile = 901;
constexpr int32_t kOtherReceipt = 900000;
extern const char* const kBusinessDateText;  // "2024-03-15 00:00:00"
extern const char* const kClerkUtf8;

// Public throughout: the tests' tables of cases reach the fixture through lambdas.
class MergeHotel : public ::testing::Test {
  public:
    // The hotel on the shipped tables, or on a variant of them (tests/support/SchemaVariant.h):
    // the seeded rows hold the same values on every variant, every column a merge reads,
    // carries or adds to written by the seed.
    explicit MergeHotel(kvtest::Schema schema = kvtest::Schema::Shipped) : db_(schema) {}
    void SetUp() override;

    // The source accounts as the merge dialog builds them (Room and GstName as read).
    AccountSet Accounts() const;
    // A target of the given kind with its room and name as the dialog looks them up (UTF-8).
    MergeTarget Target(int32_t kind, int32_t acct, const std::string& folio,
                       const std::string& roomUtf8, const std::string& nameUtf8) const;

    // Serial of the seeded posting with this key (its Refer, UTF-8).
    int32_t Serial(const std::string& key) const { return serials_.at(key); }

    // An ODBC connection to the test database; extra attributes are appended.
    std::unique_ptr<CDatabase> Connect(const std::string& extra = "") const;

    // One workstation: its connections and the dialog's data.
    struct Workstation {
        std::unique_ptr<CDatabase> update, query;
        AccountSet accounts;
        Postings postings;
        double tickedDebit = 0, tickedCredit = 0;
    };
    std::unique_ptr<Workstation> NewWorkstation(const std::string& updateExtra = "") const;
    // Loads the postings and ticks the ones whose keys are given, the way the grid and
    // CollectSelection do (from the shown two-decimal texts). Returns whether any was ticked.
    bool LoadAndTick(Workstation& ws, const std::vector<std::string>& keys) const;
    // The same with some of the ticked postings split as the split prompt leaves them: the part
    // to move of each (by key, in cents with the stored amount's sign) held beside the posting,
    // and the grid's amount text showing it, so that the ticked totals count the parts.
    bool LoadAndTick(Workstation& ws, const std::vector<std::string>& keys,
                     const std::map<std::string, long long>& parts) const;
    // The same by serial, for postings the seed did not write (a split's remainder): each
    // ticked with its part (0: moved whole).
    bool LoadAndTickSerials(Workstation& ws, const std::map<int32_t, long long>& parts) const;

    struct Outcome {
        bool ok = false;
        std::string error;
        std::string reason;  // the cashier's line, UTF-8
    };
    Outcome Execute(Workstation& ws, const MergeTarget& target) const;

    // Waits (up to 30 s) until n connections to this database wait for a row lock (a server
    // backend); false when they never do.
    bool WaitForWaiting(int n);

    // Trigger helpers, in each backend's own form. condition uses NEW.<column>; an empty one
    // fires on every row. AddTrigger: timing BEFORE or AFTER, event INSERT or UPDATE, the
    // action as a statement of each backend (PostgreSQL: PL/pgSQL ending in ';').
    void AddTrigger(const std::string& timing, const std::string& event, const std::string& table,
                    const std::string& condition, const std::string& sqliteAction,
                    const std::string& pgAction);
    // IgnoreTrigger: the row operation is skipped silently (the statement reports no row).
    void IgnoreTrigger(const std::string& table, const std::string& event,
                       const std::string& condition);
    // RaiseTrigger: the statement fails with an error.
    void RaiseTrigger(const std::string& table, const std::string& event,
                      const std::string& condition);
    // Adds a row that violates a deferred foreign key after each insert into table, so that
    // the commit fails. On SQLite the update connection needs kForeignKeys.
    void FailCommitAfterInsert(const std::string& table);
    static constexpr const char* kForeignKeys = "FKSupport=1;";

    kvtest::TestDatabase db_;

  private:
    void Seed();
    std::map<std::string, int32_t> serials_;
    int triggers_ = 0;
};

}  // namespace mergetest
