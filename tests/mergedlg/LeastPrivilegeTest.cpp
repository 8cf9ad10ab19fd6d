// The workstations' login with exactly the rights README gives it, made by create-hotel
// --workstation-role: the merge, the combine history and the reversal run through
// kolvisar-host under it, and a login that lacks one of the rights fails whole with a reason
// that names what it lacks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/mergedlg/DlgHotel.h"
#include "tests/mergedlg/HostRun.h"

using namespace kv::hotel;
using mergedlgtest::WithRefer;

namespace {

// Compares the rights of a login made by the script with those of a role given README's SQL, then
// drives the host under that login. The fixture books 100.00 and -30.00 on one guest's folio and
// an empty company folio, so a merge moves 70.00 and a reversal returns it. Merge and Reverse
// connect through ConnectAs, while grants, revokes and checks go through the test's own connection
// and don't depend on the rights being tested. The second test takes one right away, compares the
// books before and after the failing call, and gives the right back before the next case.
constexpr int32_t kCompany = 8001;

// README's grants for the role `workstation` of the database `hotel`, for `role` of `database`.
std::string ReadmeGrants(const std::string& role, const std::string& database) {
    // Three states: skip until the introducing sentence, skip to the opening fence, then collect
    // until the closing one. If the sentence isn't found, the result is empty.
    std::ifstream readme(std::string(KOLVISAR_SOURCE_DIR) + "/README.md");
    std::string line, block;
    bool intro = false, inside = false;
    while (std::getline(readme, line)) {
        if (!intro) {
            intro = line.find("here for a role `workstation` of the database `hotel`:") !=
                    std::string::npos;
            continue;
        }
        // Tests the start of the line, so a fence with a language name after it opens the block
        // too.
        if (line.rfind("```", 0) == 0) {
            if (inside) break;
            inside = true;
            continue;
        }
        if (inside) block += line + "\n";
    }
    QString sql = QString::fromStdString(block);
    // The word boundaries keep longer identifiers that merely contain the word as they are; an
    // underscore counts as part of a word.
    sql.replace(QRegularExpression("\\bworkstation\\b"), QString::fromStdString(role));
    sql.replace("DATABASE hotel ", QString::fromStdString("DATABASE " + database + " "));
    return sql.toStdString();
}

// Gives both tests the same small hotel, helpers that run the host under a given login, and the
// removal of the roles they make. Roles outlive the test's database, so they need their own
// clean-up.
class LeastPrivilegeTest : public mergedlgtest::DlgHotelTest {
  protected:
    LeastPrivilegeTest() {
        // On another backend the fixture stays empty; both tests skip themselves under the same
        // condition.
        if (db.backend() != kvtest::Backend::PostgreSQL) return;
        hotel.Room("101");
        hotel.TransGroup("R", "房费");
        hotel.TransCode(10, "房费", "R");
        hotel.TransCode(101, "现金", "R");
        StayRef jia = hotel.Stay(hotel.Guest("甲"), "101");
        hotel.Posting(jia, 10, "100.00", "A", WithRefer("a1"));
        hotel.Posting(jia, 101, "30.00", "A", WithRefer("a2"));
        hotel.Folio(jia.GstAcct, "A");
        AccountOptions company;
        company.Acct = kCompany;
        hotel.Company("公司甲", company);
        hotel.Folio(AccountRef{AccountKind::Company, kCompany}, "A");
    }
    // Runs before the base class is destroyed, so db is still usable. DROP OWNED comes first
    // because PostgreSQL refuses to drop a role that still holds privileges. An exception leaving
    // a destructor would end the program, so it becomes a test failure, and the remaining roles
    // are still tried.
    ~LeastPrivilegeTest() override {
        for (const std::string& role : roles_) {
            try {
                db.Exec("DROP OWNED BY " + role + "; DROP ROLE " + role);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "role " << role << " stays: " << e.what();
            }
        }
    }

    // A role name of this test's own (roles belong to the whole server).
    std::string RoleName(const std::string& what) {
        // Recorded before the role exists, so one that is only partly set up is dropped as well.
        roles_.push_back(db.Name() + "_" + what);
        return roles_.back();
    }

    // create-hotel --workstation-role as the test server's superuser, without a terminal (its
    // password prompt reads standard input then); returns its exit status.
    int CreateRole(const std::string& role, const std::string& password, QString* output) {
        const kvtest::PgServer pg = kvtest::PgServer::FromEnvironment();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSWORD", QString::fromStdString(pg.password));
        p.setProcessEnvironment(env);
        // Runs in the child before the script starts: a new session has no controlling terminal
        // from which a password could be read.
        p.setChildProcessModifier([] { setsid(); });
        p.start(QString(KOLVISAR_SOURCE_DIR) + "/schema/create-hotel",
                {"--postgresql",
                 QString::fromStdString("host=" + pg.host + " port=" + pg.port +
                                        " user=" + pg.user + " dbname=" + db.Name()),
                 "--workstation-role", QString::fromStdString(role)});
        // The password goes in twice, for the prompt and its repetition; closing the channel then
        // gives end of input, so a further read can't wait for more.
        p.write(QByteArray::fromStdString(password + "\n" + password + "\n"));
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        // After a crash the exit code means nothing; -1 keeps it from passing as success.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Every right of `role`: on tables and sequences of dbo, the schema and the database, and
    // what it may be (super user, owner of a relation, creator).
    std::set<std::string> Rights(const std::string& role) {
        std::set<std::string> rights;
        const std::string q = "'" + role + "'";
        // The information schema view covers tables but not sequences, so the second half unpacks
        // the sequences' access lists from pg_class. Entries read like "folio UPDATE".
        for (const auto& row :
             db.Native().Query("SELECT table_name || ' ' || privilege_type FROM "
                               "information_schema.role_table_grants WHERE grantee = " +
                               q +
                               " UNION SELECT c.relname || ' ' || p.privilege_type FROM pg_class "
                               "c, aclexplode(c.relacl) p WHERE c.relkind = 'S' AND "
                               "p.grantee = " +
                               q + "::regrole"))
            rights.insert(*row[0]);
        // These are effective rights, so what a role gets through PUBLIC counts too. The set
        // stores the expression with ROLE still in it, not the role's name, so the sets of two
        // roles can be compared directly.
        for (const char* right :
             {"has_schema_privilege(ROLE, 'dbo', 'USAGE')",
              "has_schema_privilege(ROLE, 'dbo', 'CREATE')",
              "has_schema_privilege(ROLE, 'public', 'CREATE')",
              "has_database_privilege(ROLE, current_database(), 'CONNECT')",
              "has_database_privilege(ROLE, current_database(), 'CREATE')",
              "(SELECT rolsuper OR rolcreatedb OR rolcreaterole FROM pg_roles WHERE rolname = "
              "ROLE)",
              "EXISTS (SELECT 1 FROM pg_class WHERE relowner = ROLE::regrole)"}) {
            const std::string sql = QString("SELECT %1")
                                        .arg(right)
                                        .replace("ROLE", QString::fromStdString(q))
                                        .toStdString();
            if (db.Native().Scalar(sql) == "t") rights.insert(right);
        }
        return rights;
    }

    // The values go in unquoted, so a password must not contain a semicolon or braces.
    std::string ConnectAs(const std::string& role, const std::string& password) {
        const kvtest::PgServer pg = kvtest::PgServer::FromEnvironment();
        return std::string("Driver=") + KOLVISAR_PG_ODBC_DRIVER + ";Servername=" + pg.host +
               ";Port=" + pg.port + ";Database=" + db.Name() + ";CommLog=0;UID=" + role +
               ";PWD=" + password + ";";
    }

    // Merges room 101's postings into the company's folio A. The same script serves for success
    // and refusal, as both end in a message answered with ok; callers read the outcome from the
    // returned lines.
    QStringList Merge(const std::string& connect) {
        int status = -1;
        return mergedlgtest::RunScriptedHost(
            db,
            {"--acct", QString::number(kCompany), "--type", "2", "--folio", "A", "--clerk", "收银",
             "--date", "2024-01-15"},
            "dialog 129\ntype 1002 101\nclick 1\ndialog 130\nclick 1010\nclick 1\nanswer yes\n"
            "answer ok\nclick 2\n",
            &status, 0, nullptr, connect);
    }
    // Reverses the newest combine onto the company's folio A.
    QStringList Reverse(const std::string& connect) {
        // Row 1 is the newest combine, and the button 1104 is disabled for one already reversed,
        // so a successful Merge has to come before each call. The list is dumped again afterwards
        // to show the new state.
        int status = -1;
        return mergedlgtest::RunScriptedHost(
            db,
            {"--history", "--acct", QString::number(kCompany), "--type", "2", "--folio", "A",
             "--clerk", "收银", "--date", "2024-01-15"},
            "dialog 131\ncell 1101 1 1\nclick 1104\ndialog 132\ntype 1201 测试\nclick 1\n"
            "answer yes\nanswer ok\ndialog 131\ndump 1101\nclick 2\n",
            &status, 0, nullptr, connect);
    }

    // The books as they stand: every row of the tables a merge and a reversal write.
    std::string Books() {
        // Rows are sorted so that two snapshots compare as text, since an update can change the
        // order in which PostgreSQL returns them. NULL is written out to keep it apart from an
        // empty string.
        std::ostringstream out;
        for (const char* table : {"trans", "folio", "receipt", "gstprofile", "tamain"})
            for (const auto& row :
                 db.Native().Query(std::string("SELECT * FROM ") + table + " ORDER BY 1")) {
                for (const auto& value : row) out << value.value_or("NULL") << '\t';
                out << '\n';
            }
        return out.str();
    }

  private:
    // Filled by RoleName, emptied of meaning by the destructor, which drops what is listed.
    std::vector<std::string> roles_;
};

TEST_F(LeastPrivilegeTest, TheWorkstationsLoginMergesAndReversesWithExactlyReadmesRights) {
    if (db.backend() != kvtest::Backend::PostgreSQL)
        GTEST_SKIP() << "logins and their rights are PostgreSQL's";
    const std::string role = RoleName("ws"), password = "ws-" + db.Name();
    QString output;
    ASSERT_EQ(CreateRole(role, password, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QString::fromStdString("create-hotel: made the role " + role)))
        << output.toStdString();

    // Exactly README's rights: a role given README's grants has the same ones.
    const std::string readme = RoleName("readme");
    // Nothing else here makes this role, so README's block must create it as well as grant to it.
    db.Exec(ReadmeGrants(readme, db.Name()));
    const std::set<std::string> rights = Rights(role);
    EXPECT_EQ(rights, Rights(readme));
    // Equality alone would pass if README and the script both granted too much, so rights that
    // delete, create or own are ruled out by name.
    for (const std::string& right : rights) {
        SCOPED_TRACE(right);
        EXPECT_EQ(right.find("DELETE"), std::string::npos);
        EXPECT_EQ(right.find("TRUNCATE"), std::string::npos);
        EXPECT_EQ(right.find("CREATE"), std::string::npos);
        EXPECT_EQ(right.find("relowner"), std::string::npos);
        EXPECT_EQ(right.find("rolsuper"), std::string::npos);
    }
    // Guards against two empty sets comparing equal.
    EXPECT_TRUE(rights.count("folio UPDATE") && rights.count("trans INSERT") &&
                rights.count("receipt_invoice_seq USAGE"));

    // The merge, the history and the reversal under those rights.
    const std::string connect = ConnectAs(role, password);
    const QStringList merged = Merge(connect);
    EXPECT_TRUE(merged.contains("message: 合帐成功!")) << merged.join('\n').toStdString();
    // 100.00 - 30.00 = 70.00: both postings moved. The reversal below brings the folio back to
    // 0.00.
    EXPECT_EQ(db.Native().Scalar("SELECT balance FROM folio WHERE compacct = 8001"), "70.00");
    const QStringList reversed = Reverse(connect);
    EXPECT_TRUE(reversed.contains("message: 撤销成功!")) << reversed.join('\n').toStdString();
    EXPECT_TRUE(reversed.filter("已撤销").size() == 1) << reversed.join('\n').toStdString();
    EXPECT_EQ(db.Native().Scalar("SELECT balance FROM folio WHERE compacct = 8001"), "0.00");
}

// Each right taken away in turn: the merge or the reversal that needs it fails whole, and the
// cashier's line under "合帐失败!" or "撤销失败!" names what the login lacks.
TEST_F(LeastPrivilegeTest, ALoginLackingARightFailsWholeNamingIt) {
    if (db.backend() != kvtest::Backend::PostgreSQL)
        GTEST_SKIP() << "logins and their rights are PostgreSQL's";
    const std::string role = RoleName("ws"), password = "ws-" + db.Name();
    QString output;
    ASSERT_EQ(CreateRole(role, password, &output), 0) << output.toStdString();
    const std::string connect = ConnectAs(role, password);
    // The list is searched for a whole line, so this prefix plus a case's text must match exactly,
    // with nothing after it.
    const QString lacks = "detail: 数据库登录缺少所需的权限，请与酒店的 IT 人员联系：";
    struct Case {
        const char* right;  // taken away
        bool reversal;      // the reversal needs it (after a merge with every right)
        const char* names;
    };
    // The cases share one set of books. A refused merge leaves the postings where they were, and a
    // reversal case ends by reversing its own merge, so the next case again finds both postings on
    // the guest's folio.
    const Case cases[] = {
        {"UPDATE ON dbo.folio", false, "permission denied for table folio"},
        {"UPDATE ON dbo.gstprofile", false, "permission denied for table gstprofile"},
        {"INSERT ON dbo.receipt", false, "permission denied for table receipt"},
        {"INSERT ON dbo.trans", false, "permission denied for table trans"},
        {"UPDATE ON dbo.receipt", true, "permission denied for table receipt"},
        {"UPDATE ON dbo.trans", true, "permission denied for table trans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right);
        if (c.reversal) {
            // Done while the login still has every right, so that the reversal has a combine to
            // work on.
            const QStringList merged = Merge(connect);
            ASSERT_TRUE(merged.contains("message: 合帐成功!")) << merged.join('\n').toStdString();
        }
        db.Exec(std::string("REVOKE ") + c.right + " FROM " + role);
        // Taken after the preparing merge, so the comparison covers just the call that must fail.
        // A difference would mean that part of its work was kept.
        const std::string before = Books();
        const QStringList lines = c.reversal ? Reverse(connect) : Merge(connect);
        EXPECT_TRUE(lines.contains(c.reversal ? "message: 撤销失败!" : "message: 合帐失败!"))
            << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.contains(lacks + c.names)) << lines.join('\n').toStdString();
        EXPECT_EQ(Books(), before);
        db.Exec(std::string("GRANT ") + c.right + " TO " + role);
        if (c.reversal) {
            // Shows that the returned right is enough for the reversal that just failed, and puts
            // the postings back for the next case.
            const QStringList reversed = Reverse(connect);
            ASSERT_TRUE(reversed.contains("message: 撤销成功!"))
                << reversed.join('\n').toStdString();
        }
    }

    // Without SELECT on a table it reads, the call ends before its dialogs and says so.
    db.Exec("REVOKE SELECT ON dbo.room FROM " + role);
    // Started directly, without a script: the process has to end by itself, and a dialog left open
    // would run into the time limit. SELECT on room isn't granted again, so this step has to stay
    // last.
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KOLVISAR_CONNECT", QString::fromStdString(connect));
    env.remove("KOLVISAR_TRACE");
    host.setProcessEnvironment(env);
    host.start(KOLVISAR_HOST_PROGRAM, {"--library", KOLVISAR_MODULE_LIBRARY, "--acct", "8001"});
    ASSERT_TRUE(host.waitForFinished(60000));
    EXPECT_EQ(host.exitCode(), 1);
    const QString err = QString::fromUtf8(host.readAllStandardError());
    // The match begins at the colon, leaving open what the driver puts before it, and requires the
    // advice on the line right after the server's error.
    EXPECT_TRUE(
        err.contains(": ERROR: permission denied for table room\nkolvisar: the login lacks "
                     "the rights the module needs: grant them, or use a login made with "
                     "schema/create-hotel --postgresql CONNINFO --workstation-role ROLE\n"))
        << err.toStdString();
}

}  // namespace
