#include "dialogs/KolvisarDlg.h"

#include <QDialog>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>

#include "combine/AccountSetBuilder.h"
#include "combine/MergePreview.h"
#include "combine/MergeRun.h"
#include "combine/PostingLoader.h"
#include "combine/TransCodes.h"
#include "dialogs/KolvisarTemplate.h"
#include "dialogs/SplitDlg.h"
#include "dialogs/WorkRunner.h"
#include "module/HostContext.h"
#include "platform/db/Exception.h"
#include "platform/db/Operation.h"
#include "platform/text/Cut.h"
#include "platform/text/Gbk.h"
#include "platform/text/ListField.h"
#include "platform/text/Trace.h"
#include "platform/ui/Framework.h"

using kv::text::Gbk;
using namespace kv::dialogs;

namespace {

// A room-tree node's text is built in a buffer of 100 bytes.
constexpr std::size_t kNodeTextBytes = 99;
// RunAction code that sorts the block by the sort keys.
constexpr short kActionSort = 25;
constexpr short kSpaceKey = 32;

// Sets the filling flag for its lifetime, so that the tick events a fill raises are ignored;
// cleared on every way out.
class FillingScope {
  public:
    explicit FillingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FillingScope() { flag_ = false; }
    FillingScope(const FillingScope&) = delete;
    FillingScope& operator=(const FillingScope&) = delete;

  private:
    bool& flag_;
};

std::string CellAt(CSpreadSheet& grid, long column, long row) {
    grid.SetCurrentRow(row);
    grid.SetCurrentColumn(column);
    return grid.GetCellText();
}

void WriteCell(CSpreadSheet& grid, long column, const std::string& text) {
    grid.SetCurrentColumn(column);
    grid.SetCellText(text);
}

}  // namespace

CKolvisarDlg::CKolvisarDlg(QWidget* parent, std::string roomText)
    : CDialog(KolvisarTemplate(), parent) {
    if (!QueryDb() || !UpdateDb()) throw std::logic_error("merge dialog: no open connections");
    // Read before the window exists: the dialog that starts this one waits meanwhile.
    MergeScope scope;
    const HostContext host = g_Host;
    RunReadsOffUi(nullptr, Gbk("正在读取帐目"),
                  [&](CDatabase& queryDb) { scope = BuildMergeScope(queryDb, host, roomText); });
    roomList_ = std::move(scope.RoomList);
    roomCount_ = scope.RoomCount;
    accounts_ = std::move(scope.Accounts);
    targetRoom_ = std::move(scope.TargetRoom);
    targetName_ = std::move(scope.TargetName);
    TotalText.clear();

    OnCommand(IDC_ITEM_ALL, [this] { RunHandler("item tick all", [this] { SetItemTicks("1"); }); });
    OnCommand(IDC_ITEM_CLEAR,
              [this] { RunHandler("item untick all", [this] { SetItemTicks("0"); }); });
    OnCommand(IDC_REFRESH, [this] { RunHandler("refresh", [this] { Refresh(); }); });
    OnCommand(IDC_POSTING_ALL,
              [this] { RunHandler("posting tick all", [this] { SetPostingTicks("1"); }); });
    OnCommand(IDC_POSTING_CLEAR,
              [this] { RunHandler("posting untick all", [this] { SetPostingTicks("0"); }); });
    OnCommand(IDC_SPLIT, [this] { RunHandler("split", [this] { SplitPosting(); }); });
    OnSelChange(IDC_ROOM_TREE, [this] { RunHandler("room tree", [this] { FillTransGrid(); }); });

    GroupGrid.CellClick = [this](long, long) {
        RunHandler("group grid click", [this] { OnGroupChange(); });
    };
    GroupGrid.KeyUp = [this](short& keyCode, short) {
        if (keyCode == kSpaceKey) RunHandler("group grid key", [this] { OnGroupChange(); });
    };
    ItemGrid.CheckClick = [this](long column, long, short) {
        if (column == kItemColTick && !filling_)
            RunHandler("item tick", [this] { FillTransGrid(); });
    };
    PostingGrid.CheckClick = [this](long column, long row, short buttonDown) {
        if (column == kColTick && !filling_)
            RunHandler("posting tick", [this, row, buttonDown] {
                // An unticked row moves nothing, and no part of it either.
                if (!buttonDown) DropSplit(row);
                CalcTotal();
            });
    };
    PostingGrid.CellClick = [this](long column, long row) {
        currentRow_ = row;  // the row "&P. 拆 分" acts on (a header click: none)
        RunHandler("posting sort", [this, column, row] { SortTransGrid(column, row); });
    };
}

CKolvisarDlg::~CKolvisarDlg() = default;

void CKolvisarDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ROOM_TREE, RoomTree);
    DDX_Control(dx, IDC_ITEM_GRID, ItemGrid);
    DDX_Control(dx, IDC_GROUP_GRID, GroupGrid);
    DDX_Control(dx, IDC_POSTING_GRID, PostingGrid);
    DDX_Text(dx, IDC_TOTAL_TEXT, TotalText);
}

bool CKolvisarDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    RunHandler("opening", [this] { Open(); });
    return true;
}

void CKolvisarDlg::Open() {
    RoomTree.DeleteAllItems();
    LoadTrans(Gbk("正在读取帐目"));
    FillRoomTree();
    FillGroupGrid();
    FillItemGrid();
    FillTransGrid();
    // An error while opening ends the opening: the dialog shows what was filled, and nothing
    // can be merged from a list that was not loaded.
    opened_ = true;
    if (QWidget* merge = GetDlgItem(IDOK)) merge->setEnabled(true);
}

void CKolvisarDlg::Refresh() {
    // The list as loaded is filtered again. A list that could not be loaded (the database was
    // gone) is read again first, on its connection opened again, so that the dialog works
    // again without leaving it.
    if (!opened_) return Open();
    if (!listLoaded_) LoadTrans(Gbk("正在读取帐目"));
    FillTransGrid();
}

void CKolvisarDlg::OnDestroy() {
    AccountSet().swap(accounts_);
    postings_.reset();
    CDialog::OnDestroy();
}

Postings& CKolvisarDlg::CurrentPostings() {
    return postings_ ? *postings_ : noPostings_;
}

// --- postings ------------------------------------------------------------------------------

void CKolvisarDlg::LoadTrans(const std::string& heading) {
    if (!postings_) postings_.emplace();
    listLoaded_ = false;
    CDatabase* queryDb = QueryDb();
    try {
        // Off the UI thread; a long load shows its progress over the dialog and cannot be
        // cancelled. A connection lost in an earlier failure is opened again first; one
        // operation's reads: a session found lost costs no failure when the server is back.
        RunWork(this, {heading, Gbk("个帐户"), false}, [&](WorkProgress& progress) {
            kv::db::RunReads(*queryDb, [&] {
                kv::dialogs::LoadTrans(*queryDb, accounts_, *postings_, &progress);
            });
        });
        listLoaded_ = true;
    } catch (...) {
        // A list read only in part is not offered: the grid's index column must name postings
        // of one complete load.
        postings_->Reset();
        throw;
    }
}

TreeFilter CKolvisarDlg::GetTreeFilter() const {
    TreeFilter filter;
    HTREEITEM node = RoomTree.GetSelectedItem();
    if (!node) return filter;
    filter.text = RoomTree.GetItemText(node);
    HTREEITEM parent = RoomTree.GetParentItem(node);
    if (!parent)
        filter.depth = 0;
    else if (!RoomTree.GetParentItem(parent))
        filter.depth = 1;
    else
        filter.depth = 2;
    return filter;
}

void CKolvisarDlg::FillTransGrid() {
    ++transGridFills_;
    currentRow_ = 0;
    {
        FillingScope filling(filling_);
        PostingGrid.SetRowCount(0);
        TreeFilter filter = GetTreeFilter();

        // The ticked codes, read once for the whole fill.
        std::vector<ItemRow> items;
        const long itemRows = ItemGrid.GetRowCount();
        for (long r = 1; r <= itemRows; ++r)
            items.push_back({CellAt(ItemGrid, kItemColTick, r), CellAt(ItemGrid, kItemColCode, r)});

        std::vector<PostingRow> rows =
            BuildPostingRows(accounts_, CurrentPostings(), filter, TickedCodes(items));
        PostingGrid.SetRowCount(static_cast<long>(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            PostingGrid.SetCurrentRow(static_cast<long>(i + 1));
            for (int c = kColTick; c <= kPostingColumnCount; ++c)
                WriteCell(PostingGrid, c, rows[i][c - 1]);
        }
    }
    CalcTotal();
}

// --- room tree -----------------------------------------------------------------------------

void CKolvisarDlg::FillRoomTree() {
    RoomTree.SetFont(kv::ui::FixedFont(), true);
    HTREEITEM root = RoomTree.InsertItem(Gbk("全部房间"), TVI_ROOT, TVI_LAST);
    // Selecting the root already rebuilds the posting grid once (with no item ticked yet).
    RoomTree.SelectItem(root);
    for (int32_t n = 1; n <= roomCount_; ++n) {
        std::string room;
        GetListField(roomList_, room, n);  // a missing field stays empty
        HTREEITEM roomNode =
            RoomTree.InsertItem(kv::text::CutBytes(room, kNodeTextBytes), root, TVI_LAST);
        for (const MergeAccount& account : accounts_)
            if (account.Room == room)
                RoomTree.InsertItem(kv::text::CutBytes(account.GstName, kNodeTextBytes), roomNode,
                                    TVI_LAST);
    }
}

// --- group and item filters ----------------------------------------------------------------

void CKolvisarDlg::FillGroupGrid() {
    GroupGrid.SetRowCount(0);
    std::vector<CodeRow> groups;
    RunReadsOffUi(this, Gbk("正在读取帐目"),
                  [&](CDatabase& queryDb) { groups = ReadTransGroups(queryDb); });
    for (std::size_t k = 1; k <= groups.size(); ++k) {
        GroupGrid.SetRowCount(static_cast<long>(k));
        GroupGrid.SetCurrentRow(static_cast<long>(k));
        WriteCell(GroupGrid, kGroupColCode, groups[k - 1].Code);
        WriteCell(GroupGrid, kGroupColDescp, groups[k - 1].Descp);
    }
}

void CKolvisarDlg::FillItemGrid() {
    FillingScope filling(filling_);
    ItemGrid.SetRowCount(0);
    std::vector<std::string> groups;
    const long selected = GroupGrid.GetSelectedRowCount();
    long row = 0;
    for (long i = 0; i < selected; ++i) {
        row = GroupGrid.GetNextSelectedRow(row);
        if (row <= 0) break;
        groups.push_back(CellAt(GroupGrid, kGroupColCode, row));
    }
    std::vector<CodeRow> items;
    RunReadsOffUi(this, Gbk("正在读取帐目"),
                  [&](CDatabase& queryDb) { items = ReadTransCodes(queryDb, groups); });
    for (std::size_t k = 1; k <= items.size(); ++k) {
        ItemGrid.SetRowCount(static_cast<long>(k));
        ItemGrid.SetCurrentRow(static_cast<long>(k));
        WriteCell(ItemGrid, kItemColTick, "1");
        WriteCell(ItemGrid, kItemColCode, items[k - 1].Code);
        WriteCell(ItemGrid, kItemColDescp, items[k - 1].Descp);
    }
}

void CKolvisarDlg::OnGroupChange() {
    FillItemGrid();
    FillTransGrid();
}

void CKolvisarDlg::SetItemTicks(const char* tick) {
    {
        FillingScope filling(filling_);
        const long rows = ItemGrid.GetRowCount();
        for (long r = 1; r <= rows; ++r) {
            ItemGrid.SetCurrentRow(r);
            WriteCell(ItemGrid, kItemColTick, tick);
        }
    }
    FillTransGrid();
}

// --- ticks, total, sorting -----------------------------------------------------------------

std::vector<TickRow> CKolvisarDlg::ReadTickRows(bool withCodeAndIndex) {
    std::vector<TickRow> rows;
    const long count = PostingGrid.GetRowCount();
    for (long r = 1; r <= count; ++r) {
        TickRow row;
        row.tick = CellAt(PostingGrid, kColTick, r);
        if (row.tick == "1") {
            row.amount = CellAt(PostingGrid, kColAmount, r);
            if (withCodeAndIndex) {
                row.code = CellAt(PostingGrid, kColTransCode, r);
                row.index = CellAt(PostingGrid, kColIndex, r);
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void CKolvisarDlg::CalcTotal() {
    ++totalComputations_;
    TotalText = kv::dialogs::TotalText(TickedTotal(ReadTickRows(false)));
    CDataExchange dx(this, false);
    DDX_Text(&dx, IDC_TOTAL_TEXT, TotalText);
}

void CKolvisarDlg::SetPostingTicks(const char* tick) {
    {
        FillingScope filling(filling_);
        PostingGrid.SetCurrentColumn(kColTick);
        const long rows = PostingGrid.GetRowCount();
        for (long r = 1; r <= rows; ++r) {
            PostingGrid.SetCurrentRow(r);
            PostingGrid.SetCellText(tick);
        }
        // Clearing the ticks drops the splits.
        const Postings& postings = CurrentPostings();
        if (std::string(tick) == "0" && std::any_of(postings.begin(), postings.end(),
                                                    [](const TransItem& p) { return p.Part != 0; }))
            for (long r = 1; r <= rows; ++r) DropSplit(r);
    }
    CalcTotal();
}

// --- splits --------------------------------------------------------------------------------

TransItem* CKolvisarDlg::PostingAt(long row) {
    if (row < 1 || row > PostingGrid.GetRowCount()) return nullptr;
    const std::string index = CellAt(PostingGrid, kColIndex, row);
    const long i = std::atol(index.c_str());
    Postings& postings = CurrentPostings();
    if (index.empty() || i < 0 || static_cast<std::size_t>(i) >= postings.Count()) return nullptr;
    return &postings[static_cast<std::size_t>(i)];
}

void CKolvisarDlg::ShowPostingRow(long row, const TransItem& posting) {
    PostingGrid.SetCurrentRow(row);
    WriteCell(PostingGrid, kColAmount, RowAmountText(posting));
    WriteCell(PostingGrid, kColStatus, RowStatusText(posting));
}

void CKolvisarDlg::DropSplit(long row) {
    TransItem* posting = PostingAt(row);
    if (!posting || posting->Part == 0) return;
    posting->Part = 0;
    ShowPostingRow(row, *posting);
}

void CKolvisarDlg::SplitPosting() {
    TransItem* posting = PostingAt(currentRow_);
    if (!posting) {
        AfxMessageBox(Gbk("请先选择要拆分的帐目!"), MB_OK);
        return;
    }
    CSplitDlg prompt(Window(), *posting);
    if (prompt.DoModal() != IDOK) return;
    // The part is held beside the listed posting, which keeps its amount for the re-check.
    posting->Part = prompt.Part;
    {
        FillingScope filling(filling_);
        PostingGrid.SetCurrentRow(currentRow_);
        WriteCell(PostingGrid, kColTick, "1");
        ShowPostingRow(currentRow_, *posting);
    }
    CalcTotal();
}

bool CKolvisarDlg::CollectSelection() {
    SelectionResult selection =
        kv::dialogs::CollectSelection(ReadTickRows(true), CurrentPostings());
    tickedDebit_ = selection.tickedDebit;
    tickedCredit_ = selection.tickedCredit;
    TotalText = kv::dialogs::TotalText(selection.total);
    CDataExchange dx(this, false);
    DDX_Text(&dx, IDC_TOTAL_TEXT, TotalText);
    return selection.any;
}

void CKolvisarDlg::SortTransGrid(long column, long row) {
    const long rows = PostingGrid.GetRowCount();
    const long columns = PostingGrid.GetColumnCount();
    if (!HeaderClickSorts(rows, row)) return;
    PostingGrid.SetCurrentRow(1);
    PostingGrid.SetCurrentColumn(0);
    PostingGrid.SetBlockEndRow(rows);
    PostingGrid.SetBlockEndColumn(columns);
    PostingGrid.SetSortOrientation(0);
    SortKeys current{{PostingGrid.GetSortKeyColumn(1), PostingGrid.GetSortKeyDirection(1)},
                     {PostingGrid.GetSortKeyColumn(2), PostingGrid.GetSortKeyDirection(2)}};
    SortKeys next = NextSortKeys(current, column);
    PostingGrid.SetSortKeyColumn(1, next.first.column);
    PostingGrid.SetSortKeyDirection(1, next.first.direction);
    PostingGrid.SetSortKeyColumn(2, next.second.column);
    PostingGrid.SetSortKeyDirection(2, next.second.direction);
    PostingGrid.RunAction(kActionSort);
}

// --- the merge -----------------------------------------------------------------------------

void CKolvisarDlg::OnOK() {
    RunHandler("merge", [this] { RunMerge(); });
}

void CKolvisarDlg::RunMerge() {
    if (!CollectSelection()) {
        AfxMessageBox(Gbk("请先选择要合的帐!"), MB_OK);
        return;
    }
    MergeTarget target;
    target.TargetAcct = g_Host.TargetAcct;
    target.TargetRegister = g_Host.TargetRegister;
    target.TargetAcctType = g_Host.TargetAcctType;
    target.TargetFolio = g_Host.TargetFolio;
    target.Clerk = g_Host.Clerk;
    target.BusinessDate = g_Host.BusinessDate;
    target.TargetRoom = targetRoom_;
    target.TargetName = targetName_;
    // What the merge will do, under the question: the ticked figures and the balances.
    // The figures are a forecast: balances that cannot be read show as such (the merge reads
    // them again under its locks).
    const std::string preview =
        ReadPreviewOffUi(this, Gbk("正在读取帐目"), "merge dialog", [&](CDatabase& queryDb) {
            return MergePreviewLines(queryDb, target, accounts_, CurrentPostings(), tickedDebit_,
                                     tickedCredit_);
        });
    if (MessageBox(Gbk("确定合帐？"), Gbk("合帐提示"), MB_YESNO | MB_ICONQUESTION, preview) !=
        IDYES)
        return;

    bool committed = false;
    std::string reason;
    std::exception_ptr reloadError;
    // The merge trims the names and rooms it writes; the dialog's own account set stays as it
    // was read, so that the tree keeps matching it.
    AccountSet accounts = accounts_;
    CDatabase* updateDb = UpdateDb();
    MergeRun run(*updateDb, *QueryDb(), target, accounts, CurrentPostings());
    // Off the UI thread; a long merge shows its progress over the dialog, and its Cancel rolls
    // it back whole.
    RunWork(this, {Gbk("正在合帐"), Gbk("笔"), true}, [&](WorkProgress& progress) {
        run.SetProgress(&progress);
        committed = run.Execute(tickedDebit_, tickedCredit_);
        run.SetProgress(nullptr);
    });
    reason = run.CashierReason();
    const bool lost = !committed && updateDb->IsMarkedLost();  // the merge failed with the session
    // A server that did not answer (given up at the deadline, or a silent network) would make
    // the reload wait as long again: the list stays as it was loaded (the merge changed
    // nothing, or its outcome was told), until the cashier refreshes it.
    const bool unreachable = !committed && updateDb->IsUnreachable();
    // The list is reloaded whatever the outcome. A failed load leaves no postings, and the grid
    // is rebuilt from them all the same, so that no row keeps naming a posting of the old list.
    if (unreachable) {
        kv::trace::Write("merge dialog: the server did not answer; the list is not read again\n");
    } else {
        try {
            LoadTrans(Gbk("正在重新读取帐目"));
        } catch (...) {
            reloadError = std::current_exception();
        }
    }
    try {
        FillTransGrid();
    } catch (...) {
        if (!reloadError) reloadError = std::current_exception();
    }
    // The outcome of the merge first, whatever became of the reload; then the reload's error.
    if (committed)
        MessageBox(Gbk("合帐成功!"), Gbk("合帐提示"), MB_OK);
    else
        AfxMessageBox(Gbk("合帐失败!"), MB_OK, reason);
    // One failure, one box: a reload that finds the same lost server says nothing more (the
    // list stays empty until the cashier refreshes it).
    if (reloadError && lost && kv::db::IsLostSession(reloadError)) {
        kv::trace::Write("merge dialog: the reload after the failed merge found no server\n");
        return;
    }
    if (reloadError)
        RunHandler("reloading after the merge", [&] { std::rethrow_exception(reloadError); });
}
