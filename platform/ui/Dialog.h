// CDialog: a modal dialog built from a template, in the manner of the framework the module
// was written for.
//
// Life of one modal run (DoModal):
//   1. the window and every control of the template are created (object names = ids, tab
//      order = template order, geometry from dialog units);
//   2. OnInitDialog() runs; the base version exchanges the members into the controls
//      (UpdateData(false)). It returns true to let the framework give the focus to the first
//      tab stop, false to keep the focus the handler set;
//   3. the window is shown and its modal loop runs until EndDialog(result);
//   4. OnDestroy() runs while the controls still exist, however the run ended;
//   5. the window and its controls are deleted; DoModal returns the result.
// The window exists only during DoModal; GetDlgItem gives nullptr outside it. Wrappers bound
// by DDX_Control become inert when the window goes.
//
// Commands: a click on a button, Enter (the default button's id, IDOK when there is none;
// a focused push button takes Enter itself), Escape and the close box (IDCANCEL) all go
// through the command of their id: the handler registered with OnCommand(id, ...), else
// OnOK() for IDOK and OnCancel() for IDCANCEL. A disabled default button ignores Enter.
// Notifications: OnSelChange(id, ...) for a list box's selection changed by the user and a
// tree's selection changed (by the user or by the program).
// Key messages: PreTranslateMessage sees every key press and release aimed at the focused
// control of this dialog before that control does (a press comes before the control acts on
// it, a release after); returning true swallows the event.
//
// Work off the UI thread (dialogs/WorkRunner.h): while a handler waits for its work, the event
// loop runs on, so the window repaints and moves; its controls are disabled, commands,
// notifications and keys are ignored, and a close (Escape, the close box, the cancel command)
// waits until the work has ended and the handler that started it has returned.
//
// Errors: an exception leaving a handler (OnInitDialog, a command, a notification,
// PreTranslateMessage, OnDestroy, OnOK/OnCancel, or one run through RunHandler) ends that
// handler only; its whole what() is written on the trace channel, a message box shows a
// heading and its first line (ErrorBoxText, ErrorText.h: of a database error only the first
// diagnostic, never the statement), and the dialog goes on. Nested runs (a handler running
// another dialog's DoModal) are allowed.
#pragma once

#include <QPointer>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/Resource.h"
#include "platform/ui/Template.h"

class QDialog;
class QKeyEvent;
class QWidget;

class CDataExchange;

namespace kv::ui {
class DialogWindow;
}

class CDialog {
  public:
    // REQUIRES: dialogTemplate outlives the dialog object (templates are static tables).
    // parent may be nullptr (the module's dialogs have none).
    explicit CDialog(const kv::ui::DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog modally; returns the value given to EndDialog (IDOK, IDCANCEL, ...).
    // REQUIRES: a QApplication exists; not already running.
    int DoModal();
    // Ends the modal run with result once the running handler returns.
    void EndDialog(int result);

    // save=false: members to controls; save=true: controls to members. Calls DoDataExchange.
    bool UpdateData(bool saveAndValidate = true);

    // The control with this id during the modal run; nullptr otherwise.
    QWidget* GetDlgItem(int id) const;
    // The dialog window during the modal run; nullptr otherwise.
    QDialog* Window() const;
    const kv::ui::DialogTemplate& Template() const { return template_; }
    // The widget of this dialog that has the keyboard focus, or nullptr.
    QWidget* GetFocus() const;
    // Gives the focus to a control of this dialog.
    void GotoDlgCtrl(QWidget* control);

    // A message box over this dialog: GBK text and caption (empty caption: the application's
    // name); no icon unless type names one, as the system's own message box. informative as
    // for kv::ui::ShowMessageBox.
    int MessageBox(const std::string& text, const std::string& caption = {}, unsigned type = MB_OK,
                   const std::string& informative = {});

    // Runs a handler of this dialog that the framework does not call itself (a grid event:
    // CSpreadSheet's CellClick, CheckClick, KeyUp) under the same rule as the framework's
    // handlers: an exception ends the handler, is traced and shown, and the dialog goes on.
    // Qt's event dispatch must never see an exception. Returns whether the handler ran to its
    // end.
    bool RunHandler(const char* where, const std::function<void()>& handler);

    // Work of this dialog runs off the UI thread (counted, so that work may nest): see above.
    // BeginWork disables the controls that are enabled; the matching EndWork enables them
    // again and gives the focus back. REQUIRES: the UI thread.
    void BeginWork();
    void EndWork();
    bool Working() const { return working_ > 0; }
    // The module's modal dialog that runs innermost now (the one on top), or nullptr.
    static CDialog* Running();

    // Handler registration; may be done in the constructor (before the window exists).
    // A later registration for the same id replaces the earlier one.
    void OnCommand(int id, std::function<void()> handler);
    void OnSelChange(int id, std::function<void()> handler);

  protected:
    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange* dx);
    virtual void OnOK();      // default: UpdateData(true), then EndDialog(IDOK)
    virtual void OnCancel();  // default: EndDialog(IDCANCEL)
    virtual void OnDestroy();
    virtual bool PreTranslateMessage(QKeyEvent* event);

  private:
    friend class kv::ui::DialogWindow;

    void CreateWindow();
    void Command(int id);
    void SelChange(int id);
    bool FilterKey(QKeyEvent* event);
    int DefaultCommandId() const;
    template <class F>
    bool Guarded(const char* where, F&& f);
    // A close asked for while work ran, once the outermost handler has returned.
    void CloseIfAsked();
    void ReportError(const char* where, const std::exception& error);

    const kv::ui::DialogTemplate& template_;
    QPointer<QWidget> parent_;
    kv::ui::DialogWindow* window_ = nullptr;
    std::map<int, QWidget*> controls_;
    std::map<int, std::function<void()>> commands_;
    std::map<int, std::function<void()>> selChanges_;
    int result_ = IDCANCEL;
    bool ended_ = false;
    bool running_ = false;
    int working_ = 0;
    int handlers_ = 0;  // handlers running (nested)
    bool closeAsked_ = false;
    std::vector<QPointer<QWidget>> disabledForWork_;
    QPointer<QWidget> focusBeforeWork_;
};
