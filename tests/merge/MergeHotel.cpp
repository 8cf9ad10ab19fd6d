/*
 * Seeds a hotel database with known accounts and postings, then runs merges on it as a workstation
 * would. Seed writes rows through the builder, overwrites some columns with plain SQL, and records
 * the serials by which tests name postings, so it must run before any ticking. A workstation lists
 * postings on its query connection, LoadAndTick stores the ticked totals on it, and Execute hands
 * both connections, the list and the totals to a MergeRun. Take reads the merge tables in a
 * normalized form, and the trigger helpers make chosen writes fail.
 */
#include "tests/merge/MergeHotel.h"

#include <chrono>
#include <thread>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#include "combine/PostingLoader.h"
#include "combine/PostingView.h"
#include "combine/Selection.h"
#include "platform/text/Amount.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "platform/text/Gbk.h"
#include "records/FolioTbl.h"
#include "records/GrpProfileTbl.h"
#include "records/GstProfileTbl.h"
#include "records/ReceiptTbl.h"
#include "records/TaMainTbl.h"
#include "records/TransTbl.h"
#include "schema/builder/HotelBuilder.h"

namespace mergetest {

using kv::records::ColumnKind;
using kv::text::Format;
using kvtest::Backend;

std::string G(const std::string& utf8) {
    return kv::text::Gbk(utf8);
}

const Table kTrans{"trans", CTransTbl::Columns()};
const Table kFolio{"folio", CFolioTbl::Columns()};
const Table kReceipt{"receipt", CReceiptTbl::Columns()};
const Table kGstProfile{"gstprofile", CGstProfileTbl::Columns()};
const Table kGrpProfile{"grpprofile", CGrpProfileTbl::Columns()};
const Table kTaMain{"tamain", CTaMainTbl::Columns()};

// The list holds addresses, so a table is never copied. The order here is also the one in which
// the failure tests dump and lock the tables.
const std::vector<const Table*>& MergeTables() {
    static const std::vector<const Table*> all{&kTrans,      &kFolio,      &kReceipt,
                                               &kGstProfile, &kGrpProfile, &kTaMain};
    return all;
}

std::vector<std::string> MergeTableNames() {
    std::vector<std::string> names;
    for (const Table* t : MergeTables()) names.push_back(t->name);
    return names;
}

// The same day as Target() sets, and five days after the seeded business date, so a date stamped
// by a merge differs from a seeded one.
const char* const kBusinessDateText = "2024-03-15 00:00:00";
const char* const kClerkUtf8 = "小李";

namespace {

// "[Serial]" -> "serial": the name both backends take in double quotes.
std::string ColumnName(const kv::records::ColumnInfo& c) {
    std::string name(c.name);
    name = name.substr(1, name.size() - 2);
    // The cast matters: tolower is undefined for a negative char.
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return name;
}

// Brings a value to one spelling for both backends: "80" and "80.00" become "80.000000", and a
// date is cut to its 19 characters of date and time, without fractions of a second. NULL stays
// NULL, so it never equals a zero or an empty text.
std::optional<std::string> Normalize(ColumnKind kind, const std::optional<std::string>& v) {
    if (!v) return v;
    if (kind == ColumnKind::Money || kind == ColumnKind::Rate) return Money(*v);
    if (kind == ColumnKind::Date) return v->substr(0, 19);
    return v;
}

// Each register is ten times the account number, so a mix-up of the two columns shows. The second
// room has blanks around it.
struct SourceGuest {
    int32_t acct, reg;
    const char* room;  // as the stay holds it, UTF-8
    const char* name;
};
// The 40-byte name: its first 30 bytes end inside a character.
const SourceGuest kGuests[] = {
    {5, 50, "101", "张三"},
    {6, 60, " V号楼层1 ", "X一二三四五六七八九十甲乙丙丁戊己庚辛壬Y"},
    {7, 70, "103", "赵六"},
};

struct SeedPosting {
    const char* key;  // Refer, UTF-8; unique
    int32_t acct;
    int code;
    const char* amount;
    const char* folio;
};
// Debits and credits are both written as positive amounts, and the code decides the side: PAY1
// counts as a credit of 30.00. The target's folio A starts at 10.00, so moving R1 brings its debit
// to 90.00, and moving 押金1234 too brings it to 115.00. BLANK has a space for a folio letter, which
// makes a merge that includes it fail.
const SeedPosting kPostings[] = {
    {"R1", 5, 10, "80.00", "A"},
    {"PAY1", 5, 120, "30.00", "A"},
    {"R3", 5, 20, "45.50", "B"},
    {"ZERO", 5, 10, "0.00", "A"},
    {"押金1234", 6, 30, "25.00", "A"},
    {"LONGREF-0123456789-ABCDEFGHIJKLMNOP", 6, 110, "25.00", "A"},
    {"CENT", 6, 110, "24.99", "B"},
    {"BLANK", 7, 10, "5.00", " "},
};

}  // namespace

// Six decimals keep an amount finer than a cent visible: 80.004 becomes "80.004000", not "80.00".
// Empty text reads as zero.
std::string Money(const std::string& amount) {
    return Format("%.6f", std::atof(amount.c_str()));
}

Row LeftAloneRow(const Table& t, kvtest::Schema schema) {
    Row row;
    for (const auto& c : t.columns) {
        // Dates are tested first, and money and rates are taken out of the text kinds, so both end
        // up as numbers.
        const kvtest::ValueKind kind = c.kind == ColumnKind::Date ? kvtest::ValueKind::Date
                                       : kv::records::IsTextKind(c.kind) &&
                                               c.kind != ColumnKind::Money &&
                                               c.kind != ColumnKind::Rate
                                           ? kvtest::ValueKind::Text
                                           : kvtest::ValueKind::Number;
        // Normalized as in Take, so this row can be compared with a snapshot directly.
        row[c.member] = Normalize(c.kind, kvtest::LeftAlone(schema, kind));
    }
    return row;
}

// The schema is part of the name because GoogleTest needs unique test names within a suite; the
// shipped schema keeps the bare name.
std::string CaseName(const char* name, kvtest::Schema schema) {
    return schema == kvtest::Schema::Shipped
               ? name
               : std::string(name) + "On" + kvtest::SchemaName(schema);
}

// Rounds instead of truncating: 0.29 * 100 is 28.999999999999996 in a double and must give 29.
// NULL counts as 0.
long long Cents(const std::optional<std::string>& value) {
    double v = value ? std::atof(value->c_str()) : 0.0;
    return std::llround(v * 100.0);
}

Snapshot Take(kvtest::TestDatabase& db) {
    Snapshot snap;
    for (const Table* t : MergeTables()) {
        std::string select;
        for (const auto& c : t->columns)
            select += std::string(select.empty() ? "" : ", ") + "\"" + ColumnName(c) + "\"";
        Rows& rows = snap.tables[t->name];
        for (const kvtest::Row& r : db.Query("SELECT " + select + " FROM " + t->name)) {
            Row row;
            for (std::size_t i = 0; i < t->columns.size(); ++i)
                row[t->columns[i].member] = Normalize(t->columns[i].kind, r[i]);
            // The first column of each table is the key, so it must be a number unique to the row;
            // a second row with the same number would replace the first.
            rows[std::atol(r[0].value_or("0").c_str())] = std::move(row);
        }
    }
    return snap;
}

void MergeHotel::SetUp() {
    Seed();
}

void MergeHotel::Seed() {
    auto db = Connect();
    kv::hotel::HotelBuilder h(*db);
    h.SetBusinessDate(CTime(2024, 3, 10, 10, 11, 12));
    std::map<int32_t, kv::hotel::StayRef> stays;
    for (const SourceGuest& g : kGuests) {
        h.Guest(g.name, {.Acct = g.acct});
        stays[g.acct] = h.Stay(g.acct, g.room, 4, {.Register = g.reg});
    }
    for (const SeedPosting& p : kPostings) {
        // The stay keeps its room as given, blanks included, while the posting gets it trimmed.
        // The stay's room is GBK, hence the conversion back for the builder.
        const std::string room = kv::text::Trim(stays[p.acct].Room);
        serials_[p.key] = h.Posting(stays[p.acct], p.code, p.amount, p.folio,
                                    {.Refer = p.key,
                                     .Comment = "  备注 note  ",
                                     .Clerk = "C9",
                                     .SubTranCode = 3,
                                     .Room = kv::text::Utf8FromGbk(room)});
    }
    // A settled posting of a source account: never listed, never moved.
    h.Posting(stays[5], 10, "99.00", "A", {.Refer = "SETTLED", .Settled = 1});
    for (const SourceGuest& g : kGuests) {
        // Account 5 starts with a transferred sum other than zero, so adding to it and overwriting
        // it give different results.
        h.Folio(g.acct, "A",
                {.Descp = "folio", .Txfred = g.acct == 5 ? "12.50" : "0", .Paid = "1"});
        // Account 7 has folio A only.
        if (g.acct != 7) h.Folio(g.acct, "B", {.Descp = "folio", .Txfred = "0", .Paid = "1"});
    }

    using kv::hotel::AccountKind;
    using kv::hotel::AccountRef;
    h.Guest("王五", {.Acct = kTargetGuest});
    auto target = h.Stay(kTargetGuest, "888", 4, {.Register = kTargetRegister});
    h.Posting(target, 10, "10.00", "A", {.Refer = "TARGET"});
    for (const char* code : {"A", "B", ""})  // an empty code is never the copies' folio
        h.Folio(kTargetGuest, code);
    h.Group("春之旅", {.Acct = kGroup});
    h.Posting(AccountRef{AccountKind::Group, kGroup}, 10, "100.00", "A", {.Refer = "GROUP"});
    h.Folio(AccountRef{AccountKind::Group, kGroup}, "A");
    h.Company("华达公司", {.Acct = kCompany});
    h.Agent("环球旅行社", {.Acct = kAgent});
    h.Company("特殊帐", {.Acct = kSpecial});
    // kNoProfile gets a folio here but no company or agent above.
    for (int32_t acct : {kCompany, kAgent, kSpecial, kNoProfile})
        h.Folio(AccountRef{AccountKind::Company, acct}, "A");
    // The same numbers as accounts of another kind: never the target's rows.
    h.Folio(AccountRef{AccountKind::Company, kTargetGuest}, "A");
    h.Folio(kGroup, "A");
    h.Guest("同号的客人", {.Acct = kCompany});

    // What the builder leaves at its defaults: every column a copy carries gets a value of its
    // own, so that the copy shows it, or a zero or NULL, the same on every schema; an empty
    // balance; a group's posting limit; old stamps.
    db_.Exec(
        "UPDATE trans SET posid = 9, persons = 2, meal = 1, memodate = '2024-03-09 00:00:00', "
        "excode = 'USD', exrate = 1.5, discount = 1.25, foreignamount = 7.50, memoamount = 3.00, "
        "txfrname = 'old', txfrroom = 'old', voidtime = '00:00:01', voidclerk = 'V1', audit = 1, "
        "\"ignore\" = 1, selected = 1, mark = 1, isdeposit = 1, history = 1, txfrposacct = 4, "
        "receiptno = 0, receiptdate = NULL, receipttime = '', voiddate = NULL, settledclerk = '' "
        "WHERE settled = 0");
    // The profile's debit starts at 10.00 but its balance at NULL, which the merge counts as 0.
    // After R1 and 押金1234 the debit is therefore 115.00 and the balance 105.00.
    db_.Exec(Format("UPDATE gstprofile SET balance = NULL WHERE acct = %d", kTargetGuest));
    db_.Exec(Format("UPDATE grpprofile SET postconstrain = 1000, chgclerk = 'OLD' WHERE acct = %d",
                    kGroup));
    db_.Exec("UPDATE gstprofile SET changeclerk = 'OLD', changetime = '01:02:03'");
    // The companies' amounts that a merge adds to: NULL reads as 0.
    db_.Exec(
        "UPDATE tamain SET chg_clerk = 'OLD', chg_time = '01:02:03', varcharge = NULL, credit = 0, "
        "balance = NULL");
    // Another workstation's receipt, numbered above anything the database gives next.
    db_.Exec(
        Format("INSERT INTO receipt (invoice, gstacct, amount, folio, date) VALUES (%d, 99, "
               "1.00, 'A', '2024-01-01 00:00:00')",
               kOtherReceipt));
}

AccountSet MergeHotel::Accounts() const {
    AccountSet set;
    for (const SourceGuest& g : kGuests) set.push_back({g.reg, g.acct, G(g.room), G(g.name)});
    return set;
}

MergeTarget MergeHotel::Target(int32_t kind, int32_t acct, const std::string& folio,
                               const std::string& roomUtf8, const std::string& nameUtf8) const {
    MergeTarget t;
    t.TargetAcct = acct;
    // Only a guest target (kind 0) has a stay, so the other kinds carry register 0.
    t.TargetRegister = kind == 0 ? kTargetRegister : 0;
    t.TargetAcctType = kind;
    t.TargetFolio = folio;
    t.Clerk = G(kClerkUtf8);
    t.BusinessDate = CTime(2024, 3, 15);
    t.TargetRoom = G(roomUtf8);
    t.TargetName = G(nameUtf8);
    return t;
}

std::unique_ptr<CDatabase> MergeHotel::Connect(const std::string& extra) const {
    auto db = std::make_unique<CDatabase>();
    // The timeout applies to opening the connection, so it has to be set before OpenEx.
    db->SetLoginTimeout(30);
    db->OpenEx(db_.ConnectString() + extra);
    return db;
}

std::unique_ptr<MergeHotel::Workstation> MergeHotel::NewWorkstation(
    const std::string& updateExtra) const {
    auto ws = std::make_unique<Workstation>();
    // The extra connection text goes to the writing connection alone; the query connection stays
    // plain.
    ws->update = Connect(updateExtra);
    ws->query = Connect();
    ws->accounts = Accounts();
    return ws;
}

bool MergeHotel::LoadAndTick(Workstation& ws, const std::vector<std::string>& keys) const {
    return LoadAndTick(ws, keys, {});
}

bool MergeHotel::LoadAndTick(Workstation& ws, const std::vector<std::string>& keys,
                             const std::map<std::string, long long>& parts) const {
    std::map<int32_t, long long> bySerial;
    for (const std::string& k : keys) bySerial[Serial(k)] = 0;
    // Runs second, so a key given in both arguments keeps its part. The 0 set above means the
    // whole posting.
    for (const auto& [key, part] : parts) bySerial[Serial(key)] = part;
    return LoadAndTickSerials(ws, bySerial);
}

// Builds the rows of the list as texts and lets the dialog's own code collect the ticks. Returns
// false if nothing was ticked; a serial that is not in the list is passed over.
bool MergeHotel::LoadAndTickSerials(Workstation& ws,
                                    const std::map<int32_t, long long>& parts) const {
    kv::dialogs::LoadTrans(*ws.query, ws.accounts, ws.postings);
    std::vector<kv::dialogs::TickRow> rows;
    for (std::size_t i = 0; i < ws.postings.Count(); ++i) {
        TransItem& p = ws.postings[i];
        const auto ticked = parts.find(p.Serial);
        // Set before the row is built, because the amount text below is made from this posting.
        if (ticked != parts.end()) p.Part = ticked->second;
        rows.push_back({ticked != parts.end() ? "1" : "0", Format("%d", p.TransCode),
                        kv::dialogs::RowAmountText(p), Format("%zu", i)});
    }
    kv::dialogs::SelectionResult s = kv::dialogs::CollectSelection(rows, ws.postings);
    ws.tickedDebit = s.tickedDebit;
    ws.tickedCredit = s.tickedCredit;
    return s.any;
}

// Uses the postings as they were last loaded, so whatever a test changes in the database after
// LoadAndTick is what the merge meets as another workstation's work. Each call makes a new
// MergeRun.
MergeHotel::Outcome MergeHotel::Execute(Workstation& ws, const MergeTarget& target) const {
    MergeRun run(*ws.update, *ws.query, target, ws.accounts, ws.postings);
    Outcome o;
    o.ok = run.Execute(ws.tickedDebit, ws.tickedCredit);
    o.error = run.LastError();
    o.reason = kv::text::Utf8FromGbk(run.CashierReason());
    return o;
}

// PostgreSQL only. Polls up to 3000 times with 10 ms between, about 30 seconds, and returns false
// if too few sessions wait. n is the total waiting on locks in this database, so a second waiter
// is awaited with 2, not 1.
bool MergeHotel::WaitForWaiting(int n) {
    for (int i = 0; i < 3000; ++i) {
        const std::string waiting = db_.Scalar(
            "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
            "AND wait_event_type = 'Lock'");
        if (std::atoi(waiting.c_str()) >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The condition and the function's RETURN NEW both use NEW, so the event must be INSERT or UPDATE.
// The SQLite action comes without its final semicolon, the PostgreSQL one with it.
void MergeHotel::AddTrigger(const std::string& timing, const std::string& event,
                            const std::string& table, const std::string& condition,
                            const std::string& sqliteAction, const std::string& pgAction) {
    // Counts from 1 in each fixture; tests drop a trigger by this name.
    const std::string name = Format("kv_fault_%d", ++triggers_);
    if (db_.backend() == Backend::SQLite) {
        db_.Exec("CREATE TRIGGER " + name + " " + timing + " " + event + " ON " + table +
                 (condition.empty() ? "" : " WHEN " + condition) + " BEGIN " + sqliteAction +
                 "; END");
    } else {
        const std::string body =
            condition.empty() ? pgAction : "IF " + condition + " THEN " + pgAction + " END IF;";
        // RETURN NEW lets the row through when the condition does not hold. The fixed search path
        // lets the body find its tables whatever path the merge's connection has set.
        db_.Exec("CREATE FUNCTION " + name + "() RETURNS trigger AS $$ BEGIN " + body +
                 " RETURN NEW; END $$ LANGUAGE plpgsql SET search_path = dbo, public");
        db_.Exec("CREATE TRIGGER " + name + " " + timing + " " + event + " ON " + table +
                 " FOR EACH ROW EXECUTE FUNCTION " + name + "()");
    }
}

// Both actions skip the row without an error, so the statement succeeds but affects no row. This
// works only in a BEFORE trigger.
void MergeHotel::IgnoreTrigger(const std::string& table, const std::string& event,
                               const std::string& condition) {
    AddTrigger("BEFORE", event, table, condition, "SELECT RAISE(IGNORE)", "RETURN NULL;");
}

void MergeHotel::RaiseTrigger(const std::string& table, const std::string& event,
                              const std::string& condition) {
    AddTrigger("BEFORE", event, table, condition, "SELECT RAISE(ABORT, 'injected fault')",
               "RAISE EXCEPTION 'injected fault';");
}

// The parent table stays empty, so the child row 999 breaks the foreign key. Being deferred, the
// key is checked at COMMIT: the merge's own inserts succeed and only the commit fails. SQLite
// checks it only on a connection with foreign keys switched on, which the test asks for through
// NewWorkstation.
void MergeHotel::FailCommitAfterInsert(const std::string& table) {
    db_.Exec("CREATE TABLE kv_fault_parent (id INTEGER PRIMARY KEY)");
    db_.Exec(
        "CREATE TABLE kv_fault_child (pid INTEGER REFERENCES kv_fault_parent (id) "
        "DEFERRABLE INITIALLY DEFERRED)");
    AddTrigger("AFTER", "INSERT", table, "", "INSERT INTO kv_fault_child VALUES (999)",
               "INSERT INTO kv_fault_child VALUES (999);");
}

}  // namespace mergetest
