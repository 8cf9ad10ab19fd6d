/*
 * Runs template-built modal dialogs on Qt with the control flow of a Windows dialog. DoModal
 * builds the window, installs it as an application event filter, runs OnInitDialog, the event loop
 * and OnDestroy, then deletes the window. Clicks, Enter, Escape and the close box end up in
 * Command, which runs a registered handler or the OnOK/OnCancel default; selection changes take
 * the parallel path through SelChange. Handlers run inside Guarded, which reports exceptions
 * instead of letting them pass through Qt. While BeginWork/EndWork mark work in progress, commands
 * are dropped, and a close is remembered in closeAsked_ until the work and the running handlers
 * have ended.
 */
#include "platform/ui/Dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "platform/db/ErrorText.h"
#include "platform/text/Trace.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/MessageBox.h"

namespace kv::ui {

// The window of one modal run. It routes Escape and the close box to the cancel command and
// watches the key events aimed at its controls (installed as an application event filter,
// so that it sees them before the focused control does).
class DialogWindow : public QDialog {
  public:
    DialogWindow(CDialog* owner, QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
          owner_(owner) {}

    // Set by DoModal before exec and applied in showEvent.
    QPointer<QWidget> initialFocus;

    // Does not close the window itself: the cancel command decides, and the window stays open
    // unless that leads to EndDialog.
    void reject() override { owner_->Command(IDCANCEL); }

  protected:
    void closeEvent(QCloseEvent* e) override {
        if (owner_->Working()) {
            // Closing waits for the work: the dialog closes once it has ended.
            owner_->closeAsked_ = true;
            e->ignore();
            return;
        }
        // As the system's dialogs do: the close box is the cancel command, unless the cancel
        // button is there and disabled.
        QWidget* cancel = owner_->GetDlgItem(IDCANCEL);
        if (cancel && !cancel->isEnabled()) {
            e->ignore();
            return;
        }
        // The base class calls reject(), so the close box ends in Command(IDCANCEL), and it
        // ignores the event if the window is still visible afterwards.
        QDialog::closeEvent(e);
    }

    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        // DoModal picks the focus while the window is still hidden, so it is set again once the
        // window is shown.
        if (initialFocus) initialFocus->setFocus(Qt::OtherFocusReason);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) ||
            !watched->isWidgetType()) {
            return false;
        }
        auto* target = static_cast<QWidget*>(watched);
        // The filter sees the key events of the whole application; those of other windows, such as
        // a nested dialog or message box, pass untouched.
        if (target->window() != this) return false;
        // A key event travels up from the focused control to its parents; look at it once.
        QWidget* focus = focusWidget();
        // Without a focused control the window itself is the target.
        if (focus ? target != focus : target != this) return false;
        return owner_->FilterKey(static_cast<QKeyEvent*>(e));
    }

  private:
    CDialog* owner_;
};

namespace {

// True when the focus is in an editor opened inside an item view (a tree label or a grid
// cell being edited): such an editor takes Enter and Escape itself.
bool InItemEditor(QWidget* focus, QWidget* window) {
    // The search starts at the parent, so a list or tree that has the focus itself does not count
    // as an editor; only a widget inside one does.
    for (QWidget* p = focus ? focus->parentWidget() : nullptr; p && p != window;
         p = p->parentWidget()) {
        if (qobject_cast<QAbstractItemView*>(p)) return true;
    }
    return false;
}

bool HasMnemonic(const char* text) {
    if (!text) return false;
    for (const char* p = text; *p; ++p) {
        if (*p == '&') {
            if (p[1] != '&' && p[1] != '\0') return true;
            ++p;
        }
    }
    return false;
}

constexpr const char* kWantReturnProperty = "kvWantReturn";

}  // namespace

}  // namespace kv::ui

using kv::ui::ControlKind;
using kv::ui::DialogWindow;

CDialog::CDialog(const kv::ui::DialogTemplate& dialogTemplate, QWidget* parent)
    : template_(dialogTemplate), parent_(parent) {}

CDialog::~CDialog() {
    delete window_;
}

namespace {
std::vector<CDialog*> g_running;  // the modal runs, innermost last (the UI thread's)
}  // namespace

CDialog* CDialog::Running() {
    return g_running.empty() ? nullptr : g_running.back();
}

// Runs f and returns false if it threw. handlers_ counts nested calls, so a close asked for during
// work is carried out only when the outermost handler has returned, never under a handler that
// still uses the dialog.
template <class F>
bool CDialog::Guarded(const char* where, F&& f) {
    bool ran = false;
    ++handlers_;
    try {
        f();
        ran = true;
    } catch (const std::exception& e) {
        // The message box runs while handlers_ is still raised, so a pending close cannot take the
        // window from under it.
        ReportError(where, e);
    } catch (...) {
        ReportError(where, std::runtime_error("unknown error"));
    }
    --handlers_;
    CloseIfAsked();
    return ran;
}

void CDialog::CloseIfAsked() {
    if (!closeAsked_ || Working() || handlers_ > 0 || !window_) return;
    // Cleared first, because Command goes through Guarded, which calls this method again.
    closeAsked_ = false;
    Command(IDCANCEL);
}

// Calls nest, and only the outermost one disables the controls. Those already disabled are not
// noted, so EndWork does not enable them by mistake.
void CDialog::BeginWork() {
    if (working_++ > 0 || !window_) return;
    // Read before the loop, since disabling the focused control makes Qt move the focus away.
    focusBeforeWork_ = window_->focusWidget();
    for (const auto& [id, control] : controls_) {
        if (!control->isEnabled()) continue;
        control->setEnabled(false);
        disabledForWork_.emplace_back(control);
    }
}

// Only the call that brings the count to zero restores the controls; a call without a matching
// BeginWork does nothing. A remembered close is not run here but by Guarded, once the handler
// returns.
void CDialog::EndWork() {
    if (working_ == 0 || --working_ > 0) return;
    for (const QPointer<QWidget>& control : disabledForWork_)
        if (control) control->setEnabled(true);
    disabledForWork_.clear();
    if (focusBeforeWork_ && focusBeforeWork_->isEnabled())
        focusBeforeWork_->setFocus(Qt::OtherFocusReason);
    focusBeforeWork_ = nullptr;
}

void CDialog::ReportError(const char* where, const std::exception& error) {
    // The trace gets the whole text (a database error's statement and every record); the
    // cashier a short heading and the first diagnostic.
    kv::trace::Printf("dialog %d: %s ended by an error: %s\n", template_.id, where, error.what());
    kv::ui::ShowMessageBox(window_, kv::db::ErrorBoxText(error), std::string(),
                           MB_OK | MB_ICONSTOP);
}

// The unique_ptr owns the window until the last line, so if CreateControl throws, the half-built
// window is deleted and window_ stays null. DoModal's cleanup then clears the pointers already put
// into controls_.
void CDialog::CreateWindow() {
    auto window = std::make_unique<DialogWindow>(this, parent_.data());
    window->setObjectName(QString::number(template_.id));
    window->setWindowTitle(QString::fromUtf8(template_.caption ? template_.caption : ""));
    QFont font = kv::ui::DialogFont(template_);
    window->setFont(font);
    kv::ui::BaseUnits units = kv::ui::BaseUnitsOf(font);
    window->setFixedSize(kv::ui::MapX(units, template_.cx), kv::ui::MapY(units, template_.cy));

    // Holds one widget per template entry, in the same order, so that the mnemonic loop below can
    // use one index for both.
    std::vector<QWidget*> widgets;
    QWidget* previousTabStop = nullptr;
    for (const kv::ui::ControlTemplate& c : template_.controls) {
        QRect rect = kv::ui::MapRect(units, c.x, c.y, c.cx, c.cy);
        QWidget* w = kv::ui::CreateControl(c, rect, window.get());
        widgets.push_back(w);
        if (c.id != kv::ui::IDC_STATIC) controls_[c.id] = w;
        const int id = c.id;
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            // The window is the connection's context object, so the connection ends with it.
            QObject::connect(button, &QPushButton::clicked, window.get(),
                             [this, id] { Command(id); });
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            // clicked, unlike toggled, is not sent when code sets the tick, so filling the dialog
            // from its members runs no command.
            QObject::connect(check, &QCheckBox::clicked, window.get(), [this, id] { Command(id); });
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            // A list box reports its selection only when the template asks for it; a tree always
            // does.
            if (c.style & kv::ui::kNotify) {
                QObject::connect(list, &QListWidget::itemSelectionChanged, window.get(),
                                 [this, id] { SelChange(id); });
            }
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            QObject::connect(tree, &QTreeWidget::itemSelectionChanged, window.get(),
                             [this, id] { SelChange(id); });
        }
        if (c.kind == ControlKind::Edit && (c.style & kv::ui::kWantReturn)) {
            w->setProperty(kv::ui::kWantReturnProperty, true);
        }
        if (kv::ui::IsTabStop(c)) {
            // Chains each tab stop to the one before it, which makes the tab order the template
            // order.
            if (previousTabStop) QWidget::setTabOrder(previousTabStop, w);
            previousTabStop = w;
        }
    }
    // Mnemonics of labels and frames lead to the next tab stop after them.
    for (std::size_t i = 0; i < template_.controls.size(); ++i) {
        const kv::ui::ControlTemplate& c = template_.controls[i];
        if ((c.kind != ControlKind::Static && c.kind != ControlKind::GroupBox) ||
            !kv::ui::HasMnemonic(c.text)) {
            continue;
        }
        // A label at index 3 followed by a group box at 4 and an edit box at 5 gets the edit box;
        // a label with no tab stop after it gets no buddy.
        for (std::size_t j = i + 1; j < template_.controls.size(); ++j) {
            if (kv::ui::IsTabStop(template_.controls[j])) {
                kv::ui::SetMnemonicBuddy(widgets[i], widgets[j]);
                break;
            }
        }
    }
    window_ = window.release();
}

// Returns the value given to EndDialog, or IDCANCEL when it was never called. The running check
// comes before any change of state, so a refused second call leaves the current run intact.
int CDialog::DoModal() {
    if (running_) throw std::logic_error("CDialog::DoModal: the dialog is already running");
    running_ = true;
    ended_ = false;
    result_ = IDCANCEL;

    // Whatever happens below, the window goes and the dialog can run again.
    struct Cleanup {
        CDialog* d;
        ~Cleanup() {
            // The filter goes before the window is deleted. As unlisted is destroyed before
            // cleanup, the dialog has already left g_running by then.
            if (d->window_) qApp->removeEventFilter(d->window_);
            delete d->window_;
            d->window_ = nullptr;
            d->controls_.clear();
            d->running_ = false;
        }
    } cleanup{this};
    g_running.push_back(this);
    struct Unlisted {
        CDialog* d;
        ~Unlisted() { g_running.erase(std::find(g_running.begin(), g_running.end(), d)); }
    } unlisted{this};

    CreateWindow();
    qApp->installEventFilter(window_);

    // Stays true when OnInitDialog throws, so after the error report the dialog still opens with
    // the focus on its first usable tab stop.
    bool frameworkFocus = true;
    Guarded("OnInitDialog", [&] { frameworkFocus = OnInitDialog(); });
    QWidget* focus = nullptr;
    if (frameworkFocus) {
        for (const kv::ui::ControlTemplate& c : template_.controls) {
            QWidget* w = c.id == kv::ui::IDC_STATIC ? nullptr : GetDlgItem(c.id);
            if (w && kv::ui::IsTabStop(c) && !w->isHidden() && w->isEnabled()) {
                focus = w;
                break;
            }
        }
        if (focus) focus->setFocus(Qt::OtherFocusReason);
    } else {
        focus = window_->focusWidget();
    }
    window_->initialFocus = focus;

    // OnInitDialog may have called EndDialog already; exec would show the window again and wait
    // for a second end.
    if (!ended_) window_->exec();
    // Runs while the window and its controls still exist, so an override can read them.
    Guarded("OnDestroy", [&] { OnDestroy(); });
    return result_;
}

// The window is only hidden and its event loop ended; it is deleted when DoModal returns, so a
// handler may go on using controls after this call. ended_ covers a call made before exec.
void CDialog::EndDialog(int result) {
    result_ = result;
    ended_ = true;
    if (window_) window_->done(result);
}

// Always returns true. A failure in the exchange shows as an exception, which in OnOK skips
// EndDialog and so keeps the dialog open.
bool CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return true;
}

// Null for an unknown id, for IDC_STATIC controls, which are not registered, and outside a modal
// run, when controls_ is empty.
QWidget* CDialog::GetDlgItem(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

QDialog* CDialog::Window() const {
    return window_;
}

QWidget* CDialog::GetFocus() const {
    return window_ ? window_->focusWidget() : nullptr;
}

void CDialog::GotoDlgCtrl(QWidget* control) {
    if (control) control->setFocus(Qt::OtherFocusReason);
}

int CDialog::MessageBox(const std::string& text, const std::string& caption, unsigned type,
                        const std::string& informative) {
    return kv::ui::ShowMessageBox(window_, text, caption, type, informative);
}

// Gives code that is not started by a command the same error report and close handling as a
// handler; false means that it threw.
bool CDialog::RunHandler(const char* where, const std::function<void()>& handler) {
    return Guarded(where, handler);
}

// A later registration replaces the earlier one. Handlers are not cleared with the window, so they
// serve later runs too.
void CDialog::OnCommand(int id, std::function<void()> handler) {
    commands_[id] = std::move(handler);
}

void CDialog::OnSelChange(int id, std::function<void()> handler) {
    selChanges_[id] = std::move(handler);
}

// True lets DoModal choose the first focus; an override that sets the focus itself returns false.
bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::OnDestroy() {}

bool CDialog::PreTranslateMessage(QKeyEvent*) {
    return false;
}

// A registered handler takes the place of OnOK or OnCancel, so one for IDCANCEL must call
// EndDialog itself if the dialog is to close. Other ids without a handler are ignored.
void CDialog::Command(int id) {
    if (Working()) {
        // Nothing else runs meanwhile; a close waits for the work.
        if (id == IDCANCEL) closeAsked_ = true;
        return;
    }
    auto it = commands_.find(id);
    if (it != commands_.end() && it->second) {
        std::function<void()> handler = it->second;  // the handler may replace itself
        Guarded("command", handler);
    } else if (id == IDOK) {
        Guarded("OnOK", [this] { OnOK(); });
    } else if (id == IDCANCEL) {
        Guarded("OnCancel", [this] { OnCancel(); });
    }
}

void CDialog::SelChange(int id) {
    // Changes during work are dropped, not kept for later.
    if (Working()) return;
    auto it = selChanges_.find(id);
    if (it == selChanges_.end() || !it->second) return;
    // Copied for the same reason as in Command.
    std::function<void()> handler = it->second;
    Guarded("selection change", handler);
}

int CDialog::DefaultCommandId() const {
    for (const kv::ui::ControlTemplate& c : template_.controls) {
        if (c.kind == ControlKind::PushButton && (c.style & kv::ui::kDefault)) return c.id;
    }
    return IDOK;
}

// Returns true to swallow the key, false to let Qt deliver it. The order matters: work in progress
// blocks everything, then PreTranslateMessage sees presses and releases, and only then do Enter
// and Escape get their dialog meaning.
bool CDialog::FilterKey(QKeyEvent* event) {
    if (Working()) {
        // Escape asks for the close that waits for the work; every other key is ignored.
        if (event->type() == QEvent::KeyPress && event->key() == Qt::Key_Escape) Command(IDCANCEL);
        return true;
    }
    bool swallowed = false;
    Guarded("PreTranslateMessage", [&] { swallowed = PreTranslateMessage(event); });
    if (swallowed) return true;
    if (event->type() != QEvent::KeyPress) return false;

    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool escape = key == Qt::Key_Escape;
    if (!enter && !escape) return false;
    QWidget* focus = GetFocus();
    // Inside a label or cell editor both keys belong to the editor, which would otherwise lose
    // them to the dialog's commands.
    if (kv::ui::InItemEditor(focus, window_)) return false;
    if (escape) {
        Command(IDCANCEL);
        return true;
    }
    if (event->modifiers() & Qt::ControlModifier) return false;  // a line break in an edit
    // A multi-line edit box without the want-return style falls through, and Enter runs the
    // default command.
    if (qobject_cast<QPlainTextEdit*>(focus) &&
        focus->property(kv::ui::kWantReturnProperty).toBool()) {
        return false;
    }
    // A focused button takes Enter ahead of the default button.
    if (auto* button = qobject_cast<QPushButton*>(focus)) {
        if (button->isEnabled()) button->click();
        return true;
    }
    const int id = DefaultCommandId();
    QWidget* defaultButton = GetDlgItem(id);
    // A disabled default button swallows Enter, but a missing one does not stop the command: with
    // no button for IDOK, Enter still reaches OnOK.
    if (defaultButton && !defaultButton->isEnabled()) return true;
    Command(id);
    return true;
}
