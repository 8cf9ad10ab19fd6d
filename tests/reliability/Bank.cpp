/*
 * Seeds a hotel database with guests, postings and merge targets, runs merges on it the way a
 * workstation does, and checks the result in two independent ways. A Workstation loads postings
 * and ticks some of them, then merges them and returns a MergeRecord of what was to move and how
 * it ended. Ledger::Expect books such a record onto totals read earlier, and Differences compares
 * them with totals read afterwards. CheckBooks works from the single rows instead, tying postings,
 * copies, summaries and receipts to the records through the clerk's name. Step faults make a
 * chosen row write fail, and have to be installed before one can be armed. Amounts are compared as
 * whole cents throughout.
 */
#include "tests/reliability/Bank.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "combine/MergeText.h"
#include "combine/PostingLoader.h"
#include "combine/PostingView.h"
#include "combine/TransCodes.h"
#include "platform/db/Operation.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"
#include "schema/builder/HotelBuilder.h"

namespace kvrel {

using kv::text::Format;
using kvtest::NativeDb;
using kvtest::Row;

// ---- the plan ------------------------------------------------------------------------------

void BankPlan::Write(const std::string& path) const {
    // One tagged line for each entry, such as "target 0 12 34 A B" for kind, account, register and
    // folios. Read splits lines at blanks, so room names and folio codes must not contain any.
    std::ofstream out(path);
    out << "postings " << seededPostings << '\n';
    for (const std::string& room : rooms) out << "room " << room << '\n';
    for (const BankTarget& t : targets) {
        out << "target " << t.kind << ' ' << t.acct << ' ' << t.reg;
        for (const std::string& f : t.folios) out << ' ' << f;
        out << '\n';
    }
    // A stream that failed to open or to write stays failed, so one test at the end covers every
    // output above.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Takes the file a line at a time, because a target's folios run to the end of its line and would
// otherwise swallow the next tag. Lines with an unknown tag are skipped.
BankPlan BankPlan::Read(const std::string& path) {
    BankPlan plan;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "postings") {
            words >> plan.seededPostings;
        } else if (tag == "room") {
            plan.rooms.emplace_back();
            words >> plan.rooms.back();
        } else if (tag == "target") {
            BankTarget t;
            words >> t.kind >> t.acct >> t.reg;
            for (std::string f; words >> f;) t.folios.push_back(f);
            plan.targets.push_back(t);
        }
    }
    return plan;
}

// ---- seeding -------------------------------------------------------------------------------

BankPlan SeedBank(CDatabase& db, const BankSize& size, unsigned seed) {
    using kv::hotel::AccountKind;
    using kv::hotel::AccountRef;
    // The same seed and size give the same data. The numbers are reduced with % rather than a
    // standard distribution, because the generator's sequence is fixed by the C++ standard and the
    // distributions' results are not.
    std::mt19937 rng(seed);
    BankPlan plan;
    kv::hotel::HotelBuilder h(db);
    h.SetBusinessDate(CTime(2024, 3, 14, 9, 30, 0));
    // Paired with CommitBulk just before the return; everything the seeding inserts after the date
    // is set lies between the two.
    h.BeginBulk();
    h.TransGroup("RM", "房费");
    h.TransGroup("PY", "付款");
    // The two lists must lie on their own sides of kLastChargeCode, since CheckBooks tells a
    // credit from a charge by that limit alone.
    const int charges[] = {10, 20, 30}, credits[] = {110, 120};
    for (int code : charges) h.TransCode(code, Format("消费%d", code), "RM");
    for (int code : credits) h.TransCode(code, Format("付款%d", code), "PY");

    // One stay for each guest, in order. The first becomes a target below, so size.guests must be
    // at least 1.
    std::vector<kv::hotel::StayRef> stays;
    // Runs on across all guests, so each posting gets a Comment of its own. CheckBooks relies on
    // this to match a copy with the posting it came from.
    int comment = 0;
    for (int g = 0; g < size.guests; ++g) {
        // Rooms count up from 101. The second target guest takes room 201 below, so up to 100
        // guests keep their rooms apart from it.
        const std::string room = Format("%d", 101 + g);
        h.Room(room);
        const int32_t acct = h.Guest(Format("客人%d", g + 1));
        stays.push_back(h.Stay(acct, room));
        plan.rooms.push_back(room);
        for (int p = 0; p < size.postingsPerGuest; ++p) {
            // Mostly charges; amounts with odd cents, up to 500.00.
            const bool credit = rng() % 4 == 0;
            const int code = credit ? credits[rng() % 2] : charges[rng() % 3];
            // Gives 100 to 49999 cents. Formatting whole cents avoids rounding, and %02d keeps the
            // zero: 12305 becomes "123.05".
            const int cents = 100 + static_cast<int>(rng() % 49900);
            h.Posting(stays.back(), code, Format("%d.%02d", cents / 100, cents % 100),
                      rng() % 2 ? "A" : "B",
                      {.Refer = Format("R%d", comment),
                       .Comment = Format("P%d", comment),
                       .Clerk = "SEED"});
            ++comment;
        }
        // Both folios are needed even if no posting fell on one of them, because the guest can be
        // a target and Expect reports a missing folio as an error.
        h.Folio(acct, "A", {.Descp = "folio"});
        h.Folio(acct, "B", {.Descp = "folio"});
    }
    // By now the counter equals the number of postings made, which CheckBooks expects to find
    // again after any number of merges.
    plan.seededPostings = comment;

    // Targets. The first source guest is a target too: merges run both ways between it and
    // the others.
    plan.targets.push_back({0, stays[0].GstAcct, stays[0].Register, {"A", "B"}});
    h.Room("201");
    const int32_t second = h.Guest("目标客人");
    const kv::hotel::StayRef secondStay = h.Stay(second, "201");
    h.Folio(second, "A");
    h.Folio(second, "B");
    plan.targets.push_back({0, second, secondStay.Register, {"A", "B"}});

    // Keeps the merge's target kind apart from the builder's account kind, since several target
    // kinds sit on the same kind of account.
    struct Other {
        int32_t kind;
        AccountRef account;
    };
    // Kinds 2, 3 and 7 are all booked to the company table by Expect. Kind -1 also has a company
    // account with folios, but a merge onto it is expected to change the folio only and no
    // profile.
    const Other others[] = {
        {1, {AccountKind::Group, h.Group("旅行团")}},
        {2, {AccountKind::Company, h.Company("协议公司")}},
        {3, {AccountKind::Agent, h.Agent("旅行社")}},
        {7, {AccountKind::Company, h.Company("特殊帐户")}},
        {-1, {AccountKind::Company, h.Company("无档案帐户")}},
    };
    // These accounts have no stay, so their register is 0.
    for (const Other& o : others) {
        h.Folio(o.account, "A");
        h.Folio(o.account, "B");
        plan.targets.push_back({o.kind, o.account.acct, 0, {"A", "B"}});
    }
    h.CommitBulk();
    return plan;
}

// ---- a workstation ------------------------------------------------------------------------

namespace {
// The login timeout has to be set before OpenEx, which is the call it limits. The query timeout
// applies to the statements run afterwards.
std::unique_ptr<CDatabase> Connect(const std::string& connect) {
    auto db = std::make_unique<CDatabase>();
    db->SetLoginTimeout(30);
    db->OpenEx(connect);
    db->SetQueryTimeout(300);
    return db;
}
}  // namespace

// Each workstation has two sessions of its own: Load reads through query_, and Merge hands both to
// the MergeRun.
Workstation::Workstation(const std::string& connect)
    : update_(Connect(connect)), query_(Connect(connect)) {
    // As the export pairs them: a restart or a failover ends both sessions.
    update_->ShareLossWith(*query_);
}

// Must come before Prepared and Merge, which use the target, postings and selection it leaves in
// the members. Returns false when nothing was ticked.
bool Workstation::Load(const HostContext& host, const std::string& roomText, const Ticks& ticks) {
    // One operation's reads, as the dialog makes them: tried once more after a lost session.
    std::vector<kv::dialogs::ItemRow> items;
    kv::db::RunReads(*query_, [&] {
        scope_ = kv::dialogs::BuildMergeScope(*query_, host, roomText);
        kv::dialogs::LoadTrans(*query_, scope_.Accounts, postings_);
        // The block can run twice and items is appended to, so without this a second try would
        // list each code twice.
        items.clear();
        for (const kv::dialogs::CodeRow& c : kv::dialogs::ReadTransCodes(*query_, {}))
            items.push_back({"1", c.Code});
    });
    // Has to follow the reads, because the target's room and name come from the scope found in the
    // database and the rest from the host.
    target_ =
        MergeTarget{host.TargetAcct, host.TargetRegister, host.TargetAcctType, host.TargetFolio,
                    host.Clerk,      host.BusinessDate,   scope_.TargetRoom,   scope_.TargetName};

    const std::vector<kv::dialogs::PostingRow> rows = kv::dialogs::BuildPostingRows(
        scope_.Accounts, postings_, {}, kv::dialogs::TickedCodes(items));
    // The callback learns the number of rows only now and answers with one flag for each. Rows
    // beyond a shorter answer count as not ticked.
    const std::vector<bool> ticked = ticks(rows.size());
    // The kCol constants count columns from 1 and the row's cells count from 0, hence the - 1 on
    // each.
    std::vector<kv::dialogs::TickRow> tickRows;
    for (std::size_t i = 0; i < rows.size(); ++i)
        tickRows.push_back(
            {i < ticked.size() && ticked[i] ? "1" : "0", rows[i][kv::dialogs::kColTransCode - 1],
             rows[i][kv::dialogs::kColAmount - 1], rows[i][kv::dialogs::kColIndex - 1]});
    // The ticked totals are kept in selection_. Prepared takes the amounts from there and the
    // items from postings_.
    selection_ = kv::dialogs::CollectSelection(tickRows, postings_);
    return selection_.any;
}

// Describes what the merge is meant to do and writes nothing. The outcome fields are left alone
// for Merge to fill in.
MergeRecord Workstation::Prepared() const {
    MergeRecord r;
    r.clerk = target_.Clerk;
    r.kind = target_.TargetAcctType;
    r.acct = target_.TargetAcct;
    r.folio = target_.TargetFolio;
    r.debitCents = Cents(selection_.tickedDebit);
    r.creditCents = Cents(selection_.tickedCredit);
    r.items = PickedItems(postings_);
    return r;
}

// The record is taken before the run, so a merge that fails still says what it was meant to move;
// both Expect and CheckBooks work from that.
MergeRecord Workstation::Merge(kv::dialogs::WorkProgress* progress) {
    MergeRecord r = Prepared();
    MergeRun run(*update_, *query_, target_, scope_.Accounts, postings_);
    run.SetProgress(progress);
    r.ok = run.Execute(selection_.tickedDebit, selection_.tickedCredit);
    r.error = run.LastError();
    r.reason = run.CashierReason();
    return r;
}

std::vector<bool> TickAll(std::size_t rows) {
    return std::vector<bool>(rows, true);
}

// The returned function keeps a reference to rng, so rng must outlive it, and each call advances
// the generator.
Workstation::Ticks TickSome(std::mt19937& rng) {
    return [&rng](std::size_t rows) {
        std::vector<bool> ticked(rows, false);
        // Without this, rng() % rows would divide by zero.
        if (rows == 0) return ticked;
        // Draws one to four times. Draws may hit the same row, so between one and four rows end up
        // ticked, never none.
        const int count = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < count; ++k) ticked[rng() % rows] = true;
        return ticked;
    };
}

// The clerk must differ for every merge and from the "SEED" of the seeded postings, since
// CheckBooks uses the name to find which rows a merge wrote. The business date is the day after
// the seeding's.
HostContext HostFor(const BankTarget& target, const std::string& folio, const std::string& clerk) {
    HostContext host;
    host.TargetAcct = target.acct;
    host.TargetRegister = target.reg;
    host.TargetAcctType = target.kind;
    host.TargetFolio = folio;
    host.Clerk = clerk;
    host.BusinessDate = CTime(2024, 3, 15, 0, 0, 0);
    return host;
}

// ---- the ledger ----------------------------------------------------------------------------

namespace {

// NULL reads as 0, so a missing account and account 0 look the same to the checks.
int32_t Int(const std::optional<std::string>& v) {
    return v ? std::atoi(v->c_str()) : 0;
}
std::string Text(const std::optional<std::string>& v) {
    return v ? *v : std::string();
}

}  // namespace

// Brings the three profile tables into one shape, so Expect and Differences can treat them alike:
// a group's charge and a company's varcharge go into debit. Only groups have a postconstrain; the
// others hold 0 there.
Ledger Ledger::Read(NativeDb& db) {
    Ledger l;
    for (const Row& r : db.Query("SELECT serial, gstacct, grpacct, compacct, code, debit, credit, "
                                 "txfred, balance FROM folio"))
        l.folios[Int(r[0])] = {Int(r[1]),     Int(r[2]),     Int(r[3]),     Text(r[4]),
                               CentsOf(r[5]), CentsOf(r[6]), CentsOf(r[7]), CentsOf(r[8])};
    for (const Row& r : db.Query("SELECT acct, debit, credit, balance FROM gstprofile"))
        l.guests[Int(r[0])] = {CentsOf(r[1]), CentsOf(r[2]), CentsOf(r[3]), 0};
    for (const Row& r :
         db.Query("SELECT acct, charge, credit, balance, postconstrain FROM grpprofile"))
        l.groups[Int(r[0])] = {CentsOf(r[1]), CentsOf(r[2]), CentsOf(r[3]), CentsOf(r[4])};
    for (const Row& r : db.Query("SELECT acct, varcharge, credit, balance FROM tamain"))
        l.companies[Int(r[0])] = {CentsOf(r[1]), CentsOf(r[2]), CentsOf(r[3]), 0};
    return l;
}

// Expect takes the items' signed amounts off the source folios and adds debit less credit to the
// target, so a merge leaves this total unchanged as long as the two agree.
int64_t Ledger::TotalFolioBalance() const {
    int64_t total = 0;
    for (const auto& [serial, f] : folios) total += f.balance;
    return total;
}

// Books one merge onto this ledger in place and returns an empty text, or a message naming the row
// it could not find. Changes made before such a message are not undone, so the ledger is no use
// for comparison after one.
std::string Ledger::Expect(const MergeRecord& m) {
    // Column 0 looks by guest, 1 by group, anything else by company. Stored codes may be padded,
    // so they are trimmed before comparing. The pointer leads into the map, so changes through it
    // change the ledger, and with several matches the lowest serial wins.
    auto findFolio = [&](int column, int32_t acct, const std::string& code) -> Folio* {
        for (auto& [serial, f] : folios) {
            const int32_t owner = column == 0 ? f.gstAcct : column == 1 ? f.grpAcct : f.compAcct;
            if (owner == acct && kv::text::Trim(f.code) == code) return &f;
        }
        return nullptr;
    };
    // Postings leave guest folios only, whatever the target is. The source guest's profile is
    // corrected through debit alone, credits included, because the signed amount is used for both
    // kinds.
    for (const MovedItem& item : m.items) {
        Folio* f = findFolio(0, item.gstAcct, item.folio);
        if (!f) return Format("no folio %s of guest %d", item.folio.c_str(), item.gstAcct);
        const int64_t s = item.Signed();
        f->txfred += s;
        f->balance -= s;
        auto g = guests.find(item.gstAcct);
        if (g == guests.end()) return Format("no guest profile %d", item.gstAcct);
        g->second.debit += s;
        g->second.balance -= s;
    }
    // With 8000 cents of charges and 3000 of credits the target folio gains 8000 debit, 3000
    // credit and 5000 balance.
    const int64_t d = m.debitCents, c = m.creditCents;
    // Kind -1 falls to the company column here, although it gets no profile table below.
    const int column = m.kind == 0 ? 0 : m.kind == 1 ? 1 : 2;
    const std::string code = kv::merge::TargetFolioCode(m.folio);
    Folio* target = findFolio(column, m.acct, code);
    if (!target) return Format("no target folio %s of account %d", code.c_str(), m.acct);
    target->debit += d;
    target->credit += c;
    target->balance += d - c;
    // Tested after the folio lookup and before the profile lookup: with both sums at zero a
    // missing target folio is still reported, a missing profile is not.
    if (d == 0 && c == 0) return "";
    std::map<int32_t, Profile>* table = m.kind == 0   ? &guests
                                        : m.kind == 1 ? &groups
                                        : m.kind >= 2 ? &companies
                                                      : nullptr;
    if (!table) return "";
    auto p = table->find(m.acct);
    if (p == table->end()) return Format("no target profile %d", m.acct);
    p->second.debit += d;
    p->second.credit += c;
    p->second.balance += d - c;
    // Moves against the balance. In the example of 8000 and 3000 the group's balance rises by 5000
    // and this falls by 5000.
    if (m.kind == 1) p->second.postConstrain += c - d;
    return "";
}

// This ledger holds the expected values and actual what the database has. An empty result means
// that they agree.
std::vector<std::string> Ledger::Differences(const Ledger& actual) const {
    std::vector<std::string> out;
    // The sign is printed on its own because -5 / 100 is 0 and would lose it; this way -5 cents
    // shows as "-0.05".
    auto money = [](int64_t cents) {
        return Format("%s%lld.%02lld", cents < 0 ? "-" : "", std::llabs(cents) / 100,
                      std::llabs(cents) % 100);
    };
    auto folioText = [&](const Folio& f) {
        return Format("debit %s credit %s txfred %s balance %s", money(f.debit).c_str(),
                      money(f.credit).c_str(), money(f.txfred).c_str(), money(f.balance).c_str());
    };
    auto profileText = [&](const Profile& p) {
        return Format("debit %s credit %s balance %s postconstrain %s", money(p.debit).c_str(),
                      money(p.credit).c_str(), money(p.balance).c_str(),
                      money(p.postConstrain).c_str());
    };
    // The loop below walks the expected rows only, so a row that should not exist shows up through
    // this count.
    if (folios.size() != actual.folios.size())
        out.push_back(
            Format("FOLIO has %zu rows, expected %zu", actual.folios.size(), folios.size()));
    for (const auto& [serial, f] : folios) {
        auto a = actual.folios.find(serial);
        if (a == actual.folios.end())
            out.push_back(Format("FOLIO %d is gone", serial));
        else if (!(a->second == f))
            out.push_back(Format("FOLIO %d (%d/%d/%d %s): %s, expected %s", serial, f.gstAcct,
                                 f.grpAcct, f.compAcct, f.code.c_str(),
                                 folioText(a->second).c_str(), folioText(f).c_str()));
    }
    // Does for one profile table what the code above does for FOLIO: compares the counts, then
    // each expected row.
    auto profiles = [&](const char* name, const std::map<int32_t, Profile>& expected,
                        const std::map<int32_t, Profile>& got) {
        if (expected.size() != got.size())
            out.push_back(
                Format("%s has %zu rows, expected %zu", name, got.size(), expected.size()));
        for (const auto& [acct, p] : expected) {
            auto a = got.find(acct);
            if (a == got.end())
                out.push_back(Format("%s %d is gone", name, acct));
            else if (!(a->second == p))
                out.push_back(Format("%s %d: %s, expected %s", name, acct,
                                     profileText(a->second).c_str(), profileText(p).c_str()));
        }
    };
    profiles("GstProfile", guests, actual.guests);
    profiles("GrpProfile", groups, actual.groups);
    profiles("TaMain", companies, actual.companies);
    return out;
}

// ---- the books -----------------------------------------------------------------------------

namespace {

// A row is a summary by its code, a copy if it names the receipt it was transferred under, and
// otherwise an original posting.
struct TransRow {
    int32_t serial, reg, gstAcct, grpAcct, companyAcct, code, receiptNo, txfrReceipt, txfrGstAcct;
    int settled;
    std::string folio, comment, clerk, settledClerk;
    int64_t cents;
    bool Summary() const { return code == kv::codes::kSummaryTransCode; }
    bool Copy() const { return !Summary() && txfrReceipt > 0; }
};

struct ReceiptRow {
    int32_t invoice, gstAcct;
    std::string clerk, folio;
    int64_t cents;
};

// Identifies a posting by what a copy shares with its source, such as "P7/10/12305". The serial
// cannot serve, since the copy is a row with a serial of its own.
std::string Key(const TransRow& t) {
    return Format("%s/%d/%lld", t.comment.c_str(), t.code, static_cast<long long>(t.cents));
}

}  // namespace

// The postings and the receipts are read by separate queries, so no merge may be writing
// meanwhile: a receipt made between the two would seem to have no postings.
void CheckBooks(NativeDb& db, const std::vector<MergeRecord>& merges, int seededPostings,
                BookCheck& out) {
    std::vector<TransRow> trans;
    for (const Row& r :
         db.Query("SELECT serial, register, gstacct, grpacct, companyacct, transcode, receiptno, "
                  "txfrreceipt, txfrgstacct, settled, folio, comment, clerk, settledclerk, amount "
                  "FROM trans"))
        trans.push_back({Int(r[0]), Int(r[1]), Int(r[2]), Int(r[3]), Int(r[4]), Int(r[5]),
                         Int(r[6]), Int(r[7]), Int(r[8]), Int(r[9]),
                         kv::text::TrimRight(Text(r[10])), Text(r[11]), Text(r[12]), Text(r[13]),
                         CentsOf(r[14])});
    std::map<int32_t, ReceiptRow> receipts;
    for (const Row& r : db.Query("SELECT invoice, gstacct, clerk, folio, amount FROM receipt"))
        receipts[Int(r[0])] = {Int(r[0]), Int(r[1]), Text(r[2]), Text(r[3]), CentsOf(r[4])};

    // The clerk's name is the only link from database rows back to a merge. The pointers lead into
    // merges, which does not change here.
    std::map<std::string, const MergeRecord*> byClerk;
    for (const MergeRecord& m : merges) {
        // emplace keeps the first entry and reports a second one with the same name, for which
        // rows could no longer be told apart.
        out.Check(byClerk.emplace(m.clerk, &m).second, "two merges share the clerk " + m.clerk);
    }
    auto mergeOf = [&](const std::string& clerk) -> const MergeRecord* {
        auto it = byClerk.find(clerk);
        return it == byClerk.end() ? nullptr : it->second;
    };

    // Rows by receipt.
    std::map<int32_t, std::vector<const TransRow*>> moved, copies, summaries;
    int originals = 0;
    for (const TransRow& t : trans) {
        // Summaries close a receipt and move nothing, so they must have state 1 and take no part
        // in the counts below.
        if (t.Summary()) {
            out.Check(t.settled == 1, Format("summary %d has state %d", t.serial, t.settled));
            summaries[t.receiptNo].push_back(&t);
            continue;
        }
        // Counts originals in either state, since a merge marks a posting as moved and leaves its
        // row in place. The number must therefore still equal the seeded one.
        if (!t.Copy()) ++originals;
        out.Check(t.settled == 0 || t.settled == 2,
                  Format("posting %d has state %d", t.serial, t.settled));
        // Not an either-or: a copy that a later merge moved on is listed both under the receipt
        // that moved it and under the one that created it.
        if (t.settled == 2) moved[t.receiptNo].push_back(&t);
        if (t.Copy()) copies[t.txfrReceipt].push_back(&t);
    }
    out.Check(originals == seededPostings,
              Format("%d of the %d seeded postings are left", originals, seededPostings));
    // The loop over receipts further down would never see rows that name a receipt which is not
    // there, so they are looked for here.
    auto known = [&](const std::map<int32_t, std::vector<const TransRow*>>& rows,
                     const char* what) {
        for (const auto& [receipt, list] : rows)
            out.Check(
                receipts.count(receipt) == 1,
                Format("%zu %s name receipt %d, which does not exist", list.size(), what, receipt));
    };
    known(moved, "moved postings");
    known(copies, "copies");
    known(summaries, "summaries");

    // Per receipt: the batch's moved postings, their copies, one summary, the net amount.
    std::map<std::string, int> receiptsOfMerge;
    std::map<std::string, std::multiset<int32_t>> movedOfMerge;
    for (const auto& [invoice, rc] : receipts) {
        const MergeRecord* m = mergeOf(rc.clerk);
        out.Check(m && m->ok, Format("receipt %d (clerk %s) is not from a merge that reported "
                                     "success",
                                     invoice, rc.clerk.c_str()));
        // Counted even when the merge is unknown or failed, because the last part uses this to
        // find receipts left by a failed merge.
        ++receiptsOfMerge[rc.clerk];
        // A receipt without rows gets an empty list from [], so the checks below report it as a
        // count of zero.
        const auto& o = moved[invoice];
        const auto& c = copies[invoice];
        const auto& s = summaries[invoice];
        out.Check(!o.empty(), Format("receipt %d moved nothing", invoice));
        out.Check(rc.gstAcct != 0, Format("receipt %d was never completed", invoice));
        out.Check(s.size() == 1, Format("receipt %d has %zu summaries", invoice, s.size()));
        std::multiset<std::string> movedKeys, copyKeys;
        int64_t net = 0;
        for (const TransRow* t : o) {
            movedKeys.insert(Key(*t));
            // Amounts are stored without regard to direction, so credits are subtracted here:
            // charges of 8000 and 1500 with a credit of 3000 net 6500.
            net += t->code > kv::codes::kLastChargeCode ? -t->cents : t->cents;
            movedOfMerge[rc.clerk].insert(t->serial);
            // A receipt covers one batch, that is one folio of one guest, so every posting under
            // it has to share both.
            out.Check(t->gstAcct == rc.gstAcct && t->folio == rc.folio,
                      Format("posting %d (guest %d folio %s) moved under receipt %d of guest %d "
                             "folio %s",
                             t->serial, t->gstAcct, t->folio.c_str(), invoice, rc.gstAcct,
                             rc.folio.c_str()));
            out.Check(t->settledClerk == rc.clerk,
                      Format("posting %d was settled by %s under receipt %d of %s", t->serial,
                             t->settledClerk.c_str(), invoice, rc.clerk.c_str()));
        }
        for (const TransRow* t : c) {
            copyKeys.insert(Key(*t));
            out.Check(t->txfrGstAcct == rc.gstAcct,
                      Format("copy %d names source %d, receipt %d names %d", t->serial,
                             t->txfrGstAcct, invoice, rc.gstAcct));
            // Without a known merge there is no target to compare with, and that case has already
            // been reported above.
            if (m) {
                // The same choice of owner column as in Expect: guest for kind 0, group for 1,
                // company for every other kind, -1 included.
                const int32_t owner = m->kind == 0   ? t->gstAcct
                                      : m->kind == 1 ? t->grpAcct
                                                     : t->companyAcct;
                out.Check(owner == m->acct && t->folio == kv::merge::TargetFolioCode(m->folio),
                          Format("copy %d is on account %d folio %s, the merge's target is %d "
                                 "folio %s",
                                 t->serial, owner, t->folio.c_str(), m->acct, m->folio.c_str()));
            }
        }
        // Comparing the contents rather than the counts also catches one posting copied twice
        // while another was left out.
        out.Check(movedKeys == copyKeys,
                  Format("receipt %d: %zu postings moved, %zu copies, not one each", invoice,
                         o.size(), c.size()));
        out.Check(rc.cents == net,
                  Format("receipt %d holds %lld cents, its batch nets %lld", invoice,
                         static_cast<long long>(rc.cents), static_cast<long long>(net)));
        // With no summary, or with several, there is no single row to compare, and the count check
        // has reported it already.
        if (s.size() == 1)
            out.Check(s[0]->cents == net && s[0]->gstAcct == rc.gstAcct &&
                          s[0]->folio == rc.folio && s[0]->clerk == rc.clerk,
                      Format("summary %d does not close receipt %d", s[0]->serial, invoice));
    }

    // Per merge: a successful one wrote exactly its batches; a failed one wrote nothing.
    std::set<int32_t> everMoved;
    for (const MergeRecord& m : merges) {
        int64_t d = 0, c = 0;
        // The condition chooses which of the two sums receives the amount: credits go to c,
        // charges to d.
        for (const MovedItem& i : m.items) (i.code > kv::codes::kLastChargeCode ? c : d) += i.cents;
        out.Check(
            d == m.debitCents && c == m.creditCents,
            Format("merge %s: ticked %lld/%lld cents, its postings %lld/%lld", m.clerk.c_str(),
                   static_cast<long long>(m.debitCents), static_cast<long long>(m.creditCents),
                   static_cast<long long>(d), static_cast<long long>(c)));
        if (m.ok) {
            // Each batch must have produced one receipt. A merge without receipts gets 0 from [].
            out.Check(receiptsOfMerge[m.clerk] == m.Batches(),
                      Format("merge %s: %d receipts for %d batches", m.clerk.c_str(),
                             receiptsOfMerge[m.clerk], m.Batches()));
            std::multiset<int32_t> expected;
            for (const MovedItem& i : m.items) {
                expected.insert(i.serial);
                // The set spans all merges, so two successful merges claiming the same posting are
                // caught. Moving a copy onward is no clash, as the copy has its own serial.
                out.Check(everMoved.insert(i.serial).second,
                          Format("posting %d was moved by two merges", i.serial));
            }
            // Compares the postings found under this merge's receipts with the ticked ones, so
            // both a posting left behind and one moved without a tick show up.
            out.Check(movedOfMerge[m.clerk] == expected,
                      Format("merge %s: %zu postings moved under its receipts, %zu ticked",
                             m.clerk.c_str(), movedOfMerge[m.clerk].size(), expected.size()));
        } else {
            out.Check(receiptsOfMerge[m.clerk] == 0,
                      Format("failed merge %s left %d receipts", m.clerk.c_str(),
                             receiptsOfMerge[m.clerk]));
            int rows = 0;
            // A row counts once, whether the clerk entered it, settled it or did both. Looking at
            // both names finds leftover copies and summaries as well as originals still marked as
            // settled.
            for (const TransRow& t : trans) rows += t.clerk == m.clerk || t.settledClerk == m.clerk;
            out.Check(rows == 0,
                      Format("failed merge %s left %d posting rows", m.clerk.c_str(), rows));
        }
    }
}

// ---- faults at a write step -------------------------------------------------------------------

namespace {
// Each row inserted into or updated in one of these tables counts as one step, on either backend.
const char* const kWrittenTables[] = {"trans",      "folio",      "receipt",
                                      "gstprofile", "grpprofile", "tamain"};
}  // namespace

// Has to run once before FaultAtStep, which updates the single row of kv_fault. The triggers raise
// n inside the writer's own transaction, so a rollback takes the count back too and the fault
// stays armed until FaultAtStep is called again.
void InstallStepFaults(kvtest::TestDatabase& db) {
    db.Exec("CREATE TABLE kv_fault (k integer, n integer, how text)");
    // With k at 0 no fault fires: n is raised before it is compared, so it is at least 1 by then.
    db.Exec("INSERT INTO kv_fault VALUES (0, 0, 'raise')");
    if (db.backend() == kvtest::Backend::PostgreSQL) {
        // Counts the write and compares in one go. "terminate" makes the session end itself, as if
        // the connection were lost, while anything else raises an error; RETURN NEW lets the other
        // writes through unchanged.
        db.Exec(
            "CREATE FUNCTION kv_step() RETURNS trigger AS $$ DECLARE f record; BEGIN "
            "UPDATE kv_fault SET n = n + 1 RETURNING n, k, how INTO f; IF f.n = f.k THEN IF "
            "f.how = 'terminate' THEN PERFORM pg_terminate_backend(pg_backend_pid()); ELSE "
            "RAISE EXCEPTION 'kv step fault %', f.n; END IF; END IF; RETURN NEW; END $$ "
            // The function finds its table whatever the session's search_path (the module's
            // sessions set none).
            "LANGUAGE plpgsql SET search_path = dbo, public");
        for (const char* t : kWrittenTables)
            db.Exec(
                Format("CREATE TRIGGER kv_step_%s BEFORE INSERT OR UPDATE ON %s FOR EACH ROW "
                       "EXECUTE FUNCTION kv_step()",
                       t, t));
        return;
    }
    // SQLite allows one event for each trigger, so every table gets two. ABORT undoes the failing
    // statement, and kv_fault's how is not looked at here.
    for (const char* t : kWrittenTables)
        for (const char* event : {"INSERT", "UPDATE"})
            db.Exec(
                Format("CREATE TRIGGER kv_step_%s_%s BEFORE %s ON %s BEGIN UPDATE kv_fault SET "
                       "n = n + 1; SELECT RAISE(ABORT, 'kv step fault') FROM kv_fault WHERE n "
                       "= k; END",
                       t, event, event, t));
}

// Steps count from 1: with k = 3 two row writes pass and the third fails. Setting n back starts a
// new count, and k = 0 turns the faults off. Terminate ends the session on PostgreSQL only; on
// SQLite the step raises an error either way.
void FaultAtStep(kvtest::TestDatabase& db, int k, Fault how) {
    db.Exec(Format("UPDATE kv_fault SET k = %d, n = 0, how = '%s'", k,
                   how == Fault::Terminate ? "terminate" : "raise"));
}

}  // namespace kvrel
