// The automation script's actions: their arguments (checked when the script is read) and
// what each does against the real widgets (Qt events: mouse clicks, key presses).
//
// An action is called repeatedly until it is Done or fails: it answers Wait (with what it
// waits for in *reason) while the window it needs is not there yet. Right before its first
// input event it calls beforeInput(): an input may open a modal window whose loop does not
// return until it closes, and the following actions have to run inside that loop.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "host/Script.h"

namespace kv::host {

enum class ArgKind { Id, Number, Text, Bit, Button, Key };

enum class Status { Done, Wait, Fail };

struct ActionContext {
    QPointer<QWidget>* dialog;                  // the dialog chosen by the last `dialog` action
    qint64 waitedMs = 0;                        // since the action was first tried
    std::function<void()> beforeInput;          // call once, before the first input event
    QString reason;                             // what a Wait waits for, why a Fail failed
    std::function<void(const QString&)> print;  // one line of output
};

struct ActionDef {
    const char* name;
    std::vector<ArgKind> args;  // the fixed arguments
    bool repeatLast;            // the last kind may repeat zero or more times (select, rows)
    bool timed;                 // the 10-second limit applies (not to `wait`)
    Status (*run)(const ScriptAction& action, ActionContext& context);
};

// nullptr for an unknown name.
const ActionDef* FindAction(const QString& name);

// The module's windows: visible top-level widgets (the host has none of its own).
QList<QWidget*> OpenWindows();

}  // namespace kv::host
