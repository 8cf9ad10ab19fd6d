/*
 * Keeps one string, RoomText, in step with the edit box and the room list, and turns it into the
 * argument of the merge dialog. A list selection overwrites the string. Confirming reads it back
 * from the edit box, normalises it, looks the rooms up in the database and only then passes it on.
 * Both database reads run through RunReadsOffUi, which returns after its worker has ended.
 */
#include "dialogs/SlcRoomDlg.h"

#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

#include "combine/AccountSetBuilder.h"
#include "combine/OccupiedRooms.h"
#include "dialogs/KolvisarDlg.h"
#include "dialogs/SlcRoomTemplate.h"
#include "dialogs/WorkRunner.h"
#include "module/HostContext.h"
#include "platform/db/Operation.h"
#include "platform/text/Cut.h"
#include "platform/text/Gbk.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WaitCursor.h"

using namespace kv::dialogs;

CSlcRoomDlg::CSlcRoomDlg(QWidget* parent) : CDialog(SlcRoomTemplate(), parent) {
    OnCommand(IDC_ALL_MEMBERS, [this] { OnAllMembers(); });
    OnSelChange(IDC_ROOM_LIST, [this] { RoomTextFromSelection(); });
}

void CSlcRoomDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ROOM_LIST, RoomListBox);
    DDX_Text(dx, IDC_ROOM_TEXT, RoomText);
}

bool CSlcRoomDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    FillRoomList();
    QWidget* roomText = GetDlgItem(IDC_ROOM_TEXT);
    GotoDlgCtrl(roomText);
    // For any other target type the button stays as the template made it.
    if (g_Host.TargetAcctType == kv::codes::kGroupAccount) {
        QWidget* allMembers = GetDlgItem(IDC_ALL_MEMBERS);
        allMembers->setVisible(true);
        allMembers->setEnabled(true);
    }
    UpdateData(false);
    return false;  // the focus is set
}

void CSlcRoomDlg::FillRoomList() {
    RoomListBox.SetFont(kv::ui::FixedFont(), true);
    std::vector<std::string> rooms;
    // The lambda may fill the local by reference because the call waits for the worker. The list
    // box is touched only afterwards, on the UI thread; a failed read throws from here before any
    // item is added.
    RunReadsOffUi(this, kv::text::Gbk("正在读取房间"),
                  [&](CDatabase& queryDb) { rooms = ReadOccupiedRooms(queryDb); });
    for (const std::string& room : rooms) RoomListBox.AddString(room);
}

void CSlcRoomDlg::RoomTextFromSelection() {
    // Starting from empty makes the text mirror the selection: "101" and "205" selected give
    // "101,205", and no selection leaves the edit box blank.
    RoomText.clear();
    bool first = true;
    for (int index : RoomListBox.GetSelItems()) {
        if (!first) RoomText += ',';
        RoomText += RoomListBox.GetText(index);
        first = false;
    }
    UpdateData(false);
}

bool CSlcRoomDlg::PreTranslateMessage(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && RoomListBox.HasFocus()) RoomTextFromSelection();
    return CDialog::PreTranslateMessage(event);
}

void CSlcRoomDlg::OnOK() {
    UpdateData(true);
    const std::vector<std::string> rooms = TypedRooms(RoomText);
    if (rooms.empty()) {
        StayWith(kv::text::Gbk("请输入要合帐的房间!"));
        return;
    }
    const std::string text = JoinRooms(rooms);
    // The marker is no room number, so the lookup is skipped for it. The comparison uses the
    // joined text, so blanks typed around the marker do not matter.
    if (text != kGroupMarker) {
        // A room the merge dialog would find nobody in is named now, with the text as typed.
        std::vector<std::string> empty;
        // The worker reads this copy, taken on the UI thread, instead of the global.
        const HostContext host = g_Host;
        RunReadsOffUi(this, kv::text::Gbk("正在读取房间"),
                      [&](CDatabase& queryDb) { empty = RoomsWithoutStay(queryDb, host, rooms); });
        std::string without;
        for (const std::string& room : empty) without += (without.empty() ? "" : ", ") + room;
        if (!without.empty()) {
            StayWith(kv::text::Gbk("以下房间没有在住客人: ") + without);
            return;
        }
    }
    // Replaced only once the checks have passed: "101, 102,,101" becomes "101,102" here, while a
    // refused entry keeps its typed form.
    RoomText = text;
    RunMergeDialog(RoomText);
    EndDialog(IDOK);
}

void CSlcRoomDlg::StayWith(const std::string& message) {
    AfxMessageBox(message, MB_OK);
    // The box took the activation with it; the system's SetFocus activates the window of the
    // control it is given, so the keyboard is really back in the edit box.
    Window()->activateWindow();
    GotoDlgCtrl(GetDlgItem(IDC_ROOM_TEXT));
}

// Bypasses OnOK, so whatever is in the edit box is neither read nor checked.
void CSlcRoomDlg::OnAllMembers() {
    RunMergeDialog(kGroupMarker);
    EndDialog(IDOK);
}

void CSlcRoomDlg::RunMergeDialog(std::string roomText) {
    CKolvisarDlg merge(nullptr, std::move(roomText));
    merge.DoModal();
}
