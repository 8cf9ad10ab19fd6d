// KolvisarHistory's step 4: the combine history dialog, with no parent window.
#include "dialogs/HistoryDlg.h"
#include "module/History.h"

void RunHistory() {
    CHistoryDlg dialog(nullptr);
    dialog.DoModal();
}
