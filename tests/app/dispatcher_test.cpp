// The command table and its rights tests, without a window.
#include "app/dispatcher.h"
#include "app/navigation.h"
#include "data/appcache.h"
#include "admin/roleedit.h"
#include "msg_recorder.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <map>
#include <set>
#include <utility>

namespace {

using testsupport::MsgRecorder;

QString RightsText(int length, QChar fill = QLatin1Char('1'))
{
    return QString(length, fill);
}

QString RightsWithout(std::initializer_list<int> refused)
{
    QString s = RightsText(200);
    for (const int p : refused)
        s[p] = QLatin1Char('0');
    return s;
}

class Rights : public testsupport::AppGlobalsTest {
protected:
    void User(int role, const QString& rights)
    {
        g_curUser.uRoleId = role;
        g_curUser.strRoleValue = rights;
        recorder.Clear();
    }
    // Passes the row's test; on a refusal exactly the given message was shown.
    bool Passes(const CommandRow& row, const char* text = nullptr, const char* caption = nullptr)
    {
        const bool passed = CommandRightPasses(row, true);
        const auto shown = recorder.Shown();
        if (passed) {
            EXPECT_TRUE(shown.empty()) << row.code;
        } else if (text) {
            EXPECT_EQ(shown.size(), 1u) << row.code;
            if (!shown.empty()) {
                EXPECT_EQ(shown[0].text, QString::fromUtf8(text)) << row.code;
                EXPECT_EQ(shown[0].caption, QString::fromUtf8(caption)) << row.code;
            }
        }
        return passed;
    }

    MsgRecorder recorder;
};

TEST_F(Rights, PositionsInsideTheTextAreGrantedUnlessZero)
{
    struct Case {
        int role;
        const char* rights;
        int position;
        bool granted;
    };
    const Case cases[] = {
        {1, "", 0, true},      {1, "", 500, true},   {1, "000", 1, true}, // the super user
        {2, "", 0, false},     {2, "0", 0, false},   {2, "1", 0, true},
        {2, "1", 1, false},    {2, "10", 1, false},  {2, "01", 1, true},
        {2, "x", 0, true},     {2, "111", -1, false}, {0, "1", 0, true},
    };
    for (const Case& c : cases) {
        TeacherRec user;
        user.uRoleId = c.role;
        user.strRoleValue = QString::fromUtf8(c.rights);
        EXPECT_EQ(UserHasRight(user, c.position), c.granted) << c.role << " '" << c.rights << "' " << c.position;
    }
}

TEST_F(Rights, HasRightShowsTheRefusalOnlyWhenAsked)
{
    User(3, "0");
    EXPECT_FALSE(HasRight(0, false));
    EXPECT_TRUE(recorder.Shown().empty());
    EXPECT_FALSE(HasRight(0, true));
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, "你没有权限进行此操作");
    EXPECT_EQ(recorder.Shown()[0].caption, "权限不足");
    EXPECT_EQ(recorder.Shown()[0].type & 0xF, MB_OK);
}

TEST_F(Rights, TheTableHoldsEachCodeOnceAndEveryPostedCodeIsKnown)
{
    std::set<int> codes;
    for (const CommandRow& row : CommandTable()) {
        EXPECT_TRUE(codes.insert(row.code).second) << "twice: " << row.code;
        EXPECT_EQ(FindCommandRow(row.code), &row) << row.code;
    }
    // Every code the navigation posts is in the table or one of the idle ones.
    const std::set<int> idle = {920, 960, 1130, 1150, 1160, 1170, 1180, 1190, 1200, 1210, 1220, 1230, 1240, 1250, 1260, 1274};
    for (const NavCommandEntry& e : NavCommandTable()) {
        const bool known = FindCommandRow(e.command.code) != nullptr;
        EXPECT_NE(known, idle.count(e.command.code) == 1) << e.name;
    }
    EXPECT_EQ(FindCommandRow(0), nullptr);
    EXPECT_EQ(FindCommandRow(811), nullptr);
}

TEST(CommandTable, EachRowOpensAKnownPageOrNone)
{
    std::map<PageSlot, std::set<int>> modesOfSlot;
    for (const CommandRow& row : CommandTable()) {
        SCOPED_TRACE(row.code);
        const bool tab = row.action == CommandAction::Tab || row.action == CommandAction::BorrowQuery;
        const bool hasSlot = tab || row.action == CommandAction::CartWindow;
        EXPECT_EQ(row.slot != PageSlot::None, hasSlot);
        EXPECT_LT(static_cast<int>(row.slot), static_cast<int>(PageSlot::Count));
        EXPECT_NE(row.slot, PageSlot::CarWnd) << "the small cart window opens by no command";
        // A tab has its label; nothing else does.
        EXPECT_EQ(row.label != nullptr, tab);
        if (row.label) {
            EXPECT_FALSE(QString::fromUtf8(row.label).isEmpty());
        }
        // Rows sharing a page tell it apart by their mode.
        if (hasSlot) {
            EXPECT_TRUE(modesOfSlot[row.slot].insert(row.mode).second) << "same page and mode twice";
        }
    }
}

// Every right a command tests is one the role editor offers (the server's powers table).
class CommandRights : public testsupport::RemoteStoreTest {};

TEST_F(CommandRights, EveryTestedRightIsAKnownRightAndUnusedPositionsAreUnset)
{
    std::set<int> known;
    const QStringList ids = QString::fromStdString(Scalar("SELECT GROUP_CONCAT(uId) FROM powers")).split(',');
    for (const QString& id : ids)
        known.insert(id.toInt());
    ASSERT_GT(known.size(), 50u);
    for (const CommandRow& row : CommandTable()) {
        SCOPED_TRACE(row.code);
        const RightRule& r = row.right;
        const int needed = r.kind == RightRule::None ? 0 : r.kind == RightRule::One ? 1 : 2;
        for (const auto& [position, used] : {std::pair{r.first, needed >= 1}, std::pair{r.second, needed >= 2}}) {
            if (!used) {
                EXPECT_EQ(position, -1);
                continue;
            }
            EXPECT_GE(position, 0);
            EXPECT_LT(position, kRightsLength);
            EXPECT_TRUE(known.count(position)) << "right " << position << " is not in the role editor";
        }
        if (needed == 2) {
            EXPECT_NE(r.first, r.second);
        }
    }
}

TEST_F(Rights, EveryCommandGrantsAndRefusesAsItsRowSays)
{
    for (const CommandRow& row : CommandTable()) {
        const RightRule& n = row.right;
        SCOPED_TRACE(row.code);
        User(1, QString());
        EXPECT_TRUE(Passes(row)) << "super user";
        User(2, RightsText(200));
        EXPECT_TRUE(Passes(row)) << "every right";
        User(2, RightsText(200, QLatin1Char('0')));
        const bool free = n.kind == RightRule::None;
        if (n.kind == RightRule::Either)
            EXPECT_FALSE(Passes(row, "没有权限", "提示"));
        else
            EXPECT_EQ(Passes(row, "你没有权限进行此操作", "权限不足"), free) << "no right";

        switch (n.kind) {
        case RightRule::One:
            User(2, RightsWithout({n.first}));
            EXPECT_FALSE(Passes(row, "你没有权限进行此操作", "权限不足"));
            // A text that ends just before the position refuses it; one more character grants it.
            User(2, RightsText(n.first));
            EXPECT_FALSE(Passes(row, "你没有权限进行此操作", "权限不足")) << "beyond the end";
            User(2, RightsText(n.first + 1));
            EXPECT_TRUE(Passes(row)) << "at the end";
            break;
        case RightRule::Both:
            for (const int missing : {n.first, n.second}) {
                User(2, RightsWithout({missing}));
                EXPECT_FALSE(Passes(row, "你没有权限进行此操作", "权限不足")) << "without " << missing;
            }
            break;
        case RightRule::Either:
            User(2, RightsWithout({n.first}));
            EXPECT_TRUE(Passes(row)) << "with " << n.second << " alone";
            User(2, RightsWithout({n.second}));
            EXPECT_TRUE(Passes(row)) << "with " << n.first << " alone";
            User(2, RightsWithout({n.first, n.second}));
            EXPECT_FALSE(Passes(row, "没有权限", "提示"));
            break;
        case RightRule::None:
            break;
        }
    }
}

TEST_F(Rights, ARefusalWithoutMessageShowsNothing)
{
    User(2, QString());
    for (const CommandRow& row : CommandTable())
        CommandRightPasses(row, false);
    EXPECT_TRUE(recorder.Shown().empty());
}

// A sample of the table, as the menus and the rights list give it.
TEST(CommandTable, SampleRowsOpenTheirPagesBehindTheirRights)
{
    struct Case {
        int code;
        CommandAction action;
        PageSlot slot;
        const char* label;
        RightRule::Kind kind;
        int first, second;
    };
    const Case cases[] = {
        {800, CommandAction::Tab, PageSlot::Folio, "图书信息管理", RightRule::One, 1, -1},
        {810, CommandAction::BorrowQuery, PageSlot::BorrowQuery, "借阅查询", RightRule::One, 74, -1},
        {970, CommandAction::CartWindow, PageSlot::CarDetail, nullptr, RightRule::None, -1, -1},
        {980, CommandAction::Modal, PageSlot::None, nullptr, RightRule::One, 84, -1},
        {950, CommandAction::Lock, PageSlot::None, nullptr, RightRule::None, -1, -1},
        {1310, CommandAction::Tab, PageSlot::Wish, "希望书单", RightRule::Both, 16, 11},
        {1430, CommandAction::SwitchBranch, PageSlot::None, nullptr, RightRule::None, -1, -1},
        {1440, CommandAction::Tab, PageSlot::Consumption, "消课报表", RightRule::Either, 94, 95},
        {8080, CommandAction::Modal, PageSlot::None, nullptr, RightRule::None, -1, -1},
    };
    for (const Case& c : cases) {
        const CommandRow* row = FindCommandRow(c.code);
        ASSERT_NE(row, nullptr) << c.code;
        EXPECT_EQ(row->action, c.action) << c.code;
        EXPECT_EQ(row->slot, c.slot) << c.code;
        EXPECT_EQ(QString::fromUtf8(row->label), QString::fromUtf8(c.label)) << c.code;
        EXPECT_EQ(row->right.kind, c.kind) << c.code;
        EXPECT_EQ(row->right.first, c.first) << c.code;
        EXPECT_EQ(row->right.second, c.second) << c.code;
    }
}

TEST(CommandTable, ReturnAndRenewShareOnePageWithTheirModes)
{
    const CommandRow* ret = FindCommandRow(802);
    const CommandRow* renew = FindCommandRow(803);
    ASSERT_TRUE(ret && renew);
    EXPECT_EQ(ret->slot, renew->slot);
    EXPECT_EQ(ret->mode, 1);
    EXPECT_EQ(renew->mode, 2);
    EXPECT_STREQ(ret->label, "图书归还");
    EXPECT_STREQ(renew->label, "图书续借");
    for (int code = 1270; code <= 1273; ++code)
        EXPECT_EQ(FindCommandRow(code)->mode, code - 1270);
}

TEST(PageRegistry, RegistrationsReplaceAndClear)
{
    ClearPageRegistry();
    EXPECT_EQ(FindPageHooks(PageSlot::Folio), nullptr);
    RegisterPage(PageSlot::Folio, {}); // no builder: as if not registered
    EXPECT_EQ(FindPageHooks(PageSlot::Folio), nullptr);
    int built = 0;
    RegisterPage(PageSlot::Folio, {.create = [&](const NavRequest&) {
                     ++built;
                     return std::make_unique<QWidget>();
                 }});
    ASSERT_NE(FindPageHooks(PageSlot::Folio), nullptr);
    FindPageHooks(PageSlot::Folio)->create({});
    EXPECT_EQ(built, 1);
    int ran = 0;
    RegisterModal(900, [&](QWidget*, const NavRequest&) { ++ran; });
    RegisterModal(900, [&](QWidget*, const NavRequest&) { ran += 10; });
    (*FindModalRunner(900))(nullptr, {});
    EXPECT_EQ(ran, 10);
    EXPECT_EQ(FindModalRunner(930), nullptr);
    ClearPageRegistry();
    EXPECT_EQ(FindPageHooks(PageSlot::Folio), nullptr);
    EXPECT_EQ(FindModalRunner(900), nullptr);
}

} // namespace
