// The transaction guard: whatever way the scope ends without a commit, nothing stays written
// and nothing stays locked; a commit that does not succeed says why with the records.
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "platform/db/Transaction.h"
#include "tests/db/DbFixture.h"

namespace {

using kv::db::Transaction;

class TransactionTest : public DbTest {
  protected:
    double Balance(int acct) {
        return std::atof(
            Scalar("SELECT balance FROM " + Table("acct") + " WHERE acct = " + std::to_string(acct))
                .c_str());
    }
    void SetBalance(CDatabase& db, int acct, const char* balance) {
        db.ExecuteSQL(std::string("UPDATE [dbo].[ACCT] SET [Balance]=") + balance +
                      " WHERE [Acct]=" + std::to_string(acct));
    }
    // Another connection can take the write lock (SQLite) or the row (a server): nothing of
    // the guard's transaction holds the database any more.
    void ExpectNothingHeld() {
        auto other = Connect();
        Transaction transaction(*other);
        EXPECT_NO_THROW(SetBalance(*other, 1, "77"));
    }
};

TEST_F(TransactionTest, CommitKeepsTheWrites) {
    AddAcct(1, "10");
    {
        Transaction transaction(*db_);
        SetBalance(*db_, 1, "11");
        transaction.Commit();
        EXPECT_FALSE(db_->InTransaction());
        EXPECT_THROW(transaction.Commit(), CDBException);
    }
    EXPECT_DOUBLE_EQ(Balance(1), 11);
}

TEST_F(TransactionTest, AScopeLeftWithoutCommitIsRolledBack) {
    const struct {
        const char* name;
        bool throws;
    } cases[] = {{"returning early", false}, {"an exception", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Native("DELETE FROM " + Table("acct"));
        AddAcct(1, "10");
        try {
            Transaction transaction(*db_);
            SetBalance(*db_, 1, "11");
            if (c.throws) throw std::runtime_error("left by an exception");
        } catch (const std::runtime_error&) {
        }
        EXPECT_FALSE(db_->InTransaction());
        EXPECT_DOUBLE_EQ(Balance(1), 10);
        ExpectNothingHeld();
    }
}

TEST_F(TransactionTest, BeginningWhereItCannotThrowsWithRecords) {
    CDatabase closed;
    try {
        Transaction transaction(closed);
        FAIL() << "began on a closed connection";
    } catch (const CDBException& e) {
        ASSERT_FALSE(e.Records().empty());
        EXPECT_EQ(e.SqlState(), "08003");
    }
    Transaction outer(*db_);
    try {
        Transaction nested(*db_);
        FAIL() << "began a nested transaction";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.SqlState(), "25000");
    }
    // The refused inner guard leaves the outer transaction alone.
    EXPECT_TRUE(db_->InTransaction());
}

// A commit that cannot keep every write of the transaction commits none of them and throws
// with the diagnostic records; the guard then rolls back.
TEST_F(TransactionTest, ARefusedCommitThrowsWithRecordsAndKeepsNothing) {
    const struct {
        const char* name;
        const char* connect;  // extra connection attributes (SQLite: enforce foreign keys)
        std::function<void(CDatabase&)> fault;
    } cases[] = {
        {"a statement failed earlier", "",
         [](CDatabase& db) {
             EXPECT_THROW(db.ExecuteSQL("INSERT INTO [dbo].[ACCT] ([Acct]) VALUES (1)"),
                          CDBException);
         }},
        {"a deferred constraint fails at commit", "FKSupport=1;",
         [](CDatabase& db) { db.ExecuteSQL("INSERT INTO [dbo].[child] ([pid]) VALUES (999)"); }},
    };
    AddAcct(1, "10");
    Native("CREATE TABLE " + Table("parent") + " (id INTEGER PRIMARY KEY)");
    Native("CREATE TABLE " + Table("child") + " (pid INTEGER REFERENCES " + Table("parent") +
           " (id) DEFERRABLE INITIALLY DEFERRED)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto db = Connect(c.connect);
        try {
            Transaction transaction(*db);
            SetBalance(*db, 1, "11");
            c.fault(*db);
            transaction.Commit();
            ADD_FAILURE() << "the commit reported success";
        } catch (const CDBException& e) {
            ASSERT_FALSE(e.Records().empty());
            EXPECT_FALSE(e.Records()[0].message.empty());
            EXPECT_EQ(e.Context(), "committing");
        }
        EXPECT_FALSE(db->InTransaction());
        EXPECT_DOUBLE_EQ(Balance(1), 10);
        ExpectNothingHeld();
        SetBalance(*db, 1, "10");  // the connection goes on working
    }
}

TEST_F(TransactionTest, ACommitOnAConnectionTheServerEndedIsALostConnection) {
    if (!kvtest::Quirks::HasServerProcess()) GTEST_SKIP() << "no server connection to end";
    AddAcct(1, "10");
    try {
        Transaction transaction(*db_);
        SetBalance(*db_, 1, "11");
        tdb_.TerminateOtherConnections();
        transaction.Commit();
        ADD_FAILURE() << "the commit reported success";
    } catch (const CDBException& e) {
        ASSERT_FALSE(e.Records().empty());
        EXPECT_EQ(e.GetCategory(), CDBException::Category::ConnectionLost) << e.what();
    }
    EXPECT_FALSE(db_->InTransaction());
    EXPECT_DOUBLE_EQ(Balance(1), 10);
}

}  // namespace
