/*
 * Sets up the hotel the dialog tests share: the constructor opens both connections, and
 * TargetCompany writes the target's rows through the builder before handing host and those
 * connections to the module state. The free functions prepare test input and readable output.
 */
#include "tests/mergedlg/DlgHotel.h"

#include "platform/text/Gbk.h"
#include "records/Codes.h"

namespace mergedlgtest {

namespace {
CDatabase& Opened(CDatabase& db, const std::string& connect) {
    db.SetLoginTimeout(30);
    db.OpenEx(connect);
    return db;
}
}  // namespace

std::string G(const std::string& utf8) {
    return kv::text::GbkFromUtf8(utf8);
}

// update is declared before hotel, so it already exists and is open when the builder receives it.
DlgHotelTest::DlgHotelTest() : hotel(Opened(update, db.ConnectString())) {
    Opened(query, db.ConnectString());
}

void DlgHotelTest::TargetCompany(int32_t acct) {
    kv::hotel::AccountOptions company;
    company.Acct = acct;
    hotel.Company("公司甲", company);
    hotel.Folio(kv::hotel::AccountRef{kv::hotel::AccountKind::Company, acct}, "A");
    host.TargetAcct = acct;
    host.TargetAcctType = kv::codes::kCompanyAccount;
    host.TargetFolio = "A";
    // The builder takes its texts as UTF-8, but host holds GBK, hence the conversion here.
    host.Clerk = G("收银");
    host.BusinessDate = hotel.BusinessDate();
    state = std::make_unique<kv::module::ScopedModuleState>(host, &update, &query);
}

kv::hotel::PostingOptions WithRefer(const std::string& referUtf8) {
    kv::hotel::PostingOptions options;
    options.Refer = referUtf8;
    return options;
}

std::string Describe(const MergeAccount& a) {
    return std::to_string(a.Register) + "/" + std::to_string(a.GstAcct) + "/" +
           kv::text::Utf8FromGbk(a.Room) + "/" + kv::text::Utf8FromGbk(a.GstName);
}

std::vector<std::string> Describe(const AccountSet& accounts) {
    std::vector<std::string> out;
    for (const MergeAccount& a : accounts) out.push_back(Describe(a));
    return out;
}

}  // namespace mergedlgtest
