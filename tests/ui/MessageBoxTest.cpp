// Message boxes: texts, captions, icons, buttons and answers; the process-wide observer.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/text/Gbk.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/ModalDriver.h"
#include "tests/ui/SampleDialog.h"

namespace {

// Opens message boxes for real and answers them from inside their own event loops. Because a box
// call blocks, each test first queues a zero-delay timer; it fires once the box is up, inspects it
// and presses a button or key, which lets the call return its answer code. What the timer saw is
// kept in locals and compared after the return. The application display name and the message box
// observer are shared by the whole process, so tests set the name they expect and clear the
// observer.
struct Seen {
    QString text, caption, informative;
    // Starts as something other than PlainText, so the later format check cannot pass when no
    // label was matched.
    Qt::TextFormat informativeFormat = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Answers the next message box with the button of this object name, from the event loop,
// as a cashier would; records what the box showed.
void AnswerNext(const char* button, Seen& seen) {
    // Must be called before the box opens. `seen` is held by reference and has to outlive the
    // timer, which holds as the caller blocks in the same scope.
    QTimer::singleShot(0, [button, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.text = box->text();
        seen.caption = box->windowTitle();
        seen.icon = box->icon();
        seen.informative = box->informativeText();
        // QMessageBox has no getter for the informative label's format, so the label is found by
        // its text. The empty check stops a blank label from matching when there is no informative
        // text.
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!seen.informative.isEmpty() && label->text() == seen.informative)
                seen.informativeFormat = label->textFormat();
        }
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->objectName() + "=" + b->text();
        // Button order can vary with the platform style; sorting gives a fixed list, such as
        // "no=…" before "yes=…".
        seen.buttons.sort();
        auto* target = box->findChild<QPushButton*>(button);
        ASSERT_NE(target, nullptr);
        target->click();
    });
}

}  // namespace

TEST(MessageBox, AnswersCaptionsAndIcons) {
    QGuiApplication::setApplicationDisplayName("Front Office");
    struct Case {
        std::function<int()> show;
        const char* press;
        int answer;
        const char* text;
        const char* caption;
        QMessageBox::Icon icon;
        QStringList buttons;
    };
    // The first two cases pass no icon flag to AfxMessageBox and expect one chosen from the
    // buttons: Warning for OK, Question for yes/no. ShowMessageBox with plain MB_OK expects no
    // icon, and MB_ICONSTOP expects Critical.
    std::vector<Case> cases = {
        {[] { return AfxMessageBox(kv::text::Gbk("请输入要合帐的房间!")); },
         "ok",
         IDOK,
         "请输入要合帐的房间!",
         "Front Office",
         QMessageBox::Warning,
         {"ok=确定"}},
        {[] { return AfxMessageBox(kv::text::Gbk("继续?"), MB_YESNO); },
         "no",
         IDNO,
         "继续?",
         "Front Office",
         QMessageBox::Question,
         {"no=否(&N)", "yes=是(&Y)"}},
        {[] {
             return kv::ui::ShowMessageBox(nullptr, kv::text::Gbk("确定合帐？"),
                                           kv::text::Gbk("合帐提示"), MB_YESNO | MB_ICONQUESTION);
         },
         "yes",
         IDYES,
         "确定合帐？",
         "合帐提示",
         QMessageBox::Question,
         {"no=否(&N)", "yes=是(&Y)"}},
        {[] {
             return kv::ui::ShowMessageBox(nullptr, kv::text::Gbk("合帐成功!"),
                                           kv::text::Gbk("合帐提示"), MB_OK);
         },
         "ok",
         IDOK,
         "合帐成功!",
         "合帐提示",
         QMessageBox::NoIcon,
         {"ok=确定"}},
        {[] { return AfxMessageBox("x", MB_OKCANCEL | MB_ICONSTOP); },
         "cancel",
         IDCANCEL,
         "x",
         "Front Office",
         QMessageBox::Critical,
         {"cancel=取消", "ok=确定"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Seen seen;
        AnswerNext(c.press, seen);
        EXPECT_EQ(c.show(), c.answer);
        EXPECT_EQ(seen.text, QString::fromUtf8(c.text));
        EXPECT_EQ(seen.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
    }
}

// As in the system's boxes, the underlined letter of Yes and No presses the button.
TEST(MessageBox, YesAndNoAnswerToTheirLetters) {
    for (auto [key, answer] : {std::pair{Qt::Key_Y, IDYES}, std::pair{Qt::Key_N, IDNO}}) {
        SCOPED_TRACE(answer);
        QTimer::singleShot(0, [key] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            // Sent without a modifier, so the bare letter has to answer, not just Alt with the
            // letter.
            QTest::keyClick(box, key);
        });
        EXPECT_EQ(AfxMessageBox("x", MB_YESNO), answer);
    }
}

TEST(MessageBox, ObserverSeesEveryBoxAndABoxOverADialogIsModalOverIt) {
    std::vector<QString> observed;
    // The observer refers to the local `observed`, so it has to be removed before this test
    // returns.
    kv::ui::SetMessageBoxObserver([&](QMessageBox& box) { observed.push_back(box.text()); });
    kvtest::SampleDlg d;
    QWidget* parentSeen = nullptr;
    QWidget* dialogWindow = nullptr;
    int answer = 0;
    kvtest::RunModal(d, [&] {
        dialogWindow = d.Window();
        // The steps already run inside the dialog's loop and MessageBox blocks them in turn, so
        // the box's answer needs its own timer, queued first.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            parentSeen = box ? box->parentWidget() : nullptr;
            box->findChild<QPushButton*>("yes")->click();
        });
        answer = d.MessageBox(kv::text::Gbk("确定合帐？"), kv::text::Gbk("合帐提示"),
                              MB_YESNO | MB_ICONQUESTION);
        // Without this, RunModal would wait out its timeout and end the dialog with -99.
        d.EndDialog(IDOK);
    });
    kv::ui::SetMessageBoxObserver(nullptr);
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(parentSeen, dialogWindow);
    // Exactly one entry: the box is reported once, and the dialog beneath it is not.
    EXPECT_EQ(observed, (std::vector<QString>{QString::fromUtf8("确定合帐？")}));
}

// The informative text comes under the main text, line for line and as plain text (a reason
// typed by a cashier may hold markup characters); the main text and caption stay as given.
TEST(MessageBox, InformativeTextIsPlainAndLeavesTheMainTextAlone) {
    const std::string lines = kv::text::Gbk("原因: <b>错房</b>\n第二行");
    struct Case {
        std::function<int()> show;
        const char* caption;
        QString informative;
    };
    std::vector<Case> cases = {
        {[&] { return AfxMessageBox(kv::text::Gbk("合帐失败!"), MB_OK, lines); }, "Front Office",
         QString::fromUtf8("原因: <b>错房</b>\n第二行")},
        {[&] {
             return kv::ui::ShowMessageBox(nullptr, kv::text::Gbk("合帐失败!"),
                                           kv::text::Gbk("合帐提示"), MB_OK, lines);
         },
         "合帐提示", QString::fromUtf8("原因: <b>错房</b>\n第二行")},
        {[] { return AfxMessageBox(kv::text::Gbk("合帐失败!"), MB_OK); }, "Front Office",
         QString()},
    };
    QGuiApplication::setApplicationDisplayName("Front Office");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        Seen seen;
        AnswerNext("ok", seen);
        EXPECT_EQ(c.show(), IDOK);
        EXPECT_EQ(seen.text, QString::fromUtf8("合帐失败!"));
        EXPECT_EQ(seen.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(seen.informative, c.informative);
        // A label's text() returns the markup unchanged whether or not it is rendered, so only the
        // format shows that <b> appears literally. The case without informative text matches no
        // label and has no format to check.
        if (!c.informative.isEmpty()) {
            EXPECT_EQ(seen.informativeFormat, Qt::PlainText);
        }
    }
}
