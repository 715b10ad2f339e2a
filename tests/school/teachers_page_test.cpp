// The teachers page against the real server: every change under its own right, a phone
// already used in another company refused, the reset giving back the phone as an unlocked
// account's password, and an edit never undoing a lock.
#include "data/store/staffstore.h"
#include "school/staff/dlgteacheredit.h"
#include "school/staff/dlgteachermanage.h"
#include "school/staff/teacherlogic.h"

#include "data/appcache.h"
#include "data/passwordhash.h"
#include "data/records/records_staff.h"
#include "data/rights.h"
#include "data/text/textutil.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QLineEdit>
#include <QMenu>

namespace teachers_page_test {

namespace {

using testsupport::MsgRecorder;

constexpr int kCompany = 31;
constexpr int kOtherCompany = 32;
// The phone of the account that each test starts with. A phone may be used by one account only,
// across companies too, so the other accounts here have phones of their own.
const char* const kPhone = "13811110001";

// Keeps three views of one account apart: the server's row, the cached record and the page's row.
// Tests change one of them behind the others' back and check which one decides.
class TeachersPage : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // Several LogIn calls build on one another: this one sets company, name and role, and
        // AddAdmin then changes only the id to that of a stored account.
        testsupport::LogIn({.company = kCompany,
                            .user = [&](TeacherRec& u) {
                                u.uCompId = kCompany;
                                u.strName = QStringLiteral("管理员");
                                u.uRoleId = 1;
                            }});
        AddAdmin();
        stored = AddStored(kCompany, "李老师", kPhone);
    }
    // The logged-in super user's own account: the store judges changes by the server's rows.
    void AddAdmin()
    {
        // The id must be that of a real row. An invented one would leave the store nothing to
        // judge the acting user by.
        const int admin = AddAccount("管理员", "13811119999", 1);
        testsupport::LogIn({.user = [&](TeacherRec& u) { u.uTeacherId = admin; }});
    }
    // A staff account that logs in with the role.
    int AddAccount(const char* name, const char* phone, int role)
    {
        TeacherRec rec;
        rec.uCompId = kCompany;
        rec.strName = QString::fromUtf8(name);
        rec.strPhone = QString::fromUtf8(phone);
        rec.bAllowLogin = 1;
        rec.uRoleId = role;
        // EXPECT and not ASSERT, because an ASSERT cannot stand in a function that returns a
        // value. AddTeacher writes the new id into rec.
        EXPECT_EQ(CStaffStore(*store).AddTeacher(rec), 0) << store->GetLastErrorText().toStdString();
        return rec.uTeacherId;
    }
    // The page is destroyed while the fixture's other members, which its editor runner uses, are
    // still there.
    void TearDown() override { page.reset(); }

    int AddStored(int company, const char* name, const char* phone)
    {
        // Unlike AddAccount this sets neither login nor role, so the account starts with role 0.
        TeacherRec rec;
        rec.uCompId = company;
        rec.strName = QString::fromUtf8(name);
        rec.strPhone = QString::fromUtf8(phone);
        EXPECT_EQ(CStaffStore(*store).AddTeacher(rec), 0) << store->GetLastErrorText().toStdString();
        return rec.uTeacherId;
    }
    // The page, loaded from the server, with the stored account selected and an editor that
    // answers with `form`.
    CDlgTeacherManage& OpenPage()
    {
        // Calling this again replaces the page, so references to an earlier page end here.
        page = std::make_unique<CDlgTeacherManage>();
        // The list arrives some time after construction. Without the wait the account would have
        // no row to select.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !page->IsLoading(); }));
        // Stands in for the dialog: a null record means a new account and an empty form, otherwise
        // the form starts from the record. It looks up edit only when run, so a test may set edit
        // after the page is open. Returning true accepts the form.
        page->SetEditorRunner([this](const TeacherRec* rec, TeacherForm& out, QWidget*) {
            out = rec ? TeacherFormOf(*rec) : TeacherForm();
            edit(out);
            return true;
        });
        page->Grid()->SelectRow(page->RowOf(stored));
        return *page;
    }
    // at() throws for an account that is not cached, so the page must have loaded first.
    TeacherRec& Cached() { return *g_appCache->teachers.at(stored); }
    // A user holding every right of the page but the one at `missing` (-1: all of them).
    static void GrantAllBut(int missing)
    {
        // The rights are a text with one character for each right, the right's number being its
        // place in it. All 120 start as 1, and the missing one becomes 0. Role 2 is used because
        // the super user, role 1, is no test of single rights.
        testsupport::LogIn({.user = [&](TeacherRec& u) {
                                u.uRoleId = 2;
                                u.strRoleValue = QString(120, QLatin1Char('1'));
                            }});
        if (missing >= 0)
            testsupport::LogIn({.user = [&](TeacherRec& u) { u.strRoleValue[missing] = QLatin1Char('0'); }});
    }
    std::string Accounts()
    {
        // One text for all accounts of the company, so that comparing it before and after shows an
        // added, deleted or changed account. The password hash is part of it, which makes a reset
        // visible too. The role is not.
        return Scalar(StrFormat("select group_concat(concat_ws(':', uTeacherId, strName, strPhone, uStatu, strPwd)"
                                " order by uTeacherId) from t_teacher where uCompId=%d",
                                kCompany));
    }
    std::string StoredColumn(const char* column)
    {
        // Reads the server's row, where Cached() shows the desk's copy. The column name goes into
        // the query as it stands.
        return Scalar(StrFormat("select %s from t_teacher where uCompId=%d and uTeacherId=%d", column, kCompany, stored));
    }

    MsgRecorder msgs;
    int stored = 0;
    // The default change differs from the stored account in name and phone, and the phone is free,
    // so both an add and an edit have something to write.
    std::function<void(TeacherForm&)> edit = [](TeacherForm& f) {
        f.name = QStringLiteral("新老师");
        f.phone = QStringLiteral("13811110002");
    };
    std::unique_ptr<CDlgTeacherManage> page;
};

TEST_F(TeachersPage, EveryChangeNeedsItsRight)
{
    // Each case runs twice, first without its right and then with it, so run must be repeatable
    // and the first run must change nothing.
    struct Case {
        const char* what;
        int right;
        bool locked; // how the account starts, so that the change has something to do
        std::function<void(CDlgTeacherManage&)> run;
    };
    const Case cases[] = {
        {"add", kRightTeacherAdd, false, [](CDlgTeacherManage& p) { p.OnAdd(); }},
        {"edit", kRightTeacherEdit, false, [](CDlgTeacherManage& p) { p.OnEdit(); }},
        {"delete", kRightTeacherDelete, false, [](CDlgTeacherManage& p) { p.OnDelete(); }},
        {"lock", kRightTeacherLock, false, [](CDlgTeacherManage& p) { p.OnOp(TeacherOp::Lock); }},
        {"unlock", kRightTeacherLock, true, [](CDlgTeacherManage& p) { p.OnOp(TeacherOp::Unlock); }},
        {"reset", kRightTeacherReset, false, [](CDlgTeacherManage& p) { p.OnOp(TeacherOp::ResetPassword); }},
        {"reset from the menu", kRightTeacherReset, false,
         [](CDlgTeacherManage& p) { p.ContextMenu()->actions().at(3)->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from fresh tables and an empty cache, because the case before has
        // really added, changed or deleted an account. The two accounts are therefore stored
        // again, with new records.
        ASSERT_TRUE(db->StartTest().empty());
        Session().ReplaceTeachers({});
        AddAdmin();
        stored = AddStored(kCompany, "李老师", kPhone);
        // Unlocking an account that is not locked would change nothing, and the last check of the
        // case would fail. The status is set before the page loads, so that the page sees it.
        ASSERT_EQ(Exec(StrFormat("update t_teacher set uStatu=%d where uTeacherId=%d", c.locked ? 1 : 0, stored)), 0);
        OpenPage();
        const std::string before = Accounts();

        // The right is taken away only after the page is open, so the refusal must come from the
        // action itself and not from how the page was built.
        GrantAllBut(c.right);
        msgs.Clear();
        c.run(*page);
        EXPECT_EQ(Accounts(), before);
        // ASSERT, because front() on an empty list below is not allowed.
        ASSERT_FALSE(msgs.Shown().empty());
        EXPECT_EQ(msgs.Shown().front().text, QStringLiteral("你没有权限进行此操作"));
        EXPECT_EQ(msgs.Shown().front().caption, QStringLiteral("权限不足"));

        GrantAllBut(-1);
        msgs.Clear();
        // The same call with the full rights has to change the accounts. This shows that the
        // refusal above was due to the right and not to an action that does nothing.
        c.run(*page);
        EXPECT_NE(Accounts(), before) << msgs.Texts().join('|').toStdString();
    }
}

TEST_F(TeachersPage, AddStoresTheAccountWithItsPhoneAsPassword)
{
    OpenPage();
    edit = [](TeacherForm& f) {
        f.name = QStringLiteral("王小明");
        // The blanks around the phone are deliberate. The password check below uses the phone
        // without them, so they must be cut off before the phone becomes a password.
        f.phone = QStringLiteral(" 13811110009 ");
        f.hasAccount = true;
        f.roleId = 1;
        f.someBranches = false;
    };
    page->OnAdd();
    // Three accounts are expected: the super user's, the one stored in SetUp and the new one.
    ASSERT_EQ(g_appCache->teachers.size(), 3u) << msgs.Texts().join('|').toStdString();
    // The map is ordered by id, so its last entry is the account added last.
    const TeacherRec& added = *g_appCache->teachers.rbegin()->second;
    // The staff number is made from the id, which exists only once the row is stored.
    EXPECT_EQ(added.strCardId, FormatStaffNo(added.uTeacherId));
    // The short form takes the first pinyin letter of each character: 王小明 gives WXM.
    EXPECT_EQ(added.strJianPin, QStringLiteral("WXM"));
    EXPECT_TRUE(added.strPwd.isEmpty()) << "the hash stays on the server";
    EXPECT_GE(page->RowOf(added.uTeacherId), 0);
    const std::string hash = Scalar(StrFormat("select strPwd from t_teacher where uTeacherId=%d", added.uTeacherId));
    // Only a hash is stored, so it is verified against the phone and not compared with it.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("13811110009"), hash));
    // An account for all branches has an empty branch list.
    EXPECT_EQ(Scalar(StrFormat("select strLibId from t_teacher where uTeacherId=%d", added.uTeacherId)), "");
    // The row shows the server's entry date at once.
    EXPECT_FALSE(added.addDate.isEmpty());
    EXPECT_EQ(added.addDate.toStdString(),
              Scalar(StrFormat("select addDate from t_teacher where uTeacherId=%d", added.uTeacherId)));
}

TEST_F(TeachersPage, PhoneOfAnotherCompanyIsRefused)
{
    // Stored before the page opens, but in company 32, so the page's own list cannot know of this
    // phone and only the server can find it.
    AddStored(kOtherCompany, "外校老师", "13899990000");
    OpenPage();
    const std::string before = Accounts();
    edit = [](TeacherForm& f) {
        f.name = QStringLiteral("重复");
        f.phone = QStringLiteral("13899990000");
    };

    // Adding and editing both go through the same form, so one refusal is expected from each.
    page->OnAdd();
    page->OnEdit();
    EXPECT_EQ(Accounts(), before);
    // Still the super user's account and the stored one; a refused add must not leave a record in
    // the cache.
    EXPECT_EQ(g_appCache->teachers.size(), 2u);
    EXPECT_EQ(Cached().strPhone, QString::fromUtf8(kPhone)) << "a refused edit keeps the cached values";
    const auto shown = msgs.Shown();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& m : shown) {
        EXPECT_EQ(m.text, QStringLiteral("手机号重复，请填写正确的手机号码"));
        EXPECT_EQ(m.caption, QStringLiteral("手机号重复"));
    }

    // The editor says so as soon as the phone is left.
    msgs.Clear();
    // A null record opens the editor for a new account. CheckPhone is called directly, in place of
    // the focus leaving the field, and exactly one message is expected.
    CDlgTeacherEdit dlg(nullptr);
    dlg.PhoneEdit()->setText(QStringLiteral("13899990000"));
    dlg.CheckPhone();
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("手机号重复，请填写正确的手机号码")});
}

TEST_F(TeachersPage, ResetGivesBackThePhoneAndLeavesTheAccountUnlocked)
{
    TeacherRec rec;
    rec.uCompId = kCompany;
    rec.uTeacherId = stored;
    // The account first gets a password other than its phone. Without this the phone would still
    // be valid from the start and the reset would prove nothing.
    rec.strPwd = QStringLiteral("Changed99");
    ASSERT_EQ(CStaffStore(*store).SetTeacherPassword(rec), 0);
    OpenPage();

    // The menu's item of that name resets; it does not lock.
    page->ContextMenu()->actions().at(3)->trigger();
    EXPECT_EQ(StoredColumn("uStatu"), "0");
    EXPECT_TRUE(VerifyPassword(QString::fromUtf8(kPhone), StoredColumn("strPwd")));
    // Both checks are needed: the phone must work again and the old password must have stopped
    // working.
    EXPECT_FALSE(VerifyPassword(QStringLiteral("Changed99"), StoredColumn("strPwd")));
    EXPECT_EQ(msgs.Texts().back(), QStringLiteral("操作成功"));
    EXPECT_EQ(msgs.Shown().back().caption, QStringLiteral("重置密码"));
}

TEST_F(TeachersPage, EditKeepsALockedAccountLocked)
{
    OpenPage();
    page->OnOp(TeacherOp::Lock);
    EXPECT_EQ(StoredColumn("uStatu"), "1");
    EXPECT_EQ(Cached().uStatu, 1) << "the cache follows the lock";
    // A locked account's row is drawn in grey, so the grid must be updated along with the cache.
    EXPECT_EQ(page->Grid()->GetRowTextColor(page->RowOf(stored)), QColor(200, 200, 200));

    page->OnEdit();
    // The new name shows that the edit really was written, so the status kept below is not just
    // the result of an edit that failed.
    EXPECT_EQ(StoredColumn("strName"), "新老师");
    EXPECT_EQ(StoredColumn("uStatu"), "1");
    EXPECT_EQ(Cached().uStatu, 1);

    // Locked at another desk while this list still shows it unlocked.
    page->OnOp(TeacherOp::Unlock);
    ASSERT_EQ(Cached().uStatu, 0);
    // Written by SQL past the page, so the cache still says 0 while the server says 1.
    ASSERT_EQ(Exec(StrFormat("update t_teacher set uStatu=1 where uTeacherId=%d", stored)), 0);
    // The edit starts from a record that says unlocked. The server's lock must outlive it, and the
    // cache must take the 1 over from the server instead of keeping its own 0.
    page->OnEdit();
    EXPECT_EQ(StoredColumn("uStatu"), "1");
    EXPECT_EQ(Cached().uStatu, 1);
}

TEST_F(TeachersPage, EditorShowsTheAccountsBranchesAndRole)
{
    // The editor lists the branches by id, so branch 2 is item 0 and branch 5 is item 1 in the
    // checks below.
    for (int id : {2, 5}) {
        auto branch = std::make_unique<BranchCache>(id);
        branch->branch = std::make_unique<BranchRec>();
        branch->branch->lb_strShortName = QStringLiteral("校区%1").arg(id);
        testsupport::CacheBranch(std::move(branch));
    }
    auto role = std::make_unique<RoleRec>();
    role->uId = 7;
    role->strName = QStringLiteral("教务");
    role->strValue = QStringLiteral("0101");
    Session().AddRole(*role);
    TeacherRec rec;
    rec.strName = QStringLiteral("李老师");
    rec.strCardId = QStringLiteral("JG001");
    rec.strPhone = QString::fromUtf8(kPhone);
    rec.bAllowLogin = 1;
    rec.uRoleId = 7;
    // The list has a comma before and after each id, so ",5," names branch 5 alone.
    rec.strLibId = QStringLiteral(",5,");
    rec.uDefaultLibId = 5;

    CDlgTeacherEdit dlg(&rec);
    // The dialog is never shown, so isVisible() would be false for everything. isVisibleTo() tells
    // whether the box would appear with the dialog.
    EXPECT_FALSE(dlg.AutoNumberBox()->isVisibleTo(&dlg)) << "name and number given";
    EXPECT_EQ(dlg.ScopeCombo()->currentText(), QStringLiteral("指定校区"));
    EXPECT_EQ(dlg.BranchList()->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(dlg.BranchList()->item(0)->checkState(), Qt::Unchecked);
    // Only ticked branches can be the default, so branch 5 is the one entry.
    EXPECT_EQ(dlg.DefaultBranchCombo()->count(), 1);
    EXPECT_EQ(dlg.RoleCombo()->currentText(), QStringLiteral("教务"));

    // A second branch ticked joins the default list; "所有校区" stores no list at all.
    dlg.BranchList()->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(dlg.DefaultBranchCombo()->count(), 2);
    // Branch 2 comes into the list, yet the choice stays on 5: refilling the list must not move
    // the default.
    EXPECT_EQ(dlg.DefaultBranchCombo()->currentData().toInt(), 5);
    TeacherRec edited = rec;
    ApplyTeacherForm(dlg.Form(), edited, g_curUser, false);
    EXPECT_EQ(edited.strLibId, QStringLiteral(",2,5,"));
    // The account takes over the rights text of its role, here that of role 7.
    EXPECT_EQ(edited.strRoleValue, QStringLiteral("0101"));
    dlg.ScopeCombo()->setCurrentIndex(0);
    ApplyTeacherForm(dlg.Form(), edited, g_curUser, false);
    EXPECT_EQ(edited.strLibId, QString());
    // The default branch stays 5 even though the branch list is now empty, so the two fields are
    // independent here.
    EXPECT_EQ(edited.uDefaultLibId, 5);
    EXPECT_TRUE(msgs.Texts().isEmpty());
}

// Tests the rule alone, without page or server. An empty refusal means the change is allowed, and
// account id 0 stands for a new account.
TEST(StaffChangeRule, OnlyTheSuperUserTouchesTheSuperUsersRoleAndNobodyHisOwn)
{
    const QString own = QStringLiteral("不能修改自己的角色");
    const QString super = QStringLiteral("只有超级用户才能分配超级用户角色，或修改、重置、锁定、删除超级用户的账号");
    const struct {
        const char* what;
        // The order of the numbers is the order of the arguments. In 5, 2, 5, 2, 1 user 5 with
        // role 2 gives himself role 1: both refusals would fit, and the one about his own role
        // must win.
        int opId, opRole, accountId, accountRole, newRole;
        QString refusal;
    } cases[] = {
        {"staff adds an account of role 2", 5, 2, 0, 0, 2, {}},
        {"staff adds a super user", 5, 2, 0, 0, 1, super},
        {"staff edits a role-2 account", 5, 2, 6, 2, 2, {}},
        {"staff gives another the super user's role", 5, 2, 6, 2, 1, super},
        {"staff touches a super user's account", 5, 2, 6, 1, 1, super},
        {"staff takes the super user's role away", 5, 2, 6, 1, 2, super},
        {"staff edits his own account", 5, 2, 5, 2, 2, {}},
        {"staff gives himself the super user's role", 5, 2, 5, 2, 1, own},
        {"staff changes his own role", 5, 2, 5, 2, 3, own},
        {"the super user adds a super user", 1, 1, 0, 0, 1, {}},
        {"the super user touches another super user", 1, 1, 6, 1, 1, {}},
        {"the super user gives up his own role", 1, 1, 1, 1, 2, own},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StaffChangeRefusal(c.opId, c.opRole, c.accountId, c.accountRole, c.newRole), c.refusal) << c.what;
}

// Through the page on the real server: a staff member who is not the super user neither gives
// the super user's role nor touches the super user's account; nobody changes his own role; and
// the store judges again by the server's rows where the page's copies are stale.
TEST_F(TeachersPage, OnlyTheSuperUserGivesOrTouchesTheSuperUsersRole)
{
    const int admin = g_curUser.uTeacherId;
    // The clerk needs a row with role 2, since the store looks up the acting user's role there.
    const int clerk = AddAccount("教务", "13811110005", 2);
    // Changes only the session, never the server's row, so session and server can be made to
    // disagree. All rights are granted, so no refusal below comes from a missing right.
    auto actAs = [](int id, int role) {
        testsupport::LogIn({.user = [&](TeacherRec& u) {
                                u.uTeacherId = id;
                                u.uRoleId = role;
                                u.strRoleValue = QString(120, QLatin1Char('1'));
                            }});
    };
    // Adds the role, which Accounts() leaves out, so that a role given in spite of the refusal is
    // noticed.
    auto roles = [&] {
        return Scalar(StrFormat("select group_concat(concat_ws(':', uTeacherId, uRoleId, strName) order by uTeacherId)"
                                " from t_teacher where uCompId=%d",
                                kCompany));
    };
    auto roleTo = [](int role) {
        // The role is captured by value, because the form function is run long after roleTo has
        // returned.
        return [role](TeacherForm& f) {
            f.hasAccount = true;
            f.roleId = role;
        };
    };
    const QString own = QStringLiteral("不能修改自己的角色");
    const QString super = QStringLiteral("只有超级用户才能分配超级用户角色，或修改、重置、锁定、删除超级用户的账号");
    struct Case {
        const char* what;
        int actor, actorRole;
        int target; // the row selected
        std::function<void(TeacherForm&)> form;
        std::function<void(CDlgTeacherManage&)> run;
        QString refusal;
    };
    auto add = [](CDlgTeacherManage& p) { p.OnAdd(); };
    auto editRow = [](CDlgTeacherManage& p) { p.OnEdit(); };
    // Leaves the role alone, so a refusal can only come from whose account it is.
    auto keep = [](TeacherForm& f) { f.remark = QStringLiteral("改了备注"); };
    const Case cases[] = {
        {"a new super user", clerk, 2, stored,
         [](TeacherForm& f) {
             f = TeacherForm();
             f.name = QStringLiteral("新超管");
             f.phone = QStringLiteral("13811110006");
             f.hasAccount = true;
             f.roleId = 1;
         },
         add, super},
        {"another account made super user", clerk, 2, stored, roleTo(1), editRow, super},
        {"his own account made super user", clerk, 2, clerk, roleTo(1), editRow, own},
        {"his own role changed", clerk, 2, clerk, roleTo(3), editRow, own},
        {"the super user's account edited", clerk, 2, admin, keep, editRow, super},
        {"the super user's password reset", clerk, 2, admin, keep,
         [](CDlgTeacherManage& p) { p.OnOp(TeacherOp::ResetPassword); }, super},
        {"the super user locked", clerk, 2, admin, keep, [](CDlgTeacherManage& p) { p.OnOp(TeacherOp::Lock); },
         super},
        {"the super user deleted", clerk, 2, admin, keep, [](CDlgTeacherManage& p) { p.OnDelete(); }, super},
        {"the super user's own role given up", admin, 1, admin, roleTo(2), editRow, own},
        // The session says super user, the server says role 2: the store refuses.
        {"a stale session's super user", clerk, 1, stored, roleTo(1), editRow, super},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The page is opened as the super user and the actor takes over afterwards, so each case
        // starts from the same full list whoever acts.
        actAs(admin, 1);
        Session().ReplaceTeachers({});
        OpenPage();
        // OpenPage has selected the stored account, so the row of the case must be selected after
        // it.
        page->Grid()->SelectRow(page->RowOf(c.target));
        edit = c.form;
        actAs(c.actor, c.actorRole);
        const std::string before = Accounts() + "|" + roles();
        msgs.Clear();
        c.run(*page);
        EXPECT_EQ(Accounts() + "|" + roles(), before);
        // The refusal only has to be among the messages, since an action may show others as well.
        EXPECT_TRUE(msgs.Texts().contains(c.refusal)) << msgs.Texts().join('|').toStdString();
    }

    // The list shows 李老师 as role 0; another desk has made him super user since.
    actAs(admin, 1);
    Session().ReplaceTeachers({});
    OpenPage();
    // The role is changed past the page, whose copy still says 0. By that copy the reset would be
    // allowed, so the refusal must come from the server's row.
    ASSERT_EQ(Exec(StrFormat("update t_teacher set uRoleId=1 where uCompId=%d and uTeacherId=%d", kCompany, stored)), 0);
    actAs(clerk, 2);
    const std::string hash = StoredColumn("strPwd");
    msgs.Clear();
    page->OnOp(TeacherOp::ResetPassword);
    EXPECT_EQ(StoredColumn("strPwd"), hash);
    EXPECT_TRUE(msgs.Texts().contains(super)) << msgs.Texts().join('|').toStdString();

    // The super user may.
    ASSERT_EQ(Exec(StrFormat("update t_teacher set uRoleId=0 where uCompId=%d and uTeacherId=%d", kCompany, stored)), 0);
    actAs(admin, 1);
    Session().ReplaceTeachers({});
    OpenPage();
    edit = roleTo(1);
    msgs.Clear();
    page->OnEdit();
    EXPECT_EQ(StoredColumn("uRoleId"), "1") << msgs.Texts().join('|').toStdString();
}

TEST(TeacherForm, ProblemsAreListedInOrder)
{
    // Everything is wrong at once, to fix the order of the lines: number, name, phone, role. The
    // phone text 无 counts as no phone.
    TeacherForm f;
    f.autoNumber = false;
    f.phone = QStringLiteral("无");
    f.hasAccount = true;
    EXPECT_EQ(TeacherFormProblems(f), QStringLiteral("非自动编码情况下教工编号不能为空\r\n教工名字不能为空\r\n"
                                                     "教工电话作为登录的初始密码，必须填写\r\n"
                                                     "分配了账号，但没有为该账号分配角色\r\n"));
    f = TeacherForm();
    f.name = QStringLiteral("甲");
    // A short phone is accepted as long as the account has no login, for which the phone would be
    // the first password. An empty result means no problem.
    f.phone = QStringLiteral("138");
    EXPECT_EQ(TeacherFormProblems(f), QString());
    f.someBranches = true;
    // Choosing some branches but ticking none gives a single comma and not an empty text, because
    // an empty list would mean all branches.
    EXPECT_EQ(TeacherBranchList(f), QStringLiteral(","));
    f.branchIds = {2, 5};
    EXPECT_EQ(TeacherBranchList(f), QStringLiteral(",2,5,"));
}

} // namespace

}  // namespace teachers_page_test
