// CKolvisarDlg: the merge dialog "合帐" (template 130). The room selection dialog builds it
// with the chosen room text and runs it modally.
//
// Construction reads the account set, the room list and the target's room and name (through
// QueryDb(), AccountSetBuilder). Opening the window loads the accounts' open postings, builds
// the room tree, fills the group, item and posting grids and enables "&G. 合 帐". The tree, the
// group grid and the item grid filter the posting grid; the ticks of the posting grid give the
// running total; a header click sorts it. "&P. 拆 分" asks for the part of the posting of the
// grid's current row (the row of the last clicked cell) to move (CSplitDlg): the row is ticked,
// shows the part in 金额 and "拆分" in 状态, and the total counts it; the part is held beside
// the listed posting (TransItem::Part), and unticking the row, clearing the ticks or any
// rebuild of the grid drops it. "&G. 合 帐" moves the ticked postings (a split one's part) onto
// the target account (MergeRun) and reloads; the dialog stays open until "&B. 返 回".
//
// The work with data lives in units that touch no widget (AccountSetBuilder, PostingLoader,
// TransCodes, PostingView, Selection); this class reads and writes the controls.
//
// Errors: the constructor lets a CDBException out (the caller's handler ends). Every handler
// catches at its boundary: a database error is traced with all its diagnostic records and
// shown in a short message box with the first one, and the dialog goes on.
//
// REQUIRES: g_Host filled and UpdateDb()/QueryDb() open for the whole life of the object (as
// inside KolvisarExport, or a ScopedModuleState); a QApplication; the GUI thread.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "combine/MergeAccount.h"
#include "combine/PostingView.h"
#include "combine/Selection.h"
#include "combine/TransItem.h"
#include "grid/SpreadSheet.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/TreeCtrl.h"

class CKolvisarDlg : public CDialog {
  public:
    // roomText: room numbers separated by commas, or "##########" for every member of the
    // target group (GBK).
    CKolvisarDlg(QWidget* parent, std::string roomText);
    ~CKolvisarDlg() override;

    // Bound to their controls during the modal run.
    CTreeCtrl RoomTree;        // 1001
    CSpreadSheet ItemGrid;     // 1004
    CSpreadSheet GroupGrid;    // 1003
    CSpreadSheet PostingGrid;  // 1006
    std::string TotalText;     // static 1005

    // What construction found; unchanged afterwards.
    const std::string& RoomList() const { return roomList_; }
    int32_t RoomCount() const { return roomCount_; }
    const std::string& TargetRoom() const { return targetRoom_; }
    const std::string& TargetName() const { return targetName_; }
    // The account set; released (empty) once the window is destroyed.
    const AccountSet& Accounts() const { return accounts_; }
    // The loaded postings; none before the window opens and after it is destroyed.
    const Postings* LoadedPostings() const { return postings_ ? &*postings_ : nullptr; }
    // The ticked totals of the last CollectSelection.
    double TickedDebit() const { return tickedDebit_; }
    double TickedCredit() const { return tickedCredit_; }
    // Counters for tests and benchmarks only (TEST_: no dialog behaviour reads them).
    // How many times the posting grid has been rebuilt (tick events raised by the fills
    // themselves never rebuild it).
    int TEST_TransGridFills() const { return transGridFills_; }
    // How many times the total has been computed (once per fill or tick-all, once per tick).
    int TEST_TotalComputations() const { return totalComputations_; }

    // The operations of the dialog, public so that the host's automation and tests reach
    // them as the handlers do. REQUIRES: the modal run (the controls exist).
    // Reads the postings of the account set; heading (GBK) names the work in the progress
    // window a long load shows.
    void LoadTrans(const std::string& heading);
    void FillRoomTree();
    void FillGroupGrid();
    void FillItemGrid();
    void FillTransGrid();
    void CalcTotal();
    bool CollectSelection();
    void SortTransGrid(long column, long row);
    kv::dialogs::TreeFilter GetTreeFilter() const;

  protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;  // the merge; never ends the dialog
    void OnDestroy() override;

  private:
    void SetItemTicks(const char* tick);
    void SetPostingTicks(const char* tick);
    // The posting of a grid row (by its index column); nullptr for no such row.
    TransItem* PostingAt(long row);
    // Columns 8 and 6 of a row as the posting now stands (its part, when split).
    void ShowPostingRow(long row, const TransItem& posting);
    void DropSplit(long row);
    void SplitPosting();
    void OnGroupChange();
    void RunMerge();
    // The opening's loads and fills; "&R. 刷 新" (Refresh) repeats what did not complete.
    void Open();
    void Refresh();
    std::vector<kv::dialogs::TickRow> ReadTickRows(bool withCodeAndIndex);
    Postings& CurrentPostings();

    std::string roomList_;
    int32_t roomCount_ = 0;
    std::string targetRoom_;
    std::string targetName_;
    AccountSet accounts_;
    std::optional<Postings> postings_;
    Postings noPostings_;  // stands in while nothing is loaded
    bool filling_ = false;
    long currentRow_ = 0;      // the posting grid's row of the last clicked cell; 0: none
    bool opened_ = false;      // the opening ran to its end
    bool listLoaded_ = false;  // the last load of the postings was complete
    double tickedDebit_ = 0.0;
    double tickedCredit_ = 0.0;
    int transGridFills_ = 0;
    int totalComputations_ = 0;
};
