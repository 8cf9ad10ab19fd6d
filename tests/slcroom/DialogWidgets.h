// The room selection dialog's widgets as a cashier meets them: found by their template ids,
// worked by mouse and keyboard events.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/SlcRoomDlg.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace kvtest {

// The room selection dialog with the merge dialog replaced by a record of the room texts it
// would have been given (GBK).
class RecordingSlcRoomDlg : public CSlcRoomDlg {
  public:
    std::vector<std::string> mergeTexts;

  protected:
    void RunMergeDialog(std::string roomText) override { mergeTexts.push_back(roomText); }
};

// Runs dialog.DoModal() with `steps` carried out inside its modal run once window 129 is up;
// returns the result. A run still open 20 s later is cancelled and the test fails.
int RunDialog(CSlcRoomDlg& dialog, std::function<void(QWidget* window)> steps);

QListWidget* RoomList(QWidget* window);
QPlainTextEdit* RoomEdit(QWidget* window);
QPushButton* Button(QWidget* window, int id);

QStringList Items(QListWidget* list);
// A mouse click on the item with this text (scrolled into view first); toggles it.
void ClickItem(QListWidget* list, const QString& text);
void ClickButton(QPushButton* button);
// Focus to the edit box, then the text typed key by key after what is there.
void TypeInto(QPlainTextEdit* edit, const QString& text);
// Focus to the edit box, then the text pasted from the clipboard (Ctrl+V) after what is there.
void PasteInto(QPlainTextEdit* edit, const QString& text);

}  // namespace kvtest
