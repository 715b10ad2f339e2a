// The roles window: rights strings, the add/change/delete rules with their messages, and
// the page's lists, against the test server.
#include "admin/roleedit.h"
#include "admin/rolemanage.h"
#include "admin/usrsettings.h"
#include "data/appcache.h"
#include "data/text/textutil.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "msg_recorder.h"
#include "test_server.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace roles_test {

namespace {

using testsupport::MsgRecorder;

// SetUp clears this company's roles and users before each test, and the queries below filter on
// the same id, so new rows must carry it to be cleaned up and found.
constexpr int kCompany = 41;
const QString kNoRight = QStringLiteral("你没有权限进行此操作");

// Builds the expected strings without calling BuildRightsString, so the two can be compared.
// Positions index the string directly and must lie in 0 to kRightsLength - 1; an empty list gives
// all zeros.
QString OnesAt(std::initializer_list<int> positions)
{
    QString value(kRightsLength, QLatin1Char('0'));
    for (int p : positions)
        value[p] = QLatin1Char('1');
    return value;
}

// Runs BuildRightsString over a table of id and tick pairs; the result must have the full length
// whatever the number of items.
TEST(RightsString, EachListedRightSetsItsOwnPositionOnly)
{
    struct Case {
        const char* what;
        std::vector<RightCheck> items;
        QString expected;
    };
    // Here the list index and the right's id are the same, which makes this the plain case; the
    // sparse cases below separate the two.
    std::vector<RightCheck> first200(kRightsLength, RightCheck{});
    for (int i = 0; i < kRightsLength; ++i)
        first200[i] = {i, i == 0 || i == 5 || i == 17};
    // An item past the 200th changes nothing, even when ticked.
    std::vector<RightCheck> past200 = first200;
    // Id 3 lies inside the string and is unticked in first200, so a '1' at position 3 would show
    // that the 201st item had been read. The limit is on the number of items, not on the id.
    past200.push_back({3, true});
    // Position follows the id, not the place in the list: {17, true} as first item sets position
    // 17. Of the ids 200, -1 and 199 only 199 fits a string of 200. Items apply in order, so {4,
    // true} followed by {4, false} leaves '0' at position 4.
    const std::vector<Case> cases = {
        {"ticked 0, 5, 17 in a full list", first200, OnesAt({0, 5, 17})},
        {"items after the 200th are ignored", past200, OnesAt({0, 5, 17})},
        {"sparse ids out of order", {{17, true}, {2, false}, {5, true}, {0, true}}, OnesAt({0, 5, 17})},
        {"ids outside the string change nothing", {{200, true}, {-1, true}, {199, true}}, OnesAt({199})},
        {"a later unticked item of the same id clears it", {{4, true}, {4, false}}, OnesAt({})},
        {"no items", {}, OnesAt({})},
    };
    for (const Case& c : cases) {
        const QString value = BuildRightsString(c.items);
        EXPECT_EQ(value.size(), kRightsLength) << c.what;
        EXPECT_EQ(value, c.expected) << c.what;
    }
}

TEST(RightsString, TheSuperUserShowsEveryRightAndShortStringsShowNone)
{
    // No strValue is set on this record, so the answers for rights 0 and 150 can only rest on uId
    // being 1.
    RoleRec super;
    super.uId = 1;
    EXPECT_TRUE(RoleShowsRight(super, 0));
    EXPECT_TRUE(RoleShowsRight(super, 150));
    RoleRec role;
    role.uId = 5;
    // Four characters give valid positions 0 to 3: position 1 holds '1' and shows, position 2
    // holds '2' and does not, and 4 is the first position past the end.
    role.strValue = QStringLiteral("0120");
    EXPECT_TRUE(RoleShowsRight(role, 1));
    EXPECT_FALSE(RoleShowsRight(role, 2)) << "only '1' ticks a box";
    EXPECT_FALSE(RoleShowsRight(role, 4)) << "beyond the end counts as 0";
    EXPECT_FALSE(RoleShowsRight(role, -1));
}

// The arguments are the deleted row and the number of rows left. Row 1 of 3 left still exists and
// stays selected; row 3 with 3 left was the last, so selection goes to 0; with nothing left the
// answer is -1, Qt's value for no current row.
TEST(RowAfterDelete, SameRowOrTheFirstWhenTheLastWent)
{
    EXPECT_EQ(RowAfterDelete(1, 3), 1);
    EXPECT_EQ(RowAfterDelete(3, 3), 0);
    EXPECT_EQ(RowAfterDelete(0, 0), -1);
}

// The logged-in administrator of the company, with no roles or accounts stored yet.
class RolesFixture : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // uRoleId 1 lets the actions through without a rights string being set here. The test of
        // rights 78 to 80 logs in again with role 3 so that the string decides.
        testsupport::LogIn({.company = kCompany,
                            .user = [&](TeacherRec& u) {
                                u.uRoleId = 1;
                                // This name is what the store tests expect to find in strAddOper
                                // and strEditOper.
                                u.strName = QStringLiteral("管理员");
                            }});
        ASSERT_EQ(Exec(StrFormat("delete from roles where uCompId=%d", kCompany)), 0);
        // Accounts must go as well as roles, because a users row that holds a role makes Delete
        // refuse it.
        ASSERT_EQ(Exec(StrFormat("delete from users where uCompId=%d", kCompany)), 0);
    }

    // An editor that names the role and ticks the given rights, counting its runs.
    RoleActions::Editor Editor(QString name, std::vector<RightCheck> ticks)
    {
        // Name and ticks are copied into the closure, so it may outlive this call, but it counts
        // through the fixture and must not outlive that. Returning true lets Add and Change go on
        // to the store as after an accepted dialog.
        return [this, name, ticks](RoleRec& role, bool) {
            ++editorRuns;
            role.strName = name;
            role.strValue = BuildRightsString(ticks);
            role.uCompId = kCompany;
            return true;
        };
    }
    // Each call of the returned opener makes a connection of its own through Connect().
    RoleActions::StoreOpener Server()
    {
        return [this] { return Connect(); };
    }
    // A null store is how an opener reports that no connection was made.
    static RoleActions::StoreOpener NoServer()
    {
        return [] { return std::unique_ptr<CDBRemote>(); };
    }
    // The login is not passed in. The actions read it when they run: in the rights test one object
    // made here passes at first and is refused after a later LogIn.
    RoleActions Actions(RoleActions::Editor editor, RoleActions::StoreOpener open)
    {
        return RoleActions(kCompany, std::move(editor), std::move(open));
    }
    // Goes through Add itself, so the role ends up both on the server and in the cache. The cache
    // owns the returned record, and the pointer dies when the role is deleted or the list
    // replaced. The call also raises editorRuns and needs a login that may add roles.
    RoleRec* AddStored(const QString& name)
    {
        return Actions(Editor(name, {{2, true}}), Server()).Add();
    }

    MsgRecorder msgs;
    // Staying at 0 proves that an action was refused before the editor opened.
    int editorRuns = 0;
};

TEST_F(RolesFixture, AddStoresTheRoleAndKeepsItInTheCache)
{
    RoleRec* role = Actions(Editor(QStringLiteral("前台"), {{0, true}, {5, true}, {17, true}}), Server()).Add();
    ASSERT_NE(role, nullptr);
    EXPECT_TRUE(msgs.Texts().isEmpty()) << msgs.Texts().join('|').toStdString();
    // Id 1 marks the super user's role, so a newly stored role must never receive it.
    EXPECT_GT(role->uId, 1);
    ASSERT_EQ(g_appCache->roles.size(), 1u);
    // Comparing addresses pins that the caller gets the cached record itself, not a copy whose
    // later changes would be lost.
    EXPECT_EQ(g_appCache->roles.front().get(), role);
    // The leading space lets each query below put its column straight in front.
    const std::string where = StrFormat(" from roles where uCompId=%d and uId=%d", kCompany, role->uId);
    EXPECT_EQ(Scalar("select strName" + where), "前台");
    EXPECT_EQ(Scalar("select strValue" + where), OnesAt({0, 5, 17}).toStdString());
    EXPECT_EQ(Scalar("select strAddOper" + where), "管理员");
}

// The editor accepts, then the opener yields null: Add reports the failure once, returns null and
// leaves no entry in the cache. Change treats the same failure differently and keeps the edit.
TEST_F(RolesFixture, AddWithoutAServerDropsTheRole)
{
    EXPECT_EQ(Actions(Editor(QStringLiteral("前台"), {}), NoServer()).Add(), nullptr);
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("连接服务器失败（可能是网速太慢）")});
    EXPECT_TRUE(g_appCache->roles.empty());
}

TEST_F(RolesFixture, ChangeWritesTheRoleAndTheAccountsHoldingIt)
{
    RoleRec* role = AddStored(QStringLiteral("前台"));
    ASSERT_NE(role, nullptr);
    // The account starts with the old role name and an empty rights string, so the value read back
    // at the end can only have been written by Change.
    ASSERT_EQ(Exec(StrFormat("insert into t_teacher(uCompId, strName, uRoleId, strRoleName, strRoleValue)"
                             " values(%d, 'x', %d, '前台', '')",
                             kCompany, role->uId)),
              0);
    ASSERT_TRUE(Actions(Editor(QStringLiteral("收银"), {{9, true}}), Server()).Change(role));
    EXPECT_TRUE(msgs.Texts().isEmpty()) << msgs.Texts().join('|').toStdString();
    EXPECT_EQ(role->strName, QStringLiteral("收银"));
    // 0 means the server holds the same role as the cache; the test without a server expects 1.
    EXPECT_EQ(role->uAsync, 0);
    const std::string where = StrFormat(" where uCompId=%d and uId=%d", kCompany, role->uId);
    EXPECT_EQ(Scalar("select strName from roles" + where), "收银");
    EXPECT_EQ(Scalar("select strEditOper from roles" + where), "管理员");
    EXPECT_EQ(Scalar(StrFormat("select strRoleValue from t_teacher where uCompId=%d and uRoleId=%d", kCompany,
                               role->uId)),
              OnesAt({9}).toStdString());
}

// Change returns true here although nothing was stored: the result says that the edit was taken
// into the cache. Only uAsync and the message tell that the server still has the old name.
TEST_F(RolesFixture, ChangeWithoutAServerKeepsTheEditMarkedUnsynced)
{
    RoleRec* role = AddStored(QStringLiteral("前台"));
    ASSERT_NE(role, nullptr);
    EXPECT_TRUE(Actions(Editor(QStringLiteral("收银"), {}), NoServer()).Change(role));
    EXPECT_EQ(msgs.Texts(), QStringList{QStringLiteral("网络异常，修改失败")});
    EXPECT_EQ(role->strName, QStringLiteral("收银"));
    EXPECT_EQ(role->uAsync, 1);
    EXPECT_EQ(Scalar(StrFormat("select strName from roles where uCompId=%d and uId=%d", kCompany, role->uId)), "前台");
}

TEST_F(RolesFixture, TheSuperUserRoleCanNeitherChangeNorGo)
{
    // The record is in neither the cache nor the store, so both refusals must come from its uId,
    // even though the login itself has role 1.
    RoleRec super;
    super.uId = 1;
    super.strName = QStringLiteral("超级用户");
    auto actions = Actions(Editor(QStringLiteral("x"), {}), Server());
    EXPECT_FALSE(actions.Change(&super));
    EXPECT_FALSE(actions.Delete(&super));
    EXPECT_EQ(editorRuns, 0);
    // Messages are kept in order: entry 0 comes from Change, entry 1 from Delete.
    const auto shown = msgs.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, QStringLiteral("该角色不允许修改"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(shown[1].text, QStringLiteral("角色【超级用户】不允许删除"));
}

TEST_F(RolesFixture, DeleteAsksByNameAndRemovesOnYesOnly)
{
    RoleRec* role = AddStored(QStringLiteral("前台"));
    ASSERT_NE(role, nullptr);
    // The id and the query are taken first because the confirmed Delete removes the record from
    // the cache that owns it, after which role must not be read.
    const int id = role->uId;
    const std::string count = StrFormat("select count(*) from roles where uCompId=%d and uId=%d", kCompany, id);
    auto actions = Actions(Editor(QStringLiteral("x"), {}), Server());

    // The answer serves one question only; the second Delete below is confirmed without setting
    // another.
    msgs.Answer(IDNO);
    EXPECT_FALSE(actions.Delete(role));
    EXPECT_EQ(Scalar(count), "1");
    EXPECT_EQ(g_appCache->roles.size(), 1u);

    EXPECT_TRUE(actions.Delete(role));
    EXPECT_EQ(Scalar(count), "0");
    EXPECT_TRUE(g_appCache->roles.empty());
    const auto shown = msgs.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, QStringLiteral("是否要删除 前台"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("提示"));
    // Two messages in all, both the question: a successful delete says nothing more.
    EXPECT_EQ(shown[1].text, shown[0].text);
}

TEST_F(RolesFixture, DeleteRefusesARoleInUseAndAMissingSelection)
{
    RoleRec* role = AddStored(QStringLiteral("前台"));
    ASSERT_NE(role, nullptr);
    // The account goes straight into the server's users table and nothing here puts it in the
    // cache.
    ASSERT_EQ(Exec(StrFormat("insert into users(uCompId, uRoleId, strName) values(%d, %d, 'u1')", kCompany, role->uId)),
              0);
    auto actions = Actions(Editor(QStringLiteral("x"), {}), Server());
    EXPECT_FALSE(actions.Delete(role));
    EXPECT_FALSE(actions.Delete(nullptr));
    const auto shown = msgs.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, QStringLiteral("在用角色不能删除,请先删除该角色的所有用户"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("删除角色信息失败"));
    EXPECT_EQ(shown[1].text, QStringLiteral("请选择你要删除的角色"));
    // The trailing space belongs to the caption and must match.
    EXPECT_EQ(shown[1].caption, QStringLiteral("没选中你要删除的角色 "));
    EXPECT_EQ(g_appCache->roles.size(), 1u);
    EXPECT_EQ(Scalar(StrFormat("select count(*) from roles where uCompId=%d and uId=%d", kCompany, role->uId)), "1");
}

TEST_F(RolesFixture, RightsSeventyEightToEightyGuardEachAction)
{
    RoleRec* role = AddStored(QStringLiteral("前台"));
    ASSERT_NE(role, nullptr);
    // AddStored has already run the editor once, so the counters start afresh here.
    msgs.Clear();
    editorRuns = 0;
    int opened = 0;
    // Counts how often a connection is asked for. It holds opened by reference, so that variable
    // must outlive the actions object.
    auto counting = [this, &opened] {
        ++opened;
        return Connect();
    };
    // 80 characters with 78 and 79 granted: adding and changing pass, deleting does not.
    testsupport::LogIn({.user = [&](TeacherRec& u) {
                            // Any role other than 1 makes the rights string count.
                            u.uRoleId = 3;
                            // Eighty characters cover positions 0 to 79, so right 80, needed for
                            // deleting, lies past the end and counts as not granted.
                            u.strRoleValue = QString(80, QLatin1Char('0'));
                            u.strRoleValue[78] = QLatin1Char('1');
                            u.strRoleValue[79] = QLatin1Char('1');
                        }});
    auto actions = Actions(Editor(QStringLiteral("收银"), {}), counting);
    EXPECT_NE(actions.Add(), nullptr);
    EXPECT_TRUE(actions.Change(role));
    EXPECT_EQ(editorRuns, 2);
    EXPECT_TRUE(msgs.Texts().isEmpty());
    // Add and Change went to the server through the same opener, so the count is reset before
    // checking that a refused Delete never connects.
    opened = 0;
    EXPECT_FALSE(actions.Delete(role));
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, kNoRight);
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("权限不足"));

    // Nothing granted: each action is refused before the editor or the server.
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.strRoleValue = QString(200, QLatin1Char('0')); }});
    msgs.Clear();
    editorRuns = 0;
    EXPECT_EQ(actions.Add(), nullptr);
    EXPECT_FALSE(actions.Change(role));
    EXPECT_FALSE(actions.Delete(role));
    EXPECT_EQ(editorRuns, 0);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(msgs.Texts(), QStringList({kNoRight, kNoRight, kNoRight}));
    // The stored role and the one added above; the refused Add left no third entry.
    EXPECT_EQ(g_appCache->roles.size(), 2u);
}

TEST_F(RolesFixture, ThePageShowsTheSelectedRolesRightsAndReselectsAfterDelete)
{
    RecordList<RightRec> rights;
    for (int id : {0, 5, 17}) {
        auto right = std::make_unique<RightRec>();
        right->uId = id;
        right->strDesc = QStringLiteral("权限%1").arg(id);
        rights.push_back(std::move(right));
    }
    // List order becomes row order on the page: rows 0, 1 and 2 are rights 0, 5 and 17.
    Session().ReplaceRights(std::move(rights));
    auto super = std::make_unique<RoleRec>();
    super->uId = 1;
    super->strName = QStringLiteral("超级用户");
    Session().AddRole(*super);
    ASSERT_NE(AddStored(QStringLiteral("前台")), nullptr); // right 2 only
    ASSERT_NE(AddStored(QStringLiteral("收银")), nullptr);
    // Works on a copy and hands it to the session together with the address of the cached record,
    // so the change takes the session's route and not a direct write into the cache.
    RoleRec cashier = *Session().Cache().roles.back();
    cashier.strValue = OnesAt({5});
    Session().UpdateRole(Session().Cache().roles.back().get(), cashier);

    CDlgUsrRoleManage page;
    page.SetStoreOpener(Server());
    // The message is posted, not sent, so sendPostedEvents has to deliver it before the lists have
    // any rows to count.
    PostUm(&page, UM_LOAD_DONE, 0, 0);
    QCoreApplication::sendPostedEvents(&page);
    ASSERT_EQ(page.RolesList()->count(), 3);
    ASSERT_EQ(page.RightsList()->count(), 3);
    auto ticked = [&page] {
        std::vector<bool> out;
        for (int i = 0; i < page.RightsList()->count(); ++i)
            out.push_back(page.RightsList()->item(i)->checkState() == Qt::Checked);
        return out;
    };
    // Row 0 is the super user, added first, and shows every right. Row 2 has only position 5 set,
    // which is row 1 of the rights list.
    page.RolesList()->setCurrentRow(0);
    EXPECT_EQ(ticked(), (std::vector<bool>{true, true, true}));
    page.RolesList()->setCurrentRow(2);
    EXPECT_EQ(ticked(), (std::vector<bool>{false, true, false}));

    // The mouse shows the clicked role's rights at once, the first click of a fresh page too.
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // visualItemRect gives viewport coordinates, so the click must go to the viewport and not to
    // the list widget; the window has to be exposed first for the layout to be real.
    auto click = [&page](int row) {
        QListWidget* roles = page.RolesList();
        QTest::mouseClick(roles->viewport(), Qt::LeftButton, {}, roles->visualItemRect(roles->item(row)).center());
    };
    click(0);
    EXPECT_EQ(ticked(), (std::vector<bool>{true, true, true}));
    click(2);
    EXPECT_EQ(ticked(), (std::vector<bool>{false, true, false}));
    // A second page on which no row was selected from code, so its very first click has to fill
    // the ticks.
    CDlgUsrRoleManage fresh;
    PostUm(&fresh, UM_LOAD_DONE, 0, 0);
    QCoreApplication::sendPostedEvents(&fresh);
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    QListWidget* roles = fresh.RolesList();
    QTest::mouseClick(roles->viewport(), Qt::LeftButton, {}, roles->visualItemRect(roles->item(0)).center());
    EXPECT_EQ(fresh.RightsList()->item(1)->checkState(), Qt::Checked) << "超级用户 shows every right";
    page.hide();

    // Deleting the last entry selects the first.
    page.OnDelete();
    EXPECT_EQ(page.RolesList()->count(), 2);
    EXPECT_EQ(page.RolesList()->currentRow(), 0);
    EXPECT_EQ(g_appCache->roles.size(), 2u);
}

TEST_F(RolesFixture, AnOpenRolesPageShowsRolesAndRightsChangedElsewhereAndKeepsItsSelection)
{
    auto rights = [](std::initializer_list<int> ids) {
        RecordList<RightRec> list;
        for (int id : ids) {
            auto right = std::make_unique<RightRec>();
            right->uId = id;
            right->strDesc = QStringLiteral("权限%1").arg(id);
            list.push_back(std::move(right));
        }
        return list;
    };
    // Row 0 is right 2 and row 1 is right 5; the tick checks below depend on this order.
    Session().ReplaceRights(rights({2, 5}));
    ASSERT_NE(AddStored(QStringLiteral("前台")), nullptr); // right 2
    ASSERT_NE(AddStored(QStringLiteral("收银")), nullptr);
    CDlgUsrRoleManage page;
    PostUm(&page, UM_LOAD_DONE, 0, 0);
    QCoreApplication::sendPostedEvents(&page);
    ASSERT_EQ(page.RolesList()->count(), 2);
    page.RolesList()->setCurrentRow(1);
    ASSERT_EQ(page.RolesList()->currentItem()->text(), QStringLiteral("收银"));

    // Another page of the roles adds one and changes the selected one; the acts reach the server.
    ASSERT_NE(AddStored(QStringLiteral("馆长")), nullptr);
    ASSERT_EQ(page.RolesList()->count(), 3);
    EXPECT_EQ(page.RolesList()->item(2)->text(), QStringLiteral("馆长"));
    EXPECT_EQ(page.RolesList()->currentRow(), 1);
    // Index 1 is the role selected on the page, so the change must show in its row and in the
    // ticks beside it.
    RoleRec* cashier = g_appCache->roles[1].get();
    ASSERT_TRUE(Actions(Editor(QStringLiteral("收款"), {{5, true}}), Server()).Change(cashier));
    EXPECT_EQ(Scalar(StrFormat("select count(*) from roles where uCompId=%d and strName='收款'", kCompany)), "1");
    EXPECT_EQ(page.RolesList()->item(1)->text(), QStringLiteral("收款"));
    EXPECT_EQ(page.RolesList()->currentRow(), 1);
    // In Qt the current row and the highlighted one are separate states, so a refilled list could
    // keep the first and lose the second.
    EXPECT_TRUE(page.RolesList()->currentItem()->isSelected());
    // AddStored gave this role right 2 and the change replaced it by right 5, so both ticks must
    // have flipped.
    EXPECT_EQ(page.RightsList()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(page.RightsList()->item(1)->checkState(), Qt::Checked);

    // The rights list is taken afresh: the page lists it, ticked for the role still selected.
    Session().ReplaceRights(rights({2, 5, 17}));
    ASSERT_EQ(page.RightsList()->count(), 3);
    EXPECT_EQ(page.RightsList()->item(2)->text(), QStringLiteral("权限17"));
    EXPECT_EQ(page.RightsList()->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(page.RolesList()->currentRow(), 1);
    EXPECT_TRUE(msgs.Texts().isEmpty());
}

TEST_F(RolesFixture, TheEditorRefusesBlankNamesAndSavesTheTickedRights)
{
    RecordList<RightRec> rights;
    for (int id : {0, 5, 17}) {
        auto right = std::make_unique<RightRec>();
        right->uId = id;
        rights.push_back(std::move(right));
    }
    Session().ReplaceRights(std::move(rights));
    // A null role opens the editor for a new one; a role passed in is edited, as further down.
    CDlgUsrRoleEdit dlg(nullptr);
    dlg.NameEdit()->setText(QStringLiteral("   "));
    dlg.accept();
    // Rejected is also QDialog's starting result, so this shows that accept() did not close the
    // dialog with success.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("请重新填写角色名称"));
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("角色名称不能为空"));

    dlg.NameEdit()->setText(QStringLiteral("  前台 "));
    // Select-all ticks rights 0, 5 and 17; the click signal sent by hand then takes 0 off again,
    // which leaves 5 and 17 in the saved string.
    dlg.SelectAllBox()->setChecked(true);
    emit dlg.RightsList()->itemClicked(dlg.RightsList()->item(0)); // untick right 0
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The accepted role is handed over to the caller, who keeps it alive for the second dialog
    // below.
    auto role = dlg.TakeNewRole();
    ASSERT_TRUE(role);
    EXPECT_EQ(role->strName, QStringLiteral("前台"));
    EXPECT_EQ(role->strValue, OnesAt({5, 17}));
    EXPECT_EQ(role->uCompId, kCompany);

    // Reopened on the saved role: its ticks come back and the button reads "修改".
    CDlgUsrRoleEdit again(role.get());
    EXPECT_EQ(again.windowTitle(), QStringLiteral("修改角色"));
    EXPECT_EQ(again.RightsList()->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(again.RightsList()->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(again.NameEdit()->text(), QStringLiteral("前台"));
}

TEST_F(RolesFixture, TheWindowLoadsEmptyListsOnceAndShowsThem)
{
    ASSERT_NE(AddStored(QStringLiteral("前台")), nullptr);
    // Empties the cached list while the row stays on the server, so the window has to load it.
    Session().ReplaceRoles({});

    {
        CDlgUsrSettings dlg;
        // The lists arrive from background work, so the check keeps the event loop running, for up
        // to five seconds, until the rows appear.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.RolePage()->RolesList()->count() > 0, 5000);
        WaitForWorkers();
        EXPECT_FALSE(g_appCache->rights.empty());
        EXPECT_EQ(dlg.RolePage()->RightsList()->count(), static_cast<int>(g_appCache->rights.size()));
        // Searched by name and company because the loaded list may hold other roles at any place.
        bool found = false;
        for (const auto& role : g_appCache->roles)
            found = found || (role->uCompId == kCompany && role->strName == QStringLiteral("前台"));
        EXPECT_TRUE(found);
    }
    // A later opening shows the cached lists without asking the server again.
    ASSERT_EQ(Exec(StrFormat("delete from roles where uCompId=%d", kCompany)), 0);
    // The server row is gone but the cache still counts it, so a window that loaded again would
    // have a different list to show.
    const size_t cached = g_appCache->roles.size();
    CDlgUsrSettings again;
    QTRY_COMPARE_WITH_TIMEOUT(again.RolePage()->RolesList()->count(), static_cast<int>(cached), 5000);
    EXPECT_TRUE(msgs.Texts().isEmpty());
}

} // namespace

}  // namespace roles_test
