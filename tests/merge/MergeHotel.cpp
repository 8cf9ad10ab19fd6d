#include "tests/merge/MergeHotel.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#include "dialogs/PostingLoader.h"
#include "dialogs/Selection.h"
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

const char* const kBusinessDateText = "2024-03-15 00:00:00";
const char* const kClerkUtf8 = "小李";

namespace {

// "[Serial]" -> "serial": the name both backends take in double quotes.
std::string ColumnName(const kv::records::ColumnInfo& c) {
    std::string name(c.name);
    name = name.substr(1, name.size() - 2);
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return name;
}

std::optional<std::string> Normalize(ColumnKind kind, const std::optional<std::string>& v) {
    if (!v) return v;
    if (kind == ColumnKind::Money || kind == ColumnKind::Rate) return Money(*v);
    if (kind == ColumnKind::Date) return v->substr(0, 19);
    return v;
}

// An SQL string literal of GBK text, for the native connections.
std::string Lit(const std::string& gbk) {
    std::string out = "'";
    for (char c : gbk) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

using Values = std::vector<std::pair<const char*, std::string>>;  // column, SQL literal

void Insert(kvtest::TestDatabase& db, const char* table, const Values& values) {
    std::string columns, literals;
    for (const auto& [column, literal] : values) {
        columns += std::string(columns.empty() ? "" : ", ") + "\"" + column + "\"";
        literals += (literals.empty() ? "" : ", ") + literal;
    }
    db.Exec(Format("INSERT INTO %s (%s) VALUES (%s)", table, columns.c_str(), literals.c_str()));
}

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

struct SeedFolio {
    const char* column;  // gstacct, grpacct or compacct
    int32_t acct;
    const char* code;
    const char *debit, *credit, *txfred, *balance;
};
const SeedFolio kFolios[] = {
    {"gstacct", 5, "A", "300.00", "30.00", "12.50", "257.50"},
    {"gstacct", 5, "B", "45.50", "0", "0", "45.50"},
    {"gstacct", 6, "A", "25.00", "25.00", "0", "0"},
    {"gstacct", 6, "B", "0", "24.99", "0", "-24.99"},
    {"gstacct", 7, "A", "5.00", "0", "0", "5.00"},
    {"gstacct", 501, "A", "10.00", "0", "0", "10.00"},
    {"gstacct", 501, "B", "0", "0", "0", "0"},
    {"gstacct", 501, "", "0", "0", "0", "0"},    // an empty code: never the copies' folio
    {"compacct", 501, "A", "0", "0", "0", "0"},  // the same number as another kind
    {"gstacct", 601, "A", "0", "0", "0", "0"},
    {"grpacct", 601, "A", "100.00", "0", "0", "100.00"},
    {"compacct", 701, "A", "0", "0", "0", "0"},
    {"compacct", 702, "A", "0", "0", "0", "0"},
    {"compacct", 707, "A", "0", "0", "0", "0"},
    {"compacct", 901, "A", "0", "0", "0", "0"},
};

}  // namespace

std::string Money(const std::string& amount) {
    return Format("%.6f", std::atof(amount.c_str()));
}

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
            rows[std::atol(r[0].value_or("0").c_str())] = std::move(row);
        }
    }
    return snap;
}

void MergeHotel::SetUp() {
    Seed();
}

void MergeHotel::Seed() {
    const std::string old = "'2024-01-01 00:00:00'";
    for (const SourceGuest& g : kGuests) {
        Insert(db_, "reservation",
               {{"register", std::to_string(g.reg)},
                {"gstacct", std::to_string(g.acct)},
                {"room", Lit(G(g.room))},
                {"status", "4"}});
    }
    const Values stamp{{"changedate", old}, {"changetime", "'01:02:03'"}, {"changeclerk", "'OLD'"}};
    auto guest = [&](int32_t acct, const char* name, const char* debit, const char* credit,
                     const char* balance) {
        Values v{{"acct", std::to_string(acct)},
                 {"chnname", Lit(G(name))},
                 {"debit", debit},
                 {"credit", credit},
                 {"balance", balance},
                 {"rmrevenue", "7.00"}};
        v.insert(v.end(), stamp.begin(), stamp.end());
        Insert(db_, "gstprofile", v);
    };
    guest(5, "张三", "300.00", "30.00", "270.00");
    guest(6, kGuests[1].name, "25.00", "49.99", "-24.99");
    guest(7, "赵六", "5.00", "0", "5.00");
    guest(kTargetGuest, "王五", "10.00", "0", "NULL");   // an empty balance reads as 0
    guest(kCompany, "同号的客人", "1.00", "0", "1.00");  // the company's number, as a guest
    Insert(db_, "reservation",
           {{"register", std::to_string(kTargetRegister)},
            {"gstacct", std::to_string(kTargetGuest)},
            {"room", "'888'"},
            {"status", "4"}});

    Insert(db_, "grpprofile",
           {{"acct", std::to_string(kGroup)},
            {"name", Lit(G("春之旅"))},
            {"charge", "100.00"},
            {"credit", "0"},
            {"postconstrain", "1000.00"},
            {"balance", "100.00"},
            {"paid", "3.00"},
            {"chgdate", old},
            {"chgtime", "'01:02:03'"},
            {"chgclerk", "'OLD'"}});
    for (auto [acct, name] : {std::pair{kCompany, "华达公司"}, std::pair{kAgent, "环球旅行社"},
                              std::pair{kSpecial, "特殊帐"}}) {
        Insert(db_, "tamain",
               {{"acct", std::to_string(acct)},
                {"taname", Lit(G(name))},
                {"varcharge", "0"},
                {"credit", "0"},
                {"balance", "0"},
                {"paid", "2.00"},
                {"chg_date", old},
                {"chg_time", "'01:02:03'"},
                {"chg_clerk", "'OLD'"}});
    }

    for (const SeedFolio& f : kFolios) {
        Values v{{f.column, std::to_string(f.acct)},
                 {"code", Lit(f.code)},
                 {"descp", "'folio'"},
                 {"debit", f.debit},
                 {"credit", f.credit},
                 {"paid", "1.00"},
                 {"txfred", f.txfred},
                 {"balance", f.balance}};
        // The other two account columns hold -1, as the hotel keeps them.
        for (const char* other : {"gstacct", "grpacct", "compacct"})
            if (std::string(other) != f.column) v.push_back({other, "-1"});
        Insert(db_, "folio", v);
    }

    for (const SeedPosting& p : kPostings) {
        const SourceGuest* g = nullptr;
        for (const SourceGuest& s : kGuests)
            if (s.acct == p.acct) g = &s;
        // Every carried column holds a value other than its default, so that a copy shows it.
        Insert(db_, "trans",
               {{"register", std::to_string(g->reg)},
                {"gstacct", std::to_string(p.acct)},
                {"grpacct", "-1"},
                {"companyacct", "-1"},
                {"posid", "9"},
                {"date", "'2024-03-10 00:00:00'"},
                {"time", "'10:11:12'"},
                {"transcode", std::to_string(p.code)},
                {"subtrancode", "3"},
                {"room", Lit(G(kv::text::Trim(g->room)))},
                {"refer", Lit(G(p.key))},
                {"persons", "2"},
                {"meal", "1"},
                {"folio", Lit(p.folio)},
                {"memodate", "'2024-03-09 00:00:00'"},
                {"excode", "'USD'"},
                {"exrate", "1.5"},
                {"discount", "1.25"},
                {"foreignamount", "7.50"},
                {"amount", p.amount},
                {"memoamount", "3.00"},
                {"comment", Lit(G("  备注 note  "))},
                {"receiptno", "0"},
                {"txfrgstacct", "0"},
                {"txfrname", "'old'"},
                {"txfrroom", "'old'"},
                {"voidtime", "'00:00:01'"},
                {"voidclerk", "'V1'"},
                {"settled", "0"},
                {"audit", "1"},
                {"ignore", "1"},
                {"clerk", "'C9'"},
                {"selected", "1"},
                {"mark", "1"},
                {"isdeposit", "1"},
                {"history", "1"},
                {"txfrposacct", "4"}});
        serials_[p.key] = std::atoi(
            db_.Scalar("SELECT MAX(\"serial\") FROM trans WHERE \"refer\" = " + Lit(G(p.key)))
                .c_str());
    }
    // A settled posting of a source account: never listed, never moved.
    Insert(db_, "trans",
           {{"register", "50"},
            {"gstacct", "5"},
            {"transcode", "10"},
            {"amount", "99.00"},
            {"folio", "'A'"},
            {"refer", "'SETTLED'"},
            {"settled", "1"}});
    // Another workstation's receipt, numbered above anything the database gives next.
    Insert(db_, "receipt",
           {{"invoice", std::to_string(kOtherReceipt)},
            {"gstacct", "99"},
            {"amount", "1.00"},
            {"folio", "'A'"},
            {"date", old}});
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
    db->SetLoginTimeout(30);
    db->OpenEx(db_.ConnectString() + extra);
    return db;
}

std::unique_ptr<MergeHotel::Workstation> MergeHotel::NewWorkstation(
    const std::string& updateExtra) const {
    auto ws = std::make_unique<Workstation>();
    ws->update = Connect(updateExtra);
    ws->query = Connect();
    ws->accounts = Accounts();
    return ws;
}

bool MergeHotel::LoadAndTick(Workstation& ws, const std::vector<std::string>& keys) const {
    kv::dialogs::LoadTrans(*ws.query, ws.accounts, ws.postings);
    std::set<int32_t> ticked;
    for (const std::string& k : keys) ticked.insert(Serial(k));
    std::vector<kv::dialogs::TickRow> rows;
    for (std::size_t i = 0; i < ws.postings.Count(); ++i) {
        const TransItem& p = ws.postings[i];
        double shown = p.TransCode > 100 ? -p.Amount : p.Amount;
        rows.push_back({ticked.count(p.Serial) ? "1" : "0", Format("%d", p.TransCode),
                        kv::text::AmountText(shown, false), Format("%zu", i)});
    }
    kv::dialogs::SelectionResult s = kv::dialogs::CollectSelection(rows, ws.postings);
    ws.tickedDebit = s.tickedDebit;
    ws.tickedCredit = s.tickedCredit;
    return s.any;
}

MergeHotel::Outcome MergeHotel::Execute(Workstation& ws, const MergeTarget& target) const {
    MergeRun run(*ws.update, *ws.query, target, ws.accounts, ws.postings);
    Outcome o;
    o.ok = run.Execute(ws.tickedDebit, ws.tickedCredit);
    o.error = run.LastError();
    return o;
}

void MergeHotel::AddTrigger(const std::string& timing, const std::string& event,
                            const std::string& table, const std::string& condition,
                            const std::string& sqliteAction, const std::string& pgAction) {
    const std::string name = Format("kv_fault_%d", ++triggers_);
    if (db_.backend() == Backend::SQLite) {
        db_.Exec("CREATE TRIGGER " + name + " " + timing + " " + event + " ON " + table +
                 (condition.empty() ? "" : " WHEN " + condition) + " BEGIN " + sqliteAction +
                 "; END");
    } else {
        const std::string body =
            condition.empty() ? pgAction : "IF " + condition + " THEN " + pgAction + " END IF;";
        db_.Exec("CREATE FUNCTION " + name + "() RETURNS trigger AS $$ BEGIN " + body +
                 " RETURN NEW; END $$ LANGUAGE plpgsql");
        db_.Exec("CREATE TRIGGER " + name + " " + timing + " " + event + " ON " + table +
                 " FOR EACH ROW EXECUTE FUNCTION " + name + "()");
    }
}

void MergeHotel::IgnoreTrigger(const std::string& table, const std::string& event,
                               const std::string& condition) {
    AddTrigger("BEFORE", event, table, condition, "SELECT RAISE(IGNORE)", "RETURN NULL;");
}

void MergeHotel::RaiseTrigger(const std::string& table, const std::string& event,
                              const std::string& condition) {
    AddTrigger("BEFORE", event, table, condition, "SELECT RAISE(ABORT, 'injected fault')",
               "RAISE EXCEPTION 'injected fault';");
}

void MergeHotel::FailCommitAfterInsert(const std::string& table) {
    db_.Exec("CREATE TABLE kv_fault_parent (id INTEGER PRIMARY KEY)");
    db_.Exec(
        "CREATE TABLE kv_fault_child (pid INTEGER REFERENCES kv_fault_parent (id) "
        "DEFERRABLE INITIALLY DEFERRED)");
    AddTrigger("AFTER", "INSERT", table, "", "INSERT INTO kv_fault_child VALUES (999)",
               "INSERT INTO kv_fault_child VALUES (999);");
}

}  // namespace mergetest
