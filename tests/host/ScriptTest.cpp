// Reading automation scripts: splitting lines into arguments and checking actions.
#include <gtest/gtest.h>

#include "host/Actions.h"
#include "host/Script.h"

using kv::host::ParseScript;
using kv::host::ScriptError;
using kv::host::SplitArguments;

// Exercises script reading from the bottom up: one line is split into arguments, then whole
// scripts become actions or a single error with line and reason, and finally action names are
// looked up. The tables feed UTF-8 text through QString, so Chinese arguments are covered as well.
TEST(Script, SplitsAtBlanksAndKeepsQuotedBlanks) {
    struct Case {
        const char* line;
        QStringList args;
    };
    // Quotes group characters without ending the argument, so a"b c"d gives the single argument
    // "ab cd". A quoted nothing is an empty argument, while an empty line gives an empty list and
    // not a failure.
    const Case cases[] = {
        {"type 1002 101,205", {"type", "1002", "101,205"}},
        {"  click\t1  ", {"click", "1"}},
        {"expect 1005 \"12.50       \"", {"expect", "1005", "12.50       "}},
        {"type 1002 \"\"", {"type", "1002", ""}},
        {"tree 1001 \"全部房间/101/张 三\"", {"tree", "1001", "全部房间/101/张 三"}},
        {"select 1003 a\"b c\"d", {"select", "1003", "ab cd"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto args = SplitArguments(QString::fromUtf8(c.line));
        ASSERT_TRUE(args.has_value());
        EXPECT_EQ(*args, c.args);
    }
    // An unclosed quote gives no list at all, which differs from the empty list of an empty line.
    EXPECT_FALSE(SplitArguments("type 1002 \"open").has_value());
}

TEST(Script, ReadsActionsWithTheirLineNumbers) {
    ScriptError error;
    auto actions = ParseScript(QString::fromUtf8("\xEF\xBB\xBF# a walk\r\n\r\ndialog 129\r\n"
                                                 "   # indented comment\n"
                                                 "select 1003\nselect 1003 101 205\n"
                                                 "rows 1003\nwait 20000\nanswer yes"),
                               &error);
    ASSERT_TRUE(actions.has_value()) << error.reason.toStdString();
    ASSERT_EQ(actions->size(), 6u);
    EXPECT_EQ((*actions)[0].line, 3);
    EXPECT_EQ((*actions)[0].name, "dialog");
    EXPECT_EQ((*actions)[0].args, QStringList{"129"});
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((*actions)[2].args, (QStringList{"1003", "101", "205"}));
    EXPECT_EQ((*actions)[5].line, 9);
}

TEST(Script, RefusesFaultyLinesWithTheirNumber) {
    struct Case {
        const char* script;
        int line;
        const char* reasonPart;
    };
    // One faulty line refuses the whole script, even after a good one, as in the first case. Each
    // reasonPart is only a fragment, so the rest of the wording may change freely.
    const Case cases[] = {
        {"dialog 129\nfrobnicate 1", 2, "unknown action"},
        {"click", 1, "takes 1 argument"},
        {"click 1 2", 1, "takes 1 argument"},
        {"dialog abc", 1, "control id"},
        {"tick 1006 2 yes", 1, "0 or 1"},
        {"cell 1006 -1 0", 1, "number"},
        {"answer maybe", 1, "ok, yes, no or cancel"},
        {"key 1003 tab", 1, "space, enter, escape"},
        {"\n\ntype 1002 \"open", 3, "quote"},
        {"rows", 1, "1 or more"},
        {"wait soon", 1, "number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptError error;
        EXPECT_FALSE(ParseScript(QString::fromUtf8(c.script), &error).has_value());
        EXPECT_EQ(error.line, c.line);
        EXPECT_TRUE(error.reason.contains(QString::fromUtf8(c.reasonPart)))
            << error.reason.toStdString();
    }
}

TEST(Script, EveryActionOfTheNotesIsKnown) {
    // Renaming or dropping one of these actions in the lookup fails here, with the name printed.
    for (const char* name : {"dialog", "type", "select", "key", "click", "tree", "cell", "tick",
                             "rows", "answer", "expect", "dump", "shot", "wait"}) {
        EXPECT_NE(kv::host::FindAction(name), nullptr) << name;
    }
}
