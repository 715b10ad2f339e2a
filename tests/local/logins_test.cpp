// The remembered logins of cfg.mdb.
#include "local_fixture.h"

#include "data/records/records_staff.h"
#include "platform/protect.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace {

using localtest::LocalFileTest;
using localtest::Scalar;

// Gives each test its own cfg.mdb and key path inside the temporary folder, with the login table
// already made.
class RememberedLogins : public LocalFileTest {
protected:
    void SetUp() override
    {
        LocalFileTest::SetUp();
        // Set before anything is saved, so that passwords are protected under a key belonging to
        // this test.
        SetProtectKeyPath(Path("mine.key"));
        cfg = std::make_unique<CDBLocal>(Path("cfg.mdb"));
        ASSERT_EQ(cfg->Create(), 0);
        ASSERT_EQ(cfg->CreateLoginInfoTable(), 0) << cfg->GetLastErrorText().toStdString();
    }
    // The key path is set through a free function and outlives the fixture, so the path into the
    // temporary folder must not be left behind for later tests.
    void TearDown() override { SetProtectKeyPath(QString()); }

    static SavedLoginRec Login(int user, int company, const QString& name, const QString& pwd, int remember,
                               const QString& time)
    {
        SavedLoginRec r;
        r.uUsrId = user;
        r.uCompId = company;
        r.strCompName = QStringLiteral("公司%1").arg(company);
        r.strUsrName = name;
        r.strPwd = pwd;
        r.bRember = remember;
        r.strLogTime = time;
        return r;
    }

    std::vector<std::unique_ptr<SavedLoginRec>> List()
    {
        std::vector<std::unique_ptr<SavedLoginRec>> list;
        EXPECT_EQ(cfg->ListSavedLogins(list), 0) << cfg->GetLastErrorText().toStdString();
        return list;
    }

    // The store is closed while the raw file is read, so its own handle is out of the way, and
    // opened again so that the test can go on querying.
    QByteArray FileBytes()
    {
        cfg->Close();
        QFile f(Path("cfg.mdb"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        EXPECT_EQ(cfg->Open(), 0);
        return bytes;
    }

    std::unique_ptr<CDBLocal> cfg;
};

TEST_F(RememberedLogins, ANulByteInANameIsKeptWhole)
{
    // The NUL sits between two characters, so code that took the name as a C string would keep
    // only the first one.
    const QString name = QStringLiteral("王") + QChar(u'\0') + QStringLiteral("芳");
    SavedLoginRec rec = Login(7, 1, name, "secret", 1, "2026-12-15 10:00:00");
    rec.strCompName = QStringLiteral("阳光") + QChar(u'\0') + QStringLiteral("书屋");
    ASSERT_EQ(cfg->SaveLoginInfo(rec), 0) << cfg->GetLastErrorText().toStdString();
    const auto list = List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->strUsrName, name);
    EXPECT_EQ(list[0]->strCompName, rec.strCompName);
    EXPECT_EQ(list[0]->strPwd, "secret");
}

TEST_F(RememberedLogins, OneRowPerAccountAndCompanyNewestFirst)
{
    // Three saves leave two rows: the second has the same user 3 and company 1 as the first and
    // replaces it, while company 2 gets its own. Sorted newest first, that is company 1 with 1
    // February, then company 2 with 15 January. The quote in the name would break a statement that
    // pasted it in unescaped.
    ASSERT_EQ(cfg->SaveLoginInfo(Login(3, 1, "王'五", "a", 0, "2024-01-01 08:00:00")), 0);
    ASSERT_EQ(cfg->SaveLoginInfo(Login(3, 1, "王'五", "a", 0, "2024-02-01 08:00:00")), 0);
    ASSERT_EQ(cfg->SaveLoginInfo(Login(3, 2, "王'五", "a", 0, "2024-01-15 08:00:00")), 0);

    auto list = List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->uCompId, 1);
    EXPECT_EQ(list[0]->strLogTime, "2024-02-01 08:00:00") << "the later login replaced the earlier";
    EXPECT_EQ(list[0]->strUsrName, "王'五");
    EXPECT_EQ(list[0]->strCompName, "公司1");
    EXPECT_EQ(list[1]->uCompId, 2);

    ASSERT_EQ(cfg->DeleteSavedLogin(3, 2), 0);
    list = List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->uCompId, 1);
}

TEST_F(RememberedLogins, ARememberedPasswordIsKeptProtected)
{
    const QString password = QStringLiteral("Xy7-密码-9081");
    ASSERT_EQ(cfg->SaveLoginInfo(Login(5, 9, "李", password, 1, "2024-03-01 10:00:00")), 0);

    // Reads the column directly, because ListSavedLogins hands the password back in clear.
    const std::string stored = Scalar(*cfg, "select strPwd from loginInfo");
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("Xy7"), std::string::npos);
    EXPECT_FALSE(FileBytes().contains(password.toUtf8())) << "never in clear in the file";

    auto list = List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->bRember, 1);
    EXPECT_EQ(list[0]->strPwd, password);
}

TEST_F(RememberedLogins, AnotherUsersProtectedValueReadsAsNoPassword)
{
    ASSERT_EQ(cfg->SaveLoginInfo(Login(5, 9, "李", "pw123456", 1, "2024-03-01 10:00:00")), 0);
    // The value was protected under mine.key, so reading it under another key path must give an
    // empty password without failing the whole list.
    SetProtectKeyPath(Path("someone-else.key"));
    auto list = List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->strUsrName, "李") << "the entry itself stays usable";
    EXPECT_EQ(list[0]->strPwd, "");

    // Puts in text that SaveLoginInfo did not write. The first key path is then restored, so a
    // wrong key cannot be what empties the password.
    ASSERT_EQ(cfg->ExecuteUtf8("update loginInfo set strPwd='bm90IHByb3RlY3RlZA=='"), 0);
    SetProtectKeyPath(Path("mine.key"));
    EXPECT_EQ(List()[0]->strPwd, "") << "damaged text is no password either";
}

TEST_F(RememberedLogins, APasswordIsNotStoredWhenNotRemembered)
{
    ASSERT_EQ(cfg->SaveLoginInfo(Login(5, 9, "李", "pw123456", 0, "2024-03-01 10:00:00")), 0);
    // In SQL, joining with NULL gives NULL, so getting "|0" also shows that strPwd is an empty
    // text and not NULL.
    EXPECT_EQ(Scalar(*cfg, "select strPwd || '|' || bRember from loginInfo"), "|0");
    EXPECT_EQ(List()[0]->strPwd, "");

    // A protected value under a row that is not remembered is not handed out.
    ASSERT_EQ(cfg->SaveLoginInfo(Login(5, 9, "李", "pw123456", 1, "2024-03-01 10:00:00")), 0);
    ASSERT_EQ(cfg->ExecuteUtf8("update loginInfo set bRember=0"), 0);
    EXPECT_EQ(List()[0]->strPwd, "");
}

TEST_F(RememberedLogins, WhenThePasswordCannotBeProtectedTheRowIsKeptWithoutIt)
{
    // A folder standing where the key file should be keeps the key from being read or written,
    // while the database itself stays writable.
    ASSERT_TRUE(QDir(Path("")).mkpath("a-folder.key"));
    SetProtectKeyPath(Path("a-folder.key"));
    // The save reports the failure and still writes the row, so a nonzero result does not mean
    // that nothing was stored.
    EXPECT_NE(cfg->SaveLoginInfo(Login(5, 9, "李", "pw123456", 1, "2024-03-01 10:00:00")), 0);
    EXPECT_FALSE(cfg->GetLastErrorText().isEmpty());
    EXPECT_EQ(Scalar(*cfg, "select strUsrName || '|' || strPwd from loginInfo"), "李|");
}

TEST_F(RememberedLogins, TheStoreOpensTheFileForEachWriteWhenClosed)
{
    // Both the save and the delete start on a closed store and must leave it closed again, hence
    // the check after each.
    cfg->Close();
    ASSERT_EQ(cfg->SaveLoginInfo(Login(1, 1, "甲", "", 0, "2024-03-01 10:00:00")), 0);
    EXPECT_FALSE(cfg->IsOpen());
    ASSERT_EQ(cfg->DeleteSavedLogin(1, 1), 0);
    EXPECT_FALSE(cfg->IsOpen());
    ASSERT_EQ(cfg->Open(), 0);
    EXPECT_TRUE(List().empty());
}

TEST_F(RememberedLogins, TheTableIsMadeOnlyOnce)
{
    // SetUp has already made the table, so this is the second call; it must fail and leave the
    // columns as they were.
    EXPECT_NE(cfg->CreateLoginInfoTable(), 0);
    EXPECT_EQ(cfg->GetLastErrorText(), "table loginInfo already exists");
    EXPECT_EQ(localtest::Columns(*cfg, "loginInfo"),
              (QStringList{"uUsrId", "uCompId", "strCompName", "strUsrName", "strPwd", "strLogTime", "bRember"}));
}

} // namespace
