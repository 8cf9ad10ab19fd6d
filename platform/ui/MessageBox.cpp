#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "platform/text/Gbk.h"

namespace kv::ui {

namespace {

// The observer watches the application's events for a message box being shown, rather than
// being called by ShowMessageBox: a host and a module loaded into it each carry their own copy
// of this framework, and the host's observer must see the module's boxes too.
class ShowWatcher : public QObject {
  public:
    MessageBoxObserver observer;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show && !e->spontaneous() && observer) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) observer(*box);
        }
        return false;
    }
};

QPointer<ShowWatcher>& Watcher() {
    static QPointer<ShowWatcher> watcher;
    return watcher;
}

// The texts are those of the system's message boxes in a Chinese interface (UTF-8), whatever
// language Qt would choose; "&" marks the letter that presses the button.
struct ButtonDef {
    QMessageBox::StandardButton button;
    const char* name;
    int answer;
    const char* text;
};

constexpr ButtonDef kButtons[] = {
    {QMessageBox::Ok, "ok", IDOK, "确定"},
    {QMessageBox::Yes, "yes", IDYES, "是(&Y)"},
    {QMessageBox::No, "no", IDNO, "否(&N)"},
    {QMessageBox::Cancel, "cancel", IDCANCEL, "取消"},
};

QMessageBox::StandardButtons ButtonsOf(unsigned type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MB_YESNO:
            return QMessageBox::Yes | QMessageBox::No;
        case MB_YESNOCANCEL:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        default:
            return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(unsigned type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONSTOP:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

QString ApplicationTitle() {
    return QGuiApplication::applicationDisplayName();
}

void SetMessageBoxObserver(MessageBoxObserver observer) {
    QPointer<ShowWatcher>& watcher = Watcher();
    if (!observer) {
        delete watcher.data();
        return;
    }
    if (!watcher) {
        watcher = new ShowWatcher;
        qApp->installEventFilter(watcher);
    }
    watcher->observer = std::move(observer);
}

int ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                   unsigned type, const std::string& informative, const char* objectName) {
    if (!parent) parent = QApplication::activeModalWidget();
    QMessageBox box(parent);
    box.setObjectName(QString::fromLatin1(objectName));
    box.setTextFormat(Qt::PlainText);
    box.setText(kv::text::ToQString(text));
    if (!informative.empty()) {
        box.setInformativeText(kv::text::ToQString(informative));
        // The box's text format reaches only the main label; a reason or a name holding "<"
        // must not turn the informative one into markup.
        for (QLabel* label : box.findChildren<QLabel*>()) {
            if (label->text() == box.informativeText()) label->setTextFormat(Qt::PlainText);
        }
    }
    // Texts to read, not to select (as the system's message box has them): a label that takes
    // mouse or keyboard interaction lays its text out as a rich text document, over and over
    // while the box finds its size, which costs the cashier several milliseconds a box.
    for (QLabel* label : box.findChildren<QLabel*>())
        label->setTextInteractionFlags(Qt::NoTextInteraction);
    box.setWindowTitle(caption.empty() ? ApplicationTitle() : kv::text::ToQString(caption));
    box.setIcon(IconOf(type));
    box.setStandardButtons(ButtonsOf(type));
    for (const ButtonDef& def : kButtons) {
        if (QAbstractButton* b = box.button(def.button)) {
            b->setObjectName(def.name);
            b->setText(QString::fromUtf8(def.text));
        }
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const ButtonDef& def : kButtons) {
        if (clicked && clicked == box.button(def.button)) return def.answer;
    }
    // Closed without a button: the escape answer of the box.
    return (type & MB_TYPEMASK) == MB_YESNO ? IDNO
                                            : ((type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL);
}

}  // namespace kv::ui

int AfxMessageBox(const std::string& text, unsigned type, const std::string& informative) {
    if ((type & MB_ICONMASK) == 0) {
        unsigned buttons = type & MB_TYPEMASK;
        type |=
            (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? MB_ICONQUESTION : MB_ICONWARNING;
    }
    return kv::ui::ShowMessageBox(nullptr, text, std::string(), type, informative);
}
