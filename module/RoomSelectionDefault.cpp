// Linked only when the build has no dialogs/ library: the export's step 4 does nothing.
#include "module/RoomSelection.h"

void RunRoomSelection() {}
