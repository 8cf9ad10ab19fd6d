// The set-based bound (NativeMerge.h, Shape::SetBased): the merge's own set-based statements,
// written in the layer's bracketed dialect with its TypedValues lists and translated as the
// layer translates them, run through libsqlite3 / libpq. The folios and profiles are changed
// in the statement (column + delta) instead of being read first.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/NativeConnection.h"
#include "bench/NativeMerge.h"
#include "combine/MergeText.h"
#include "platform/db/TypedValues.h"
#include "platform/text/Amount.h"
#include "platform/text/ClockText.h"
#include "platform/text/Cut.h"
#include "platform/text/Format.h"

namespace kvbench {

namespace {

using kv::db::Markers;
using kv::db::ValuesColumn;
using kv::text::CutBytes;
using kv::text::FormatAmount;
using kv::text::Trim;
using kv::text::TrimRight;

// Bounds the rows bound per statement in the receipt and posting loops, and with them the
// parameters: a full rewrite binds 4 + 1000 * 10 = 10004 values, and a full insert in which each
// posting has its own summary binds 8000 + 10 + 8000 + 20 = 16030.
constexpr std::size_t kChunk = 1000;  // as CRecordset::kMaxSetRows

// The columns of a copy, and what the copy changes (by name): the rest is the posting's.
const char* const kCopyColumns[] = {
    "Register",    "GstAcct",      "GrpAcct",      "CompanyAcct", "Date",        "Time",
    "TransCode",   "SubTranCode",  "Room",         "Refer",       "Persons",     "Meal",
    "Folio",       "MemoDate",     "ExCode",       "ExRate",      "Discount",    "ForeignAmount",
    "Amount",      "MemoAmount",   "Comment",      "ReceiptNo",   "ReceiptDate", "ReceiptTime",
    "TxfrGstAcct", "TxfrGrpAcct",  "TxfrCompAcct", "TxfrName",    "TxfrRoom",    "VoidDate",
    "VoidTime",    "VoidClerk",    "Settled",      "Audit",       "Ignore",      "Clerk",
    "Selected",    "SettledClerk", "Mark",         "IsDeposit",   "History",     "TxfrReceipt",
    "TxfrPosAcct"};
// Per copy: ordinal, posting, then these; the same for every copy: kCopyShared.
const char* const kCopyPerRow[] = {"Refer",    "Comment",  "TxfrGstAcct",
                                   "TxfrRoom", "TxfrName", "TxfrReceipt"};
// The order is a contract: the ten values bound right after the copy rows follow it one by one,
// and the position of a name here picks the column of the one-row list [k]. Reorder both together.
const char* const kCopyShared[] = {"Date",         "Audit",   "Mark",    "TxfrGrpAcct",
                                   "TxfrCompAcct", "GstAcct", "GrpAcct", "CompanyAcct",
                                   "Register",     "Folio"};
// The summary: per row ordinal, then kSummaryPerRow; kSummaryShared once; every other copy
// column its default.
const char* const kSummaryPerRow[] = {"Register",      "GstAcct",    "Folio",    "Amount",
                                      "ForeignAmount", "MemoAmount", "ReceiptNo"};
// The order must match the twenty values bound after the summary rows. A column added here needs
// its value at the same place there, or each later value lands in the wrong column.
const char* const kSummaryShared[] = {"GrpAcct",      "CompanyAcct", "Date",        "MemoDate",
                                      "ReceiptDate",  "Time",        "ReceiptTime", "TransCode",
                                      "Room",         "Refer",       "ExCode",      "ExRate",
                                      "Discount",     "Comment",     "Settled",     "Clerk",
                                      "SettledClerk", "Mark",        "Persons",     "Meal"};
// The re-checked columns of a rewrite, per row after the key and the receipt.
const char* const kRecheck[] = {"Settled", "TransCode", "Amount",      "Register",
                                "GstAcct", "GrpAcct",   "CompanyAcct", "Folio"};

// Gives the position of the name in the array, or -1 when it is not there. The match is exact,
// case included, so the lists must spell a column as kCopyColumns does.
template <std::size_t N>
int IndexOf(const char* const (&names)[N], const std::string& name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<int>(i);
    return -1;
}

// Adds the brackets of the dialect without escaping anything, so it suits only plain column names
// such as those in the arrays above.
std::string B(const std::string& name) {
    return "[" + name + "]";
}

// Keeps the order of the array, so a name's position in it is also its position in the value list
// built from the result. A non-null first is put in front and shifts the others by one.
template <std::size_t N>
std::vector<std::string> Bracketed(const char* const (&names)[N], const char* first = nullptr) {
    std::vector<std::string> out;
    if (first) out.push_back(B(first));
    for (const char* n : names) out.push_back(B(n));
    return out;
}

// Sends bracketed statements through one connection and translates each distinct text once. It
// holds references to the connection and to the defaults map, so both must outlive it.
class SetWriter {
  public:
    SetWriter(Connection& c, Backend backend, const std::map<std::string, std::string>& defaults)
        : c_(c), backend_(backend), defaults_(defaults) {}
    // Counts the calls of Run and Query. The catalog query and the BEGIN go straight to the
    // connection and are not in it.
    long statements = 0;

    // Returns the number of rows the statement changed, which the caller compares with the number
    // it expected in order to notice a row that was missed.
    long Run(const std::string& bracketed, const std::vector<Param>& params) {
        ++statements;
        return c_.Run(Id(bracketed), Text(bracketed).c_str(), params);
    }
    std::vector<NativeRow> Query(const std::string& bracketed, const std::vector<Param>& params) {
        ++statements;
        return c_.Query(Id(bracketed), Text(bracketed).c_str(), params);
    }
    // The entries of typeOf are bracketed TRANS columns that lend their types to the list's
    // columns; they need not be the columns the values end up in. An ordinal, for example, borrows
    // the type of [Serial].
    std::string Values(const std::vector<std::string>& typeOf, std::size_t rows,
                       const char* alias) const {
        return kv::db::TypedValues(Dialect(), "[dbo].[TRANS]", typeOf, rows, alias);
    }
    std::string NullSafe(const std::string& a, const std::string& b) const {
        return kv::db::NullSafeEqual(Dialect(), a, b);
    }
    CDatabase::Dialect Dialect() const {
        return backend_ == Backend::SQLite ? CDatabase::Dialect::SQLite
                                           : CDatabase::Dialect::PostgreSQL;
    }
    // Throws std::out_of_range when the catalog query found no such column, so a copy column
    // missing from the table stops the run while the insert is still being built.
    const std::string& Default(const char* column) const { return defaults_.at(column); }

  private:
    // Equal text gets the same id again, and new text the next one: 1000, 1001 and so on, clear of
    // the id 1 used for the catalog query. The row count is part of the text, so a shorter last
    // chunk gets an id of its own.
    int Id(const std::string& sql) {
        auto [it, added] = ids_.emplace(sql, static_cast<int>(ids_.size()) + 1000);
        return it->second;
    }
    // The emplace leaves an existing entry alone, so the translation runs only when the text is
    // new. The caller's c_str() points into the returned copy, which lives until the end of that
    // call expression.
    std::string Text(const std::string& sql) {
        auto [it, added] = texts_.emplace(sql, std::string());
        if (added) it->second = TranslateSql(Dialect(), sql);
        return it->second;
    }
    Connection& c_;
    Backend backend_;
    const std::map<std::string, std::string>& defaults_;
    std::map<std::string, int> ids_;
    std::map<std::string, std::string> texts_;
};

// One receipt's worth of work: the picked postings of one account that share one folio letter. The
// pointers lead into the caller's accounts and postings, which must stay in place for the whole
// run.
struct SetBatch {
    const MergeAccount* account;
    std::string letter;
    std::vector<const TransItem*> postings;
    // Amounts with a transaction code above kLastChargeCode go to credit, the others to debit. The
    // net used everywhere is debit - credit: charges of 100 and a payment of 30 give 70.
    double debit = 0, credit = 0;
    // Stays 0 until the receipts are inserted; the copies, summaries and rewrites all need the
    // real number.
    long long receipt = 0;
};

}  // namespace

// Plans the batches in memory, then works in one transaction. Receipts come first because their
// numbers go into the copies, the summaries and the rewritten postings. Each chunk is read before
// it is copied, and copied before it is rewritten, since the copies take their remaining columns
// from the rows as they still stand. A row count that does not fit throws before FinishNative is
// reached.
NativeMergeRun NativeSetMerge(const BenchDb& db, const AccountSet& accounts,
                              const Postings& postings, const MergeTarget& target,
                              double tickedDebit, double tickedCredit, Prepare prepare) {
    std::unique_ptr<Connection> conn = OpenNative(db, prepare);
    const Backend backend = db.backend();
    // The defaults of the copy columns a summary leaves alone, as the catalog gives them.
    std::map<std::string, std::string> defaults;
    {
        // Both forms give the column name and the text of its default. The LEFT JOIN keeps columns
        // without a default, and attnum > 0 leaves out PostgreSQL's system columns.
        const std::string sql =
            backend == Backend::SQLite
                ? "SELECT name, dflt_value FROM pragma_table_info('TRANS')"
                : "SELECT a.attname, pg_get_expr(d.adbin, d.adrelid) FROM pg_attribute a LEFT "
                  "JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum WHERE "
                  "a.attrelid = to_regclass('trans') AND a.attnum > 0 AND NOT a.attisdropped";
        // Names are compared in lower case because PostgreSQL folds unquoted names, so Register
        // can come back as register. The map is still keyed by the spelling in kCopyColumns, which
        // Default looks up.
        auto lower = [](std::string text) {
            for (char& ch : text) ch = static_cast<char>(std::tolower(ch));
            return text;
        };
        // The default is kept as SQL text and later put into the summary's select list as an
        // expression, not bound as a value. A column without one becomes the keyword NULL.
        for (const NativeRow& r : conn->Query(1, sql.c_str(), {}))
            for (const char* c : kCopyColumns)
                if (lower(c) == lower(*r[0])) defaults[c] = r[1] ? *r[1] : "NULL";
    }
    SetWriter w(*conn, backend, defaults);

    // The plan: per account its letters in list order, as MergeRun plans them.
    std::vector<SetBatch> plan;
    // Each pass over the postings gathers one letter. With folios A, B, A the first pass takes
    // postings 1 and 3, the second takes posting 2, and the third finds nothing and ends the
    // account.
    for (const MergeAccount& a : accounts) {
        std::vector<bool> taken(postings.Count(), false);
        for (;;) {
            SetBatch b{&a, {}, {}};
            for (std::size_t i = 0; i < postings.Count(); ++i) {
                const TransItem& p = postings[i];
                if (!p.Picked || taken[i] || p.Register != a.Register || p.GstAcct != a.GstAcct)
                    continue;
                // The test is on the postings and not on the letter, so a blank folio counts as a
                // letter of its own. The first free posting sets the letter for the pass; postings
                // with another letter wait for a later one.
                if (b.postings.empty())
                    b.letter = TrimRight(p.Folio);
                else if (TrimRight(p.Folio) != b.letter)
                    continue;
                (p.TransCode > kv::codes::kLastChargeCode ? b.credit : b.debit) += p.Amount;
                b.postings.push_back(&p);
                taken[i] = true;
            }
            // An account without picked postings ends here on its first pass and gets no receipt.
            if (b.postings.empty()) break;
            plan.push_back(std::move(b));
        }
    }

    // The meters start after the connection, the catalog query and the plan, so none of these
    // count towards the measured time.
    const CpuMeter cpu(conn->ServerPid());
    const auto start = std::chrono::steady_clock::now();
    // SQLite takes its write lock at once here, so no other writer can get between the reads and
    // the changes. PostgreSQL locks the postings row by row further down.
    conn->Exec(backend == Backend::SQLite ? "BEGIN IMMEDIATE" : "BEGIN");

    // The receipts, their numbers back in order.
    for (std::size_t first = 0; first < plan.size(); first += kChunk) {
        // The last chunk takes what is left: 2500 receipts go as 1000, 1000 and 500.
        const std::size_t n = std::min(kChunk, plan.size() - first);
        std::string sql =
            "INSERT INTO [dbo].[RECEIPT] ([Date],[Time],[Clerk],[Amount],[Folio]) "
            "VALUES ";
        std::vector<Param> params;
        // The amount bound here is only provisional; the completing update near the end replaces
        // it with the batch's net.
        for (std::size_t i = 0; i < n; ++i) {
            sql += i ? ",(?,?,?,?,?)" : "(?,?,?,?,?)";
            params.insert(params.end(), {D(target.BusinessDate), T(GetClockText()), T(target.Clerk),
                                         T("10"), T(plan[first + i].letter)});
        }
        std::vector<long long> keys;
        for (const NativeRow& r : w.Query(sql + " RETURNING [Invoice]", params))
            keys.push_back(std::atoll(r[0]->c_str()));
        // RETURNING promises no row order, so the numbers are sorted and dealt out in plan order.
        // It does not matter which inserted row had which number, because the completing update
        // writes account, amount and folio again by number.
        std::sort(keys.begin(), keys.end());
        if (keys.size() != n) throw std::runtime_error("not every receipt was added");
        for (std::size_t i = 0; i < n; ++i) plan[first + i].receipt = keys[i];
    }

    // The postings, chunk by chunk: locked and read, copied with the summaries, rewritten.
    std::vector<std::pair<const SetBatch*, const TransItem*>> all;
    // Lays the batches end to end. The entries point into plan, so plan must not grow or be
    // reordered from here on, and the postings of a batch stay adjacent, which the search for its
    // last posting relies on.
    for (const SetBatch& b : plan)
        for (const TransItem* p : b.postings) all.emplace_back(&b, p);
    const std::string copyFolio = kv::merge::TargetFolioCode(target.TargetFolio);
    for (std::size_t first = 0; first < all.size(); first += kChunk) {
        const std::size_t end = std::min(all.size(), first + kChunk);
        std::vector<Param> keys;
        for (std::size_t i = first; i < end; ++i) keys.push_back(I(all[i].second->Serial));
        // The columns are read by position below: 6 is Refer, 9 is Comment, and readAt names the
        // re-checked ones. Adding or moving a column here means changing those numbers too.
        std::string lock =
            "SELECT [Serial],[Register],[GstAcct],[GrpAcct],[CompanyAcct],[TransCode],[Refer],"
            "[Folio],[Amount],[Comment],[ReceiptNo],[ReceiptDate],[ReceiptTime],[Settled],"
            "[SettledClerk] FROM [dbo].[TRANS] WHERE [Serial] IN (" +
            Markers(end - first) + ")";
        // Keeps other sessions from changing the rows between this read and the rewrite. SQLite
        // has no such clause and already holds its write lock.
        if (backend == Backend::PostgreSQL) lock += " FOR UPDATE";
        // The IN list does not fix the order of the rows, so they are keyed by serial and looked
        // up in list order later.
        std::map<long long, NativeRow> read;
        for (NativeRow& r : w.Query(lock, keys)) read[std::atoll(r[0]->c_str())] = std::move(r);
        // A serial listed twice in the chunk would also leave the map short and end up here.
        if (read.size() != end - first) throw std::runtime_error("a posting is gone");

        // Copies and summaries in list order.
        std::vector<Param> copyRows, summaryRows;
        // Copies and summaries draw on one running ordinal, which starts again in each chunk.
        // Batches of two and one postings give copies 1 and 2, summary 3, copy 4, summary 5.
        std::size_t copies = 0, summaries = 0, ordinal = 0;
        for (std::size_t i = first; i < end; ++i) {
            const SetBatch& b = *all[i].first;
            const NativeRow& r = read.at(all[i].second->Serial);
            const std::string accountRoom = Trim(b.account->Room), name = Trim(b.account->GstName);
            // Eight values per row: the ordinal, the serial to join on, then the columns of
            // kCopyPerRow in their order.
            copyRows.insert(copyRows.end(),
                            {I(static_cast<long long>(++ordinal)), I(all[i].second->Serial),
                             T(kv::merge::CopyDescription(r[6] ? *r[6] : "", accountRoom, name)),
                             T(Trim(r[9] ? *r[9] : "")), I(b.account->GstAcct),
                             T(Trim(CutBytes(accountRoom, kv::merge::kTxfrRoomBytes))),
                             T(Trim(CutBytes(name, kv::merge::kTxfrNameBytes))), I(b.receipt)});
            ++copies;
            // The test looks at the whole list and not at the chunk, so a batch cut by a chunk
            // border still gets one summary, in the chunk with its last posting. If a batch fills
            // places 990 to 1009, the first chunk holds ten of its copies and no summary.
            if (i + 1 == all.size() || all[i + 1].first != &b) {
                const std::string net = FormatAmount(b.debit - b.credit);
                // The net is that of the whole batch, including postings copied in earlier chunks,
                // and fills Amount, ForeignAmount and MemoAmount alike.
                summaryRows.insert(
                    summaryRows.end(),
                    {I(static_cast<long long>(++ordinal)), I(b.account->Register),
                     I(b.account->GstAcct), T(b.letter), T(net), T(net), T(net), I(b.receipt)});
                ++summaries;
            }
        }
        // The three strings grow in step through kCopyColumns, so the nth target column, copy
        // value and summary value belong together. UNION ALL matches its two halves by position
        // alone.
        std::string columns, copySelect = "[c].[column1] AS [o]", summarySelect = "[g].[column1]";
        for (std::size_t k = 0; k < std::size(kCopyColumns); ++k) {
            const std::string c = kCopyColumns[k];
            columns += (k ? "," : "") + B(c);
            const int per = IndexOf(kCopyPerRow, c), shared = IndexOf(kCopyShared, c);
            // A copy's value comes from its own row, else from the shared row, else from the
            // posting itself. ValuesColumn counts from 0, so Refer, first in kCopyPerRow, is at 0
            // + 2, behind the ordinal and the serial.
            copySelect += "," +
                          (per >= 0      ? "[c]." + ValuesColumn(static_cast<size_t>(per) + 2)
                           : shared >= 0 ? "[k]." + ValuesColumn(static_cast<size_t>(shared))
                                         : "[s]." + B(c)) +
                          " AS [x" + std::to_string(k) + "]";
            // Only the ordinal comes before the summary's own values, hence + 1 here. A column in
            // neither list gets its catalog default.
            const int sPer = IndexOf(kSummaryPerRow, c), sShared = IndexOf(kSummaryShared, c);
            summarySelect +=
                "," + (sPer >= 0      ? "[g]." + ValuesColumn(static_cast<size_t>(sPer) + 1)
                       : sShared >= 0 ? "[h]." + ValuesColumn(static_cast<size_t>(sShared))
                                      : w.Default(kCopyColumns[k]));
        }
        // Selects the aliased values without the ordinal [o], which serves only to sort the rows
        // and has no column in the table.
        std::string outer;
        for (std::size_t k = 0; k < std::size(kCopyColumns); ++k)
            outer += (k ? ",[u].[x" : "[u].[x") + std::to_string(k) + "]";
        std::vector<std::string> copyTypes = {"[Serial]", "[Serial]"};
        for (const char* c : kCopyPerRow) copyTypes.push_back(B(c));
        std::vector<std::string> summaryTypes = {"[Serial]"};
        for (const char* c : kSummaryPerRow) summaryTypes.push_back(B(c));
        // The cross joins with the one-row lists [k] and [h] let the shared values be bound once
        // instead of per row. The summary half is left out when the chunk ends no batch, since its
        // value list would have no rows.
        const std::string insert =
            "INSERT INTO [dbo].[TRANS] (" + columns + ") SELECT " + outer + " FROM (SELECT " +
            copySelect + " FROM " + w.Values(copyTypes, copies, "[c]") +
            " JOIN [dbo].[TRANS] AS [s] ON [s].[Serial]=[c].[column2] CROSS JOIN " +
            w.Values(Bracketed(kCopyShared), 1, "[k]") + " WHERE [k].[column1] IS NOT NULL" +
            (summaries ? " UNION ALL SELECT " + summarySelect + " FROM " +
                             w.Values(summaryTypes, summaries, "[g]") + " CROSS JOIN " +
                             w.Values(Bracketed(kSummaryShared), 1, "[h]") +
                             " WHERE [g].[column1] IS NOT NULL AND [h].[column1] IS NOT NULL"
                       : std::string()) +
            ") AS [u] ORDER BY [u].[o]";
        // Values are bound by position, so they must follow the lists in the statement text:
        // copies, their shared row, summaries, their shared row.
        std::vector<Param> params = copyRows;
        const std::string clerk = TrimRight(target.Clerk);
        params.insert(params.end(),
                      {D(target.BusinessDate), I(2), I(3), I(-1), I(-1), I(target.TargetAcct),
                       I(-1), I(-1), I(target.TargetRegister), T(copyFolio)});
        // Without summaries the text has no markers for these values, so they must be left out
        // under the same condition.
        if (summaries) {
            params.insert(params.end(), summaryRows.begin(), summaryRows.end());
            params.insert(params.end(),
                          {I(-1),
                           I(-1),
                           D(target.BusinessDate),
                           D(target.BusinessDate),
                           D(target.BusinessDate),
                           T(GetClockText()),
                           T(TrimRight(GetClockText())),
                           I(kv::codes::kSummaryTransCode),
                           T(Trim(target.TargetRoom)),
                           T(kv::merge::SummaryDescription(target.TargetAcctType, target.TargetRoom,
                                                           target.TargetName)),
                           T(""),
                           T("1"),
                           T("0"),
                           T(kv::merge::kSummaryComment),
                           I(1),
                           T(clerk),
                           T(clerk),
                           I(3),
                           I(-1),
                           I(-1)});
        }
        // A copy whose posting does not join drops out without an error from the database; the
        // count is what reveals it.
        if (w.Run(insert, params) != static_cast<long>(copies + summaries))
            throw std::runtime_error("not every copy and summary was added");

        // The rewrite, each row while it holds what was read.
        std::vector<Param> rewrite = {I(2), D(target.BusinessDate), T(GetClockText()),
                                      T(target.Clerk)};
        std::vector<std::string> types = {"[Serial]", "[ReceiptNo]"};
        for (const char* c : kRecheck) types.push_back(B(c));
        // Entry k says where kRecheck[k] stands in the locking select: Settled is at 13, TransCode
        // at 5, Amount at 8. Both lists must change together.
        const int readAt[] = {13, 5, 8, 1, 2, 3, 4, 7};  // kRecheck in the lock's columns
        for (std::size_t i = first; i < end; ++i) {
            const NativeRow& r = read.at(all[i].second->Serial);
            rewrite.push_back(I(all[i].second->Serial));
            rewrite.push_back(I(all[i].first->receipt));
            for (int at : readAt) rewrite.push_back(Read(r[static_cast<std::size_t>(at)]));
        }
        // The markers of the SET clause come before those of the value list, which is why the four
        // shared values open the parameters. Each posting then adds ten: serial, receipt and the
        // eight re-checked values.
        std::string update =
            "UPDATE [dbo].[TRANS] SET [Settled]=?,[ReceiptNo]=[v].[column2],[ReceiptDate]=?,"
            "[ReceiptTime]=?,[SettledClerk]=? FROM " +
            w.Values(types, end - first, "[v]") + " WHERE [dbo].[TRANS].[Serial]=[v].[column1]";
        // Settled, at k = 0, is compared with the third list column, after serial and receipt. The
        // comparison has to be null-safe because a plain = is never true for two NULLs, and such a
        // row would not be updated.
        for (std::size_t k = 0; k < std::size(kRecheck); ++k)
            update += " AND " +
                      w.NullSafe("[dbo].[TRANS]." + B(kRecheck[k]), "[v]." + ValuesColumn(k + 2));
        // A posting that no longer holds what was read matches nothing, leaves the count short and
        // stops the merge.
        if (w.Run(update, rewrite) != static_cast<long>(end - first))
            throw std::runtime_error("not every posting was rewritten");
    }

    // The receipts completed, the source folios and profiles, the target.
    std::vector<Param> complete = {D(target.BusinessDate),
                                   T(GetClockText()),
                                   T(target.Clerk),
                                   I(target.TargetAcct),
                                   T(TrimRight(target.TargetRoom)),
                                   T(kv::merge::TargetFolioCode(target.TargetFolio))};
    for (const SetBatch& b : plan)
        complete.insert(complete.end(), {I(b.receipt), I(b.account->GstAcct),
                                         T(FormatAmount(b.debit - b.credit)), T(b.letter)});
    // The six values shared by all receipts are bound first, then four per batch. This is where
    // the receipt gets its account and its real amount.
    w.Run(
        "UPDATE [dbo].[RECEIPT] SET [Date]=?,[Time]=?,[Clerk]=?,[TxfrGstAcct]=?,[TxfrRoom]=?,"
        "[TxfrFolio]=?,[CityLedger]=0,[TxfrAcctType]=0,[GstAcct]=[v].[column2],[Amount]=[v]."
        "[column3],[Folio]=[v].[column4] FROM " +
            kv::db::TypedValues(w.Dialect(), "[dbo].[RECEIPT]",
                                {"[Invoice]", "[GstAcct]", "[Amount]", "[Folio]"}, plan.size(),
                                "[v]") +
            " WHERE [dbo].[RECEIPT].[Invoice]=[v].[column1]",
        complete);
    std::vector<Param> folios;
    // One row per batch, as a folio is found by account and letter together.
    for (const SetBatch& b : plan)
        folios.insert(folios.end(), {I(b.account->GstAcct), T(Trim(b.letter)),
                                     T(FormatAmount(b.debit - b.credit))});
    // The net moves out of the source folio: with a net of 70, Txfred rises by 70 and Balance
    // falls by 70. The database adds to the current values, so no earlier read is needed.
    w.Run(
        "UPDATE [dbo].[FOLIO] SET [Txfred]=[dbo].[FOLIO].[Txfred]+[v].[column3],[Balance]=[dbo]."
        "[FOLIO].[Balance]-[v].[column3] FROM " +
            kv::db::TypedValues(w.Dialect(), "[dbo].[FOLIO]", {"[GstAcct]", "[Code]", "[Balance]"},
                                plan.size(), "[v]") +
            " WHERE [dbo].[FOLIO].[GstAcct]=[v].[column1] AND [dbo].[FOLIO].[Code]=[v].[column2]",
        folios);
    std::vector<Param> profiles = {T(target.Clerk), D(target.BusinessDate), T(GetClockText())};
    std::size_t changed = 0;
    // An UPDATE with FROM applies only one matching list row to a target row, so an account's
    // letters are summed first. Its batches are adjacent in plan: nets of 70 and -20 become one
    // row of 50. The inner loop moves i on.
    for (std::size_t i = 0; i < plan.size();) {
        double net = 0;
        const MergeAccount* a = plan[i].account;
        for (; i < plan.size() && plan[i].account == a; ++i) net += plan[i].debit - plan[i].credit;
        // The tolerance absorbs rounding in the double sums. An account whose letters cancel out
        // keeps its profile untouched, change clerk and date included.
        if (std::fabs(net) <= 0.0001) continue;
        profiles.insert(profiles.end(), {I(a->GstAcct), T(FormatAmount(net))});
        ++changed;
    }
    // When every account nets to zero there are no rows for the value list, so the statement is
    // not sent.
    if (changed)
        w.Run(
            "UPDATE [dbo].[GstProfile] SET [ChangeClerk]=?,[ChangeDate]=?,[ChangeTime]=?,"
            "[Debit]=[dbo].[GstProfile].[Debit]+[v].[column2],[Balance]=[dbo].[GstProfile]."
            "[Balance]-[v].[column2] FROM " +
                kv::db::TypedValues(w.Dialect(), "[dbo].[GstProfile]", {"[Acct]", "[Balance]"},
                                    changed, "[v]") +
                " WHERE [dbo].[GstProfile].[Acct]=[v].[column1]",
            profiles);
    // The transaction is still open when the connection is handed over here, together with the
    // meters and the statement count.
    return FinishNative(*conn, target, tickedDebit, tickedCredit, cpu, start, w.statements);
}

}  // namespace kvbench
