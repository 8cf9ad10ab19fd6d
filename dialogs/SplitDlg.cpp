/*
 * Fills the prompt's two texts from one posting and closes with IDOK only when ReadSplitEntry
 * accepts the typed amount for that posting.
 */
#include "dialogs/SplitDlg.h"

#include "combine/SplitPart.h"
#include "dialogs/SplitTemplate.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Framework.h"

using kv::text::Gbk;
using namespace kv::dialogs;

CSplitDlg::CSplitDlg(QWidget* parent, const TransItem& posting)
    : CDialog(SplitTemplate(), parent),
      Amount(kv::merge::SplitPromptText(posting)),
      Posting(kv::merge::SplitPostingText(posting)),
      posting_(posting) {}

void CSplitDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_SPLIT_AMOUNT, Amount);
    DDX_Text(dx, IDC_SPLIT_POSTING, Posting);
}

void CSplitDlg::OnOK() {
    UpdateData(true);
    const kv::merge::SplitEntry entry = kv::merge::ReadSplitEntry(Amount, posting_);
    if (!entry.accepted) {
        AfxMessageBox(Gbk("拆分金额必须大于0且不超过帐目金额"), MB_OK);
        GotoDlgCtrl(GetDlgItem(IDC_SPLIT_AMOUNT));
        return;
    }
    // Part is written only on acceptance. After a cancel it is still 0, which also stands for the
    // full amount, so callers must test for IDOK first.
    Part = entry.part;
    EndDialog(IDOK);
}
