// Data exchange between a dialog's members and its controls (DoDataExchange).
// m_bSaveAndValidate false: members to controls; true: controls to members.
#pragma once

#include <string>

class CDialog;
class CListBox;
class CTreeCtrl;
class QWidget;

class CDataExchange {
  public:
    CDataExchange(CDialog* dialog, bool saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // The control with this id. Throws std::logic_error when the dialog has no such control
    // (a template and exchange that do not match, a programming error).
    QWidget* PrepareCtrl(int id);

    bool m_bSaveAndValidate;
    CDialog* m_pDlgWnd;
};

// The text of an edit box, static text or button as a GBK string. A multi-line edit box's
// line breaks are "\r\n" in the member, as the system's edit control gives them.
void DDX_Text(CDataExchange* dx, int id, std::string& value);

// The state of a check box: 1 ticked, 0 not.
void DDX_Check(CDataExchange* dx, int id, int& value);

// Binds a wrapper to its control for this modal run (both directions do the same; binding
// again is harmless).
void DDX_Control(CDataExchange* dx, int id, CListBox& control);
void DDX_Control(CDataExchange* dx, int id, CTreeCtrl& control);
