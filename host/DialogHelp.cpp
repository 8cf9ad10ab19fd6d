/*
 * Builds the --help listing of dialogs and controls by walking the dialog templates at run time,
 * so no window has to exist. DialogHelpText takes the templates in kDialogs order and writes one
 * line for each control that has an id, asking KindName for the kind and LabelOf for a label found
 * by position in the template. Nothing is kept between calls.
 */
#include "host/DialogHelp.h"

#include "dialogs/HistoryTemplate.h"
#include "dialogs/KolvisarTemplate.h"
#include "dialogs/SlcRoomTemplate.h"
#include "dialogs/SplitTemplate.h"
#include "platform/text/Format.h"
#include "platform/ui/Template.h"

namespace kv::host {

namespace {

using kv::ui::ControlKind;
using kv::ui::ControlTemplate;
using kv::ui::DialogTemplate;

// The dialogs a script can meet, in the order the exports open them (KolvisarExport, then
// KolvisarHistory).
const DialogTemplate& (*const kDialogs[])() = {
    kv::dialogs::SlcRoomTemplate, kv::dialogs::KolvisarTemplate,       kv::dialogs::SplitTemplate,
    kv::dialogs::HistoryTemplate, kv::dialogs::ReversalReasonTemplate,
};

// What --help calls each kind of control.
constexpr struct {
    ControlKind kind;
    const char* name;
} kKindNames[] = {
    {ControlKind::PushButton, "button"}, {ControlKind::CheckBox, "tick box"},
    {ControlKind::Edit, "edit box"},     {ControlKind::Static, "text"},
    {ControlKind::GroupBox, "frame"},    {ControlKind::ListBox, "list box"},
    {ControlKind::TreeView, "tree"},     {ControlKind::Grid, "grid"},
};

// A kind absent from kKindNames still gets a line, under the generic word.
const char* KindName(ControlKind kind) {
    for (const auto& k : kKindNames)
        if (k.kind == kind) return k.name;
    return "control";
}

// A label beside a control: a text control ending left of it on the same line, or else a
// frame whose area holds the control's top-left corner.
std::string LabelOf(const ControlTemplate& c, const DialogTemplate& d) {
    if (c.kind == ControlKind::PushButton || c.kind == ControlKind::CheckBox)
        return c.text ? c.text : "";
    // A frame is only remembered here, since a text found later in the list still takes
    // precedence. Where frames nest, the last one listed wins.
    const ControlTemplate* frame = nullptr;
    for (const ControlTemplate& o : d.controls) {
        if (o.id != kv::ui::IDC_STATIC || !o.text || !*o.text) continue;
        // Same line means that the vertical extents overlap: a text at y 10, height 8 matches a
        // control at y 12, height 14, because 10 < 26 and 12 < 18.
        if (o.kind == ControlKind::Static && o.x + o.cx <= c.x && o.y < c.y + c.cy &&
            c.y < o.y + o.cy)
            return o.text;
        if (o.kind == ControlKind::GroupBox && c.x >= o.x && c.x < o.x + o.cx && c.y >= o.y &&
            c.y < o.y + o.cy)
            frame = &o;
    }
    return frame ? frame->text : "";
}

}  // namespace

std::string DialogHelpText() {
    std::string out;
    for (const auto& get : kDialogs) {
        const DialogTemplate& d = get();
        out += kv::text::Format("  dialog %d \"%s\"\n", d.id, d.caption);
        for (const ControlTemplate& c : d.controls) {
            if (c.id == kv::ui::IDC_STATIC) continue;
            std::string line =
                kv::text::Format("    %-5d %-9s %s", c.id, KindName(c.kind), LabelOf(c, d).c_str());
            if (c.style & kv::ui::kHidden) line += " (hidden until needed)";
            while (!line.empty() && line.back() == ' ') line.pop_back();
            out += line + "\n";
            if (c.kind == ControlKind::Grid && c.grid) {
                // Eight columns a line keeps the lines short.
                std::string columns = "          columns:";
                int n = 0, onLine = 0;
                for (const auto& column : c.grid->columns) {
                    // Hidden columns are counted too, so the numbers stay the grid's own. With ten
                    // columns and the third hidden, the first line holds 1, 2 and 4 to 9, the next
                    // one 10.
                    ++n;
                    if (column.width == 0) continue;  // hidden
                    // Flushing before the ninth entry, not after the eighth, avoids an empty
                    // continuation line when exactly eight are visible.
                    if (onLine == 8) {
                        out += columns + "\n";
                        columns = "                  ";
                        onLine = 0;
                    }
                    columns += kv::text::Format(" %d %s", n, column.header);
                    ++onLine;
                }
                out += columns + "\n";
            }
        }
    }
    return out;
}

}  // namespace kv::host
