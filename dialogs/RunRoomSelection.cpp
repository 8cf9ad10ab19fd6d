// The export's step 4: the room selection dialog, with no parent window. Its result is not
// looked at; the export closes both connections afterwards whatever the cashier did.
#include "dialogs/RunRoomSelection.h"

#include "dialogs/SlcRoomDlg.h"

void RunRoomSelection() {
    CSlcRoomDlg dialog(nullptr);
    dialog.DoModal();
}
