// The user accounts editor: its save checks and the branch list text, against the test server.
#include "admin/useraccounts.h"
#include "data/appcache.h"
#include "data/text/textutil.h"
#include "platform/messages.h"
#include "shell/session.h"
#include "msg_recorder.h"
#include "test_server.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace useraccounts_test {

namespace {

// The tests hand a filled form to UserSaver, which checks it, opens the server through the
// function it was given and stores the account. They then compare the result, the recorded
// messages and the row in users. A stored account can be taken from the saver and added to the
// session, from where the users page shows it. The two windows are tested on top of that: the
// editor for its ticked branches, the users page for its list, selection and rights.
constexpr int kCompany = 42;
const QString kInitial = QStringLiteral("135790");

TEST(BranchList, TextAndLookUpMatchWholeIds)
{
    // A comma stands at both ends as well, so every id has one on each side. Branch 3 can then be
    // told from 13: ",13,5," holds "3," but not ",3,".
    EXPECT_EQ(BranchListText({3, 5}), QStringLiteral(",3,5,"));
    EXPECT_TRUE(BranchListHas(QStringLiteral(",3,5,"), 5));
    EXPECT_FALSE(BranchListHas(QStringLiteral(",13,5,"), 3)) << "3 must not match inside 13";
    EXPECT_FALSE(BranchListHas(QString(), 3));
}

class UserEdit : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .user = [](TeacherRec& u) { u.uRoleId = 1; }});
        role.uId = 4;
        role.strName = QStringLiteral("前台");
        role.strValue = QStringLiteral("0101");
        // Accounts left by an earlier test or run would spoil the row counts and make the name
        // zhang look taken.
        ASSERT_EQ(Exec(StrFormat("delete from users where uCompId=%d", kCompany)), 0);
        // With replace, a company row that is already there does no harm.
        ASSERT_EQ(Exec(StrFormat("replace into companys (cmp_uCompId, cmp_strCompName) values (%d, '公司%d')", kCompany,
                                 kCompany)),
                  0);
        // An account is given only a role that is there.
        ASSERT_EQ(Exec(StrFormat("replace into roles (uId, uCompId, strName, strValue) values (4, %d, '前台', '0101')",
                                 kCompany)),
                  0);
    }
    // The form passes every check as it stands, so a test changes just the field it is about. Its
    // role points at the fixture's own record and is valid only as long as the fixture.
    UserForm Filled() const
    {
        UserForm form;
        form.name = QStringLiteral("zhang");
        form.nickName = QStringLiteral("张三");
        form.phone = QStringLiteral("13800000000");
        form.role = &role;
        return form;
    }
    // The saver gets a way to connect, not a connection, so a test can also pass one that fails.
    RoleActions::StoreOpener Server()
    {
        return [this] { return Connect(); };
    }

    testsupport::MsgRecorder msgs;
    RoleRec role;
};

TEST_F(UserEdit, EachMissingFieldStopsTheSaveWithItsMessage)
{
    struct Case {
        void (*clear)(UserForm&);
        const char* message;
    };
    // Two cases clear two fields at once to pin the order of the checks: name comes before phone,
    // and phone before role. The last case asks for chosen branches but names none.
    const std::vector<Case> cases = {
        {[](UserForm& f) { f.name.clear(); f.phone.clear(); }, " 用户名必须填写 "},
        {[](UserForm& f) { f.nickName.clear(); }, "姓名必须填写 "},
        {[](UserForm& f) { f.phone.clear(); f.role = nullptr; }, "电话必须填写 "},
        {[](UserForm& f) { f.role = nullptr; }, "请选择用户角色 "},
        {[](UserForm& f) { f.someBranches = true; }, "请选择相应的校区 "},
    };
    for (const Case& c : cases) {
        msgs.Clear();
        UserForm form = Filled();
        c.clear(form);
        UserSaver saver(kCompany, kInitial, Server());
        EXPECT_EQ(saver.Save(form, nullptr), UserSaver::Stay) << c.message;
        // Exactly one message is expected: the first failed check ends the save.
        EXPECT_EQ(msgs.Texts(), QStringList{QString::fromUtf8(c.message)});
    }
    EXPECT_EQ(Scalar(StrFormat("select count(*) from users where uCompId=%d", kCompany)), "0");
}

TEST_F(UserEdit, ANewAccountKeepsItsBranchesAndATakenNameStays)
{
    UserForm form = Filled();
    form.someBranches = true;
    form.branchIds = {3, 5};
    UserSaver saver(kCompany, kInitial, Server());
    ASSERT_EQ(saver.Save(form, nullptr), UserSaver::Done);
    auto user = saver.TakeNewUser();
    ASSERT_TRUE(user);
    EXPECT_GT(user->uId, 0);
    EXPECT_TRUE(msgs.Texts().isEmpty()) << msgs.Texts().join('|').toStdString();
    // The text starts with a space because each query puts its column name directly in front of
    // it.
    const std::string where = StrFormat(" from users where uId=%d", user->uId);
    EXPECT_EQ(Scalar("select strLibId" + where), ",3,5,");
    // The account carries the rights text of its role, here the 0101 of role 4.
    EXPECT_EQ(Scalar("select strRoleValue" + where), "0101");
    EXPECT_NE(Scalar("select strPwd" + where), kInitial.toStdString()) << "stored as a hash";

    // The same form is saved as a new account a second time, so the name zhang is now taken.
    UserSaver again(kCompany, kInitial, Server());
    EXPECT_EQ(again.Save(form, nullptr), UserSaver::Stay);
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("账号zhang已存在")});

    // Reopening the account ticks exactly branches 3 and 5.
    for (int id : {3, 4, 5, 13}) {
        // Branches 4 and 13 are there to stay unticked; 13 would be ticked if 3 were matched as a
        // mere piece of text.
        auto branch = std::make_unique<BranchCache>(id);
        branch->branch = std::make_unique<BranchRec>();
        branch->branch->lb_strName = QStringLiteral("校区%1").arg(id);
        testsupport::CacheBranch(std::move(branch));
    }
    CDlgUsrEdit dlg(user.get(), kInitial);
    EXPECT_EQ(dlg.BranchMode()->currentIndex(), 1);
    QStringList ticked;
    for (int i = 0; i < dlg.BranchList()->count(); ++i)
        if (dlg.BranchList()->item(i)->checkState() == Qt::Checked)
            ticked << dlg.BranchList()->item(i)->text();
    EXPECT_EQ(ticked, QStringList({QStringLiteral("校区3"), QStringLiteral("校区5")}));
}

// Another desk adds the name after this desk looked at it: the server refuses this one, and the
// editor stays open with the same words as for a name taken before.
TEST_F(UserEdit, ANameAddedAtAnotherDeskMeanwhileStays)
{
    auto otherDesk = Connect();
    ASSERT_TRUE(otherDesk);
    bool added = false;
    // The watch sees the statements of every connection, so the other desk's own are passed over.
    // The first one that reads companys is the cue to insert the name, and the flag keeps it to a
    // single insert.
    CDBRemote::SetStatementWatch([&](CDBRemote& s, const std::string& sql) {
        if (added || &s == otherDesk.get() || sql.find("from companys") == std::string::npos)
            return;
        added = true;
        ASSERT_EQ(otherDesk->ExecuteUtf8(StrFormat("insert into users (uCompId, strName) values (%d, 'zhang')", kCompany)),
                  0);
    });
    UserSaver saver(kCompany, kInitial, Server());
    const UserSaver::Result outcome = saver.Save(Filled(), nullptr);
    // The watch refers to local variables of this test and must be gone before they are.
    CDBRemote::SetStatementWatch({});
    EXPECT_TRUE(added);
    EXPECT_EQ(outcome, UserSaver::Stay);
    EXPECT_FALSE(saver.TakeNewUser());
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("账号zhang已存在"));
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("账户名已被占用"));
    // The one row is the other desk's account.
    EXPECT_EQ(Scalar(StrFormat("select count(*) from users where uCompId=%d", kCompany)), "1");
}

TEST_F(UserEdit, WithoutAServerOrAnInitialPasswordNothingIsStored)
{
    // This opener yields no connection, as when the server cannot be reached.
    UserSaver noServer(kCompany, kInitial, [] { return std::unique_ptr<CDBRemote>(); });
    EXPECT_EQ(noServer.Save(Filled(), nullptr), UserSaver::Stay);
    UserSaver noPassword(kCompany, QString(), Server());
    EXPECT_EQ(noPassword.Save(Filled(), nullptr), UserSaver::Stay);
    EXPECT_EQ(msgs.Texts(),
              QStringList({QStringLiteral("服务器登录失败，暂时不能添加用户！"), QStringLiteral("没有设置初始密码")}));
    EXPECT_EQ(Scalar(StrFormat("select count(*) from users where uCompId=%d", kCompany)), "0");
}

TEST_F(UserEdit, AnOpenUsersPageShowsAccountsChangedElsewhereAndKeepsItsSelection)
{
    // Stored through the editor's save and cached as the page's own add does.
    auto store = [&](const QString& name, const QString& nick) {
        UserForm form = Filled();
        form.name = name;
        form.nickName = nick;
        UserSaver saver(kCompany, kInitial, Server());
        EXPECT_EQ(saver.Save(form, nullptr), UserSaver::Done);
        // The returned pointer is the session's own account. The test passes it to Save later to
        // change that account instead of adding one.
        return Session().AddUser(*saver.TakeNewUser());
    };
    UserRec* zhang = store(QStringLiteral("zhang"), QStringLiteral("张三"));
    store(QStringLiteral("li"), QStringLiteral("李四"));
    CDlgUsrManage page(kInitial);
    // The load message is posted and then delivered by hand, since no event loop runs here. The
    // list is read only after that.
    PostUm(&page, UM_LOAD_DONE, 0, 0);
    QCoreApplication::sendPostedEvents(&page);
    ASSERT_EQ(page.UsersList()->count(), 2);
    page.UsersList()->setCurrentRow(1);

    // Another desk renames the first account and adds a third.
    UserForm renamed = Filled();
    renamed.nickName = QStringLiteral("张三丰");
    // The account as second argument makes this a change of zhang; with nullptr the same name
    // would be refused as taken.
    ASSERT_EQ(UserSaver(kCompany, kInitial, Server()).Save(renamed, zhang), UserSaver::Done);
    EXPECT_EQ(Scalar(StrFormat("select strNickName from users where uId=%d", zhang->uId)), "张三丰");
    EXPECT_EQ(page.UsersList()->item(0)->text(), QStringLiteral("张三丰"));
    store(QStringLiteral("wang"), QStringLiteral("王五"));
    ASSERT_EQ(page.UsersList()->count(), 3);
    EXPECT_EQ(page.UsersList()->item(2)->text(), QStringLiteral("王五"));
    // The selection was set on row 1 before the rename and the addition, and must still be on 李四
    // after both.
    EXPECT_EQ(page.UsersList()->currentRow(), 1);
    EXPECT_TRUE(page.UsersList()->currentItem()->isSelected());
    EXPECT_EQ(page.UsersList()->currentItem()->text(), QStringLiteral("李四"));
    EXPECT_TRUE(msgs.Texts().isEmpty()) << msgs.Texts().join('|').toStdString();
}

// The mouse shows the clicked account's rights at once, the first click of a fresh page too.
TEST_F(UserEdit, AClickedAccountShowsItsRights)
{
    RecordList<RightRec> rights;
    // The gap at 2 makes row and right number differ. For the text 0101 the rows stand for
    // positions 0, 1 and 3, which gives no, yes, yes; reading the third row as position 2 would
    // give no.
    for (int id : {0, 1, 3}) {
        auto right = std::make_unique<RightRec>();
        right->uId = id;
        right->strDesc = QStringLiteral("权限%1").arg(id);
        rights.push_back(std::move(right));
    }
    Session().ReplaceRights(std::move(rights));
    auto account = [](int id, const char* nick, int roleId, const char* value) {
        UserRec user;
        user.uId = id;
        user.strNickName = QString::fromUtf8(nick);
        user.uRoleId = roleId;
        user.strRoleValue = QString::fromUtf8(value);
        Session().AddUser(user);
    };
    // Role 1 has every right ticked, whatever its rights text says.
    account(901, "管理员", 1, "");
    account(902, "前台", 4, "0101");
    const struct {
        int row;
        // Row 1 is clicked first on the fresh page, then row 0, then row 1 again, so ticks left
        // over from the account before would show.
        std::vector<bool> ticked;
    } clicks[] = {{1, {false, true, true}}, {0, {true, true, true}}, {1, {false, true, true}}};
    CDlgUsrManage page(kInitial);
    PostUm(&page, UM_LOAD_DONE, 0, 0);
    QCoreApplication::sendPostedEvents(&page);
    page.resize(640, 480);
    page.show();
    // The clicks below need the items laid out in a window that is really shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_EQ(page.UsersList()->count(), 2);
    auto ticked = [&page] {
        std::vector<bool> out;
        for (int i = 0; i < page.RightsList()->count(); ++i)
            out.push_back(page.RightsList()->item(i)->checkState() == Qt::Checked);
        return out;
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.row);
        QListWidget* users = page.UsersList();
        // The item's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the list itself.
        QTest::mouseClick(users->viewport(), Qt::LeftButton, {}, users->visualItemRect(users->item(c.row)).center());
        ASSERT_EQ(users->currentRow(), c.row);
        EXPECT_EQ(ticked(), c.ticked);
    }
}

} // namespace

}  // namespace useraccounts_test
