// The merge dialog tests' database: a fresh hotel database per test with two open connections
// (update and query, as KolvisarExport opens them) and the test data builder on the update one.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combine/MergeAccount.h"
#include "module/HostContext.h"
#include "platform/db/Database.h"
#include "schema/builder/HotelBuilder.h"
#include "tests/support/TestDatabase.h"

namespace mergedlgtest {

// UTF-8 source text as the GBK bytes the module holds.
std::string G(const std::string& utf8);

class DlgHotelTest : public ::testing::Test {
  protected:
    DlgHotelTest();

    kvtest::TestDatabase db;
    CDatabase update, query;
    kv::hotel::HotelBuilder hotel;
};

// Posting options with only the reference set (tests name their postings by it).
kv::hotel::PostingOptions WithRefer(const std::string& referUtf8);

// An account set entry as text for failure output and comparisons: "Register/GstAcct/Room/Name"
// with the texts in UTF-8.
std::string Describe(const MergeAccount& account);
std::vector<std::string> Describe(const AccountSet& accounts);

}  // namespace mergedlgtest
