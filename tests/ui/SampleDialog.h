// Test dialogs over kSampleDialog: SampleBase binds the controls and fills the list and tree
// with sample rooms; SampleDlg records what the framework calls.
#pragma once

#include <QKeyEvent>
#include <functional>
#include <string>
#include <vector>

#include "grid/SpreadSheet.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Framework.h"
#include "tests/ui/SampleTemplate.h"

namespace kvtest {

class SampleBase : public CDialog {
  public:
    explicit SampleBase(const kv::ui::DialogTemplate& t = kSampleDialog) : CDialog(t) {}

    std::string RoomText;
    std::string TotalText;
    CListBox List;
    CTreeCtrl Tree;
    CSpreadSheet Grid;

  protected:
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Control(dx, 1003, List);
        DDX_Control(dx, 1001, Tree);
        DDX_Control(dx, 1006, Grid);
        DDX_Text(dx, 1002, RoomText);
        DDX_Text(dx, 1005, TotalText);
    }

    // Rooms 101, 102, 201, 1001, 205 in the list; 全部房间 / 101 / 张三 and 全部房间 / 102 in
    // the tree.
    void FillRooms() {
        for (const char* room : {"101", "102", "201", "1001", "205"}) List.AddString(room);
        HTREEITEM root = Tree.InsertItem(kv::text::Gbk("全部房间"));
        HTREEITEM r101 = Tree.InsertItem("101", root);
        Tree.InsertItem(kv::text::Gbk("张三"), r101);
        Tree.InsertItem("102", root);
    }
};

class SampleDlg : public SampleBase {
  public:
    explicit SampleDlg(const kv::ui::DialogTemplate& t = kSampleDialog) : SampleBase(t) {
        OnCommand(1009, [this] { log.push_back("refresh"); });
        OnSelChange(1003, [this] { log.push_back("list"); });
        OnSelChange(1001, [this] { log.push_back("tree"); });
    }

    bool keepFocusOnEdit = false;
    std::function<void(SampleDlg&)> init;  // extra work at the end of initialisation
    std::vector<std::string> log;
    std::vector<int> preTranslated;  // QEvent types of space keys seen while the list has focus

    using CDialog::GetDlgItem;

  protected:
    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        log.push_back("init");
        FillRooms();
        if (init) init(*this);
        if (keepFocusOnEdit) {
            GetDlgItem(1002)->setFocus();
            return false;
        }
        return true;
    }
    void OnOK() override {
        log.push_back("ok");
        CDialog::OnOK();
    }
    void OnCancel() override {
        log.push_back("cancel");
        CDialog::OnCancel();
    }
    void OnDestroy() override { log.push_back("destroy"); }
    bool PreTranslateMessage(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space && List.HasFocus()) {
            preTranslated.push_back(event->type());
        }
        return CDialog::PreTranslateMessage(event);
    }
};

}  // namespace kvtest
