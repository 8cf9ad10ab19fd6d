// The widgets behind the template's control kinds, and the text of a control as the user
// sees it. The dialog creates every control through CreateControl; data exchange, the
// wrappers and the automation runner read and write texts through ControlText.
//
//   PushButton  QPushButton (never Qt's auto-default: the dialog itself maps Enter)
//   CheckBox    QCheckBox (a click toggles it and runs the dialog's command of its id)
//   Edit        QPlainTextEdit when multi-line (tab moves the focus), else QLineEdit
//   Static      QLabel, plain text, wrapped
//   GroupBox    QGroupBox (a frame only; the controls drawn inside it are its siblings)
//   ListBox     QListWidget
//   TreeView    QTreeWidget, one column, no header; label edits start but are never kept
//   Grid        made by the factory registered for it (the grid library's, CSpreadSheet)
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include "platform/ui/Template.h"

class QTreeWidgetItem;

namespace kv::ui {

// REQUIRES: parent is the dialog window; rect is the control's rectangle in pixels.
// The widget's object name is the control id in decimal (none for IDC_STATIC). Throws
// std::logic_error for a kind whose library registered no factory.
QWidget* CreateControl(const ControlTemplate& control, const QRect& rect, QWidget* parent);

// Controls built on the framework rather than inside it (the grid) are made by a factory their
// library registers before the first dialog that holds one is created; a later registration
// for the same kind replaces the earlier one. GUI thread only.
using ControlFactory = QWidget* (*)(const ControlTemplate& control, QWidget* parent);
void RegisterControlFactory(ControlKind kind, ControlFactory factory);

// True for the kinds that take the keyboard focus by tab (unless kNoTabStop).
bool IsTabStop(const ControlTemplate& control);

// A static or group box with a "&" mnemonic moves the focus to buddy (the next tab stop in
// template order) when its shortcut is pressed, as a Windows dialog does.
void SetMnemonicBuddy(QWidget* label, QWidget* buddy);

// The text of a button, edit box, static text or group box; for a list box the selected
// items' texts joined by ","; for a tree the selected node's path joined by "/". Other
// widgets give a null QString.
QString ControlText(const QWidget* control);
// Sets the text of a button, edit box, static text or group box; false for other widgets.
bool SetControlText(QWidget* control, const QString& text);

// Path of a tree node: the texts from the top-level node down, joined by "/".
QString TreeItemPath(const QTreeWidgetItem* item);

}  // namespace kv::ui
