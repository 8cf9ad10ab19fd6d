// CSlcRoomDlg: the room selection dialog "选择合帐的房间" (template 129), the first of the
// module's two dialogs. It lists the occupied rooms and takes the room text, the rooms whose
// bills are to be combined, by selection in the list or by typing. Confirming runs the merge
// dialog (CKolvisarDlg) modally on top with a copy of the room text; for a group target the
// button "所有团员" runs it with the marker for all members of the group. After the merge dialog
// has closed, this dialog closes with IDOK. Cancel closes it with IDCANCEL and runs nothing.
//
// The room text is GBK. When built from the list's selection it holds the selected items in
// list order joined by "," (no blanks, no trailing comma); typed, it holds what was typed. On
// confirmation it is read as rooms (TypedRooms: commas, full-width and ideographic commas and
// line breaks separate them, blanks around them go, empty ones and repeats are left out) and
// the merge dialog receives them joined by ","; nothing left says "请输入要合帐的房间!", and rooms
// in which the merge dialog's account set would find no stay (RoomsWithoutStay) are named in
// one message ("以下房间没有在住客人: 9999, 208"); either way the dialog stays open with the text
// as typed. The text "##########" goes to the merge dialog as the group marker.
//
// REQUIRES for DoModal: a QApplication; QueryDb() open (the list is read through it) and
// g_Host filled (TargetAcctType decides the group button), as inside KolvisarExport.
// Errors: a database error while the list is filled ends the initialisation handler (the
// framework reports it and the dialog opens with what was read); one raised by the merge
// dialog's construction ends the confirmation, and this dialog stays open.
#pragma once

#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/ListBox.h"

class CSlcRoomDlg : public CDialog {
  public:
    // parent: none in the module (the export runs the dialog without a window of its own).
    explicit CSlcRoomDlg(QWidget* parent = nullptr);

    CListBox RoomListBox;  // control 1003: the occupied rooms, one room number per item
    std::string RoomText;  // exchanged with edit box 1002; starts empty

  protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Button 1 and Enter: confirm.
    void OnOK() override;
    // The space bar toggles rooms in the list: keep the edit box in step with the selection.
    bool PreTranslateMessage(QKeyEvent* event) override;

    // Constructs the merge dialog with no parent and roomText, runs it modally and destroys
    // it; its result is not looked at. Tests replace it to see what the merge dialog gets.
    virtual void RunMergeDialog(std::string roomText);

  private:
    void FillRoomList();
    // Shows the message and gives the keyboard back to the edit box; the dialog stays open.
    void StayWith(const std::string& message);
    // RoomText from the list's selection, then shown in the edit box (typed text is replaced).
    void RoomTextFromSelection();
    void OnAllMembers();
};
