// CListBox: the list box wrapper the dialogs hold as a member, bound to its control by
// DDX_Control for one modal run. Texts are GBK. Indexes count from 0. Calls on a wrapper that
// is not bound (or whose window is gone) do nothing and return LB_ERR, 0 or an empty text.
// Selection changes made here raise no selection-change notification (only the user's do).
#pragma once

#include <QPointer>
#include <string>
#include <vector>

class QFont;
class QListWidget;

constexpr int LB_ERR = -1;

class CListBox {
  public:
    void Attach(QListWidget* list);
    QListWidget* Widget() const;

    // Adds at the end (at the sorted place when the control sorts); the new item's index.
    int AddString(const std::string& text);
    int InsertString(int index, const std::string& text);  // index -1 appends
    void ResetContent();
    int GetCount() const;

    // > 0 when the item is selected, 0 when not, LB_ERR for a bad index.
    int GetSel(int index) const;
    // index -1 selects or clears every item.
    int SetSel(int index, bool select = true);
    int GetSelCount() const;
    std::vector<int> GetSelItems() const;

    int GetTextLen(int index) const;                  // bytes of GBK text, LB_ERR for a bad index
    int GetText(int index, std::string& text) const;  // the length, or LB_ERR
    std::string GetText(int index) const;

    void SetFont(const QFont& font, bool redraw = true);
    // True when the list is its window's focused control (also while the window is inactive).
    bool HasFocus() const;

  private:
    QPointer<QListWidget> list_;
};
