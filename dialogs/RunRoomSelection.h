// Step 4 of KolvisarExport: run the room selection dialog modally, with no parent window.
//
// Constructs CSlcRoomDlg and runs DoModal; the result is not looked at. Called with g_Host
// filled and UpdateDb()/QueryDb() open, on the host thread, with a QApplication present. A
// CDBException or any other exception it lets out is caught by the export
// (kv::module::RunExport), which then still closes both connections.
#pragma once

void RunRoomSelection();
