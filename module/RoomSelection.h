// Step 4 of KolvisarExport: run the room selection dialog modally, with no parent window.
//
// Defined by dialogs/RoomSelection.cpp (it constructs CSlcRoomDlg and runs DoModal; the result is
// not looked at). Called with g_Host filled and UpdateDb()/QueryDb() open, on the host thread, with
// a QApplication present. A CDBException or any other exception it lets out is caught by the
// export, which then still closes both connections. When the library is built without
// that unit, module/RoomSelectionDefault.cpp supplies an empty definition.
#pragma once

void RunRoomSelection();
