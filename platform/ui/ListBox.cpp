/*
 * Forwards list box calls to a Qt list widget, converting texts between GBK and QString on the
 * way. Attach must come first. The widget is held by a QPointer that turns null when it is
 * deleted, so each method that uses it tests the pointer before anything else.
 */
#include "platform/ui/ListBox.h"

#include <QListWidget>
#include <QSignalBlocker>

#include "platform/text/Gbk.h"

void CListBox::Attach(QListWidget* list) {
    list_ = list;
}
QListWidget* CListBox::Widget() const {
    return list_.data();
}

int CListBox::AddString(const std::string& text) {
    return InsertString(-1, text);
}

int CListBox::InsertString(int index, const std::string& text) {
    // An index equal to count() is accepted and appends, while -1 is the only negative value
    // allowed.
    if (!list_ || index < -1 || index > list_->count()) return LB_ERR;
    auto* item = new QListWidgetItem(kv::text::ToQString(text));
    if (index == -1 || list_->isSortingEnabled()) {
        list_->addItem(item);  // a sorting list places it itself
    } else {
        list_->insertItem(index, item);
    }
    // The row is read back after insertion because a sorting list may have put the item elsewhere
    // than index. The list owns the item from then on.
    return list_->row(item);
}

void CListBox::ResetContent() {
    if (!list_) return;
    // The blocker lasts until the method returns, so clearing a selected item emits no signal from
    // the list.
    QSignalBlocker quiet(list_.data());
    list_->clear();
}

int CListBox::GetCount() const {
    return list_ ? list_->count() : 0;
}

int CListBox::GetSel(int index) const {
    if (!list_ || index < 0 || index >= list_->count()) return LB_ERR;
    return list_->item(index)->isSelected() ? 1 : 0;
}

int CListBox::SetSel(int index, bool select) {
    // Here count() itself is out of range, unlike in InsertString. Index -1 on an empty list
    // changes nothing and still returns 0.
    if (!list_ || index < -1 || index >= list_->count()) return LB_ERR;
    QSignalBlocker quiet(list_.data());
    if (index == -1) {
        for (int i = 0; i < list_->count(); ++i) list_->item(i)->setSelected(select);
    } else {
        list_->item(index)->setSelected(select);
    }
    return 0;
}

int CListBox::GetSelCount() const {
    return static_cast<int>(GetSelItems().size());
}

std::vector<int> CListBox::GetSelItems() const {
    std::vector<int> rows;
    if (!list_) return rows;
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->item(i)->isSelected()) rows.push_back(i);
    }
    return rows;
}

int CListBox::GetTextLen(int index) const {
    std::string text;
    return GetText(index, text);
}

int CListBox::GetText(int index, std::string& text) const {
    if (!list_ || index < 0 || index >= list_->count()) return LB_ERR;
    // The length is taken after conversion, so two Chinese characters count as 4 bytes.
    text = kv::text::FromQString(list_->item(index)->text());
    return static_cast<int>(text.size());
}

std::string CListBox::GetText(int index) const {
    std::string text;
    // A bad index leaves text untouched, so the caller gets an empty string and cannot tell it
    // from an empty item.
    GetText(index, text);
    return text;
}

void CListBox::SetFont(const QFont& font, bool redraw) {
    if (!list_) return;
    list_->setFont(font);
    if (redraw) list_->viewport()->update();
}

bool CListBox::HasFocus() const {
    return list_ && list_->window()->focusWidget() == list_.data();
}
