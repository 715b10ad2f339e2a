// The main window's own commands and the rights test, without a window.
#include "app/dispatcher.h"
#include "app/navigation.h"
#include "data/appcache.h"
#include "data/rights.h"
#include "shell/loggedinuser.h"
#include "app_globals.h"
#include "msg_recorder.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using testsupport::MsgRecorder;

// Checks who may do what and which commands the main window handles itself. UserHasRight is tried
// on records built in place, while HasRight takes no user and judges the one logged in, so that
// test logs in first. The command table is compared with the codes the navigation posts.
class Rights : public testsupport::AppGlobalsTest {
protected:
    void User(int role, const QString& rights)
    {
        testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = role; u.strRoleValue = rights; }});
        recorder.Clear();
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
    // The position is an index into the rights text. In "10" position 1 holds 0 and is refused, in
    // "01" it is granted, and in "1" it lies past the end and is refused. Any character but 0
    // grants, even x.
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
    // The low four bits hold the button set; masking leaves any icon flag out of the comparison.
    EXPECT_EQ(recorder.Shown()[0].type & 0xF, MB_OK);
}

TEST(CommandTable, TheMainWindowsOwnCommandsArePostedByTheNavigation)
{
    std::set<int> own, posted;
    // Inserting a code that is already in the set reports false, which exposes a duplicate row.
    for (const CommandRow& row : CommandTable())
        EXPECT_TRUE(own.insert(row.code).second) << "twice: " << row.code;
    EXPECT_EQ(own, (std::set<int>{910, 911, 940, 950, 1430}));
    for (const NavCommandEntry& e : NavCommandTable())
        posted.insert(e.command.code);
    // 1430 comes from the top bar's branch selector, not from a named control.
    for (const int code : own)
        EXPECT_EQ(posted.count(code), code == 1430 ? 0u : 1u) << code;
    // The module pages come from the page registry, not from this table.
    EXPECT_EQ(FindCommandRow(0), nullptr);
    EXPECT_EQ(FindCommandRow(810), nullptr);
    EXPECT_EQ(FindCommandRow(1410), nullptr);
}

} // namespace
