/*
 * Turns the text of an automation script into a list of checked actions without running them.
 * ParseScript goes line by line: SplitArguments cuts the words, FindAction supplies the definition
 * for the first word, and CheckArgument tests the rest against its kinds. The first error ends the
 * parse with its line number and no actions, so no part of a faulty script is returned.
 */
#include "host/Script.h"

#include "host/Actions.h"

namespace kv::host {

namespace {

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Checks one argument against its kind; an empty reason is a pass.
QString CheckArgument(ArgKind kind, const QString& arg) {
    bool ok = false;
    switch (kind) {
        case ArgKind::Id:
            arg.toInt(&ok);
            return ok ? QString() : QStringLiteral("a control id is a number, not \"%1\"").arg(arg);
        case ArgKind::Number:
            // toInt gives 0 when it fails, so the sign test alone would let "abc" through; the
            // call sets ok before && reads it.
            return arg.toInt(&ok) >= 0 && ok
                       ? QString()
                       : QStringLiteral("\"%1\" is not a number of 0 or more").arg(arg);
        case ArgKind::Bit:
            return arg == QLatin1String("0") || arg == QLatin1String("1")
                       ? QString()
                       : QStringLiteral("a tick is 0 or 1, not \"%1\"").arg(arg);
        case ArgKind::Button: {
            static const QStringList kButtons = {"ok", "yes", "no", "cancel"};
            return kButtons.contains(arg)
                       ? QString()
                       : QStringLiteral("the button is ok, yes, no or cancel, not \"%1\"").arg(arg);
        }
        case ArgKind::Key: {
            static const QStringList kKeys = {"space", "enter", "escape"};
            // The limit of 128 keeps out letters and digits beyond ASCII, which isLetterOrNumber
            // accepts.
            bool letter =
                arg.size() == 1 && arg.at(0).unicode() < 128 && arg.at(0).isLetterOrNumber();
            return kKeys.contains(arg) || letter
                       ? QString()
                       : QStringLiteral("the key is space, enter, escape or one letter, not \"%1\"")
                             .arg(arg);
        }
        case ArgKind::Text:
            return QString();
    }
    return QString();
}

}  // namespace

// Quotes group text but do not end a word: a"b c"d is one argument, ab cd. There is no escape, so
// an argument cannot hold a double quote.
std::optional<QStringList> SplitArguments(const QString& line) {
    QStringList args;
    QString current;
    bool inArg = false, quoted = false;
    for (QChar c : line) {
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            // Set by the quote itself, so that "" counts as an empty argument instead of
            // vanishing.
            inArg = true;
        } else if (IsBlank(c)) {
            if (inArg) args << current;
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inArg) args << current;
    return args;
}

std::optional<std::vector<ScriptAction>> ParseScript(const QString& text, ScriptError* error) {
    std::vector<ScriptAction> actions;
    QString body = text;
    if (body.startsWith(QChar(0xFEFF))) body.remove(0, 1);
    const QStringList lines = body.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) continue;
        auto fail = [&](const QString& reason) {
            *error = ScriptError{i + 1, reason};
            return std::nullopt;
        };
        std::optional<QStringList> words = SplitArguments(line);
        if (!words) return fail(QStringLiteral("a quote is not closed"));
        // The braces evaluate from left to right, so takeFirst removes the name before *words is
        // copied as the arguments. The list holds at least the name, since blank lines were
        // skipped.
        ScriptAction action{i + 1, words->takeFirst(), *words};
        const ActionDef* def = FindAction(action.name);
        if (!def) return fail(QStringLiteral("unknown action \"%1\"").arg(action.name));
        const int fixed = static_cast<int>(def->args.size());
        const int given = static_cast<int>(action.args.size());
        // With repeatLast the last kind may be absent: two kinds then need only 1 argument and set
        // no upper limit.
        const int least = def->repeatLast ? fixed - 1 : fixed;
        if (given < least || (!def->repeatLast && given > fixed)) {
            return fail(QStringLiteral("%1 takes %2 argument(s), not %3")
                            .arg(action.name)
                            .arg(def->repeatLast ? QStringLiteral("%1 or more").arg(least)
                                                 : QString::number(fixed))
                            .arg(given));
        }
        for (int a = 0; a < given; ++a) {
            // Arguments past the last kind are checked against it: with two kinds, the third
            // argument (a = 2) uses index 1.
            ArgKind kind = def->args[std::min(a, fixed - 1)];
            QString reason = CheckArgument(kind, action.args[a]);
            if (!reason.isEmpty()) return fail(reason);
        }
        actions.push_back(std::move(action));
    }
    return actions;
}

}  // namespace kv::host
