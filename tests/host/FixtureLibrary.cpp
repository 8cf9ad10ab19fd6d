// A stand-in for the module library, for the host's tests: the same two exports, and a dialog
// built with the framework (every control kind) whose handlers show what the automation runner
// did, in static 1005 and on stdout.
#include <sys/prctl.h>
#include <sys/resource.h>

#include <QKeyEvent>
#include <QtGlobal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "grid/SpreadSheet.h"
#include "platform/text/Cut.h"
#include "platform/text/Gbk.h"
#include "platform/ui/Framework.h"
#include "tests/ui/SampleDialog.h"

namespace {

using kv::text::Gbk;

void Say(const std::string& utf8) {
    std::printf("%s\n", utf8.c_str());
    std::fflush(stdout);
}

class InnerDlg : public CDialog {
  public:
    InnerDlg() : CDialog(kvtest::kInnerDialog) {}
    std::string Text;

  protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 1101, Text); }
};

class FixtureDlg : public kvtest::SampleBase {
  public:
    explicit FixtureDlg(int32_t type) : type_(type) {
        OnCommand(1009, [this] {
            int answer = AfxMessageBox(Gbk("继续?"), MB_YESNO, Gbk("房间 101\n<b>余额</b> 12.50"));
            Show(answer == IDYES ? "yes" : "no");
        });
        OnCommand(1012, [this] { Show("group"); });
        OnSelChange(1003, [this] {
            std::string rooms;
            for (int i : List.GetSelItems()) rooms += (rooms.empty() ? "" : ",") + List.GetText(i);
            RoomText = rooms;
            UpdateData(false);
        });
        OnSelChange(1001, [this] {
            std::string path;
            for (HTREEITEM h = Tree.GetSelectedItem(); h; h = Tree.GetParentItem(h)) {
                path = Tree.GetItemText(h) + (path.empty() ? "" : "/") + path;
            }
            Show("tree " + kv::text::Utf8FromGbk(path));
            // Room 102 fills the grid anew, as the merge dialog does for a tree node: the rows
            // reach the views only from the event loop (or a SyncView).
            if (path == Gbk("全部房间/102")) FillGrid(6);
        });
        Grid.CheckClick = [this](long column, long row, short) {
            if (filling_) return;
            int ticked = 0;
            for (long r = 1; r <= Grid.GetRowCount(); ++r) {
                Grid.SetCurrentColumn(column);
                Grid.SetCurrentRow(r);
                ticked += Grid.GetCellText() == "1";
            }
            Show("ticks " + std::to_string(ticked) + " row " + std::to_string(row));
        };
        Grid.CellClick = [this](long column, long row) {
            if (column != 1) Show("cell " + std::to_string(column) + "," + std::to_string(row));
        };
    }

  protected:
    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        FillRooms();
        FillGrid(3);
        if (type_ == 1) {
            GetDlgItem(1012)->setVisible(true);
            GetDlgItem(1012)->setEnabled(true);
        }
        GotoDlgCtrl(GetDlgItem(1002));
        return false;
    }

    void OnOK() override {
        UpdateData(true);
        RoomText = kv::text::Trim(RoomText);
        if (RoomText.empty()) {
            AfxMessageBox(Gbk("请输入要合帐的房间!"));
            GotoDlgCtrl(GetDlgItem(1002));
            return;
        }
        InnerDlg inner;
        int result = inner.DoModal();
        Say("inner: " + std::to_string(result) + " " + kv::text::Utf8FromGbk(inner.Text));
        EndDialog(IDOK);
    }

    // Type 9: a dialog that refuses the cancel command (the runner must still close it).
    void OnCancel() override {
        if (type_ == 9) {
            Show("refused");
            return;
        }
        CDialog::OnCancel();
    }

  private:
    // The first `rows` of a fixed list, one row at a time as the module's fills go.
    void FillGrid(long rows) {
        static const char* const kRows[][3] = {{"0", "101", "12.50"}, {"1", "102", "-3.00"},
                                               {"0", "205", "7.25"},  {"0", "301", "1.00"},
                                               {"1", "302", "2.00"},  {"0", "303", "3.00"}};
        filling_ = true;
        Grid.SetRowCount(0);
        for (long r = 1; r <= rows; ++r) {
            Grid.SetRowCount(r);
            for (long c = 1; c <= 3; ++c) {
                Grid.SetCurrentColumn(c);
                Grid.SetCurrentRow(r);
                Grid.SetCellText(kRows[r - 1][c - 1]);
            }
        }
        filling_ = false;
    }

    void Show(const std::string& utf8) {
        TotalText = Gbk(utf8);
        UpdateData(false);
    }

    int32_t type_;
    bool filling_ = false;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void KolvisarExport(int32_t, int32_t acct,
                                                                      int32_t reg, int32_t type,
                                                                      const char* folio,
                                                                      const char* clerk,
                                                                      int64_t date, int32_t) {
    std::string f = folio ? folio : "", c = clerk ? clerk : "";
    Say("export: acct=" + std::to_string(acct) + " register=" + std::to_string(reg) +
        " type=" + std::to_string(type) + " folio=" + kv::text::Utf8FromGbk(f) + "(" +
        std::to_string(f.size()) + " bytes) clerk=" + kv::text::Utf8FromGbk(c) + "(" +
        std::to_string(c.size()) + " bytes) date=" + std::to_string(date));
    if (type == 8) {  // as the module does when it cannot connect: one line, no window
        qWarning("fixture: a warning of Qt's own");  // passes the host's filter unchanged
        std::fprintf(stderr, "fixture: not connected\n");
        return;
    }
    try {
        FixtureDlg dialog(type);
        Say("export: result " + std::to_string(dialog.DoModal()));
    } catch (const std::exception& e) {
        Say(std::string("export: error ") + e.what());
    }
}

__attribute__((visibility("default"))) void VersionInfor(std::string* version, std::string* date,
                                                         std::string* name) {
    // What the host process allows of core files, seen from inside it.
    if (std::getenv("KVTEST_REPORT_CORE")) {
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        Say("fixture: dumpable " + std::to_string(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)) +
            ", core limit " + std::to_string(core.rlim_cur) + " " + std::to_string(core.rlim_max));
    }
    *name = "Fixture.dll";
    *version = "9.9";
    *date = "01/02/2003";
}
