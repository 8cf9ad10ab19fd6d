// Automation scripts: parsing into actions, checked against the table of actions (Actions.h)
// before anything runs.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kv::host {

struct ScriptAction {
    int line = 0;  // from 1
    QString name;
    QStringList args;
};

struct ScriptError {
    int line = 0;
    QString reason;
};

// Splits one line into arguments: blanks separate, "..." holds blanks (and may be empty).
// nullopt for an unterminated quote.
std::optional<QStringList> SplitArguments(const QString& line);

// The actions of a UTF-8 script text. Blank lines and lines whose first non-blank character
// is "#" are skipped. Every action's name and arguments are checked; the first fault is
// returned in *error.
std::optional<std::vector<ScriptAction>> ParseScript(const QString& text, ScriptError* error);

}  // namespace kv::host
