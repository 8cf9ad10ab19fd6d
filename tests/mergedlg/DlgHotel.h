// The merge dialog tests' database: a fresh hotel database per test with two open connections
// (update and query, as KolvisarExport opens them) and the test data builder on the update one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "combine/MergeAccount.h"
#include "module/HostContext.h"
#include "module/ModuleState.h"
#include "platform/db/Database.h"
#include "schema/builder/HotelBuilder.h"
#include "tests/support/TestDatabase.h"

namespace mergedlgtest {

// UTF-8 source text as the GBK bytes the module holds.
std::string G(const std::string& utf8);

class DlgHotelTest : public ::testing::Test {
  protected:
    DlgHotelTest();

    // Company `acct` ("公司甲") with its folio A as the merge's target: its rows, `host` naming it
    // (the clerk 收银, the hotel's business date), and the module's state made of host and the two
    // connections.
    void TargetCompany(int32_t acct);

    kvtest::TestDatabase db;
    CDatabase update, query;
    kv::hotel::HotelBuilder hotel;
    HostContext host;
    std::unique_ptr<kv::module::ScopedModuleState> state;
};

// Posting options with only the reference set (tests name their postings by it).
kv::hotel::PostingOptions WithRefer(const std::string& referUtf8);

// An account set entry as text for failure output and comparisons: "Register/GstAcct/Room/Name"
// with the texts in UTF-8.
std::string Describe(const MergeAccount& account);
std::vector<std::string> Describe(const AccountSet& accounts);

}  // namespace mergedlgtest
