#include "platform/ui/ErrorText.h"

#include <string_view>

#include "platform/text/Cut.h"
#include "platform/text/Gbk.h"

namespace kv::ui {

namespace {

std::string_view FirstLine(std::string_view text) {
    // Without a newline find returns npos, and substr then takes the whole text. The view is valid
    // only as long as the caller's text.
    return text.substr(0, text.find('\n'));
}

}  // namespace

std::string DiagnosticText(const DiagnosticRecord& record) {
    std::string_view text = FirstLine(record.message);
    // The driver manager, the driver and the data source each put their name in brackets
    // before the message.
    while (!text.empty() && text.front() == '[') {
        // Each pass drops one bracketed name, so "[A][B] text" becomes "[B] text" and then "
        // text". A bracket that never closes ends the loop and stays in the message.
        std::size_t close = text.find(']');
        if (close == std::string_view::npos) break;
        text.remove_prefix(close + 1);
    }
    std::string out = kv::text::Trim(text);
    const std::string native = " (" + std::to_string(record.nativeError) + ")";
    // With native error 5, "database is locked (5)" becomes "database is locked". A different
    // number in the brackets is kept, since it is part of the message.
    if (out.size() > native.size() &&
        out.compare(out.size() - native.size(), native.size(), native) == 0)
        out.resize(out.size() - native.size());
    while (!out.empty() && (out.back() == ';' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string ErrorLine(const std::exception& error) {
    if (const auto* db = dynamic_cast<const CDBException*>(&error))
        return db->Records().empty() ? std::string() : DiagnosticText(db->Records().front());
    return kv::text::TrimRight(FirstLine(error.what()));
}

std::string ErrorBoxText(const std::exception& error) {
    const bool database = dynamic_cast<const CDBException*>(&error) != nullptr;
    std::string text = kv::text::Gbk(database ? "数据库操作失败!" : "操作失败!");
    std::string line = kv::text::CutBytes(ErrorLine(error), kErrorLineBytes);
    if (!line.empty()) text += "\n" + line;
    return text;
}

}  // namespace kv::ui
