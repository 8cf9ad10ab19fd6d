// Step 4 of KolvisarHistory: run the combine history dialog modally, with no parent window.
// Called as RunRoomSelection is (dialogs/RunRoomSelection.h).
#pragma once

void RunHistory();
