/*
 * Turns template entries into Qt widgets and reads or sets the text of such widgets. CreateControl
 * picks a maker by kind, then applies what the kinds share: object name, rectangle, focus policy,
 * enabled and hidden state. Grids come from a factory map that RegisterControlFactory must have
 * filled before. The text functions look only at the widget's Qt class, not at the template, so
 * they also work on widgets made elsewhere.
 */
#include "platform/ui/Controls.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <map>
#include <stdexcept>
#include <string>

namespace kv::ui {

namespace {

// Template texts are UTF-8, and a null text counts as empty.
QString TextOf(const ControlTemplate& c) {
    return QString::fromUtf8(c.text ? c.text : "");
}

// A tree label edit may start, but the edited text is never written back (the dialog's
// handler of the end of an edit refuses every edit).
class RefusingDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class would store the editor's text in the model here; with an empty body the item
    // keeps its old label when the editor closes.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
};

// A group box frames controls that are its siblings; its mnemonic moves the focus to the
// control after it in tab order instead of to a child.
class FrameBox : public QGroupBox {
  public:
    using QGroupBox::QGroupBox;
    // A QPointer turns null when the widget is destroyed, so a late shortcut finds no stale
    // address.
    QPointer<QWidget> buddy;

  protected:
    bool event(QEvent* e) override {
        // The base class is bypassed because it would look for a child to focus, and this frame
        // has none. Without a buddy the shortcut is consumed and nothing moves.
        if (e->type() == QEvent::Shortcut) {
            if (buddy) buddy->setFocus(Qt::ShortcutFocusReason);
            return true;
        }
        return QGroupBox::event(e);
    }
};

// Sets the frame in both cases, since Qt's item views and text boxes start with a frame of their
// own.
void ApplyBorder(QFrame* frame, unsigned style) {
    if (style & kBorder) {
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    } else {
        frame->setFrameStyle(QFrame::NoFrame);
    }
}

QWidget* MakeButton(const ControlTemplate& c, QWidget* parent) {
    auto* button = new QPushButton(TextOf(c), parent);
    // Buttons inside a QDialog start as auto-default, which lets the focused one take over the
    // default role. Here that role stays with the button styled kDefault, in step with
    // CDialog::DefaultCommandId.
    button->setAutoDefault(false);
    button->setDefault(c.style & kDefault);
    return button;
}

QWidget* MakeCheckBox(const ControlTemplate& c, QWidget* parent) {
    return new QCheckBox(TextOf(c), parent);
}

QWidget* MakeEdit(const ControlTemplate& c, QWidget* parent) {
    if (c.style & kMultiLine) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setTabChangesFocus(true);
        // Lines wrap at the widget's width, so no text is lost to the right although the
        // horizontal bar is off.
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Without a scroll bar style the box still scrolls to the caret as the text grows.
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setReadOnly(c.style & kReadOnly);
        edit->setPlainText(TextOf(c));
        ApplyBorder(edit, c.style);
        return edit;
    }
    auto* edit = new QLineEdit(TextOf(c), parent);
    // QLineEdit is no QFrame, so ApplyBorder cannot serve it; it has a frame switch of its own.
    edit->setFrame(c.style & kBorder);
    edit->setReadOnly(c.style & kReadOnly);
    return edit;
}

QWidget* MakeStatic(const ControlTemplate& c, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Markup such as "<b>" is shown as typed, and a mnemonic with a buddy needs a plain text
    // label.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(TextOf(c));
    return label;
}

QWidget* MakeListBox(const ControlTemplate& c, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setViewMode(QListView::ListMode);
    list->setUniformItemSizes(false);
    // Items fill a column from top to bottom and wrap into the next one, so the list grows
    // sideways and only the horizontal bar is of use. Adjust lays the columns out again when the
    // size changes.
    if (c.style & kMultiColumn) {
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(true);
        list->setResizeMode(QListView::Adjust);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy((c.style & kScrollAlways) ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAsNeeded);
    } else {
        list->setVerticalScrollBarPolicy((c.style & kScrollAlways) ? Qt::ScrollBarAlwaysOn
                                                                   : Qt::ScrollBarAsNeeded);
    }
    // When both selection styles are set, kMultipleSel wins: each click toggles one item, without
    // Ctrl or Shift.
    if (c.style & kMultipleSel) {
        list->setSelectionMode(QAbstractItemView::MultiSelection);
    } else if (c.style & kExtendedSel) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    list->setSortingEnabled(c.style & kSort);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ApplyBorder(list, c.style);
    return list;
}

// The desktop styles draw no lines between tree items; Qt's Windows style draws the dotted
// lines the template asks for. One style object per application, owned by it (the module may
// make and remove its own QApplication for a call).
QStyle* TreeLineStyle() {
    // The application owns the style and deletes it on its way out, which nulls this pointer; the
    // next tree then gets a new style. A plain static pointer would dangle after the first
    // application is gone.
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create("Windows");
        if (style) style->setParent(QCoreApplication::instance());
    }
    return style;
}

QWidget* MakeTree(const ControlTemplate& c, QWidget* parent) {
    auto* tree = new QTreeWidget(parent);
    if (c.style & kHasLines) {
        // setStyle does not take ownership, hence the parent set in TreeLineStyle. If Qt has no
        // such style, the tree keeps the normal one.
        if (QStyle* lines = TreeLineStyle()) tree->setStyle(lines);
    }
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // Either style is enough to show the expand marks on the top-level items.
    tree->setRootIsDecorated(c.style & (kLinesAtRoot | kHasButtons));
    tree->setItemsExpandable(true);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (c.style & kEditLabels) {
        // The view does not own its delegate; making the tree its parent frees it together with
        // the tree.
        tree->setItemDelegate(new RefusingDelegate(tree));
        // Editing starts with a click on the selected item or with the platform's edit key. The
        // item itself must also carry Qt::ItemIsEditable, which is not set here.
        tree->setEditTriggers(QAbstractItemView::SelectedClicked |
                              QAbstractItemView::EditKeyPressed);
    } else {
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    if (c.style & kShowSelAlways) {
        // Copies the active selection colours to the inactive group, so the selected node stays as
        // visible when the window is no longer active.
        QPalette palette = tree->palette();
        palette.setColor(QPalette::Inactive, QPalette::Highlight,
                         palette.color(QPalette::Active, QPalette::Highlight));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         palette.color(QPalette::Active, QPalette::HighlightedText));
        tree->setPalette(palette);
    }
    ApplyBorder(tree, c.style);
    return tree;
}

// The map is built on first use, so a factory registered from another unit's static initialiser
// finds it ready whatever the order of initialisation.
std::map<ControlKind, ControlFactory>& Factories() {
    static std::map<ControlKind, ControlFactory> factories;
    return factories;
}

QWidget* MakeRegistered(const ControlTemplate& c, QWidget* parent) {
    auto it = Factories().find(c.kind);
    // Reached through CreateControl while the dialog window is being built; the exception leaves
    // CDialog::DoModal, as that step is not guarded.
    if (it == Factories().end())
        throw std::logic_error("control " + std::to_string(c.id) +
                               ": no factory is registered for its kind");
    // The factory gets no rectangle; CreateControl places the widget afterwards.
    return it->second(c, parent);
}

}  // namespace

// Goes by template data alone, so a disabled or hidden control still counts; a caller that needs a
// usable one must check the widget as well.
bool IsTabStop(const ControlTemplate& c) {
    if (c.style & kNoTabStop) return false;
    switch (c.kind) {
        case ControlKind::PushButton:
        case ControlKind::CheckBox:
        case ControlKind::Edit:
        case ControlKind::ListBox:
        case ControlKind::TreeView:
        case ControlKind::Grid:
            return true;
        case ControlKind::Static:
        case ControlKind::GroupBox:
            return false;
    }
    return false;
}

QWidget* CreateControl(const ControlTemplate& c, const QRect& rect, QWidget* parent) {
    QWidget* w = nullptr;
    switch (c.kind) {
        case ControlKind::PushButton:
            w = MakeButton(c, parent);
            break;
        case ControlKind::CheckBox:
            w = MakeCheckBox(c, parent);
            break;
        case ControlKind::Edit:
            w = MakeEdit(c, parent);
            break;
        case ControlKind::Static:
            w = MakeStatic(c, parent);
            break;
        case ControlKind::GroupBox:
            w = new FrameBox(TextOf(c), parent);
            break;
        case ControlKind::ListBox:
            w = MakeListBox(c, parent);
            break;
        case ControlKind::TreeView:
            w = MakeTree(c, parent);
            break;
        case ControlKind::Grid:
            w = MakeRegistered(c, parent);
            break;
    }
    if (c.id != IDC_STATIC) w->setObjectName(QString::number(c.id));
    w->setGeometry(rect);
    // Tab stops take the focus by tab and click. Statics and group boxes match neither branch and
    // keep the policy their widget class came with.
    if (IsTabStop(c)) {
        w->setFocusPolicy(Qt::StrongFocus);
    } else if (c.kind != ControlKind::Static && c.kind != ControlKind::GroupBox) {
        w->setFocusPolicy(Qt::ClickFocus);  // a control without a tab stop still takes clicks
    }
    w->setEnabled(!(c.style & kDisabled));
    // A child shown before its window appears together with it. A child hidden here is marked
    // hidden explicitly, which is what isHidden() reports when DoModal looks for the first focus.
    w->setVisible(!(c.style & kHidden));
    return w;
}

void RegisterControlFactory(ControlKind kind, ControlFactory factory) {
    Factories()[kind] = factory;
}

// FrameBox must be tested by dynamic_cast: it declares no Q_OBJECT, so Qt's own cast cannot tell
// it from a plain QGroupBox. Widgets that are neither frame nor label are left alone.
void SetMnemonicBuddy(QWidget* label, QWidget* buddy) {
    if (auto* box = dynamic_cast<FrameBox*>(label)) {
        box->buddy = buddy;
    } else if (auto* text = qobject_cast<QLabel*>(label)) {
        text->setTextFormat(Qt::PlainText);
        text->setBuddy(buddy);
    }
}

QString TreeItemPath(const QTreeWidgetItem* item) {
    QStringList parts;
    // Walks from the node up to its root and puts each text in front: "c" under "b" under "a"
    // gives "a/b/c". A null item gives an empty path. A '/' inside a label is not escaped.
    for (; item; item = item->parent()) parts.prepend(item->text(0));
    return parts.join(QLatin1Char('/'));
}

QString ControlText(const QWidget* w) {
    // Covers push buttons and check boxes alike, as both derive from QAbstractButton. The text
    // comes back as stored, with any '&' of a mnemonic.
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->toPlainText();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* list = qobject_cast<const QListWidget*>(w)) {
        QStringList selected;
        // Goes by row, not by the order of clicking: with rows 0 and 2 selected out of A, B, C the
        // result is "A,C".
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->isSelected()) selected << list->item(i)->text();
        }
        return selected.join(QLatin1Char(','));
    }
    if (auto* tree = qobject_cast<const QTreeWidget*>(w)) {
        QList<QTreeWidgetItem*> selected = tree->selectedItems();
        // A tree without a selection gives an empty string that is not null, which keeps it apart
        // from the null string for unsupported widgets.
        return selected.isEmpty() ? QString(QLatin1String("")) : TreeItemPath(selected.first());
    }
    return QString();
}

// Accepts fewer widgets than ControlText: the text of a list or tree is its selection, which is
// not set here, so both return false.
bool SetControlText(QWidget* w, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        e->setPlainText(text);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(text);
    } else {
        return false;
    }
    return true;
}

}  // namespace kv::ui
