// CHistoryDlg: the combine history dialog "合帐记录" (template 131), opened by the export
// KolvisarHistory for the host's target account.
//
// The combine grid (1101) lists the combines of the target account, newest first, or, with
// "当日全部" (1103) ticked, every combine of the business date. A click on any cell of a row
// selects that combine: the posting grid (1102) lists its moved postings as they are now on the
// target, and "&U. 撤销合帐" (1104) is enabled unless the combine is reversed already. Reversing
// asks for a reason (CReasonDlg, 132) and a confirmation whose informative text says what will
// be reversed (ReversalPreviewLines: the receipt, its amount, the source and target folios'
// balances now and after), runs a CombineReversal on UpdateDb() and reports "撤销成功!" or
// "撤销失败!" with the reason as the box's informative text; the lists reload either way.
// "&B. 返 回" (2), Escape and the close box end the dialog.
//
// The reading and the reversal live in units without widgets (combine/HistoryQueries,
// CombineReversal); this class wires them to the controls.
//
// REQUIRES: g_Host filled and UpdateDb()/QueryDb() open for the whole modal run (inside
// KolvisarHistory or a ScopedModuleState); a QApplication; the GUI thread. Errors: a handler's
// database error is traced and shown by the framework, and the dialog goes on; a reload that
// fails after a reversal is shown after the reversal's outcome, as the merge dialog shows
// the one after a merge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "combine/HistoryQueries.h"
#include "grid/SpreadSheet.h"
#include "platform/ui/Dialog.h"

class CHistoryDlg : public CDialog {
  public:
    explicit CHistoryDlg(QWidget* parent = nullptr);

    CSpreadSheet CombineGrid;  // 1101
    CSpreadSheet PostingGrid;  // 1102
    int WholeDay = 0;          // check box 1103

    // The receipt of the selected combine; 0 when none is selected.
    int32_t SelectedInvoice() const { return selected_; }

    // REQUIRES: the modal run.
    void LoadCombines();
    void SelectCombine(long row);
    void Reverse();

  protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

  private:
    void FillPostings();
    // The selected combine as listed; nullptr when none is.
    const kv::dialogs::CombineEntry* Selected() const;

    std::vector<kv::dialogs::CombineEntry> combines_;
    int32_t selected_ = 0;
};

// CReasonDlg: the reason prompt "撤销合帐" (template 132). "&O. 确 定" with a reason holding a
// character GBK cannot hold (an emoji) says "撤销原因含有无法保存的字符", with an empty or blank
// one "请输入撤销原因!", and the prompt stays; otherwise the dialog ends with IDOK and Reason
// holds the text as it will be written (trimmed, cut to the column's width).
class CReasonDlg : public CDialog {
  public:
    explicit CReasonDlg(QWidget* parent = nullptr);
    std::string Reason;  // GBK, edit box 1201

  protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
};
