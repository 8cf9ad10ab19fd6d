#include "dialogs/HistoryDlg.h"

#include <QDialog>
#include <exception>
#include <stdexcept>

#include "combine/CombineReversal.h"
#include "combine/MergePreview.h"
#include "dialogs/HistoryTemplate.h"
#include "dialogs/WorkRunner.h"
#include "module/HostContext.h"
#include "platform/db/Operation.h"
#include "platform/text/Cut.h"
#include "platform/text/Gbk.h"
#include "platform/text/Trace.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Framework.h"

using kv::text::Gbk;
using namespace kv::dialogs;

namespace {

// Grid rows and columns count from 1 and the vectors from 0, so rows[0][0] lands in row 1, column
// 1.
void FillGrid(CSpreadSheet& grid, const std::vector<GridRow>& rows) {
    grid.SetRowCount(0);
    grid.SetRowCount(static_cast<long>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        grid.SetCurrentRow(static_cast<long>(r + 1));
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            grid.SetCurrentColumn(static_cast<long>(c + 1));
            grid.SetCellText(rows[r][c]);
        }
    }
}

}  // namespace

CHistoryDlg::CHistoryDlg(QWidget* parent) : CDialog(HistoryTemplate(), parent) {
    if (!QueryDb() || !UpdateDb()) throw std::logic_error("history dialog: no open connections");
    OnCommand(IDC_WHOLE_DAY, [this] {
        // Brings the tick into WholeDay first, because LoadCombines takes its filter from the
        // member and not from the control.
        UpdateData(true);
        LoadCombines();
    });
    OnCommand(IDC_REVERSE, [this] { Reverse(); });
    CombineGrid.CellClick = [this](long, long row) {
        RunHandler("combine grid click", [this, row] { SelectCombine(row); });
    };
}

void CHistoryDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_COMBINE_GRID, CombineGrid);
    DDX_Control(dx, IDC_COMBINE_POSTINGS, PostingGrid);
    DDX_Check(dx, IDC_WHOLE_DAY, WholeDay);
}

bool CHistoryDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    LoadCombines();
    return true;
}

void CHistoryDlg::LoadCombines() {
    // Nothing stays selected while the list is read: a failed read leaves no row naming a
    // combine of the old list.
    const int32_t keep = selected_;
    selected_ = 0;
    combines_.clear();
    CombineGrid.SetRowCount(0);
    HistoryTarget target{g_Host.TargetAcct, g_Host.TargetRegister, g_Host.TargetAcctType,
                         g_Host.BusinessDate};
    // One operation's reads, off the UI thread: a session found lost costs no failure when the
    // server is back.
    const bool wholeDay = WholeDay != 0;
    RunReadsOffUi(this, Gbk("正在读取合帐记录"),
                  [&](CDatabase& queryDb) { combines_ = ReadCombines(queryDb, target, wholeDay); });
    std::vector<GridRow> rows;
    for (const CombineEntry& e : combines_) {
        rows.push_back(CombineGridRow(e));
        if (e.Invoice == keep) selected_ = keep;
    }
    FillGrid(CombineGrid, rows);
    FillPostings();
}

void CHistoryDlg::SelectCombine(long row) {
    // A row outside 1 to size leaves the selection as it was; row 3 takes combines_[2].
    if (row < 1 || row > static_cast<long>(combines_.size())) return;
    selected_ = combines_[static_cast<std::size_t>(row - 1)].Invoice;
    FillPostings();
}

const CombineEntry* CHistoryDlg::Selected() const {
    for (const CombineEntry& e : combines_)
        if (e.Invoice == selected_) return &e;
    return nullptr;
}

void CHistoryDlg::FillPostings() {
    // A combine reversed already cannot be reversed again.
    const CombineEntry* combine = Selected();
    if (QWidget* reverse = GetDlgItem(IDC_REVERSE))
        reverse->setEnabled(combine != nullptr && !combine->Canceled);
    std::vector<GridRow> rows;
    if (selected_ != 0) {
        const int32_t invoice = selected_;
        RunReadsOffUi(this, Gbk("正在读取合帐记录"), [&](CDatabase& queryDb) {
            rows.clear();
            for (const CombinePosting& p : ReadCombinePostings(queryDb, invoice))
                rows.push_back(CombinePostingGridRow(p));
        });
    }
    FillGrid(PostingGrid, rows);
}

void CHistoryDlg::Reverse() {
    const CombineEntry* combine = Selected();
    if (combine == nullptr || combine->Canceled) return;
    CReasonDlg prompt(static_cast<QWidget*>(Window()));
    if (prompt.DoModal() != IDOK) return;
    // What will be reversed, with the folios' balances now and after (read without locks).
    const CombineEntry reversed = *combine;
    const std::string preview = ReadPreviewOffUi(
        this, Gbk("正在读取合帐记录"), "history dialog",
        [&](CDatabase& queryDb) { return ReversalPreviewLines(queryDb, reversed); });
    if (MessageBox(Gbk("确定撤销合帐？"), Gbk("合帐提示"), MB_YESNO | MB_ICONQUESTION, preview) !=
        IDYES)
        return;

    ReversalStamp stamp{g_Host.Clerk, g_Host.BusinessDate, prompt.Reason};
    CDatabase* updateDb = UpdateDb();
    CombineReversal reversal(*updateDb, stamp);
    bool done = false;
    std::exception_ptr reloadError;
    const int32_t receipt = selected_;
    // Off the UI thread, in the progress window once it takes long (what the outcome check of a
    // lost commit waits for, too); its Cancel rolls the reversal back whole.
    RunWork(this, {Gbk("正在撤销合帐"), "", true}, [&](WorkProgress& progress) {
        reversal.SetProgress(&progress);
        done = reversal.Execute(receipt);
        reversal.SetProgress(nullptr);
    });
    const bool lost = !done && updateDb->IsMarkedLost();  // the reversal failed with the session
    // A server that did not answer would make the reload wait as long again (see the merge).
    if (!done && updateDb->IsUnreachable()) {
        kv::trace::Write(
            "history dialog: the server did not answer; the lists are not read "
            "again\n");
    } else {
        try {
            LoadCombines();
        } catch (...) {
            reloadError = std::current_exception();
        }
    }
    if (done)
        MessageBox(Gbk("撤销成功!"), Gbk("合帐提示"), MB_OK);
    else
        AfxMessageBox(Gbk("撤销失败!"), MB_OK, reversal.LastError());
    // One failure, one box: a reload that finds the same lost server says nothing more.
    if (reloadError && lost && kv::db::IsLostSession(reloadError)) {
        kv::trace::Write("history dialog: the reload after the failed reversal found no server\n");
        return;
    }
    if (reloadError)
        RunHandler("reloading after the reversal", [&] { std::rethrow_exception(reloadError); });
}

CReasonDlg::CReasonDlg(QWidget* parent) : CDialog(ReversalReasonTemplate(), parent) {}

void CReasonDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_REASON_EDIT, Reason);
}

void CReasonDlg::OnOK() {
    // What GBK cannot hold would be stored as '?': the cashier says it otherwise.
    QWidget* edit = GetDlgItem(IDC_REASON_EDIT);
    if (!kv::text::FitsGbk(kv::ui::ControlText(edit).toUtf8().toStdString())) {
        AfxMessageBox(Gbk("撤销原因含有无法保存的字符"), MB_OK);
        GotoDlgCtrl(edit);
        return;
    }
    UpdateData(true);
    Reason = CombineReversal::ReasonText(Reason);
    if (Reason.empty()) {
        AfxMessageBox(Gbk("请输入撤销原因!"), MB_OK);
        GotoDlgCtrl(GetDlgItem(IDC_REASON_EDIT));
        return;
    }
    EndDialog(IDOK);
}
