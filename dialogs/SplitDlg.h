// CSplitDlg: the split prompt "拆分帐目" (template 133), opened by the merge dialog's
// "&P. 拆 分" on the posting of the grid's current row. The static text 1302 names the posting
// (code, description, amount); the edit box 1301 starts with its current part, or its full
// amount, as the grid shows it (a credit negated). "&O. 确 定" with an amount that is not whole
// cents, not of the posting's sign, 0, or beyond the posting's amount in magnitude (or no
// number) says "拆分金额必须大于0且不超过帐目金额" and the prompt stays; otherwise the dialog
// ends with IDOK and Part holds the part to move (combine/SplitPart.h: cents with Amount's
// sign, 0 for the full amount, which removes a split).
//
// REQUIRES: a QApplication; the GUI thread; posting outlives the dialog.
#pragma once

#include <QWidget>
#include <string>

#include "combine/TransItem.h"
#include "platform/ui/Dialog.h"

class CSplitDlg : public CDialog {
  public:
    CSplitDlg(QWidget* parent, const TransItem& posting);

    std::string Amount;   // GBK, edit box 1301
    std::string Posting;  // GBK, static text 1302
    long long Part = 0;   // after IDOK

  protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

  private:
    const TransItem& posting_;
};
