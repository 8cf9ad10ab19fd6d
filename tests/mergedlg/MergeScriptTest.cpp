// End to end through kolvisar-host: a script chooses the rooms, sorts and ticks postings in the
// merge dialog, merges, and dumps the posting grid before and after.
#include <gtest/gtest.h>

#include <QStringList>

#include "tests/mergedlg/DlgHotel.h"
#include "tests/mergedlg/HostRun.h"

using namespace kv::hotel;
using mergedlgtest::G;
using mergedlgtest::WithRefer;

namespace {

constexpr int32_t kCompany = 8001;

class MergeScriptTest : public mergedlgtest::DlgHotelTest {
  protected:
    MergeScriptTest() {
        hotel.Room("101");
        hotel.Room("102");
        hotel.TransGroup("R", "房费");
        hotel.TransCode(10, "房费", "R");
        hotel.TransCode(101, "现金", "R");
        StayRef jia = hotel.Stay(hotel.Guest("甲"), "101");
        StayRef bing = hotel.Stay(hotel.Guest("丙"), "102");
        hotel.Posting(jia, 10, "100.00", "A", WithRefer("a1"));
        hotel.Posting(jia, 101, "30.00", "A", WithRefer("a2"));
        hotel.Posting(bing, 10, "80.00", "A", WithRefer("c1"));
        hotel.Folio(jia.GstAcct, "A");
        hotel.Folio(bing.GstAcct, "A");
        AccountOptions company;
        company.Acct = kCompany;
        hotel.Company("公司甲", company);
        hotel.Folio(AccountRef{AccountKind::Company, kCompany}, "A");
        AccountOptions other;
        other.Acct = 1;
        hotel.Group("另一团", other);  // the history of another account
    }

    QStringList RunHost(const std::string& script, int* status) {
        return mergedlgtest::RunScriptedHost(
            db,
            {"--acct", QString::number(kCompany), "--type", "2", "--folio", "A", "--clerk", "收银",
             "--date", "2024-01-15"},
            script, status);
    }
    // The target's history, as the night auditor opens it.
    QStringList RunHistory(const std::string& script, int* status, int expected = 0,
                           QString* errors = nullptr) {
        return mergedlgtest::RunScriptedHost(
            db,
            {"--history", "--acct", QString::number(kCompany), "--type", "2", "--folio", "A",
             "--clerk", "夜审", "--date", "2024-01-15"},
            script, status, expected, errors);
    }
};

using mergedlgtest::DumpAfter;

TEST_F(MergeScriptTest, ChooseRoomsSortTickMergeAndSeeTheListShrink) {
    int status = -1;
    QStringList lines = RunHost(R"(dialog 129
type 1002 101,102
click 1
dialog 130
dump 1006
# by amount, descending: a1 100.00, c1 80.00, a2 -30.00
cell 1006 8 0
cell 1006 8 0
tick 1006 1 1
tick 1006 3 1
expect 1005 "70.00       "
click 1
answer yes
answer ok
dump 1006
click 2
)",
                                &status);
    EXPECT_EQ(status, 0);
    const QString header =
        "选择\t房号\t客人姓名\t帐号\t定单号\t状态\t帐项\t金额\t帐本\t日期\t时间\t核对号\t备注\t"
        "原始日期\t操作员\t下标";
    QStringList before = DumpAfter(lines, header, 0);
    ASSERT_EQ(before.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(before[0].startsWith("0\t101   \t甲\t")) << before[0].toStdString();
    EXPECT_TRUE(before[1].contains("\t-30.00\t")) << before[1].toStdString();
    EXPECT_TRUE(lines.contains("message: 确定合帐？")) << lines.join(QChar(10)).toStdString();
    EXPECT_TRUE(lines.contains("message: 合帐成功!"));  // the outcome, printed by the host
    QStringList after = DumpAfter(lines, header, 1);
    ASSERT_EQ(after.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(after[0].contains("\t80.00\t")) << after[0].toStdString();

    EXPECT_EQ(db.Scalar("SELECT settled FROM trans WHERE refer='a1' AND companyacct=-1"), "2");
    EXPECT_EQ(db.Scalar("SELECT settled FROM trans WHERE refer='a2' AND companyacct=-1"), "2");
    EXPECT_EQ(db.Scalar("SELECT settled FROM trans WHERE refer='c1' AND companyacct=-1"), "0");
}

}  // namespace

namespace {

// The confirmation shows the ticked figures and the balances before and after; the history of
// the target lists the two receipts of the merge newest first and a selected one's postings;
// reversing one asks for a reason (refusing a blank one and one GBK cannot hold) and a
// confirmation that says what it reverses, and the list shows it reversed, its "撤销合帐"
// disabled; another account's history is empty until "当日全部" widens it to the day.
TEST_F(MergeScriptTest, PreviewHistoryAndReversal) {
    int status = -1;
    QStringList merged = RunHost(R"(dialog 129
type 1002 101,102
click 1
dialog 130
tick 1006 1 1
tick 1006 3 1
click 1
answer yes
answer ok
click 2
)",
                                 &status);
    EXPECT_EQ(status, 0);
    const QString all = merged.join('\n');
    EXPECT_TRUE(all.contains(
        "message: 确定合帐？\ndetail: 已选帐目: 2 笔\ndetail: 借方: 180.00  贷方: 0.00\n"
        "detail: 101 甲 帐本 A: 70.00 -> -30.00\n"
        "detail: 102 丙 帐本 A: 80.00 -> 0.00\n"
        "detail: 目标 公司甲 帐本 A: 0.00 -> 180.00\nmessage: 合帐成功!"))
        << all.toStdString();

    QString errors;
    QStringList history = RunHistory(
        R"(dialog 131
dump 1101
cell 1101 3 1
dump 1102
click 1104
dialog 132
click 1
answer ok
dialog 132
type 1201 "错房😀"
click 1
answer ok
dialog 132
type 1201 "  错 房  "
click 1
answer yes
answer ok
dialog 131
dump 1101
cell 1101 3 2
click 1104
dialog 132
click 2
dialog 131
cell 1101 3 1
click 1104
)",
        &status, 3, &errors);
    // The reversed combine, selected again, cannot be reversed again.
    EXPECT_TRUE(errors.contains("script error: line 26: button 1104 is disabled"))
        << errors.toStdString();
    const QString combines =
        "收据号\t日期\t时间\t操作员\t源帐号\t房号\t姓名\t帐本\t金额\t目标\t状态\t"
        "撤销人\t撤销时间\t撤销原因";
    // The time columns hold the clock of the run: compared without them.
    auto withoutTimes = [](QStringList rows) {
        for (QString& row : rows) {
            QStringList cells = row.split('\t');
            cells[2] = "T";
            if (!cells[12].isEmpty()) cells[12] = cells[12].left(10);
            row = cells.join('\t');
        }
        return rows;
    };
    EXPECT_EQ(withoutTimes(DumpAfter(history, combines, 0)),
              (QStringList{"2\t01/15/2024\tT\t收银\t1002\t102\t丙\tA\t80.00\t2/8001\t有效\t\t\t",
                           "1\t01/15/2024\tT\t收银\t1001\t101\t甲\tA\t100.00\t2/8001\t有效\t\t\t"}))
        << history.join('\n').toStdString();
    EXPECT_EQ(DumpAfter(history, "帐项\t描述\t金额\t日期\t状态", 0),
              QStringList{"10\tc1合帐GST102丙->\t80.00\t01/15/2024\t未结"});
    EXPECT_TRUE(history.join('\n').contains(
        "message: 请输入撤销原因!\nmessage: 撤销原因含有无法保存的字符\nmessage: 确定撤销合帐？\n"
        "detail: 收据: 2  金额: 80.00\ndetail: 102 丙 帐本 A: 0.00 -> 80.00\n"
        "detail: 目标 公司甲 帐本 A: 180.00 -> 100.00\nmessage: 撤销成功!"))
        << history.join('\n').toStdString();
    EXPECT_EQ(
        withoutTimes(DumpAfter(history, combines, 1)),
        (QStringList{"2\t01/15/2024\tT\t收银\t1002\t102\t丙\tA\t80.00\t2/"
                     "8001\t已撤销\t夜审\t01/15/2024\t错 房",
                     "1\t01/15/2024\tT\t收银\t1001\t101\t甲\tA\t100.00\t2/8001\t有效\t\t\t"}));
    EXPECT_EQ(db.Scalar("SELECT settled FROM trans WHERE refer='c1' AND companyacct=-1"), "0");
    EXPECT_EQ(db.Scalar("SELECT cxlreson FROM receipt WHERE invoice=2"), G("错 房"));

    // Another account has no combine of its own; the night auditor's view has the day's.
    QStringList day = mergedlgtest::RunScriptedHost(
        db, {"--history", "--acct", "1", "--type", "1", "--date", "2024-01-15"},
        R"(dialog 131
dump 1101
click 1103
dump 1101
click 1103
dump 1101
click 2
)",
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(DumpAfter(day, combines, 0).isEmpty());
    EXPECT_EQ(DumpAfter(day, combines, 1).size(), 2) << day.join('\n').toStdString();
    EXPECT_TRUE(DumpAfter(day, combines, 2).isEmpty());
}

// A part of a posting moved by script: the prompt refuses 0 and takes 33.33, the row shows the
// part, the question counts it, the rest stays listed; the history lists the copy and the
// remainder, and reversing the receipt voids both.
TEST_F(MergeScriptTest, SplitPreviewMergeAndHistory) {
    int status = -1;
    QStringList lines = RunHost(R"(dialog 129
type 1002 101,102
click 1
dialog 130
cell 1006 3 1
click 1012
dialog 133
expect 1301 100.00
type 1301 0
click 1
answer ok
type 1301 33.33
click 1
dialog 130
expect 1005 "33.33       "
dump 1006
click 1
answer yes
answer ok
dump 1006
click 2
)",
                                &status);
    EXPECT_EQ(status, 0) << lines.join('\n').toStdString();
    const QString all = lines.join('\n');
    const QString header =
        "选择\t房号\t客人姓名\t帐号\t定单号\t状态\t帐项\t金额\t帐本\t日期\t时间\t核对号\t备注\t"
        "原始日期\t操作员\t下标";
    const QStringList split = DumpAfter(lines, header, 0);
    ASSERT_EQ(split.size(), 3) << all.toStdString();
    EXPECT_TRUE(split[0].startsWith("1\t101   \t甲\t")) << split[0].toStdString();
    EXPECT_TRUE(split[0].contains("\t拆分\t10\t33.33\t")) << split[0].toStdString();
    EXPECT_TRUE(all.contains("message: 拆分金额必须大于0且不超过帐目金额")) << all.toStdString();
    EXPECT_TRUE(
        all.contains("message: 确定合帐？\ndetail: 已选帐目: 1 笔\n"
                     "detail: 借方: 33.33  贷方: 0.00\n"
                     "detail: 101 甲 帐本 A: 70.00 -> 36.67\n"
                     "detail: 目标 公司甲 帐本 A: 0.00 -> 33.33\nmessage: 合帐成功!"))
        << all.toStdString();
    const QStringList after = DumpAfter(lines, header, 1);
    ASSERT_EQ(after.size(), 3) << all.toStdString();
    // The rest of a1, listed after a2 (a new posting), unticked.
    const QStringList rest = after.filter("\ta1 ");
    ASSERT_EQ(rest.size(), 1) << all.toStdString();
    EXPECT_TRUE(rest[0].startsWith("0\t101   \t甲\t")) << rest[0].toStdString();
    EXPECT_TRUE(rest[0].contains("\t未结\t10\t66.67\t")) << rest[0].toStdString();

    QStringList history = RunHistory(
        R"(dialog 131
cell 1101 3 1
dump 1102
click 1104
dialog 132
type 1201 错房
click 1
answer yes
answer ok
dialog 131
cell 1101 3 1
dump 1102
click 2
)",
        &status);
    EXPECT_EQ(status, 0) << history.join('\n').toStdString();
    const QString postings = "帐项\t描述\t金额\t日期\t状态";
    EXPECT_EQ(DumpAfter(history, postings, 0),
              (QStringList{"10\ta1合帐GST101甲->\t33.33\t01/15/2024\t未结",
                           "10\ta1\t66.67\t01/15/2024\t拆分余额"}))
        << history.join('\n').toStdString();
    EXPECT_TRUE(history.join('\n').contains("detail: 收据: 1  金额: 33.33"))
        << history.join('\n').toStdString();
    EXPECT_EQ(DumpAfter(history, postings, 1),
              (QStringList{"10\ta1合帐GST101甲->\t33.33\t01/15/2024\t注销",
                           "10\ta1\t66.67\t01/15/2024\t拆分余额 注销"}));
    EXPECT_EQ(db.Scalar("SELECT settled FROM trans WHERE refer='a1' AND serial=1"), "0");
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM trans WHERE refer='a1' AND settled=0"), "1");
}

}  // namespace
