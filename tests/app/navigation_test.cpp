// The navigation window: skin files, command table, clicks posted to the owner.
#include "app/navigation.h"
#include "data/cfgini.h"
#include "msg_recorder.h"
#include "platform/appdir.h"
#include "platform/debugout.h"
#include "platform/inifile.h"
#include "platform/messages.h"
#include "app_globals.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::MsgRecorder;


// Drives a skin-built CXMLWnd with real mouse and key events and compares the messages it posts to
// its owner with an expected command table. NavFixture gives a test its own program folder holding
// the shipped skin, opens a window on one layout and collects message boxes and debug output. A
// click goes from the widget through the window into Receiver's event queue, and Take drains that
// queue. Steps whose messages must be told apart therefore need a Take between them. Other tests
// cover skin selection, broken skin files, the cart badge and whether the layouts fit a desk-sized
// window.
struct Posted {
    int msg;
    quintptr wParam;
    qintptr lParam;
    bool operator==(const Posted&) const = default;
};

// gtest finds this by argument-dependent lookup and prints the three fields when a comparison of
// Posted values fails, instead of dumping raw bytes.
std::ostream& operator<<(std::ostream& os, const Posted& p)
{
    return os << "{msg " << p.msg << ", w " << p.wParam << ", l " << p.lParam << "}";
}

// Stands in for the main window: keeps every UM_* message that reaches it.
class Receiver : public QObject {
public:
    // Delivers what is still queued, then swaps the list out, so a call returns just the messages
    // since the previous call, in order of arrival, and leaves the list empty.
    std::vector<Posted> Take()
    {
        // Posted events wait until an event loop runs, and the tests run none between a click and
        // this call. Without the flush, a message just posted could be missing here and turn up in
        // a later Take.
        QCoreApplication::sendPostedEvents(this, UmEvent::EventType());
        std::vector<Posted> out;
        out.swap(got_);
        return out;
    }

protected:
    bool event(QEvent* e) override
    {
        // Everything that is not a UmEvent keeps QObject's normal handling. The check also makes
        // the cast below valid.
        if (e->type() != UmEvent::EventType())
            return QObject::event(e);
        const auto* um = static_cast<UmEvent*>(e);
        got_.push_back({um->Msg(), um->WParam(), um->LParam()});
        return true;
    }

private:
    std::vector<Posted> got_;
};

// Builds the expected message: the code travels in wParam and the argument in lParam. Nav(800, 1)
// is what bookAdd must post, and Nav(801) stands for bkBorrow with lParam 0.
Posted Nav(int code, int argument = 0) { return {UM_NAV_COMMAND, static_cast<quintptr>(code), argument}; }

// The dispatcher's command table: control name, code, argument.
struct Row {
    // Compared exactly, including case, with the control names in the skin files.
    const char* name;
    int code;
    // Separates two commands that share a code: bkManage and bookAdd both use 800, memInfo and
    // memAdd both use 806, and the second of each pair carries 1. The other rows have 0.
    int argument;
};
// Kept apart from NavCommandTable(), so a code changed there fails a comparison instead of
// changing the expectation with it. The set of names is compared for equality too, so a command
// added or removed there must be added or removed here.
const std::vector<Row> kDispatcherTable = {
    {"bkManage", 800, 0},       {"bookAdd", 800, 1},          {"bkBorrow", 801, 0},
    {"bkReturn", 802, 0},       {"bkRenew", 803, 0},          {"bkBuy", 804, 0},
    {"memCls", 805, 0},         {"memInfo", 806, 0},          {"memAdd", 806, 1},
    {"memDeposit", 807, 0},     {"memRecharge", 808, 0},      {"memberManage", 809, 0},
    {"borrowInfo", 810, 0},     {"bkSaleInfo", 812, 0},       {"bkBorrowRank", 814, 0},
    {"searchPayInfo", 816, 0},  {"searchWarning", 818, 0},    {"queryMemDaKa", 820, 0},
    {"jgYeJi", 825, 0},         {"btnUsr", 900, 0},           {"btnExit", 910, 0},
    {"btnAbout", 911, 0},       {"btnBkup", 920, 0},          {"btnPwd", 930, 0},
    {"btnExpand", 940, 0},      {"btnExchange", 950, 0},      {"btnHelp", 960, 0},
    {"btnCar", 970, 0},         {"btnSettings", 980, 0},      {"clsRmManage", 1000, 0},
    {"tessel", 1010, 0},        {"subjectManage", 1020, 0},   {"classManage", 1030, 0},
    {"timeBand", 1040, 0},      {"ziXun", 1100, 0},           {"shiTing", 1110, 0},
    {"baoMing", 1120, 0},       {"xuBao", 1130, 0},           {"kaoQin", 1140, 0},
    {"huiFang", 1150, 0},       {"zhuanBan", 1160, 0},        {"xiuXueFuXue", 1170, 0},
    {"tuiBan", 1180, 0},        {"chengJiDan", 1190, 0},      {"buMenXinXi", 1200, 0},
    {"zhgYiChangKaoQin", 1210, 0}, {"zhuanYeLeiBie", 1220, 0}, {"shangKeShiJian", 1230, 0},
    {"jieJiaRi", 1240, 0},      {"xinXiLaiyuan", 1250, 0},    {"xueYuanYichangKaoqin", 1260, 0},
    {"baseBkCls", 1270, 0},     {"baseShuJia", 1271, 0},      {"basePublisher", 1272, 0},
    {"baseOthers", 1273, 0},    {"baseWarnings", 1274, 0},    {"coupons", 1275, 0},
    {"objCls", 1276, 0},        {"objManage", 1277, 0},       {"netBill", 1300, 0},
    {"bkFav", 1310, 0},         {"teacherManage", 1400, 0},   {"libManage", 1410, 0},
    {"libGeneral", 1420, 0},    {"baobiaoxiaoke", 1440, 0},   {"notarrive", 1450, 0},
    {"loginInfo", 1460, 0},     {"baobiaoBaoBan", 1470, 0},   {"memMerge", 8080, 0},
};

// Codes that are posted but that the dispatcher ignores: a shipped skin does not offer them.
const std::set<std::string> kIdleNames = {
    "btnBkup", "btnHelp", "xuBao", "huiFang", "zhuanBan", "xiuXueFuXue", "tuiBan", "chengJiDan",
    "buMenXinXi", "zhgYiChangKaoQin", "zhuanYeLeiBie", "shangKeShiJian", "jieJiaRi", "xinXiLaiyuan",
    "xueYuanYichangKaoqin", "baseWarnings",
};

// Controls that the main window uses by name and that post no command of their own.
const std::set<std::string> kByNameOnly = {"treePlaylist", "libcomb", "companyName", "usrLogin"};

// Exact match by linear search; null when the name is no command. The result points into the
// constant table and stays valid.
const Row* FindRow(const QString& name)
{
    for (const Row& r : kDispatcherTable)
        if (name == QLatin1String(r.name))
            return &r;
    return nullptr;
}

// A program folder of its own with the shipped default skin; cfg.ini starts empty.
class NavFixture : public testsupport::AppGlobalsTest {
protected:
    void SetUp() override
    {
        // Everything below writes under g_appDir, so the set-up stops here if the globals are not
        // ready. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_TRUE(globals.Ok());
        const QString shipped = QStringLiteral(TESSEL_SOURCE_DIR "/resources/skin/default/");
        ASSERT_TRUE(QDir().mkpath(g_appDir + "skin/default"));
        // QFile::copy does not create folders, so the images folder has to exist before 20.png is
        // copied into it.
        ASSERT_TRUE(QDir().mkpath(g_appDir + "skin/default/images"));
        for (const char* file : {"leftTree.xml", "top.xml", "images/20.png"})
            ASSERT_TRUE(QFile::copy(shipped + file, g_appDir + "skin/default/" + file)) << file;
        // The lambda holds this fixture's address and appends to its debug member, so it must not
        // stay installed after the fixture is gone.
        debugSaved = SetDebugSink([this](const std::string& text) { debug += text; });
    }
    void TearDown() override
    {
        // Puts the earlier sink back while the fixture still exists; debug output written later
        // would otherwise go into a destroyed string.
        SetDebugSink(debugSaved);
    }

    // Creates the skin folder when needed and replaces an existing file completely. The file
    // closes when f goes out of scope, so a window built after the call reads the full content. A
    // failed assertion here leaves this helper only, and the calling test goes on.
    void WriteSkin(const QString& skin, const QString& file, const QByteArray& xml)
    {
        ASSERT_TRUE(QDir().mkpath(g_appDir + "skin/" + skin));
        QFile f(g_appDir + "skin/" + skin + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml);
    }

    // Makes the receiver the window's owner and returns the window once it is on screen, because
    // clicks and item rectangles need a finished layout. The caller owns the window, and as a
    // local of the test body it is destroyed before the receiver.
    std::unique_ptr<CXMLWnd> Open(const QString& file, QSize size)
    {
        auto wnd = std::make_unique<CXMLWnd>(file, &receiver);
        wnd->resize(size);
        wnd->show();
        // An EXPECT, because gtest's fatal assertions can be used only in functions that return
        // void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));
        return wnd;
    }

    static void ClickNode(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        // The rectangle is relative to the viewport and changes with scrolling, so the scroll
        // comes first. For a row below the visible part, the click would otherwise land outside
        // the viewport.
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }

    static std::vector<QTreeWidgetItem*> Groups(QTreeWidget* tree)
    {
        std::vector<QTreeWidgetItem*> out;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            out.push_back(tree->topLevelItem(i));
        return out;
    }

    // Keeps the tree's order. Comparing the result with a one-element vector checks both that the
    // right group is open and that no other one is.
    static std::vector<QTreeWidgetItem*> OpenGroups(QTreeWidget* tree)
    {
        std::vector<QTreeWidgetItem*> out;
        for (QTreeWidgetItem* g : Groups(tree))
            if (g->isExpanded())
                out.push_back(g);
        return out;
    }

    // The owner handed to the windows. It is a fixture member and so outlives the windows that are
    // locals of a test.
    Receiver receiver;
    // Collects the message boxes, so a test can check their text or that none was shown.
    MsgRecorder recorder;
    // Grows through the whole test and is not emptied by Take, so the checks search it for a line
    // rather than compare it whole.
    std::string debug;
    DebugSink debugSaved;
};

// Checks both directions: each expected row must be found with its code and argument, and the
// program's table must hold no further name.
TEST(NavCommands, EveryControlNameHasTheDispatchersCodeAndArgument)
{
    std::set<std::string> tableNames;
    // insert reports false in second for a name already present. With a duplicate, the command a
    // control posts would depend on which entry the lookup meets.
    for (const NavCommandEntry& e : NavCommandTable())
        EXPECT_TRUE(tableNames.insert(e.name).second) << "twice in the table: " << e.name;
    std::set<std::string> expectedNames;
    for (const Row& r : kDispatcherTable) {
        expectedNames.insert(r.name);
        const auto command = FindNavCommand(QString::fromLatin1(r.name));
        ASSERT_TRUE(command.has_value()) << r.name;
        EXPECT_EQ(command->code, r.code) << r.name;
        EXPECT_EQ(command->argument, r.argument) << r.name;
    }
    // The loop above finds missing commands only; this comparison also catches names that the
    // program has and the expected table lacks.
    EXPECT_EQ(tableNames, expectedNames);

    // Exact names only; the branch selector posts through its own rule.
    for (const char* other : {"BkManage", "bkmanage", "bkManage ", "", "libcomb", "treePlaylist", "companyName"})
        EXPECT_FALSE(FindNavCommand(QString::fromLatin1(other)).has_value()) << '"' << other << '"';
}

TEST_F(NavFixture, ShippedSkinNamesOnlyCommandsAndTheControlsUsedByName)
{
    // Shared by both files, so a name used once in leftTree.xml and once in top.xml also counts as
    // a duplicate.
    std::set<std::string> seen;
    for (const char* file : {"leftTree.xml", "top.xml"}) {
        CXMLWnd wnd(QString::fromLatin1(file), &receiver);
        ASSERT_TRUE(wnd.IsLoaded()) << file << ": " << wnd.LoadError().toStdString();
        for (const QString& name : wnd.ControlNames()) {
            const std::string n = name.toStdString();
            EXPECT_TRUE(seen.insert(n).second) << "named twice: " << n;
            if (kByNameOnly.count(n))
                continue;
            EXPECT_TRUE(FindNavCommand(name).has_value()) << file << ": " << n << " is no command";
            // A name from kIdleNames does have a command, so the check before this one accepts it.
            // It is refused here because the user would click and see no effect.
            EXPECT_EQ(kIdleNames.count(n), 0u) << file << ": " << n << " would do nothing";
        }
    }
    for (const char* required : {"treePlaylist", "libcomb", "companyName", "usrLogin", "btnCar", "btnUsr", "btnExit",
                                 "btnAbout", "btnPwd", "btnExpand", "btnExchange", "btnSettings"})
        EXPECT_EQ(seen.count(required), 1u) << required;
    // Every command that does something can be reached from the navigation.
    for (const Row& r : kDispatcherTable) {
        // The reverse of the loop over the files: bkBorrow has to occur in one of the two layouts,
        // while btnHelp is skipped as idle.
        if (!kIdleNames.count(r.name)) {
            EXPECT_EQ(seen.count(r.name), 1u) << "not offered: " << r.name;
        }
    }
    EXPECT_TRUE(recorder.Shown().empty());
}

// Opens each group by clicking it, then clicks its leaves one at a time, draining the receiver
// after every click so that each message can be tied to its leaf.
TEST_F(NavFixture, ClickingEveryLeafPostsItsCommandToTheOwner)
{
    auto wnd = Open("leftTree.xml", {220, 700});
    QTreeWidget* tree = wnd->Tree();
    ASSERT_NE(tree, nullptr);
    int leaves = 0;
    for (QTreeWidgetItem* group : Groups(tree)) {
        ASSERT_GT(group->childCount(), 0) << group->text(0).toStdString();
        ClickNode(tree, group);
        // Also empties the receiver, so the first leaf starts from nothing.
        EXPECT_TRUE(receiver.Take().empty()) << "a group posts nothing";
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem* leaf = group->child(i);
            ClickNode(tree, leaf);
            const auto got = receiver.Take();
            ASSERT_EQ(got.size(), 1u) << group->text(0).toStdString() << " / " << leaf->text(0).toStdString();
            // A tree item is matched to its control name in reverse: the window is asked for the
            // node of each table name until one is this very leaf. A leaf without a command name
            // leaves row null and stops the test.
            const Row* row = nullptr;
            for (const Row& r : kDispatcherTable)
                if (wnd->FindNode(QString::fromLatin1(r.name)) == leaf)
                    row = &r;
            ASSERT_NE(row, nullptr) << leaf->text(0).toStdString();
            EXPECT_EQ(got[0], Nav(row->code, row->argument)) << row->name;
            ++leaves;
        }
    }
    // A tree with no or few groups would pass every check inside the loops, so a minimum number of
    // clicked leaves is required.
    EXPECT_GT(leaves, 40);
}

// Both members of each pair that shares a code are clicked, so a lost or swapped argument shows
// up.
TEST_F(NavFixture, AddVariantsPostArgumentOne)
{
    auto wnd = Open("leftTree.xml", {220, 700});
    for (auto [name, expected] : {std::pair{"bookAdd", Nav(800, 1)}, std::pair{"bkManage", Nav(800, 0)},
                                  std::pair{"memAdd", Nav(806, 1)}, std::pair{"memInfo", Nav(806, 0)}}) {
        QTreeWidgetItem* leaf = wnd->FindNode(QString::fromLatin1(name));
        ASSERT_NE(leaf, nullptr) << name;
        // Opens the group that holds the leaf. Group clicks post nothing, so the Take below still
        // expects exactly one message.
        ClickNode(wnd->Tree(), leaf->parent());
        ClickNode(wnd->Tree(), leaf);
        EXPECT_EQ(receiver.Take(), std::vector<Posted>{expected}) << name;
    }
}

TEST_F(NavFixture, TreeKeepsOneGroupOpen)
{
    auto wnd = Open("leftTree.xml", {220, 700});
    QTreeWidget* tree = wnd->Tree();
    const auto groups = Groups(tree);
    ASSERT_GE(groups.size(), 3u);
    // Opening every group directly, without clicks, gives ExpandFirstNode something to close;
    // starting with all groups folded, the check would pass even if it only opened the first.
    for (QTreeWidgetItem* g : groups)
        g->setExpanded(true);

    wnd->ExpandFirstNode();
    EXPECT_EQ(OpenGroups(tree), std::vector<QTreeWidgetItem*>{groups[0]});

    ClickNode(tree, groups[2]);
    EXPECT_EQ(OpenGroups(tree), std::vector<QTreeWidgetItem*>{groups[2]});
    ClickNode(tree, groups[2]);
    EXPECT_EQ(OpenGroups(tree), std::vector<QTreeWidgetItem*>{groups[2]}) << "a second click keeps it open";
    ClickNode(tree, groups[0]);
    EXPECT_EQ(OpenGroups(tree), std::vector<QTreeWidgetItem*>{groups[0]});

    // Double clicks do not fold a group behind the accordion's back.
    const QRect r = tree->visualItemRect(groups[0]);
    // Double-clicking normally folds an open tree item in Qt, so the group must still be open
    // afterwards.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(OpenGroups(tree), std::vector<QTreeWidgetItem*>{groups[0]});
    EXPECT_TRUE(receiver.Take().empty());
}

// Uses a skin whose only group has four leaves: an unknown name, bkManage in the wrong case, no
// name at all, and the valid bkBorrow.
TEST_F(NavFixture, LeavesOutsideTheTableAndOtherLayoutsPostNothing)
{
    // Has to be written before the window is built, because the window takes its layout from the
    // folder that cfg.ini names.
    CfgWriteSkinPath("odd");
    const QByteArray tree = R"(<Window><Tree name="treePlaylist">
        <TreeNode text="组"><TreeNode name="noSuchCommand" text="甲"/><TreeNode name="BKMANAGE" text="乙"/>
        <TreeNode text="丙"/><TreeNode name="bkBorrow" text="丁"/></TreeNode></Tree></Window>)";
    WriteSkin("odd", "leftTree.xml", tree);
    // The same bytes under another file name, so a difference in behaviour can come only from the
    // name of the layout.
    WriteSkin("odd", "other.xml", tree);

    auto wnd = Open("leftTree.xml", {220, 400});
    ASSERT_TRUE(wnd->IsLoaded()) << wnd->LoadError().toStdString();
    QTreeWidget* t = wnd->Tree();
    ClickNode(t, t->topLevelItem(0));
    for (int i = 0; i < 3; ++i)
        ClickNode(t, t->topLevelItem(0)->child(i));
    EXPECT_TRUE(receiver.Take().empty());
    // The fourth leaf shows that clicks on this tree do arrive: it posts 801, so the silence of
    // the first three is not due to missed clicks.
    ClickNode(t, t->topLevelItem(0)->child(3));
    EXPECT_EQ(receiver.Take(), std::vector<Posted>{Nav(801)});

    // Only the two known layout files have handlers.
    auto other = Open("other.xml", {220, 400});
    ClickNode(other->Tree(), other->Tree()->topLevelItem(0));
    // The very leaf that posted 801 from leftTree.xml is silent when it is loaded from other.xml.
    ClickNode(other->Tree(), other->Tree()->topLevelItem(0)->child(3));
    EXPECT_TRUE(receiver.Take().empty());
}

// A button's object name is its control name from the skin, which is how its expected row is
// found. A button without a row stops the test.
TEST_F(NavFixture, TopBarButtonsPostTheirCommands)
{
    auto wnd = Open("top.xml", {1280, 80});
    const auto buttons = wnd->findChildren<QAbstractButton*>();
    // Guards the loop below, which would pass without checking a thing if no buttons were found.
    ASSERT_GE(buttons.size(), 8);
    for (QAbstractButton* b : buttons) {
        const Row* row = FindRow(b->objectName());
        ASSERT_NE(row, nullptr) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(receiver.Take(), std::vector<Posted>{Nav(row->code, row->argument)}) << row->name;
    }
    EXPECT_NE(debug.find("click==msgtype\r\n"), std::string::npos);
}

// The caption names what the next click will do, so it switches between "hide toolbar" and "show
// toolbar" on each click.
TEST_F(NavFixture, ToolbarButtonTextTogglesAndStillPosts)
{
    auto wnd = Open("top.xml", {1280, 80});
    auto* expand = wnd->findChild<QAbstractButton*>("btnExpand");
    ASSERT_NE(expand, nullptr);
    EXPECT_EQ(expand->text(), "隐藏工具栏");
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_EQ(expand->text(), "显示工具栏");
    QTest::mouseClick(expand, Qt::LeftButton);
    EXPECT_EQ(expand->text(), "隐藏工具栏");
    // Both clicks post the same message. The argument does not say whether the toolbar is now
    // hidden or shown, so the owner cannot read it from there.
    EXPECT_EQ(receiver.Take(), (std::vector<Posted>{Nav(940), Nav(940)}));

    // Only the marked part changes, on whichever button carries it.
    wnd->SetControlText("btnAbout", "[显示工具栏]");
    QTest::mouseClick(wnd->findChild<QAbstractButton*>("btnAbout"), Qt::LeftButton);
    // The brackets survive, so the words are replaced inside the caption instead of the caption
    // being set anew. The button still posts its own code 911, not 940.
    EXPECT_EQ(wnd->ControlText("btnAbout"), "[隐藏工具栏]");
    EXPECT_EQ(receiver.Take(), std::vector<Posted>{Nav(911)});
}

TEST_F(NavFixture, BranchChoicePostsTheSelectedIndex)
{
    auto wnd = Open("top.xml", {1280, 80});
    QComboBox* combo = wnd->RequireBranchCombo();
    ASSERT_NE(combo, nullptr);
    // Filling and preselecting, as the main window does, is no branch switch.
    combo->addItems({"总校", "东区", "西区"});
    // addItems moves the index of an empty combo to 0 and this call moves it to 1. A handler tied
    // to any index change would post here; only a choice made by the user may.
    combo->setCurrentIndex(1);
    EXPECT_TRUE(receiver.Take().empty());

    combo->setFocus();
    // Starting from index 1, Down selects 2 and the two Ups select 1 and then 0, so the messages
    // must carry 2, 1, 0 in lParam.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentIndex(), 2);
    QTest::keyClick(combo, Qt::Key_Up);
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(receiver.Take(), (std::vector<Posted>{Nav(kNavBranchSelect, 2), Nav(kNavBranchSelect, 1),
                                                    Nav(kNavBranchSelect, 0)}));
    EXPECT_NE(debug.find("itemselect==msgtype\r\n"), std::string::npos);
    EXPECT_TRUE(recorder.Shown().empty());
}

// Runs through layouts that fail to load and one that loads but lacks the branch combo. Each must
// give exactly one message box.
TEST_F(NavFixture, BrokenSkinFilesAreReported)
{
    struct Case {
        const char* what;
        const char* xml; // null: no file
        // True only for the last case: the XML is valid and the window is built, but there is no
        // combo to return.
        bool loads;
    };
    const Case cases[] = {
        {"missing file", nullptr, false},
        {"not XML", "<Window><HorizontalLayout></Window>", false},
        {"wrong root", "<Layout/>", false},
        {"unknown control", "<Window><Slider name=\"x\"/></Window>", false},
        {"node outside a tree", "<Window><TreeNode name=\"bkBorrow\"/></Window>", false},
        {"no branch selector", "<Window><Label name=\"companyName\"/></Window>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.Clear();
        // Removes the shipped file or the one left by the previous case, so the case with null xml
        // really has no file.
        QFile::remove(g_appDir + "skin/default/top.xml");
        if (c.xml)
            WriteSkin("default", "top.xml", c.xml);
        CXMLWnd wnd("top.xml", &receiver);
        EXPECT_EQ(wnd.IsLoaded(), c.loads) << wnd.LoadError().toStdString();
        EXPECT_EQ(wnd.LoadError().isEmpty(), c.loads);
        // Returns null in each case. After a failed load it must not add a second box; in the last
        // case the single expected box concerns the missing selector.
        EXPECT_EQ(wnd.RequireBranchCombo(), nullptr);
        // One report per broken file, whether the file or only the selector is at fault.
        const auto shown = recorder.Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "皮肤文件错误");
        EXPECT_EQ(shown[0].caption, "错误");
        EXPECT_TRUE(wnd.ControlNames().size() <= 1);
    }
}

// Covers a missing setting, an empty one and a named skin; the first two must give the default
// folder and be written back.
TEST_F(NavFixture, EmptySkinSettingBecomesDefaultAndIsWrittenBack)
{
    auto path = [] { return GetPrivateProfileText("skin", "path", "<none>", 100, g_cfgIniPath); };
    ASSERT_EQ(path(), "<none>");
    CXMLWnd wnd("top.xml", &receiver);
    EXPECT_EQ(wnd.GetSkinFolder(), g_appDir + "skin/default/");
    EXPECT_TRUE(wnd.IsLoaded());
    EXPECT_EQ(path(), "default");

    // The key now exists with an empty value, which must be handled as the missing key was. This
    // time the free function NavSkinFolder does the work, without a window.
    ASSERT_TRUE(WritePrivateProfileText("skin", "path", "", g_cfgIniPath));
    EXPECT_EQ(NavSkinFolder(), g_appDir + "skin/default/");
    EXPECT_EQ(path(), "default");

    // Another skin is read from its own folder.
    WriteSkin("blue", "top.xml", R"(<Window><Label name="companyName" text="蓝色"/><Combo name="libcomb"/></Window>)");
    ASSERT_TRUE(WritePrivateProfileText("skin", "path", "blue", g_cfgIniPath));
    CXMLWnd blue("top.xml", &receiver);
    EXPECT_EQ(blue.GetSkinFolder(), g_appDir + "skin/blue/");
    EXPECT_EQ(blue.ControlText("companyName"), "蓝色");
    EXPECT_NE(blue.RequireBranchCombo(), nullptr);
    // The write-back applies to an empty setting only; a chosen skin stays as it is.
    EXPECT_EQ(path(), "blue");
    EXPECT_TRUE(recorder.Shown().empty());
}

// Compares channel by channel. For #FF3030 (255, 48, 48) and tolerance 40, a pixel matches with
// red from 215 and green and blue from 8 to 88, which allows for smoothed text edges but excludes
// black and white. An empty image gives false.
bool HasPixelNear(const QImage& img, QColor want, int tolerance)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - want.red()) <= tolerance && std::abs(c.green() - want.green()) <= tolerance
                && std::abs(c.blue() - want.blue()) <= tolerance)
                return true;
        }
    return false;
}

TEST_F(NavFixture, CartBadgeShowsTheCountInRed)
{
    const QString picture = "<img src=\"images/20.png\" width=\"20\" height=\"20\"/>&nbsp;小推车&nbsp;";
    EXPECT_EQ(FormatCartBadge(0), picture + "<span style=\"color:#FF3030\">(<b>0</b>)</span>");
    EXPECT_EQ(FormatCartBadge(12), picture + "<span style=\"color:#FF3030\">(<b>12</b>)</span>");

    auto wnd = Open("top.xml", {1280, 80});
    EXPECT_EQ(wnd->ControlText("btnCar"), FormatCartBadge(0)) << "the skin starts with an empty cart";
    wnd->SetControlText("btnCar", FormatCartBadge(3));
    EXPECT_EQ(wnd->ControlText("btnCar"), FormatCartBadge(3));
    auto* car = wnd->findChild<QAbstractButton*>("btnCar");
    // grab renders the widget at once into a picture, so no event loop has to run before the
    // pixels are examined.
    const QImage red = car->grab().toImage();
    EXPECT_TRUE(HasPixelNear(red, QColor(0xFF, 0x30, 0x30), 40)) << "the count is drawn red";
    // The cart picture comes from the skin folder.
    ASSERT_TRUE(QFile::remove(g_appDir + "skin/default/images/20.png"));
    car->update();
    // The text is unchanged, so a different rendering can only come from the missing picture. This
    // also requires the button to notice that the file is gone instead of drawing a kept copy.
    EXPECT_NE(car->grab().toImage(), red) << "the picture was drawn";
    wnd->SetControlText("btnCar", "小推车");
    EXPECT_FALSE(HasPixelNear(car->grab().toImage(), QColor(0xFF, 0x30, 0x30), 40));

    // Labels show names as typed; unknown names change nothing.
    wnd->SetControlText("companyName", "<b>书香</b> - 总校");
    // With automatic format detection Qt would treat the tags as markup and show bold text; plain
    // text keeps a company name with such characters readable as entered.
    EXPECT_EQ(wnd->findChild<QLabel*>("companyName")->textFormat(), Qt::PlainText);
    EXPECT_EQ(wnd->ControlText("companyName"), "<b>书香</b> - 总校");
    wnd->SetControlText("noSuchControl", "x");
    EXPECT_TRUE(wnd->ControlText("noSuchControl").isEmpty());
}

// The two layouts placed as the main window places them, at a common desk size. Every
// top-bar control must fit without overlapping. TESSEL_NAV_SNAPSHOT=<file.png> keeps a picture.
TEST_F(NavFixture, DeskSizeLayoutFits)
{
    // Declared before its children, so it is destroyed last. The windows, the splitter and the
    // tabs then remove themselves from it first; in the reverse order the desk would delete
    // children that are also owned elsewhere or live on the stack.
    QWidget desk;
    desk.resize(1280, 800);
    auto top = std::make_unique<CXMLWnd>("top.xml", &receiver, &desk);
    auto left = std::make_unique<CXMLWnd>("leftTree.xml", &receiver, &desk);
    // The parts leave small gaps: the bar covers rows 1 to 80 and the tree starts at row 83; the
    // tree covers columns 1 to 210, the splitter 212 to 214 and the tabs start at 216.
    top->setGeometry(1, 1, 1278, 80);
    left->setGeometry(1, 83, 210, 716);
    QFrame splitter(&desk);
    splitter.setFrameShape(QFrame::VLine);
    splitter.setFrameShadow(QFrame::Sunken);
    splitter.setGeometry(212, 83, 3, 716);
    QTabWidget tabs(&desk);
    tabs.addTab(new QWidget, "首页");
    tabs.setGeometry(216, 83, 1063, 716);
    // Realistic texts go in before the desk is shown, so the layout is measured with the widths it
    // has to hold in use.
    top->SetControlText("companyName", "书香文化教育 - 总校");
    top->SetControlText("usrLogin", "当前登录用户: 王小明");
    top->SetControlText("btnCar", FormatCartBadge(2));
    top->BranchCombo()->addItems({"总校", "东区分校"});
    left->ExpandFirstNode();
    left->Tree()->setCurrentItem(left->FindNode("bkBorrow"));
    desk.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&desk));

    std::vector<QWidget*> bar;
    // The search is recursive and also returns containers and Qt's internal helpers. Only visible,
    // named buttons, combos and labels are kept, since those are what the user sees in the bar.
    for (QWidget* w : top->findChildren<QWidget*>())
        if (!w->objectName().isEmpty() && w->objectName() != "qt_scrollarea_viewport" && w->isVisible()
            && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w)))
            bar.push_back(w);
    ASSERT_GE(bar.size(), 11u);
    for (QWidget* w : bar) {
        // A widget's own geometry is relative to its direct parent, so positions are mapped into
        // the bar before they are compared.
        const QRect r(w->mapTo(top.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(top->rect().contains(r)) << w->objectName().toStdString();
        // A control narrower than its size hint cannot show its whole text; two pixels of slack
        // are allowed.
        EXPECT_GE(w->width(), w->sizeHint().width() - 2) << w->objectName().toStdString() << " is cut";
        for (QWidget* o : bar) {
            const QRect ro(o->mapTo(top.get(), QPoint(0, 0)), o->size());
            // A child lies inside its parent by design, so such pairs are left out of the overlap
            // check.
            if (o != w && !o->isAncestorOf(w) && !w->isAncestorOf(o)) {
                EXPECT_FALSE(r.intersects(ro)) << w->objectName().toStdString() << " / "
                                               << o->objectName().toStdString();
            }
        }
    }
    // The open group shows all its items without scrolling.
    QTreeWidget* tree = left->Tree();
    QTreeWidgetItem* first = tree->topLevelItem(0);
    const QRect lastItem = tree->visualItemRect(first->child(first->childCount() - 1));
    EXPECT_TRUE(tree->viewport()->rect().contains(lastItem));

    const QString snapshot = qEnvironmentVariable("TESSEL_NAV_SNAPSHOT");
    if (!snapshot.isEmpty()) {
        EXPECT_TRUE(desk.grab().save(snapshot));
    }
}

} // namespace
