// Cases 3, 4 and 5: the merge dialog on Qt's offscreen platform, through its real widgets.
//
// Case 3 times from the constructor to the first turn of the dialog's own event loop, after
// the pending events (the grids' rows, the first paint) are handled: construction, LoadTrans,
// the tree, the group and item grids and FillTransGrid. Its lower bound runs the same SELECTs
// through the db layer alone (record sets walked to their end, free queries read by field).
//
// Case 4 works the open dialog with every posting shown: "&R. 刷 新" (FillTransGrid with its
// CalcTotal), "&S. 全 选" and a header click on the amount column, each until the view has
// caught up. Its lower bound fills a plain in-memory table with the same 160,000 texts.
//
// Case 5 opens the dialog once in a child process and reports its peak resident memory.
#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

#include "bench/Cases.h"
#include "bench/WhenReady.h"
#include "combine/AccountSetBuilder.h"
#include "combine/PostingLoader.h"
#include "combine/PostingView.h"
#include "combine/TransCodes.h"
#include "dialogs/KolvisarDlg.h"
#include "dialogs/KolvisarTemplate.h"
#include "grid/GridWidget.h"
#include "module/HostContext.h"
#include "module/ModuleState.h"
#include "platform/db/Recordset.h"
#include "platform/text/Amount.h"
#include "platform/text/Format.h"
#include "records/GstLogTbl.h"
#include "records/GstProfileTbl.h"
#include "records/ReservationTbl.h"
#include "records/TransTbl.h"

namespace kvbench {

namespace {

using Clock = std::chrono::steady_clock;
using kv::text::Format;
using namespace kv::dialogs;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lets the views catch up: queued row announcements, layout, paint.
void Flush() {
    // Two rounds, because handling the first events can post new ones, such as a layout that asks
    // for a paint.
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// The module state takes separate connections for updates and for queries, so each dialog run
// opens both, as the program's own would be handed in.
struct Connections {
    CDatabase update, query;
    explicit Connections(const BenchDb& db) {
        update.SetLoginTimeout(30);
        update.OpenEx(db.ConnectString());
        query.SetLoginTimeout(30);
        query.OpenEx(db.ConnectString());
    }
};

// Opens the merge dialog as the room dialog does, runs `inside` once it is ready, closes it.
// Returns the milliseconds from the constructor to ready.
double OpenDialog(const BenchDb& db, const HotelFacts& facts,
                  const std::function<void(CKolvisarDlg&)>& inside = {}) {
    // The order of these locals matters: they are destroyed in reverse, so the dialog goes first,
    // then the module state, and last the connections that both use.
    Connections c(db);
    kv::module::ScopedModuleState state(facts.host, &c.update, &c.query);
    double ms = 0;
    std::string failure;
    // Started after connecting, so that logging in to the database is not part of the figure.
    const auto start = Clock::now();
    CKolvisarDlg dialog(nullptr, facts.roomText);
    // Handled by the dialog's own event loop once its opening, the load included, has ended.
    WhenNoWorkPending([&] {
        // The pending rows and the first paint belong to the opening, so they are flushed before
        // the time is taken.
        Flush();
        ms = MsSince(start);
        // An exception must not travel through Qt's event loop. It is kept as text, the dialog is
        // still closed, and the error is thrown again once DoModal has returned.
        try {
            // If the view's model had fewer rows than the grid, the clock would have stopped
            // before the opening was really done.
            const auto* view = dialog.PostingGrid.Widget();
            if (!view || view->model()->rowCount() != dialog.PostingGrid.GetRowCount())
                throw std::runtime_error("the posting grid's view has not caught up");
            // Runs after ms is taken, so its work does not count in the returned time.
            if (inside) inside(dialog);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        dialog.EndDialog(IDCANCEL);
    });
    // Blocks until the callback above has ended the dialog; ms and failure are set only from here
    // on.
    dialog.DoModal();
    if (!failure.empty()) throw std::runtime_error(failure);
    return ms;
}

template <class Set>
void WalkRows(Set& rs) {
    if (rs.GetRecordCount() > 0)
        for (; !rs.IsEOF(); rs.MoveNext()) {
        }
}

// The SELECTs of the dialog's opening, through the db layer only. Returns the milliseconds.
double OpenSelects(CDatabase& db, const HotelFacts& facts) {
    const auto start = Clock::now();
    int32_t roomCount = 0;
    // Turning the room text into the IN list is inside the timed part, as the first SELECT cannot
    // be built without it.
    const std::string rooms = RoomCondition(facts.roomText, roomCount);
    std::vector<std::pair<int32_t, int32_t>> stays;
    {
        // Finds the stays in the chosen rooms, without the target account. The pairs collected
        // here drive the posting SELECTs below, one for each stay.
        CGstLogTbl rs(&db);
        rs.m_strSort = "Reservation.Room";
        rs.m_strFilter = Format(
            "Reservation.GstAcct=GstProfile.Acct and (reservation.Status=4 or "
            "Reservation.status=32) and reservation.GstAcct<>%d and reservation.Room in(%s)",
            facts.host.TargetAcct, rooms.c_str());
        rs.Open();
        if (rs.GetRecordCount() > 0)
            for (; !rs.IsEOF(); rs.MoveNext()) stays.emplace_back(rs.Register, rs.Acct);
    }
    {
        // This set and the next one, for the target's reservation and profile, are only opened and
        // counted. Their values are not used; they stand for the cost of the queries.
        CReservationTbl rs(&db);
        rs.m_strFilter = Format("Register=%d", facts.host.TargetRegister);
        rs.Open();
        rs.GetRecordCount();
    }
    {
        CGstProfileTbl rs(&db);
        rs.m_strFilter = Format("Acct=%d", facts.host.TargetAcct);
        rs.Open();
        rs.GetRecordCount();
    }
    long postings = 0;
    {
        CTransTbl rs(&db);
        rs.m_strSort = "Folio, Serial";
        bool opened = false;
        // One record set serves every stay: the first filter is opened, later ones are requeried.
        // With 500 stays that is one Open and 499 Requery calls.
        for (const auto& [reg, acct] : stays) {
            rs.m_strFilter = Format("Register=%d and GstAcct=%d and settled=0", reg, acct);
            if (opened) {
                rs.Requery();
            } else {
                rs.Open();
                opened = true;
            }
            if (rs.GetRecordCount() > 0)
                for (; !rs.IsEOF(); rs.MoveNext()) ++postings;
        }
    }
    // The item groups and the item codes are free queries without a record class, so their columns
    // are fetched one by one to make the reading part of the cost.
    for (const std::string& sql :
         {std::string(
              "SELECT [Code],[Descp] FROM [dbo].[TRNGRP] WHERE TRNGRP.Status=1 ORDER BY [Code]"),
          TransCodeStatement({})}) {
        CRecordset rs(&db);
        rs.Open(CRecordset::snapshot, sql.c_str());
        if (rs.GetRecordCount() > 0)
            for (; !rs.IsEOF(); rs.MoveNext()) {
                std::string code, descp;
                rs.GetFieldValue("Code", code);
                // The short picks the overload that takes a column index. Indexes start at 0, so 1
                // is the second column, Descp in the first statement.
                rs.GetFieldValue(short{1}, descp);
            }
    }
    const double ms = MsSince(start);
    // A bound that read fewer postings than the hotel holds would be too low and make the
    // comparison worthless. The check comes after the time is taken.
    if (postings != facts.postings)
        throw std::runtime_error(Format("the selects read %ld postings", postings));
    return ms;
}

// The posting grid's 16 texts of every posting, in a plain table (row after row).
std::vector<std::string> PlainTable(const AccountSet& accounts, const Postings& postings) {
    // Looks up a posting's account by register and account number together. The map keeps pointers
    // into accounts, which must not change while the table is built.
    std::map<std::pair<int32_t, int32_t>, const MergeAccount*> byStay;
    for (const MergeAccount& a : accounts) byStay.emplace(std::pair{a.Register, a.GstAcct}, &a);
    std::vector<std::string> cells;
    // Reserved in full, so that the bound does not pay for regrowing: 10,000 postings of 16
    // columns are 160,000 strings.
    cells.reserve(postings.Count() * kPostingColumnCount);
    char buf[32];
    auto number = [&](long v) {
        std::snprintf(buf, sizeof buf, "%ld", v);
        cells.emplace_back(buf);
    };
    for (std::size_t i = 0; i < postings.Count(); ++i) {
        const TransItem& p = postings[i];
        // Throws std::out_of_range if a posting belongs to none of the accounts, rather than
        // producing a row without a name.
        const MergeAccount& a = *byStay.at({p.Register, p.GstAcct});
        cells.emplace_back("0");
        cells.emplace_back(p.Room);
        cells.emplace_back(a.GstName);
        number(a.GstAcct);
        number(a.Register);
        cells.emplace_back(StatusText(p.Settled));
        number(p.TransCode);
        cells.emplace_back(kv::text::AmountText(SignedAmount(p), false));
        cells.emplace_back(p.Folio);
        cells.emplace_back(p.Date);
        cells.emplace_back(p.Time);
        cells.emplace_back(p.Refer);
        cells.emplace_back(p.Comment);
        cells.emplace_back(p.MemoDate);
        cells.emplace_back(p.Clerk);
        // The last column is the posting's index in the array, not a value from the database.
        number(static_cast<long>(i));
    }
    return cells;
}

// Throws instead of returning null, so callers can click at once. Inside OpenDialog's callback the
// exception ends up as its failure text.
QAbstractButton* Button(CKolvisarDlg& dialog, int id) {
    auto* b = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(id));
    if (!b) throw std::runtime_error(Format("no button %d", id));
    return b;
}

// Peak and current resident set of this process, in kB (/proc/self/status).
long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    // Reads the first word of each line and skips the rest until it matches. The field must
    // include the colon, as in "VmHWM:"; a field that is not found gives 0.
    while (in >> key) {
        if (key == field) {
            in >> value;
            return value;
        }
        in.ignore(4096, '\n');
    }
    return 0;
}

// Times are medians in milliseconds over the rounds of WorkGrid; totalsPerTickAll comes from the
// last round only.
struct GridFigures {
    double refresh = 0, tickAll = 0, sort = 0, plain = 0;
    double reload = 0;    // LoadTrans alone into a new array, for the notes
    double rowsOnly = 0;  // BuildPostingRows alone: the texts, without the grid
    double fillOnly = 0;  // FillTransGrid without the view catching up
    long rows = 0;
    int totalsPerTickAll = 0;
    std::size_t textBytes = 0, itemBytes = 0;
};

// Needs an open dialog with its postings loaded, and n of at least 1 for the medians. The first
// loop takes the plain table and the three user actions in turn; the other two time single pieces
// for the notes.
GridFigures WorkGrid(CKolvisarDlg& dialog, int n) {
    GridFigures g;
    g.rows = dialog.PostingGrid.GetRowCount();
    std::vector<double> refresh, tickAll, sort, plain, reload;
    for (int i = 0; i < n; ++i) {
        auto start = Clock::now();
        // The table lives until the end of the round, so freeing its strings falls outside the
        // plain figure.
        std::vector<std::string> table = PlainTable(dialog.Accounts(), *dialog.LoadedPostings());
        plain.push_back(MsSince(start));
        g.textBytes = 0;
        for (const std::string& t : table) g.textBytes += t.size();

        start = Clock::now();
        Button(dialog, IDC_REFRESH)->click();
        Flush();
        refresh.push_back(MsSince(start));

        // The counter runs on for the dialog's whole life, so the difference tells how often one
        // tick-all computed the total: once, or again for many rows.
        const int before = dialog.TEST_TotalComputations();
        start = Clock::now();
        Button(dialog, IDC_POSTING_ALL)->click();
        Flush();
        tickAll.push_back(MsSince(start));
        g.totalsPerTickAll = dialog.TEST_TotalComputations() - before;

        // A header click on the amount column: ascending, then descending on the next run.
        start = Clock::now();
        dialog.PostingGrid.CellClick(kColAmount, 0);
        Flush();
        sort.push_back(MsSince(start));
    }
    std::vector<double> rowsOnly, fillOnly;
    for (int i = 0; i < n; ++i) {
        Postings copy = *dialog.LoadedPostings();
        // Takes in each item code that occurs, so that choosing by code leaves no posting out. The
        // copy and this set are made before the clock starts.
        std::unordered_set<int32_t> codes;
        for (const TransItem& p : copy) codes.insert(p.TransCode);
        auto start = Clock::now();
        const auto built = BuildPostingRows(dialog.Accounts(), copy, {}, codes);
        rowsOnly.push_back(MsSince(start));
        start = Clock::now();
        dialog.FillTransGrid();
        fillOnly.push_back(MsSince(start));
        // Outside the timing, but needed: without it the queued view work would pile up and be
        // handled in some later measurement.
        Flush();
    }
    for (int i = 0; i < n; ++i) {
        // A load into a new array, as the dialog's opening does it.
        Postings fresh;
        const auto start = Clock::now();
        // QueryDb() gives the query connection of the module state, so this works only while
        // OpenDialog's state is in place. The dialog's own postings stay as they are.
        kv::dialogs::LoadTrans(*QueryDb(), dialog.Accounts(), fresh);
        reload.push_back(MsSince(start));
    }
    g.rowsOnly = Median(rowsOnly);
    g.fillOnly = Median(fillOnly);
    // Counts the TransItem objects themselves; memory that an item might hold elsewhere is not in
    // sizeof.
    g.itemBytes = dialog.LoadedPostings()->Count() * sizeof(TransItem);
    g.refresh = Median(refresh);
    g.tickAll = Median(tickAll);
    g.sort = Median(sort);
    g.plain = Median(plain);
    g.reload = Median(reload);
    return g;
}

// Lets the folio and the GBK bytes of the clerk pass through a shell command line as plain digits:
// "AB" becomes "4142". The loop variable is unsigned because a negative char would print as more
// than the two digits buf has room for.
std::string Hex(const std::string& bytes) {
    std::string out;
    char buf[3];
    for (unsigned char ch : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", ch);
        out += buf;
    }
    return out;
}

// The inverse of Hex: "4142" gives "AB". A single digit left over at the end is ignored.
std::string Unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

// baseKb is the resident size before the dialog, peakKb the highest until it was ready; the byte
// counts are the size of the data itself, for comparison.
struct Memory {
    long baseKb = 0, peakKb = 0;
    std::size_t itemBytes = 0, textBytes = 0;
};

// Runs case 5 in a child process (its own peak, nothing of the other cases in it).
Memory MeasureMemory(const Hotel& hotel) {
    const HotelFacts& f = hotel.facts;
    // The path holds this process's number because popen runs a shell, for which /proc/self/exe
    // would be the shell itself. The order of the arguments must match MemoryChild. Name and room
    // text go in unquoted, so they must hold no blanks or shell characters; the room text of
    // BuildHotel is digits and commas.
    const std::string command = Format(
        "/proc/%d/exe --memory-child %s %s %d %d %s %lld %s %s", getpid(),
        hotel.db->backend() == Backend::SQLite ? "sqlite" : "postgresql", hotel.db->name().c_str(),
        f.host.TargetAcct, f.host.TargetRegister, Hex(f.host.TargetFolio).c_str(),
        static_cast<long long>(f.host.BusinessDate.GetTime()), Hex(f.host.Clerk).c_str(),
        f.roomText.c_str());
    FILE* child = popen(command.c_str(), "r");
    if (!child) throw std::runtime_error("cannot start the memory child");
    Memory m;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, child) != nullptr;
    // Closed before anything is judged, so the child is waited for on the failing paths too. A
    // result counts only with a line read, exit status 0 and all four numbers parsed.
    const int status = pclose(child);
    if (!read || status != 0 ||
        std::sscanf(line, "%ld %ld %zu %zu", &m.baseKb, &m.peakKb, &m.itemBytes, &m.textBytes) != 4)
        throw std::runtime_error("the memory child failed: " + std::string(line));
    return m;
}

ResultRow Row(const char* id, const std::string& what, const Hotel& hotel, double figure,
              double bound, double goal, int runs, std::string note = {}) {
    return TimeRow(id, what, BackendLabel(hotel.db->backend()), DataLabel(hotel.facts), figure,
                   bound, goal, runs, std::move(note));
}

}  // namespace

double ProfileOpen(const Hotel& hotel, bool gridWork) {
    if (!gridWork) return OpenDialog(*hotel.db, hotel.facts);
    GridFigures g;
    OpenDialog(*hotel.db, hotel.facts, [&](CKolvisarDlg& dialog) { g = WorkGrid(dialog, 5); });
    // Details go to stderr; the value returned is only the sum of the refresh, tick-all and sort
    // medians.
    std::fprintf(stderr,
                 "grid work, medians of 5: refresh %.1f ms, tick-all %.1f ms, sort %.1f ms, "
                 "plain table %.1f ms; BuildPostingRows %.1f ms, FillTransGrid without the view "
                 "%.1f ms\n",
                 g.refresh, g.tickAll, g.sort, g.plain, g.rowsOnly, g.fillOnly);
    return g.refresh + g.tickAll + g.sort;
}

void DialogCases(const Options& options, const Hotel& large, const Hotel& small,
                 std::vector<ResultRow>& rows) {
    const int n = options.runs;
    // In turn, so that the figures see the same conditions of a shared machine.
    std::vector<double> openLarge, openSmall, selects;
    {
        // The connections for the bare SELECTs are opened once, ahead of the runs. OpenDialog also
        // connects before its clock starts, so neither side counts the login.
        Connections c(*large.db);
        for (int i = 0; i < n; ++i) {
            selects.push_back(OpenSelects(c.query, large.facts));
            openLarge.push_back(OpenDialog(*large.db, large.facts));
            openSmall.push_back(OpenDialog(*small.db, small.facts));
        }
    }
    GridFigures g;
    // One opening is enough here: WorkGrid repeats its actions n times inside the same dialog.
    OpenDialog(*large.db, large.facts, [&](CKolvisarDlg& dialog) { g = WorkGrid(dialog, n); });
    // The grid figures hold only if no posting is filtered away, as the plain table has all of
    // them.
    if (g.rows != large.facts.postings)
        throw std::runtime_error(Format("the posting grid shows %ld rows", g.rows));

    rows.push_back(Row("3",
                       "Opening the merge dialog until ready vs its SELECTs through the db layer",
                       large, Median(openLarge), Median(selects), 2, n,
                       Format("of which LoadTrans about %.0f ms (the same load into a new "
                              "array) and the posting grid's fill about %.0f ms",
                              g.reload, g.refresh)));
    // Here the small hotel's time takes the place of the bound: growth in step with the postings
    // gives a ratio near 10, and 11 leaves some room.
    ResultRow r = Row("3b", "Opening linearity: 10 times the postings", large, Median(openLarge),
                      Median(openSmall), 11, n);
    // Row names only the hotel it is given, so the label is replaced to show both sizes.
    r.data = DataLabel(large.facts) + " vs " + DataLabel(small.facts);
    rows.push_back(r);

    const std::string grid = Format("%ld rows shown, 200 item codes", g.rows);
    r = Row("4a",
            "Filter change: \"&R. 刷 新\" (FillTransGrid + CalcTotal) vs a plain table of "
            "the 160,000 texts",
            large, g.refresh, g.plain, 3, n,
            grid + Format("; the texts (BuildPostingRows) %.1f ms, FillTransGrid without the "
                          "view catching up %.1f ms",
                          g.rowsOnly, g.fillOnly));
    rows.push_back(r);
    r = Row("4b", "\"&S. 全 选\" vs the plain table", large, g.tickAll, g.plain, 3, n,
            Format("total computed %d time(s)", g.totalsPerTickAll));
    rows.push_back(r);
    r = Row("4c", "Header click, sort by amount vs the plain table", large, g.sort, g.plain, 3, n,
            grid);
    rows.push_back(r);

    // The child opens the database by name while this process keeps the template; its peak is not
    // raised by the dialogs opened above.
    const Memory m = MeasureMemory(large);
    r = Row("5", "Peak resident memory of case 3 vs the postings' texts and numbers", large,
            m.peakKb / 1024.0, (m.itemBytes + m.textBytes) / (1024.0 * 1024.0), 150, 1,
            Format("before the dialog %.0f MB; %zu bytes of TransItem, %zu bytes of grid texts",
                   m.baseKb / 1024.0, m.itemBytes, m.textBytes));
    r.unit = "MB";
    // The goal of 150 is a size in MB, not a factor over the bound. Both figures are converted to
    // MB: 153,600 kB would be 150.
    r.absoluteGoal = true;
    rows.push_back(r);
}

int MemoryChild(int argc, char** argv) {
    // Ten are the program, the --memory-child flag and the eight values that MeasureMemory writes.
    if (argc != 10) {
        std::fprintf(stderr,
                     "usage: --memory-child BACKEND NAME ACCT REGISTER FOLIO DATE CLERK "
                     "ROOMS\n");
        return 2;
    }
    const Backend backend =
        std::string(argv[2]) == "sqlite" ? Backend::SQLite : Backend::PostgreSQL;
    // Attached, not created: the database belongs to the parent process and must still be there
    // when this one ends.
    auto db = BenchDb::Attach(backend, argv[3]);
    HotelFacts f;
    f.host.TargetAcct = std::atoi(argv[4]);
    f.host.TargetRegister = std::atoi(argv[5]);
    f.host.TargetAcctType = kv::codes::kGuestAccount;
    f.host.TargetFolio = Unhex(argv[6]);
    // The date travels as the seconds of GetTime, so it needs no date format.
    f.host.BusinessDate = CTime(std::atoll(argv[7]));
    f.host.Clerk = Unhex(argv[8]);
    f.roomText = argv[9];

    Memory m;
    try {
        Connections c(*db);
        // Taken with both connections open, so the memory of the database driver counts as base
        // and not as the dialog's.
        m.baseKb = StatusKb("VmRSS:");
        kv::module::ScopedModuleState state(f.host, &c.update, &c.query);
        CKolvisarDlg dialog(nullptr, f.roomText);
        WhenNoWorkPending([&] {
            Flush();
            // Must be read before PlainTable is called below: its strings would raise the peak,
            // and that never falls again.
            m.peakKb = StatusKb("VmHWM:");
            const Postings& postings = *dialog.LoadedPostings();
            m.itemBytes = postings.Count() * sizeof(TransItem);
            for (const std::string& t : PlainTable(dialog.Accounts(), postings))
                m.textBytes += t.size();
            dialog.EndDialog(IDCANCEL);
        });
        dialog.DoModal();
    } catch (const std::exception& e) {
        // The message goes to stderr, as the parent reads stdout for the numbers; the exit status
        // 1 makes MeasureMemory throw.
        std::fprintf(stderr, "memory child: %s\n", e.what());
        return 1;
    }
    // The parent reads one line and parses it in this order, so nothing else may be printed to
    // stdout before it.
    std::printf("%ld %ld %zu %zu\n", m.baseKb, m.peakKb, m.itemBytes, m.textBytes);
    return 0;
}

}  // namespace kvbench
