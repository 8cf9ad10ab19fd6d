#include "platform/db/ErrorText.h"

#include <string_view>

#include "platform/text/Cut.h"
#include "platform/text/Gbk.h"

namespace kv::db {

namespace {

std::string_view FirstLine(std::string_view text) {
    return text.substr(0, text.find('\n'));
}

bool Mentions(const DiagnosticRecord& r, std::string_view text) {
    return r.message.find(text) != std::string::npos;
}

// The reasons, by what the first record that names one says. SQLite's codes come as the native
// error of an HY000 record from sqliteodbc (5 busy, 6 locked, 8 read-only, 13 full); SQL Server
// ends a lock wait with native error 1222.
struct ReasonRule {
    bool (*matches)(const DiagnosticRecord&);
    const char* reason;      // UTF-8
    bool namesWhat = false;  // the driver's line follows: it names the table or sequence
};
const ReasonRule kReasonRules[] = {
    {[](const DiagnosticRecord& r) {
         return r.sqlState == "55P03" || r.nativeError == 1222 ||
                (r.sqlState == "HY000" && (r.nativeError == 5 || r.nativeError == 6)) ||
                Mentions(r, "database is locked") || Mentions(r, "lock timeout");
     },
     "其他工作站正在使用这些帐户，请稍后再试"},
    {[](const DiagnosticRecord& r) {
         return r.sqlState == "40P01" || r.sqlState == "40001" || Mentions(r, "deadlock");
     },
     "与其他工作站的操作互相等待（死锁），已全部撤销，请重试"},
    {[](const DiagnosticRecord& r) {
         return r.sqlState == "57014" || r.sqlState == "HYT00" || Mentions(r, "statement timeout");
     },
     "数据库服务器响应太慢，操作已全部撤销"},
    // A failover or restart under way: the server shutting down or starting up, or only a
    // read-only standby to be reached. Before the lost connection, which it also is.
    {[](const DiagnosticRecord& r) { return CDBException::TellsOfServerSwitch(r); },
     "数据库正在切换服务器"},
    {[](const DiagnosticRecord& r) { return CDBException::TellsOfLostSession(r); },
     "与数据库服务器的连接已断开"},
    {[](const DiagnosticRecord& r) {
         return r.sqlState == "25006" || (r.sqlState == "HY000" && r.nativeError == 8) ||
                Mentions(r, "readonly database") || Mentions(r, "read-only");
     },
     "数据库是只读的，无法写入"},
    {[](const DiagnosticRecord& r) {
         return r.sqlState == "53100" || (r.sqlState == "HY000" && r.nativeError == 13) ||
                Mentions(r, "disk is full") || Mentions(r, "No space left");
     },
     "数据库已满（磁盘空间不足），无法写入"},
    // A login without a right the work needs (PostgreSQL's "permission denied for table x").
    {[](const DiagnosticRecord& r) {
         return r.sqlState == "42501" || Mentions(r, "permission denied");
     },
     "数据库登录缺少所需的权限，请与酒店的 IT 人员联系：", true},
};

// The driver's line without psqlODBC's severity ("ERROR:  ").
std::string WithoutSeverity(std::string line) {
    if (line.rfind("ERROR:", 0) == 0) line = kv::text::Trim(std::string_view(line).substr(6));
    return line;
}

}  // namespace

std::string CashierReason(const std::vector<DiagnosticRecord>& records) {
    for (const DiagnosticRecord& r : records)
        for (const ReasonRule& rule : kReasonRules)
            if (rule.matches(r))
                return kv::text::Gbk(rule.reason) +
                       (rule.namesWhat ? WithoutSeverity(DiagnosticText(r)) : std::string());
    return "";
}

std::string CashierReason(const CDBException& error) {
    if (error.GetCategory() == CDBException::Category::NotAnswering)
        return kv::text::Gbk("数据库服务器没有响应，操作已撤销");
    if (error.GetCategory() == CDBException::Category::Cancelled)
        return kv::text::Gbk("操作已取消");
    for (const DiagnosticRecord& r : error.Records())
        if (CDBException::TellsOfServerSwitch(r)) return kv::text::Gbk("数据库正在切换服务器");
    if (error.GetCategory() == CDBException::Category::ConnectionLost)
        return kv::text::Gbk("与数据库服务器的连接已断开");
    return CashierReason(error.Records());
}

std::string DiagnosticText(const DiagnosticRecord& record) {
    std::string_view text = FirstLine(record.message);
    // The driver manager, the driver and the data source each put their name in brackets
    // before the message.
    while (!text.empty() && text.front() == '[') {
        std::size_t close = text.find(']');
        if (close == std::string_view::npos) break;
        text.remove_prefix(close + 1);
    }
    std::string out = kv::text::Trim(text);
    const std::string native = " (" + std::to_string(record.nativeError) + ")";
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
    const auto* db = dynamic_cast<const CDBException*>(&error);
    std::string line = db ? CashierReason(*db) : std::string();
    if (line.empty()) line = kv::text::CutBytes(ErrorLine(error), kErrorLineBytes);
    if (!line.empty()) text += "\n" + line;
    return text;
}

}  // namespace kv::db
