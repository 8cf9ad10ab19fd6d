// End to end through kolvisar-host: a script chooses the rooms, sorts and ticks postings in the
// merge dialog, merges, and dumps the posting grid before and after.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <fstream>

#include "tests/mergedlg/DlgHotel.h"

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
    }

    // Runs the host on the script; returns its output lines (UTF-8) and sets *status.
    QStringList RunHost(const std::string& script, int* status) {
        QTemporaryDir dir;
        const QString scriptPath = dir.filePath("walk.txt");
        const QString settingsPath = dir.filePath("kolvisar.conf");
        std::ofstream(scriptPath.toStdString()) << script;
        std::ofstream(settingsPath.toStdString())
            << "# the test's connection comes by KOLVISAR_CONNECT\n";

        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KOLVISAR_SETTINGS", settingsPath);
        env.insert("KOLVISAR_CONNECT", QString::fromStdString(db.ConnectString()));
        host.setProcessEnvironment(env);
        host.start(KOLVISAR_HOST_PROGRAM,
                   {"--library", KOLVISAR_MODULE_LIBRARY, "--acct", QString::number(kCompany),
                    "--type", "2", "--folio", "A", "--clerk", "收银", "--date", "2024-01-15",
                    "--script", scriptPath});
        EXPECT_TRUE(host.waitForFinished(120000)) << "kolvisar-host did not end";
        *status = host.exitCode();
        const QString out = QString::fromUtf8(host.readAllStandardOutput());
        const QString err = QString::fromUtf8(host.readAllStandardError());
        if (*status != 0) ADD_FAILURE() << out.toStdString() << err.toStdString();
        return out.split('\n', Qt::SkipEmptyParts);
    }
};

// The dump lines of one grid dump: the header line and the rows after it.
QStringList DumpAfter(const QStringList& lines, const QString& header, int nth) {
    QStringList block;
    int seen = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i] != header) continue;
        if (seen++ != nth) continue;
        for (int j = i + 1;
             j < lines.size() && lines[j] != header && lines[j].count('\t') == header.count('\t');
             ++j)
            block << lines[j];
    }
    return block;
}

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
