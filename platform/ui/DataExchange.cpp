/*
 * Copies values between a dialog's member variables and its controls, in the direction the
 * exchange object carries. Each DDX function fetches its widget through PrepareCtrl and throws
 * std::logic_error when the widget is missing or unsuitable; values exchanged before the throw
 * keep their new state.
 */
#include "platform/ui/DataExchange.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <stdexcept>

#include "platform/text/Gbk.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/TreeCtrl.h"

QWidget* CDataExchange::PrepareCtrl(int id) {
    // The dialog knows its controls only during a modal run, so an exchange before or after
    // DoModal ends in this exception too.
    QWidget* w = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
    if (!w) {
        throw std::logic_error("data exchange: no control " + std::to_string(id) + " in dialog " +
                               std::to_string(m_pDlgWnd ? m_pDlgWnd->Template().id : 0));
    }
    return w;
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    QWidget* w = dx->PrepareCtrl(id);
    // QPlainTextEdit separates lines by '\n' alone. On saving, "a\nb" becomes the four bytes
    // "a\r\nb"; loading turns each pair back into '\n'.
    const bool multiLine = qobject_cast<QPlainTextEdit*>(w) != nullptr;
    if (dx->m_bSaveAndValidate) {
        QString text = kv::ui::ControlText(w);
        if (multiLine) text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        value = kv::text::FromQString(text);
    } else {
        QString text = kv::text::ToQString(value);
        if (multiLine) text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (!kv::ui::SetControlText(w, text)) {
            throw std::logic_error("data exchange: control " + std::to_string(id) +
                                   " holds no text");
        }
    }
}

// Any non-zero value ticks the box, but saving gives only 1 or 0, so a 5 comes back as 1.
// setChecked emits no clicked signal, so loading does not run the dialog's command.
void DDX_Check(CDataExchange* dx, int id, int& value) {
    auto* box = qobject_cast<QCheckBox*>(dx->PrepareCtrl(id));
    if (!box)
        throw std::logic_error("data exchange: control " + std::to_string(id) + " is no check box");
    if (dx->m_bSaveAndValidate)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

void DDX_Control(CDataExchange* dx, int id, CListBox& control) {
    auto* list = qobject_cast<QListWidget*>(dx->PrepareCtrl(id));
    if (!list)
        throw std::logic_error("data exchange: control " + std::to_string(id) + " is no list box");
    // Reached only with the right widget class, so a wrong id leaves the wrapper's earlier binding
    // as it was.
    control.Attach(list);
}

void DDX_Control(CDataExchange* dx, int id, CTreeCtrl& control) {
    auto* tree = qobject_cast<QTreeWidget*>(dx->PrepareCtrl(id));
    if (!tree)
        throw std::logic_error("data exchange: control " + std::to_string(id) + " is no tree");
    control.Attach(tree);
}
