// The command table and its rights tests, without a window.
#include "app/dispatcher.h"
#include "app/navigation.h"
#include "data/appcache.h"
#include "msg_recorder.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <set>

namespace {

using testsupport::MsgRecorder;

// What each command needs, written out from the table of rights independently of the code.
struct Need {
    int code;
    RightRule::Kind kind;
    int first;
    int second;
};
constexpr RightRule::Kind N = RightRule::None, One = RightRule::One;
const Need kNeeds[] = {
    {800, One, 1, -1},   {801, One, 8, -1},    {802, One, 9, -1},    {803, One, 10, -1},
    {804, One, 11, -1},  {805, N, -1, -1},     {806, N, -1, -1},     {807, One, 21, -1},
    {808, N, -1, -1},    {809, One, 17, -1},   {810, One, 74, -1},   {812, One, 75, -1},
    {814, One, 77, -1},  {816, One, 76, -1},   {818, N, -1, -1},     {820, One, 73, -1},
    {825, One, 89, -1},  {900, One, 81, -1},   {910, N, -1, -1},     {911, N, -1, -1},
    {930, N, -1, -1},    {940, N, -1, -1},     {950, N, -1, -1},     {970, N, -1, -1},
    {980, One, 84, -1},  {1000, N, -1, -1},    {1010, One, 53, -1},  {1020, N, -1, -1},
    {1030, One, 57, -1}, {1040, N, -1, -1},    {1100, One, 61, -1},  {1110, One, 65, -1},
    {1120, One, 69, -1}, {1140, N, -1, -1},    {1270, N, -1, -1},    {1271, N, -1, -1},
    {1272, N, -1, -1},   {1273, N, -1, -1},    {1275, One, 39, -1},  {1276, N, -1, -1},
    {1277, N, -1, -1},   {1300, One, 8, -1},   {1310, RightRule::Both, 16, 11},
    {1400, One, 99, -1}, {1410, One, 88, -1},  {1420, N, -1, -1},    {1430, N, -1, -1},
    {1440, RightRule::Either, 94, 95},         {1450, N, -1, -1},    {1460, One, 97, -1},
    {1470, One, 102, -1}, {8080, N, -1, -1},
};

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

class Rights : public ::testing::Test {
protected:
    void SetUp() override { saved = g_curUser; }
    void TearDown() override { g_curUser = saved; }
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

    TeacherRec saved;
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

TEST_F(Rights, TheTableHoldsEveryCommandAndNoOther)
{
    std::set<int> expected, actual;
    for (const Need& n : kNeeds)
        expected.insert(n.code);
    for (const CommandRow& row : CommandTable())
        EXPECT_TRUE(actual.insert(row.code).second) << "twice: " << row.code;
    EXPECT_EQ(actual, expected);
    // Every code the navigation posts is in the table or one of the idle ones.
    const std::set<int> idle = {920, 960, 1130, 1150, 1160, 1170, 1180, 1190, 1200, 1210, 1220, 1230, 1240, 1250, 1260, 1274};
    for (const NavCommandEntry& e : NavCommandTable()) {
        const bool known = FindCommandRow(e.command.code) != nullptr;
        EXPECT_NE(known, idle.count(e.command.code) == 1) << e.name;
    }
    EXPECT_EQ(FindCommandRow(0), nullptr);
    EXPECT_EQ(FindCommandRow(811), nullptr);
}

TEST_F(Rights, EveryCommandGrantsAndRefusesAsItsRowSays)
{
    for (const Need& n : kNeeds) {
        const CommandRow* row = FindCommandRow(n.code);
        ASSERT_NE(row, nullptr) << n.code;
        EXPECT_EQ(row->right.kind, n.kind) << n.code;

        User(1, QString());
        EXPECT_TRUE(Passes(*row)) << n.code << " super user";
        User(2, RightsText(200));
        EXPECT_TRUE(Passes(*row)) << n.code << " every right";
        User(2, RightsText(200, QLatin1Char('0')));
        const bool free = n.kind == RightRule::None;
        if (n.kind == RightRule::Either)
            EXPECT_FALSE(Passes(*row, "没有权限", "提示")) << n.code;
        else
            EXPECT_EQ(Passes(*row, "你没有权限进行此操作", "权限不足"), free) << n.code << " no right";
        if (free)
            continue;

        switch (n.kind) {
        case RightRule::One:
            User(2, RightsWithout({n.first}));
            EXPECT_FALSE(Passes(*row, "你没有权限进行此操作", "权限不足")) << n.code;
            // A text that ends just before the position refuses it; one more character grants it.
            User(2, RightsText(n.first));
            EXPECT_FALSE(Passes(*row, "你没有权限进行此操作", "权限不足")) << n.code << " beyond the end";
            User(2, RightsText(n.first + 1));
            EXPECT_TRUE(Passes(*row)) << n.code << " at the end";
            break;
        case RightRule::Both:
            for (const int missing : {n.first, n.second}) {
                User(2, RightsWithout({missing}));
                EXPECT_FALSE(Passes(*row, "你没有权限进行此操作", "权限不足")) << n.code << " without " << missing;
            }
            break;
        case RightRule::Either:
            User(2, RightsWithout({n.first}));
            EXPECT_TRUE(Passes(*row)) << n.code << " with " << n.second << " alone";
            User(2, RightsWithout({n.second}));
            EXPECT_TRUE(Passes(*row)) << n.code << " with " << n.first << " alone";
            User(2, RightsWithout({n.first, n.second}));
            EXPECT_FALSE(Passes(*row, "没有权限", "提示")) << n.code;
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
