// KolvisarHistory's step 4: the combine history dialog, with no parent window.
#include "dialogs/RunHistory.h"
#include "dialogs/HistoryDlg.h"

void RunHistory() {
    CHistoryDlg dialog(nullptr);
    dialog.DoModal();
}
