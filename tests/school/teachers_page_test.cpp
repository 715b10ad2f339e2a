// The teachers page against the real server: every change under its own right, a phone
// already used in another company refused, the reset giving back the phone as an unlocked
// account's password, and an edit never undoing a lock.
#include "school/dlgteacheredit.h"
#include "school/dlgteachermanage.h"
#include "school/teacherlogic.h"

#include "data/appcache.h"
#include "data/passwordhash.h"
#include "data/records_staff.h"
#include "data/textutil.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QLineEdit>
#include <QMenu>

namespace {

using testsupport::MsgRecorder;

constexpr int kCompany = 31;
constexpr int kOtherCompany = 32;
const char* const kPhone = "13811110001";

class TeachersPage : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        g_appCache->companyId = kCompany;
        g_curUser.uCompId = kCompany;
        g_curUser.uTeacherId = 1;
        g_curUser.strName = QStringLiteral("管理员");
        g_curUser.uRoleId = 1;
        stored = AddStored(kCompany, "李老师", kPhone);
    }
    void TearDown() override { page.reset(); }

    int AddStored(int company, const char* name, const char* phone)
    {
        TeacherRec rec;
        rec.uCompId = company;
        rec.strName = QString::fromUtf8(name);
        rec.strPhone = QString::fromUtf8(phone);
        EXPECT_EQ(store->AddTeacher(rec), 0) << store->GetLastErrorText().toStdString();
        return rec.uTeacherId;
    }
    // The page, loaded from the server, with the stored account selected and an editor that
    // answers with `form`.
    CDlgTeacherManage& OpenPage()
    {
        page = std::make_unique<CDlgTeacherManage>();
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !page->IsLoading(); }));
        page->SetEditorRunner([this](const TeacherRec* rec, TeacherForm& out, QWidget*) {
            out = rec ? TeacherFormOf(*rec) : TeacherForm();
            edit(out);
            return true;
        });
        page->Grid()->SelectRow(page->RowOf(stored));
        return *page;
    }
    TeacherRec& Cached() { return *g_appCache->teachers.at(stored); }
    // A user holding every right of the page but the one at `missing` (-1: all of them).
    static void GrantAllBut(int missing)
    {
        g_curUser.uRoleId = 2;
        g_curUser.strRoleValue = QString(120, QLatin1Char('1'));
        if (missing >= 0)
            g_curUser.strRoleValue[missing] = QLatin1Char('0');
    }
    std::string Accounts()
    {
        return Scalar(StrFormat("select group_concat(concat_ws(':', uTeacherId, strName, strPhone, uStatu, strPwd)"
                                " order by uTeacherId) from t_teacher where uCompId=%d",
                                kCompany));
    }
    std::string StoredColumn(const char* column)
    {
        return Scalar(StrFormat("select %s from t_teacher where uCompId=%d and uTeacherId=%d", column, kCompany, stored));
    }

    MsgRecorder msgs;
    int stored = 0;
    std::function<void(TeacherForm&)> edit = [](TeacherForm& f) {
        f.name = QStringLiteral("新老师");
        f.phone = QStringLiteral("13811110002");
    };
    std::unique_ptr<CDlgTeacherManage> page;
};

TEST_F(TeachersPage, EveryChangeNeedsItsRight)
{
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
        ASSERT_TRUE(db->StartTest().empty());
        g_appCache->teachers.clear();
        stored = AddStored(kCompany, "李老师", kPhone);
        ASSERT_EQ(Exec(StrFormat("update t_teacher set uStatu=%d where uTeacherId=%d", c.locked ? 1 : 0, stored)), 0);
        OpenPage();
        const std::string before = Accounts();

        GrantAllBut(c.right);
        msgs.Clear();
        c.run(*page);
        EXPECT_EQ(Accounts(), before);
        ASSERT_FALSE(msgs.Shown().empty());
        EXPECT_EQ(msgs.Shown().front().text, QStringLiteral("你没有权限进行此操作"));
        EXPECT_EQ(msgs.Shown().front().caption, QStringLiteral("权限不足"));

        GrantAllBut(-1);
        msgs.Clear();
        c.run(*page);
        EXPECT_NE(Accounts(), before) << msgs.Texts().join('|').toStdString();
    }
}

TEST_F(TeachersPage, AddStoresTheAccountWithItsPhoneAsPassword)
{
    OpenPage();
    edit = [](TeacherForm& f) {
        f.name = QStringLiteral("王小明");
        f.phone = QStringLiteral(" 13811110009 ");
        f.hasAccount = true;
        f.roleId = 1;
        f.someBranches = false;
    };
    page->OnAdd();
    ASSERT_EQ(g_appCache->teachers.size(), 2u) << msgs.Texts().join('|').toStdString();
    const TeacherRec& added = *g_appCache->teachers.rbegin()->second;
    EXPECT_EQ(added.strCardId, FormatStaffNo(added.uTeacherId));
    EXPECT_EQ(added.strJianPin, QStringLiteral("WXM"));
    EXPECT_TRUE(added.strPwd.isEmpty()) << "the hash stays on the server";
    EXPECT_GE(page->RowOf(added.uTeacherId), 0);
    const std::string hash = Scalar(StrFormat("select strPwd from t_teacher where uTeacherId=%d", added.uTeacherId));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("13811110009"), hash));
    EXPECT_EQ(Scalar(StrFormat("select strLibId from t_teacher where uTeacherId=%d", added.uTeacherId)), "");
}

TEST_F(TeachersPage, PhoneOfAnotherCompanyIsRefused)
{
    AddStored(kOtherCompany, "外校老师", "13899990000");
    OpenPage();
    const std::string before = Accounts();
    edit = [](TeacherForm& f) {
        f.name = QStringLiteral("重复");
        f.phone = QStringLiteral("13899990000");
    };

    page->OnAdd();
    page->OnEdit();
    EXPECT_EQ(Accounts(), before);
    EXPECT_EQ(g_appCache->teachers.size(), 1u);
    EXPECT_EQ(Cached().strPhone, QString::fromUtf8(kPhone)) << "a refused edit keeps the cached values";
    const auto shown = msgs.Shown();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& m : shown) {
        EXPECT_EQ(m.text, QStringLiteral("手机号重复，请填写正确的手机号码"));
        EXPECT_EQ(m.caption, QStringLiteral("手机号重复"));
    }

    // The editor says so as soon as the phone is left.
    msgs.Clear();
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
    rec.strPwd = QStringLiteral("Changed99");
    ASSERT_EQ(store->SetTeacherPassword(rec), 0);
    OpenPage();

    // The menu's item of that name resets; it does not lock.
    page->ContextMenu()->actions().at(3)->trigger();
    EXPECT_EQ(StoredColumn("uStatu"), "0");
    EXPECT_TRUE(VerifyPassword(QString::fromUtf8(kPhone), StoredColumn("strPwd")));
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
    EXPECT_EQ(page->Grid()->GetRowTextColor(page->RowOf(stored)), QColor(200, 200, 200));

    page->OnEdit();
    EXPECT_EQ(StoredColumn("strName"), "新老师");
    EXPECT_EQ(StoredColumn("uStatu"), "1");
    EXPECT_EQ(Cached().uStatu, 1);

    // Locked at another desk while this list still shows it unlocked.
    page->OnOp(TeacherOp::Unlock);
    ASSERT_EQ(Cached().uStatu, 0);
    ASSERT_EQ(Exec(StrFormat("update t_teacher set uStatu=1 where uTeacherId=%d", stored)), 0);
    page->OnEdit();
    EXPECT_EQ(StoredColumn("uStatu"), "1");
    EXPECT_EQ(Cached().uStatu, 1);
}

TEST_F(TeachersPage, EditorShowsTheAccountsBranchesAndRole)
{
    for (int id : {2, 5}) {
        auto branch = std::make_unique<BranchCache>(id);
        branch->branch = std::make_unique<BranchRec>();
        branch->branch->lb_strShortName = QStringLiteral("校区%1").arg(id);
        g_appCache->branches[id] = std::move(branch);
    }
    auto role = std::make_unique<RoleRec>();
    role->uId = 7;
    role->strName = QStringLiteral("教务");
    role->strValue = QStringLiteral("0101");
    g_appCache->roles.push_back(std::move(role));
    TeacherRec rec;
    rec.strName = QStringLiteral("李老师");
    rec.strCardId = QStringLiteral("JG001");
    rec.strPhone = QString::fromUtf8(kPhone);
    rec.bAllowLogin = 1;
    rec.uRoleId = 7;
    rec.strLibId = QStringLiteral(",5,");
    rec.uDefaultLibId = 5;

    CDlgTeacherEdit dlg(&rec);
    EXPECT_FALSE(dlg.AutoNumberBox()->isVisibleTo(&dlg)) << "name and number given";
    EXPECT_EQ(dlg.ScopeCombo()->currentText(), QStringLiteral("指定校区"));
    EXPECT_EQ(dlg.BranchList()->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(dlg.BranchList()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(dlg.DefaultBranchCombo()->count(), 1);
    EXPECT_EQ(dlg.RoleCombo()->currentText(), QStringLiteral("教务"));

    // A second branch ticked joins the default list; "所有校区" stores no list at all.
    dlg.BranchList()->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(dlg.DefaultBranchCombo()->count(), 2);
    EXPECT_EQ(dlg.DefaultBranchCombo()->currentData().toInt(), 5);
    TeacherRec edited = rec;
    ApplyTeacherForm(dlg.Form(), edited, g_curUser, false);
    EXPECT_EQ(edited.strLibId, QStringLiteral(",2,5,"));
    EXPECT_EQ(edited.strRoleValue, QStringLiteral("0101"));
    dlg.ScopeCombo()->setCurrentIndex(0);
    ApplyTeacherForm(dlg.Form(), edited, g_curUser, false);
    EXPECT_EQ(edited.strLibId, QString());
    EXPECT_EQ(edited.uDefaultLibId, 5);
    EXPECT_TRUE(msgs.Texts().isEmpty());
}

TEST(TeacherForm, ProblemsAreListedInOrder)
{
    TeacherForm f;
    f.autoNumber = false;
    f.phone = QStringLiteral("无");
    f.hasAccount = true;
    EXPECT_EQ(TeacherFormProblems(f), QStringLiteral("非自动编码情况下教工编号不能为空\r\n教工名字不能为空\r\n"
                                                     "教工电话作为登录的初始密码，必须填写\r\n"
                                                     "分配了账号，但没有为该账号分配角色\r\n"));
    f = TeacherForm();
    f.name = QStringLiteral("甲");
    f.phone = QStringLiteral("138");
    EXPECT_EQ(TeacherFormProblems(f), QString());
    f.someBranches = true;
    EXPECT_EQ(TeacherBranchList(f), QStringLiteral(","));
    f.branchIds = {2, 5};
    EXPECT_EQ(TeacherBranchList(f), QStringLiteral(",2,5,"));
}

} // namespace
