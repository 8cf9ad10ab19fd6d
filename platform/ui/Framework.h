// Everything a dialog of the module uses of the framework, in one include.
#pragma once

#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resource.h"
#include "platform/ui/Template.h"
#include "platform/ui/TreeCtrl.h"
#include "platform/ui/WaitCursor.h"
