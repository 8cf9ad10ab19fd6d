/*
 * Turns each call into one inserted row and keeps running debit and credit totals per folio and
 * per account, from which it writes the balances. A value list and its column list are built side
 * by side and go through Insert, which writes the row now or gathers it. Open postings feed the
 * totals; Folio copies them into a new row, and later postings rewrite that row. An engaged bulk_
 * is the one switch between writing at once and deferring, for rows, key reads and balances alike,
 * until CommitBulk catches up in a fixed order.
 */
#include "schema/builder/HotelBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "platform/db/Recordset.h"
#include "platform/text/Gbk.h"
#include "records/Codes.h"
#include "records/FolioTbl.h"
#include "records/GrpProfileTbl.h"
#include "records/GstProfileTbl.h"
#include "records/ReceiptTbl.h"
#include "records/ReservationTbl.h"
#include "records/RoomTbl.h"
#include "records/TaMainTbl.h"
#include "records/TransTbl.h"

namespace kv::hotel {

namespace {

constexpr const char* kTrnGrp = "[dbo].[TRNGRP]";
constexpr const char* kTrnCfg = "[dbo].[TRNCFG]";

// First numbers the builder hands out, so that the kinds of numbers never look alike.
constexpr int32_t kFirstGuest = 1001;
constexpr int32_t kFirstGroup = 5001;
constexpr int32_t kFirstTa = 8001;
constexpr int32_t kFirstRegister = 1;

Cell Int(int64_t value) {
    return Cell::Int(value);
}
Cell Text(std::string_view utf8) {
    return Cell::Utf8(utf8);
}

// The three account columns of TRANS and FOLIO (guest, group, company or agent): the account
// in its kind's column, -1 in the other two.
void AppendAccounts(Row& row, const AccountRef& account) {
    // Agent 8001 gives -1, -1, 8001, since companies and agents share the third column. The
    // callers' column lists must name the three in this order.
    auto value = [&](bool mine) { return Int(mine ? account.acct : -1); };
    const bool ta = account.kind == AccountKind::Company || account.kind == AccountKind::Agent;
    row.push_back(value(account.kind == AccountKind::Guest));
    row.push_back(value(account.kind == AccountKind::Group));
    row.push_back(value(ta));
}

// The FOLIO column that names an account of the kind.
const char* FolioAccountColumn(AccountKind kind) {
    // Must pick the same column AppendAccounts fills, or the UPDATE in WriteFolioTotals finds no
    // row. Company and agent both fall to the default.
    switch (kind) {
        case AccountKind::Guest:
            return "[GstAcct]";
        case AccountKind::Group:
            return "[GrpAcct]";
        default:
            return "[CompAcct]";
    }
}

}  // namespace

HotelBuilder::HotelBuilder(CDatabase& db)
    : db_(db), businessDate_(2024, 1, 15, 12, 0, 0), writer_(db) {
    // With a largest account of 1200 the next guest is 1201; an empty table gives 0 + 1, which the
    // first number raises to 1001. The tables are read just once, here; afterwards the counters
    // alone decide.
    nextGuest_ = std::max(kFirstGuest, MaxOf(CGstProfileTbl::kTable, "[Acct]") + 1);
    nextGroup_ = std::max(kFirstGroup, MaxOf(CGrpProfileTbl::kTable, "[Acct]") + 1);
    nextTa_ = std::max(kFirstTa, MaxOf(CTaMainTbl::kTable, "[Acct]") + 1);
    nextRegister_ = std::max(kFirstRegister, MaxOf(CReservationTbl::kTable, "[Register]") + 1);
}

// With the counter at 1001, a given 1500 is returned as it is and moves the counter to 1501, while
// a given 900 leaves it at 1001. Numbers handed out later thus stay above those given before.
int32_t HotelBuilder::NextKey(int32_t& counter, int32_t given) {
    if (given == 0) return counter++;
    counter = std::max(counter, given + 1);
    return given;
}

int32_t HotelBuilder::MaxOf(const char* table, const char* column) {
    CRecordset rs(&db_);
    rs.Open(CRecordset::snapshot,
            ("SELECT MAX(" + std::string(column) + ") FROM " + table).c_str());
    std::string value;
    if (!rs.IsEOF()) rs.GetFieldValue(static_cast<short>(0), value);
    rs.Close();
    // atol turns an empty text into 0, so a table without rows needs no case of its own.
    return static_cast<int32_t>(std::atol(value.c_str()));
}

// Call it directly after the Insert it belongs to. In bulk mode the row may still be waiting in
// the writer, so the largest key in the table could be that of another row.
int32_t HotelBuilder::Generated(const char* table, const char* column) {
    // The builder is the only writer while it sets up data, so the new row has the largest key.
    return bulk_ ? 0 : MaxOf(table, column);
}

// The order of columns must match the order of the cells. Gathered rows are batched by table and
// column list, so rows of different tables need not reach the database in call order.
void HotelBuilder::Insert(const char* table, const std::string& columns, Row row) {
    if (bulk_)
        writer_.Add(table, columns, std::move(row));
    else
        writer_.Insert(table, columns, row);
}

void HotelBuilder::Room(std::string_view room, std::string_view status1) {
    Insert(CRoomTbl::kTable, "[Room],[Status1]", {Text(room), Text(status1)});
}

int32_t HotelBuilder::Guest(std::string_view chnName, const GuestOptions& options) {
    int32_t acct = NextKey(nextGuest_, options.Acct);
    Insert(CGstProfileTbl::kTable, "[Acct],[ChnName],[EngName]",
           {Int(acct), Text(chnName), Text(options.EngName)});
    return acct;
}

int32_t HotelBuilder::Group(std::string_view name, const AccountOptions& options) {
    int32_t acct = NextKey(nextGroup_, options.Acct);
    Insert(CGrpProfileTbl::kTable, "[Acct],[Name]", {Int(acct), Text(name)});
    return acct;
}

// Companies and agents draw on one counter because they share a table and its Acct column.
int32_t HotelBuilder::TaMain(std::string_view name, int taOrCompany,
                             const AccountOptions& options) {
    int32_t acct = NextKey(nextTa_, options.Acct);
    Insert(CTaMainTbl::kTable, "[Acct],[TaOrCompany],[TaName]",
           {Int(acct), Int(taOrCompany), Text(name)});
    return acct;
}

int32_t HotelBuilder::Company(std::string_view name, const AccountOptions& options) {
    return TaMain(name, 0, options);
}

int32_t HotelBuilder::Agent(std::string_view name, const AccountOptions& options) {
    return TaMain(name, 1, options);
}

StayRef HotelBuilder::Stay(int32_t gstAcct, std::string_view room, int status,
                           const StayOptions& options) {
    // The room is converted once and kept as GBK in the StayRef, so Posting can pass it on without
    // converting it again.
    StayRef stay{NextKey(nextRegister_, options.Register), gstAcct, kv::text::GbkFromUtf8(room)};
    Insert(CReservationTbl::kTable,
           "[Register],[GstAcct],[GrpAcct],[CompanyAcct],[TaAcct],[Room],[Status],[ArrDate]",
           {Int(stay.Register), Int(gstAcct), Int(options.GrpAcct), Int(options.CompanyAcct),
            Int(options.TaAcct), Cell::Gbk(stay.Room), Int(status), Cell::Time(businessDate_)});
    return stay;
}

void HotelBuilder::TransGroup(std::string_view code, std::string_view descp, int status) {
    Insert(kTrnGrp, "[Code],[Descp],[Status]", {Text(code), Text(descp), Int(status)});
}

void HotelBuilder::TransCode(int code, std::string_view descp, std::string_view group, int status) {
    Insert(kTrnCfg, "[Code],[Descp],[Status],[TrnGroup]",
           {Int(code), Text(descp), Int(status), Text(group)});
}

int32_t HotelBuilder::Posting(const StayRef& stay, int transCode, std::string_view amount,
                              std::string_view folio, const PostingOptions& options) {
    // An option that is present but empty stores an empty room; only an absent one falls back to
    // the stay's.
    std::string room = options.Room ? kv::text::GbkFromUtf8(*options.Room) : stay.Room;
    return PostingRow(AccountRef{AccountKind::Guest, stay.GstAcct}, stay.Register, room, transCode,
                      amount, folio, options);
}

int32_t HotelBuilder::Posting(const AccountRef& account, int transCode, std::string_view amount,
                              std::string_view folio, const PostingOptions& options) {
    std::string room = options.Room ? kv::text::GbkFromUtf8(*options.Room) : std::string();
    return PostingRow(account, -1, room, transCode, amount, folio, options);
}

int32_t HotelBuilder::PostingRow(const AccountRef& account, int32_t reg, const std::string& room,
                                 int transCode, std::string_view amount, std::string_view folio,
                                 const PostingOptions& o) {
    // Parsed before anything is written, so a malformed amount throws with neither a row nor a
    // total changed.
    const int64_t cents = ParseCents(amount);
    const CTime date = o.Date.IsSet() ? o.Date : businessDate_;
    Row row{Int(reg)};
    AppendAccounts(row, account);
    // These eleven cells follow the register and the three accounts, fifteen in all, in the order
    // of the column list below. The default time comes from the business date even when the
    // options give another date.
    row.insert(row.end(),
               {Cell::Time(date),
                o.Time.empty() ? Cell::Gbk(businessDate_.Format("%H:%M:%S")) : Text(o.Time),
                Int(transCode), Int(o.SubTranCode), Cell::Gbk(room), Text(o.Refer), Text(folio),
                Cell::Cents(cents), Text(o.Comment), Int(o.Settled), Text(o.Clerk)});
    Insert(CTransTbl::kTable,
           "[Register],[GstAcct],[GrpAcct],[CompanyAcct],[Date],[Time],[TransCode],"
           "[SubTranCode],[Room],[Refer],[Folio],[Amount],[Comment],[Settled],[Clerk]",
           std::move(row));
    int32_t serial = Generated(CTransTbl::kTable, "[Serial]");
    // A posting in another state is stored but must not reach the totals.
    if (o.Settled != kv::codes::kOpen) return serial;

    // The code is keyed in GBK, as Folio keys it, so that both find the same totals.
    const FolioKey folioKey{account.kind, account.acct, kv::text::GbkFromUtf8(folio)};
    const AccountKey accountKey{account.kind, account.acct};
    // Both totals take the same cents: a charge of 80.00 adds 8000 to debit, a later credit of
    // 30.00 adds 3000 to credit, and the balance becomes 50.00. A key seen for the first time
    // starts at zero.
    for (Totals* t : {&folioTotals_[folioKey], &profileTotals_[accountKey]})
        (kv::codes::IsCharge(transCode) ? t->debit : t->credit) += cents;
    // Without a folio row there is nothing to update yet; the totals wait in the map until Folio
    // reads them.
    if (folios_.count(folioKey)) FolioTotalsChanged(folioKey);
    ProfileTotalsChanged(accountKey);
    return serial;
}

int32_t HotelBuilder::Folio(int32_t gstAcct, std::string_view code, const FolioOptions& options) {
    return Folio(AccountRef{AccountKind::Guest, gstAcct}, code, options);
}

int32_t HotelBuilder::Folio(const AccountRef& account, std::string_view code,
                            const FolioOptions& options) {
    const FolioKey key{account.kind, account.acct, kv::text::GbkFromUtf8(code)};
    // An account without open postings on this folio gets a zero entry here, so the row starts
    // with zero amounts.
    const Totals& t = folioTotals_[key];
    std::string columns =
        "[GstAcct],[GrpAcct],[CompAcct],[Code],[Descp],[Debit],[Credit],[Balance]";
    Row row;
    AppendAccounts(row, account);
    row.insert(row.end(), {Cell::Gbk(std::get<2>(key)), Text(options.Descp), Cell::Cents(t.debit),
                           Cell::Cents(t.credit), Cell::Cents(t.debit - t.credit)});
    // The column is named only when an amount is given, since a column left out of the INSERT
    // takes its default.
    if (!options.Txfred.empty()) {
        columns += ",[Txfred]";
        row.push_back(Cell::Cents(ParseCents(options.Txfred)));
    }
    if (!options.Paid.empty()) {
        columns += ",[Paid]";
        row.push_back(Cell::Cents(ParseCents(options.Paid)));
    }
    Insert(CFolioTbl::kTable, columns, std::move(row));
    // Recorded only after the insert has returned; from here on PostingRow keeps the row's totals
    // current.
    folios_.insert(key);
    return Generated(CFolioTbl::kTable, "[Serial]");
}

int32_t HotelBuilder::Receipt(int32_t gstAcct, std::string_view amount, std::string_view folio,
                              const ReceiptOptions& options) {
    // Date and time both come from this one value, unlike a posting's. A receipt changes no
    // totals.
    const CTime date = options.Date.IsSet() ? options.Date : businessDate_;
    Insert(CReceiptTbl::kTable, "[GstAcct],[Date],[Time],[Clerk],[Amount],[Folio]",
           {Int(gstAcct), Cell::Time(date), Cell::Gbk(date.Format("%H:%M:%S")), Text(options.Clerk),
            Cell::Cents(ParseCents(amount)), Text(folio)});
    return Generated(CReceiptTbl::kTable, "[Invoice]");
}

// In bulk mode the set holds a key once, so a thousand postings on one folio cost a single UPDATE
// at the commit.
void HotelBuilder::FolioTotalsChanged(const FolioKey& key) {
    if (bulk_)
        dirtyFolios_.insert(key);
    else
        WriteFolioTotals(key);
}

void HotelBuilder::ProfileTotalsChanged(const AccountKey& key) {
    if (bulk_)
        dirtyProfiles_.insert(key);
    else
        WriteProfileTotals(key);
}

// Writes whole totals, not differences, so repeating it does no harm and the last write holds.
void HotelBuilder::WriteFolioTotals(const FolioKey& key) {
    const auto& [kind, acct, code] = key;
    const Totals& t = folioTotals_[key];
    db_.ExecuteSQL(std::string("UPDATE ") + CFolioTbl::kTable +
                   " SET [Debit]=" + CentsText(t.debit) + ",[Credit]=" + CentsText(t.credit) +
                   ",[Balance]=" + CentsText(t.debit - t.credit) + " WHERE " +
                   FolioAccountColumn(kind) + "=" + std::to_string(acct) +
                   " AND [Code]=" + SqlLiteral(code));
}

// Replaces the amounts in the profile with the builder's own totals, whatever the row held before.
// The three tables differ only in the name of the debit column.
void HotelBuilder::WriteProfileTotals(const AccountKey& key) {
    const auto& [kind, acct] = key;
    const Totals& t = profileTotals_[key];
    const std::string amounts =
        "[Credit]=" + CentsText(t.credit) + ",[Balance]=" + CentsText(t.debit - t.credit);
    std::string sql;
    switch (kind) {
        case AccountKind::Guest:
            sql = std::string("UPDATE ") + CGstProfileTbl::kTable +
                  " SET [Debit]=" + CentsText(t.debit) + "," + amounts;
            break;
        case AccountKind::Group:
            sql = std::string("UPDATE ") + CGrpProfileTbl::kTable +
                  " SET [Charge]=" + CentsText(t.debit) + "," + amounts;
            break;
        default:
            sql = std::string("UPDATE ") + CTaMainTbl::kTable +
                  " SET [varcharge]=" + CentsText(t.debit) + "," + amounts;
            break;
    }
    db_.ExecuteSQL(sql + " WHERE [Acct]=" + std::to_string(acct));
}

void HotelBuilder::BeginBulk() {
    if (bulk_) throw std::logic_error("HotelBuilder: already in bulk mode");
    // Engaging bulk_ opens the transaction and switches the other methods to deferring.
    bulk_.emplace(db_);
}

void HotelBuilder::CommitBulk() {
    if (!bulk_) throw std::logic_error("HotelBuilder: not in bulk mode");
    // The gathered rows must go out first: the updates below match existing rows, and a folio
    // still in the writer would keep the totals it had when Folio was called.
    writer_.Flush();
    for (const FolioKey& key : dirtyFolios_) WriteFolioTotals(key);
    for (const AccountKey& key : dirtyProfiles_) WriteProfileTotals(key);
    dirtyFolios_.clear();
    dirtyProfiles_.clear();
    // Bulk mode ends either way: a commit that fails is rolled back before this throws.
    try {
        bulk_->Commit();
    } catch (...) {
        // Cleared before rethrowing, so that InBulk is false and BeginBulk can be called again.
        bulk_.reset();
        throw;
    }
    bulk_.reset();
}

}  // namespace kv::hotel
