/*
 * Reports a failed call in two independent steps. The stderr lines go out first, so they are
 * already written if the display part fails, and the box is then attempted inside a try block.
 */
#include "module/Failure.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "module/Display.h"
#include "platform/text/Trace.h"
#include "platform/ui/MessageBox.h"

namespace kv::module {

namespace {

void WriteLines(const std::string& lines) {
    for (std::size_t at = 0; at <= lines.size();) {
        // min turns npos into the end of the text. "a\nb" prints "a", then "b", and stops as at
        // becomes 4, past size 3. Since the loop tests <=, an empty text still prints one line.
        std::size_t end = std::min(lines.find('\n', at), lines.size());
        std::fprintf(stderr, "kolvisar: %.*s\n", static_cast<int>(end - at), lines.data() + at);
        at = end + 1;
    }
    std::fflush(stderr);
}

}  // namespace

void TellFailure(const std::string& lines, const std::string& box) noexcept {
    WriteLines(lines);
    if (!DisplayAvailable()) return;
    try {
        // Destroyed on leaving the try block, so it outlives the modal box.
        std::unique_ptr<QApplication> own;
        if (!QCoreApplication::instance()) own = MakeCallApplication();
        // What went wrong as the box's text, what to do under it.
        const std::size_t newline = box.find('\n');
        kv::ui::ShowMessageBox(nullptr, box.substr(0, newline), std::string(), MB_OK | MB_ICONSTOP,
                               newline == std::string::npos ? "" : box.substr(newline + 1),
                               kFailureBoxName);
    } catch (const std::exception& e) {
        kv::trace::Printf("KolvisarExport: the failure box could not be shown: %s\n", e.what());
    } catch (...) {
        kv::trace::Write("KolvisarExport: the failure box could not be shown\n");
    }
}

}  // namespace kv::module
