// The step 4 of KolvisarHistory: run the combine history dialog modally, with no parent window.
// Defined by dialogs/History.cpp; called as RunRoomSelection is (module/RoomSelection.h).
#pragma once

void RunHistory();
