// A fresh hotel database for each test, with an open connection of the db layer on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/db/Database.h"
#include "tests/support/TestDatabase.h"

namespace kvtest {

class RecordsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(db.OpenEx(tdb.ConnectString())); }

    Backend backend() const { return tdb.backend(); }

    TestDatabase tdb;
    CDatabase db;
};

}  // namespace kvtest
