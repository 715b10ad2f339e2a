// The main window offscreen: branch selector, tab pages behind the commands, carts, the
// timers and the close question.
#include "app/aboutdlg.h"
#include "app/dlgunlock.h"
#include "app/navigation.h"
#include "app/tesseldlg.h"
#include "data/appcache.h"
#include "data/cfgini.h"
#include "msg_recorder.h"
#include "platform/appdir.h"
#include "platform/inifile.h"
#include "platform/messages.h"
#include "ui/qtdialogs.h"
#include "wait.h"
#include "widget_support/painted.h"
#include "app_globals.h"
#include "shell/session.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <memory>

namespace {

using testsupport::MsgRecorder;

// A page of a module as the main window sees it.
class FakePage : public QWidget {
public:
    // Keeps the request the page was created with apart from later activations, so a test can tell
    // the argument given at creation from those that arrive afterwards.
    explicit FakePage(const NavRequest& request) : built(request)
    {
        edit = new QLineEdit(this);
        button = new QPushButton(QStringLiteral("确定"), this);
        // A default button would take Enter typed in the edit of an ordinary dialog. The key test
        // relies on this bait and expects clicks to stay at 0.
        button->setDefault(true);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
    }
    NavRequest built;
    std::vector<NavRequest> activations;
    // Gets one entry for each cart change the page hears of; a null entry means that no member is
    // current any more.
    std::vector<MemberCardRec*> members;
    std::vector<PageEvent> events;
    QLineEdit* edit;
    QPushButton* button;
    int clicks = 0;
};

// What the fakes of one command leave behind. It lives in the fixture and not in the page, so the
// counts and filters survive the closing of a tab.
struct Registered {
    int builds = 0;
    std::vector<std::unique_ptr<BorrowQueryFilterRec>> filters;
};

// Polls until a modal dialog other than the main window is up, then hands it over once.
void WhenModal(std::function<void(QWidget*)> act)
{
    // Must be armed before the command that opens the dialog, because that call blocks in the
    // dialog's own event loop and the timer fires inside it. The timer has no parent and disposes
    // of itself.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        // Keeps polling while no modal window is up, or while the main window itself is the active
        // one.
        if (!modal || qobject_cast<CTesselDlg*>(modal))
            return;
        // Stopping before act() keeps a second tick from handing over the same dialog again if
        // act() runs events. The deletion is deferred because this lambda is still running on the
        // timer's own signal.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

// Entries shared by the tests, with the command codes and rights they post and revoke. Register()
// takes them by value, so these constants keep their empty hooks.
const PageEntry kFolio{.code = 800, .label = "图书信息管理", .right = NeedsRight(1)};
const PageEntry kBorrow{.code = 801, .label = "图书借阅", .right = NeedsRight(8)};
const PageEntry kReturn{.code = 802, .label = "图书归还", .right = NeedsRight(9), .mode = 1};
// Command 803 has no window of its own: it is shown in the one of 802, and mode 2 against 1 tells
// the page which of the two was asked for.
const PageEntry kRenew{.code = 803, .label = "图书续借", .right = NeedsRight(10), .mode = 2, .sharesWindowOf = 802};
const PageEntry kSale{.code = 804, .label = "图书销售", .right = NeedsRight(11)};

// Fixture with a logged-in user, three branches and a home page entry. A test registers its pages
// first, then calls Open(), then drives the window through Post(); pages, branches or rights
// needed during the start have to be in place before Open().
class MainWindow : public testsupport::AppGlobalsTest {
protected:
    void SetUp() override
    {
        // Fatal on purpose: the steps below write under g_appDir and would be meaningless without
        // working globals.
        ASSERT_TRUE(globals.Ok());
        const QString shipped = QStringLiteral(TESSEL_SOURCE_DIR "/resources/skin/default/");
        ASSERT_TRUE(QDir().mkpath(g_appDir + "skin/default"));
        // The skin files are copied and not used in place, so a test may overwrite its own top.xml
        // without touching the source tree.
        for (const char* file : {"leftTree.xml", "top.xml"})
            ASSERT_TRUE(QFile::copy(shipped + file, g_appDir + "skin/default/" + file)) << file;

        // Company and user are set first; the current branch follows in a second LogIn, once the
        // three branches it refers to are cached.
        testsupport::LogIn({.companyName = QStringLiteral("Pellam演示公司"),
                            .user = [&](TeacherRec& u) {
                                u.uRoleId = 1;
                                u.strName = QStringLiteral("王老师");
                            }});
        AddBranch(1, "总馆");
        AddBranch(2, "城东");
        AddBranch(5, "城西");
        testsupport::LogIn({.current = 2});
        // The registry is global, so it is emptied here and again in TearDown; the entries hold
        // closures over this fixture's members.
        ClearPageRegistry();
        Register({.code = 1420, .label = "首页"}, false);
        // Replaces the release of held copies with a recorder of their ids. The setter returns the
        // one installed before, which TearDown puts back.
        previousReleaser = SetHeldCopyReleaser([this](const std::vector<const LibBookRec*>& copies) {
            for (const LibBookRec* c : copies)
                released.push_back(c->lbk_uId);
        });
    }
    void TearDown() override
    {
        // The window goes first, while the page hooks and the recording releaser are still
        // installed; only then are the registry and the releaser put back.
        dlg.reset();
        ClearPageRegistry();
        SetHeldCopyReleaser(previousReleaser);
    }

    // The cache entry and the record inside it carry the same id.
    static void AddBranch(int id, const char* shortName)
    {
        auto b = std::make_unique<BranchCache>(id);
        b->branch = std::make_unique<BranchRec>();
        b->branch->lb_uId = id;
        b->branch->lb_strShortName = QString::fromUtf8(shortName);
        testsupport::CacheBranch(std::move(b));
    }

    // The local record is gone when this returns, so a test must work with the returned pointer.
    // That pointer is also what the cart tests compare against.
    MemberCardRec* AddCard(int branch, int id)
    {
        auto c = std::make_unique<MemberCardRec>();
        c->uId = id;
        c->uLibId = branch;
        return Session().PutCard(*c);
    }

    // Registers a fake page for the entry's command; its builds are counted. The fake
    // takes every hook, the cart's only when asked to.
    Registered& Register(PageEntry entry, bool hearsCarts = true)
    {
        // A std::map never moves its elements, so the reference captured by the hooks stays valid
        // while further codes are registered. Registering a code twice continues the same
        // counters.
        Registered& r = registered[entry.code];
        entry.create = [&r](const NavRequest& req) {
            ++r.builds;
            return std::make_unique<FakePage>(req);
        };
        // The unchecked cast holds because the create hook of this same entry builds a FakePage.
        entry.activated = [](QWidget& p, const NavRequest& req) { static_cast<FakePage&>(p).activations.push_back(req); };
        if (hearsCarts)
            entry.cartChanged = [](QWidget& p, MemberCardRec* card) { static_cast<FakePage&>(p).members.push_back(card); };
        entry.notify = [](QWidget& p, PageEvent e) { static_cast<FakePage&>(p).events.push_back(e); };
        // The filter's ownership passes to the fixture, so a test can read it whatever becomes of
        // the page.
        entry.runFilter = [&r](QWidget&, std::unique_ptr<BorrowQueryFilterRec> f) { r.filters.push_back(std::move(f)); };
        RegisterPage(std::move(entry));
        return r;
    }
    // Registers a modal command without a right. A test that needs a right check on a modal
    // command fills in the PageEntry itself, as the settings test does.
    void RegisterModal(int code, int mode, std::function<void(QWidget*, const NavRequest&)> run)
    {
        RegisterPage({.code = code, .kind = PageKind::Modal, .mode = mode, .run = std::move(run)});
    }

    // Builds and starts the window. To open a second one, reset dlg first: the assignment
    // constructs the new window before it destroys the old one, and both would exist for a moment.
    CTesselDlg& Open(bool expectInit = true)
    {
        dlg = std::make_unique<CTesselDlg>();
        // Set before OnInitDialog, so that code run during the start already finds the main window
        // through the global.
        g_mainDlg = dlg.get();
        EXPECT_EQ(dlg->OnInitDialog(), expectInit);
        return *dlg;
    }

    // Posts a command as the navigation does and lets it arrive.
    void Post(int code, int argument = 0)
    {
        // Delivery is limited to this receiver and this event type, so the command has been
        // handled when Post returns while other queued work still waits for the event loop. A
        // command that opens a modal dialog returns here only after that dialog has ended.
        PostUm(dlg.get(), UM_NAV_COMMAND, static_cast<quintptr>(code), argument);
        QCoreApplication::sendPostedEvents(dlg.get(), UmEvent::EventType());
    }

    QStringList TabLabels() const
    {
        QStringList out;
        for (int i = 0; i < dlg->TabCtrl()->count(); ++i)
            out << dlg->TabCtrl()->tabText(i);
        return out;
    }

    // Valid for codes set up through Register(), whose pages are FakePage objects. A closed page
    // yields null, and a cast of null stays null.
    FakePage* PageIn(int code) const { return static_cast<FakePage*>(dlg->OpenWindow(code)); }
    QString Label(const char* name) const { return dlg->TopBar()->ControlText(QString::fromLatin1(name)); }
    QComboBox* Combo() const { return dlg->TopBar()->BranchCombo(); }

    HeldCopyReleaser previousReleaser;
    std::vector<int> released;
    // Filled by Register() and referred to by the registry's hooks; it is declared before dlg, so
    // it also outlives the window in plain member destruction.
    std::map<int, Registered> registered;
    MsgRecorder recorder;
    std::unique_ptr<CTesselDlg> dlg;
};

// ---- start ----

TEST_F(MainWindow, OpensWithTitleLabelsBranchesAndTheHomePageFirst)
{
    Open();
    EXPECT_EQ(dlg->windowTitle(), "Pellam教育系统 2.97N ");
    EXPECT_EQ(dlg->property("lumEss").toInt(), 1);
    EXPECT_EQ(Label("usrLogin"), "当前登录用户: 王老师");
    EXPECT_EQ(Label("companyName"), "Pellam演示公司 - 城东");
    EXPECT_EQ(Label("btnCar"), FormatCartBadge(0));
    ASSERT_NE(Combo(), nullptr);
    EXPECT_EQ(Combo()->count(), 3);
    EXPECT_EQ(Combo()->currentText(), "城东");
    EXPECT_EQ(dlg->BranchIds(), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(TabLabels(), QStringList{"首页"});
    EXPECT_NE(dlg->OpenWindow(1420), nullptr);
    EXPECT_FALSE(dlg->WarningTimer().isActive());
    EXPECT_TRUE(recorder.Shown().empty());
}

// The allowed list decides both membership and order: ",5,9,1," gives {5, 1}, since 9 matches no
// cached branch, and not the cache order 1, 5.
TEST_F(MainWindow, TheAllowedBranchesAreListedInTheirOrder)
{
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.strLibId = QStringLiteral(",5,9,1,"); }});
    Session().SetAllowedBranches(QStringLiteral(",5,9,1,")); // 9 is no branch of the company
    // No branch is current now, which makes the start pick one itself.
    testsupport::LogIn({.current = 0});
    Open();
    EXPECT_EQ(dlg->BranchIds(), (std::vector<int>{5, 1}));
    EXPECT_EQ(Combo()->itemText(0), "城西");
    EXPECT_EQ(Combo()->itemText(1), "总馆");
    EXPECT_EQ(Session().Cache().curBranchId, 5); // the first listed, as none was current
    EXPECT_EQ(Label("companyName"), "Pellam演示公司 - 城西");
}

// With no branch to work in, the start opens command 1410 in place of 1420. The test runs it
// twice, with and without the right the branch page needs.
TEST_F(MainWindow, ACompanyWithoutBranchesGetsTheBranchPageInsteadOfTheHomePage)
{
    // Throws away the three branches from SetUp; the current id is cleared after that so it does
    // not point at one of them.
    Session().AdoptBranches({});
    testsupport::LogIn({.current = 0});
    Registered& branchPage = Register({.code = 1410, .label = "校区管理", .right = NeedsRight(88)});
    Open();
    EXPECT_EQ(branchPage.builds, 1);
    EXPECT_EQ(TabLabels(), QStringList{"校区管理"});
    EXPECT_EQ(Label("companyName"), "");

    // Without right 88 the refusal comes instead, and the window stays usable.
    dlg.reset();
    // Rights are read by position in the string: 88 characters fill positions 0 to 87, so right 88
    // is not granted.
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 2; u.strRoleValue = QString(88, QLatin1Char('1')); }});
    Open();
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, "你没有权限进行此操作");
    EXPECT_EQ(dlg->TabCtrl()->count(), 0);
}

TEST_F(MainWindow, ASkinWithoutTheBranchSelectorEndsTheStart)
{
    // Overwrites the copied skin. The labels and the cart button stay, so the branch selector is
    // what the start finds lacking.
    QFile top(g_appDir + "skin/default/top.xml");
    ASSERT_TRUE(top.open(QIODevice::WriteOnly | QIODevice::Truncate));
    top.write(R"(<Window height="80"><HorizontalLayout><Label name="companyName"/><Label name="usrLogin"/>
                 <Button name="btnCar"/></HorizontalLayout></Window>)");
    top.close();
    Open(false);
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, "皮肤文件错误");
    EXPECT_EQ(recorder.Shown()[0].caption, "错误");
    EXPECT_EQ(dlg->TabCtrl()->count(), 0); // no home page
}

TEST_F(MainWindow, ComesUpMaximisedAndTheRemindersFollowOnlyForBootY)
{
    // The reminder setting is tried twice: a lower-case "y" leaves the timer idle, the value
    // written by CfgWriteWarningBoot(true) starts it.
    std::vector<NavRequest> reminders;
    RegisterModal(818, 0, [&](QWidget* parent, const NavRequest& r) {
        EXPECT_EQ(parent, dlg.get());
        reminders.push_back(r);
    });
    ASSERT_TRUE(WritePrivateProfileText("WARNING", "BOOT", "y", g_cfgIniPath));
    Open();
    EXPECT_FALSE(dlg->WarningTimer().isActive());
    dlg.reset();

    ASSERT_TRUE(CfgWriteWarningBoot(true));
    Open();
    EXPECT_TRUE(dlg->WarningTimer().isActive());
    EXPECT_EQ(dlg->WarningTimer().interval(), 2000);
    dlg->show();
    // Maximising happens in the event loop after show(), well within the 2000 ms of the timer,
    // which is why no reminder may have run yet.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return dlg->windowState().testFlag(Qt::WindowMaximized); }));
    EXPECT_TRUE(reminders.empty());
    // This wait has to outlast the 2000 ms interval checked above.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !reminders.empty(); }));
    EXPECT_EQ(reminders[0].code, 818);
    EXPECT_EQ(reminders[0].argument, 0);
}

// ---- commands ----

TEST_F(MainWindow, APageIsBuiltOnceReactivatedAndRebuiltAfterItsTabCloses)
{
    Registered& folio = Register(kFolio);
    Open();
    Post(800, 1); // "bookAdd": the argument reaches the new page
    ASSERT_EQ(folio.builds, 1);
    FakePage* first = PageIn(800);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->built.argument, 1);
    EXPECT_EQ(TabLabels(), (QStringList{"首页", "图书信息管理"}));
    EXPECT_EQ(dlg->TabCtrl()->currentWidget(), first);

    // Going back to the home page first makes the next Post(800) prove that it brings the existing
    // page to the front.
    Post(1420);
    EXPECT_EQ(dlg->TabCtrl()->currentIndex(), 0);
    Post(800, 0);
    EXPECT_EQ(folio.builds, 1) << "an open page is only activated";
    EXPECT_EQ(dlg->TabCtrl()->currentWidget(), first);
    // Two, although one Post built the page: creating a page also activates it, and the later
    // command activates it again.
    EXPECT_EQ(first->activations.size(), 2u);

    // Only the active tab has a close button; its click closes and destroys the page.
    CLumTabBar* bar = dlg->TabCtrl()->Bar();
    EXPECT_EQ(bar->CloseButton(0), nullptr);
    QWidget* close = bar->CloseButton(1);
    ASSERT_NE(close, nullptr);
    // The QPointer turns null when the page is deleted. After the click below, first must not be
    // dereferenced any more.
    QPointer<FakePage> gone = first;
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(dlg->OpenWindow(800), nullptr);
    EXPECT_EQ(TabLabels(), QStringList{"首页"});

    Post(800, 0);
    EXPECT_EQ(folio.builds, 2);
    EXPECT_EQ(PageIn(800)->built.argument, 0);
}

// The colour follows the tab's position and repeats after three: positions 0, 1 and 2 differ, and
// position 3 has the colour of position 0.
TEST_F(MainWindow, TheTabsTakeTheThreeColoursInTurn)
{
    for (const PageEntry& e : {kFolio, kBorrow, kSale})
        Register(e);
    Open();
    for (int code : {800, 801, 804})
        Post(code);
    CLumTabBar* bar = dlg->TabCtrl()->Bar();
    EXPECT_EQ(bar->TabColor(0), QColor(121, 210, 231));
    EXPECT_EQ(bar->TabColor(1), QColor(190, 218, 153));
    EXPECT_EQ(bar->TabColor(2), QColor(255, 170, 100));
    EXPECT_EQ(bar->TabColor(3), QColor(121, 210, 231));
    // The last command posted made tab 3 the active one, hence its close button.
    EXPECT_NE(bar->CloseButton(3), nullptr);
}

// 802, 803 and 802 again give one build and three activations with modes 1, 2, 1. The tab takes
// the label of the latest command, so the page is found under 802 whichever label it shows.
TEST_F(MainWindow, ReturnAndRenewShareOnePageWithModeAndLabel)
{
    Registered& desk = Register(kReturn);
    Register(kRenew);
    Open();
    Post(802);
    Post(803);
    Post(802);
    EXPECT_EQ(desk.builds, 1);
    FakePage* page = PageIn(802);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->activations.size(), 3u);
    EXPECT_EQ(page->activations[0].mode, 1);
    EXPECT_EQ(page->activations[1].mode, 2);
    EXPECT_EQ(page->activations[2].mode, 1);
    EXPECT_EQ(TabLabels(), (QStringList{"首页", "图书归还"}));
    Post(803);
    EXPECT_EQ(TabLabels(), (QStringList{"首页", "图书续借"}));
}

TEST_F(MainWindow, ARefusedCommandBuildsNothingAndAnUnregisteredOneOpensNothing)
{
    Registered& borrow = Register(kBorrow);
    Open();
    // The rights change after the window has started, so this also shows that they are checked
    // when the command arrives. Position 8 is the right kBorrow needs; the other 199 stay granted.
    testsupport::LogIn({.user = [&](TeacherRec& u) {
                            u.uRoleId = 2;
                            u.strRoleValue = QString(200, QLatin1Char('1'));
                            u.strRoleValue[8] = QLatin1Char('0');
                        }});
    Post(801);
    EXPECT_EQ(borrow.builds, 0);
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].caption, "权限不足");

    // Drops the refusal above, so the empty check below speaks for the four harmless commands
    // alone.
    recorder.Clear();
    Post(809); // granted, but the members page is not built yet
    Post(1440);
    Post(920); // posted by the navigation, does nothing
    Post(0);
    EXPECT_TRUE(recorder.Shown().empty());
    EXPECT_EQ(TabLabels(), QStringList{"首页"});
}

TEST_F(MainWindow, ModalCommandsRunTheirDialogWithArgumentAndMode)
{
    std::vector<NavRequest> runs;
    // Code 1271 is registered with mode 1 and the others with 0, so the run records show that the
    // mode comes from the entry while the argument comes from the command.
    for (int code : {818, 900, 1271, 8080})
        RegisterModal(code, code == 1271 ? 1 : 0, [&](QWidget*, const NavRequest& r) { runs.push_back(r); });
    Open();
    Post(818, 2); // a home page tile: reminders page 2
    Post(1271);
    Post(900);
    Post(8080);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].argument, 2);
    EXPECT_EQ(runs[1].mode, 1);
    EXPECT_EQ(runs[2].code, 900);
    EXPECT_EQ(runs[3].code, 8080);
}

TEST_F(MainWindow, TheSettingsMessageOpensTheSettingsOnlyWithRight84)
{
    int runs = 0;
    RegisterPage({.code = 980, .kind = PageKind::Modal, .right = NeedsRight(84),
                  .run = [&](QWidget*, const NavRequest&) { ++runs; }});
    Open();
    // The settings have their own message beside UM_NAV_COMMAND, so Post() does not fit here; the
    // delivery works the same way.
    auto send = [this] {
        PostUm(dlg.get(), UM_OPEN_SETTINGS, 0, 0);
        QCoreApplication::sendPostedEvents(dlg.get(), UmEvent::EventType());
    };
    send();
    EXPECT_EQ(runs, 1);
    testsupport::LogIn({.user = [&](TeacherRec& u) {
                            u.uRoleId = 2;
                            u.strRoleValue = QString(200, QLatin1Char('1'));
                            u.strRoleValue[84] = QLatin1Char('0');
                        }});
    send();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(recorder.Texts(), QStringList{"你没有权限进行此操作"});
}

TEST_F(MainWindow, TheWindowFitsA1024By768Screen)
{
    // A long company name is used because the label could otherwise widen the top bar and with it
    // the least size of the window.
    testsupport::LogIn({.companyName = QStringLiteral("Pellam演示公司华东区域连锁阅读与培训中心")});
    Open();
    dlg->show();
    QCoreApplication::processEvents();
    // Takes the larger of the layout's hint and the explicit minimum in each direction, since
    // either can stop the window from shrinking.
    const QSize least = dlg->minimumSizeHint().expandedTo(dlg->minimumSize());
    EXPECT_LE(least.width(), 1024) << least.width();
    EXPECT_LE(least.height(), 768 - 40) << "room for a task bar: " << least.height();
}

TEST_F(MainWindow, TheTopBarShowsCompanyBranchAndUserWhole)
{
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.strName = QStringLiteral("管理员admin"); }});
    Open();
    // Once maximised on the test screen, the window takes each width.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dlg->isMaximized(); }));
    dlg->showNormal();
    for (const int width : {1024, 1280}) {
        SCOPED_TRACE(width);
        dlg->resize(width, 740);
        QCoreApplication::processEvents();
        ASSERT_EQ(dlg->width(), width);
        for (const char* name : {"companyName", "usrLogin"}) {
            SCOPED_TRACE(name);
            auto* label = dlg->TopBar()->findChild<QLabel*>(QLatin1String(name));
            ASSERT_NE(label, nullptr);
            ASSERT_FALSE(label->text().isEmpty());
            EXPECT_TRUE(label->isVisible());
            // A label narrower than the advance of its text would cut it off.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
            // Inside the top bar, not pushed under its buttons.
            const QRect inBar(label->mapTo(dlg->TopBar(), QPoint(0, 0)), label->size());
            EXPECT_TRUE(dlg->TopBar()->rect().contains(inBar));
            for (QAbstractButton* b : dlg->TopBar()->findChildren<QAbstractButton*>())
                EXPECT_FALSE(QRect(b->mapTo(dlg->TopBar(), QPoint(0, 0)), b->size()).intersects(inBar))
                    << b->objectName().toStdString();
        }
    }
}

TEST_F(MainWindow, TheAboutBoxRunsFromItsCommand)
{
    Open();
    bool seen = false;
    // Armed before Post(911), which does not return until the box is closed; reject() ends it.
    WhenModal([&](QWidget* modal) {
        seen = qobject_cast<CAboutDlg*>(modal) != nullptr;
        static_cast<QDialog*>(modal)->reject();
    });
    Post(911);
    EXPECT_TRUE(seen);
}

// The filter reaches the page through OpenBorrowQuery, while the plain command opens the same page
// without one. Both ways have to pass the check for right 74.
TEST_F(MainWindow, TheBorrowingQueryTakesTheFilterOnlyWithItsRight)
{
    Registered& query = Register({.code = kBorrowQueryCode, .label = "借阅查询", .right = NeedsRight(74)});
    Open();
    Post(810);
    EXPECT_EQ(query.builds, 1);
    EXPECT_TRUE(query.filters.empty());
    auto filter = std::make_unique<BorrowQueryFilterRec>();
    filter->uMemId = 42;
    dlg->OpenBorrowQuery(std::move(filter));
    // The page is open already, so the filter goes to it without another build.
    EXPECT_EQ(query.builds, 1);
    ASSERT_EQ(query.filters.size(), 1u);
    EXPECT_EQ(query.filters[0]->uMemId, 42);
    EXPECT_EQ(dlg->TabCtrl()->currentWidget(), dlg->OpenWindow(kBorrowQueryCode));

    // 74 characters cover positions 0 to 73, which leaves right 74 ungranted. The two attempts
    // below then bring one refusal each and no second filter.
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 2; u.strRoleValue = QString(74, QLatin1Char('1')); }});
    dlg->OpenBorrowQuery(std::make_unique<BorrowQueryFilterRec>());
    Post(810);
    EXPECT_EQ(query.filters.size(), 1u);
    EXPECT_EQ(recorder.Texts(), (QStringList{"你没有权限进行此操作", "你没有权限进行此操作"}));
}

TEST_F(MainWindow, SwitchingTheBranchChangesTheLabelAndTellsTheOpenPages)
{
    Register({.code = 1120, .label = "报名管理"});
    Register(kBorrow);
    Open();
    Post(1120);
    Post(801);
    // The argument is the position in the selector and not a branch id: position 2 of {1, 2, 5} is
    // branch 5.
    Post(1430, 2);
    EXPECT_EQ(Session().Cache().curBranchId, 5);
    EXPECT_EQ(Label("companyName"), "Pellam演示公司 - 城西");
    EXPECT_EQ(PageIn(1120)->events, std::vector<PageEvent>{PageEvent::BranchSwitched});
    EXPECT_EQ(PageIn(801)->events, std::vector<PageEvent>{PageEvent::BranchSwitched});
    Post(1430, 7); // no such item
    EXPECT_EQ(Session().Cache().curBranchId, 5);
}

// The reverse direction of the test above: the session changes the branch, and label and selector
// follow. Branch 5 is at index 2 and branch 1 at index 0.
TEST_F(MainWindow, TheTopBarFollowsTheBranchMadeCurrentElsewhere)
{
    Open();
    ASSERT_EQ(Combo()->currentIndex(), 1);
    // The session's update, as a page or the start-up makes it: no command of the selector.
    Session().SetCurrentBranch(5);
    EXPECT_EQ(Label("companyName"), "Pellam演示公司 - 城西");
    EXPECT_EQ(Combo()->currentIndex(), 2);
    EXPECT_EQ(g_appCache->curBranchId, 5);
    Session().SetCurrentBranch(1);
    EXPECT_EQ(Label("companyName"), "Pellam演示公司 - 总馆");
    EXPECT_EQ(Combo()->currentIndex(), 0);
    EXPECT_EQ(g_appCache->curBranchId, 1);
}

TEST_F(MainWindow, PageServicesReachOnlyOpenPages)
{
    Register({.code = 807, .label = "押金管理"});
    Register(kBorrow);
    Open();
    dlg->RefreshDepositPage(); // closed: nothing
    dlg->ClearBorrowPicker();
    Post(807);
    Post(801);
    dlg->RefreshDepositPage();
    dlg->ClearBorrowPicker();
    // Both open pages hear both events, in the order of the calls. The two calls made before the
    // pages were open are not delivered later, or there would be four entries.
    const std::vector<PageEvent> both{PageEvent::RefreshDeposits, PageEvent::ClearMemberPicker};
    EXPECT_EQ(PageIn(807)->events, both);
    EXPECT_EQ(PageIn(801)->events, both);
}

TEST_F(MainWindow, HidingTheTreeGivesTheTabsTheWidthAndShowingItRestoresTheSplitter)
{
    Open();
    dlg->resize(1200, 700);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    dlg->Splitter()->setSizes({260, 900});
    QCoreApplication::processEvents();
    // Fatal because the restored width is compared with 260 below; if the splitter had adjusted
    // the sizes, that check would prove nothing.
    ASSERT_EQ(dlg->Splitter()->sizes().value(0), 260);

    Post(940);
    QCoreApplication::processEvents();
    EXPECT_FALSE(dlg->TreeShown());
    EXPECT_TRUE(dlg->LeftNav()->isHidden());
    EXPECT_EQ(dlg->TabCtrl()->width(), dlg->Splitter()->width());

    dlg->resize(1300, 700); // the window may change while the tree is away
    QCoreApplication::processEvents();
    Post(940);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg->TreeShown());
    EXPECT_FALSE(dlg->LeftNav()->isHidden());
    // The tree gets its old 260 back although the window grew from 1200 to 1300 meanwhile; the
    // tabs take the difference.
    EXPECT_EQ(dlg->Splitter()->sizes().value(0), 260);
}

TEST_F(MainWindow, EnterAndEscNeitherCloseTheWindowNorPressADefaultButton)
{
    Register(kFolio);
    Open();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    Post(800);
    FakePage* page = PageIn(800);
    // Each key goes to the edit inside a page and to the window itself, since a plain QDialog
    // treats Enter as its default button and Esc as reject.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(page->edit, key);
        QTest::keyClick(dlg.get(), key);
    }
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(page->clicks, 0);
    // No close question either, so the keys did not even try to close the window.
    EXPECT_TRUE(recorder.Shown().empty());
}

// A dialog opened over a page (the payment dialog's disabled channels) paints its disabled
// captions in the window background's readable grey: nothing of the main window changes how
// the windows over its pages are drawn.
TEST_F(MainWindow, ADialogOverAPagePaintsItsDisabledCaptionsReadable)
{
    Register(kFolio);
    Open();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    Post(800);
    FakePage* page = PageIn(800);
    ASSERT_NE(page, nullptr);
    // Made a child of the page, so whatever the main window passes down to its children would
    // reach this dialog too.
    QDialog over(page);
    ApplyWindowBackground(&over);
    auto* layout = new QVBoxLayout(&over);
    auto* box = new QCheckBox(QStringLiteral("账户余额"));
    auto* label = new QLabel(QStringLiteral("账户余额"));
    layout->addWidget(box);
    layout->addWidget(label);
    box->setEnabled(false);
    label->setEnabled(false);
    over.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&over));
    // The contrast is measured against this colour, so it has to match what ApplyWindowBackground
    // paints.
    const QColor back(135, 206, 235);
    // The box's square keeps the style's light colours; only its text is measured.
    const int text = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) + 4;
    EXPECT_GE(painted::StrongestContrast(box->grab().toImage(), back, text), 3.0);
    EXPECT_GE(painted::StrongestContrast(label->grab().toImage(), back), 3.0);
}

// ---- carts ----

TEST_F(MainWindow, CartsParkReturnAndShowTheirCountOnTheBadge)
{
    for (const PageEntry& e : {kBorrow, kSale, kReturn})
        Register(e);
    // Registered without the cart hook, to stand for a page that takes no part in cart changes.
    Register(kFolio, false);
    Open();
    MemberCardRec* a = AddCard(2, 11);
    MemberCardRec* b = AddCard(2, 12);
    Post(801);
    Post(804);
    Post(800);

    EXPECT_EQ(Label("btnCar"), FormatCartBadge(0));
    EXPECT_EQ(dlg->SetCurrentCart(a), 1);
    LibBookRec copy;
    copy.lbk_uId = 3;
    copy.lbk_uLibId = 2;
    // Items are put straight into the card, which tells nobody; the badge changes with the
    // UpdateCartBadge call that follows.
    a->cartItems.push_back(CartItem::MakeBorrow(copy));
    dlg->UpdateCartBadge();
    EXPECT_EQ(Label("btnCar"), FormatCartBadge(1));
    EXPECT_TRUE(dlg->IsInCartToBorrow(&copy));

    dlg->SetCurrentCart(b); // A parked
    EXPECT_EQ(dlg->CurrentCard(), b);
    EXPECT_EQ(dlg->FindParkedCart(a), 0);
    // The copy is still in the parked cart, so the answer covers the current cart alone.
    EXPECT_FALSE(dlg->IsInCartToBorrow(&copy));
    EXPECT_EQ(Label("btnCar"), FormatCartBadge(1)) << "SetCurrentCart leaves the badge to the desks";
    dlg->UpdateCartBadge();
    EXPECT_EQ(Label("btnCar"), FormatCartBadge(0));

    // The open desks heard of every change; other pages did not.
    EXPECT_EQ(PageIn(801)->members, (std::vector<MemberCardRec*>{a, b}));
    EXPECT_EQ(PageIn(804)->members, (std::vector<MemberCardRec*>{a, b}));
    EXPECT_TRUE(PageIn(800)->members.empty());

    dlg->NextCart(); // after a checkout: A comes back and the badge follows
    EXPECT_EQ(dlg->CurrentCard(), a);
    EXPECT_EQ(Label("btnCar"), FormatCartBadge(1));
    // The first card still holds its item but is not parked again. With no other cart waiting, the
    // current card becomes null, and the desks are told so.
    dlg->NextCart();
    EXPECT_EQ(dlg->CurrentCard(), nullptr);
    EXPECT_EQ(Label("btnCar"), FormatCartBadge(0));
    EXPECT_EQ(PageIn(801)->members.back(), nullptr);
    // A desk opened later hears of changes from then on.
    Post(802);
    dlg->SetCurrentCart(b);
    EXPECT_EQ(PageIn(802)->members, std::vector<MemberCardRec*>{b});
}

// The hook calls SetCurrentCart from inside the notification, as a desk that selects the member
// does. Were that to notify again, the calls would never end.
TEST_F(MainWindow, ADeskThatChoosesItsMemberAgainDoesNotStartAnotherRound)
{
    int calls = 0;
    RegisterPage({.code = 801, .create = [](const NavRequest& r) { return std::make_unique<FakePage>(r); },
                                    .cartChanged = [&](QWidget&, MemberCardRec* card) {
                                        ++calls;
                                        g_mainDlg->SetCurrentCart(card);
                                    }});
    Open();
    Post(801);
    dlg->SetCurrentCart(AddCard(2, 11));
    EXPECT_EQ(calls, 1);
}

TEST_F(MainWindow, TheCartWindowIsBuiltOnceAndRefreshedOnChanges)
{
    // A Window entry is no tab: it becomes a top-level window whose parent is the main window, and
    // OpenWindow finds it by its code as it finds pages.
    Registered& cartWindow = Register({.code = kCartWindowCode, .kind = PageKind::Window});
    Open();
    dlg->show();
    Post(970);
    Post(970);
    EXPECT_EQ(cartWindow.builds, 1);
    FakePage* window = PageIn(kCartWindowCode);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), dlg.get());
    EXPECT_TRUE(window->isVisible());
    dlg->SetCurrentCart(AddCard(2, 11));
    dlg->NextCart();
    MemberCardRec* card = Session().Cache().FindCachedCard(11, 2);
    // The window was open for both changes: the card when it became current, then null from
    // NextCart, as no cart was parked.
    EXPECT_EQ(window->members, (std::vector<MemberCardRec*>{card, nullptr}));
}

// ---- closing ----

TEST_F(MainWindow, ClosingAsksAndOnlyYesCloses)
{
    Open();
    dlg->show();
    recorder.Answer(IDNO);
    dlg->close();
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, "是否真的要退出");
    EXPECT_EQ(recorder.Shown()[0].caption, "提示");
    // The low four bits hold the button set of a message box type; the icon bits are left out of
    // the comparison.
    EXPECT_EQ(recorder.Shown()[0].type & 0xF, MB_YESNO);

    recorder.Clear();
    // Post delivers the command, but the close it triggers is still queued, so the question
    // appears with processEvents. After Clear the recorder answers Yes again, and the window
    // closes.
    Post(910); // posted: the question comes once the handler has returned
    EXPECT_TRUE(recorder.Shown().empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.Texts(), QStringList{"是否真的要退出"});
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(MainWindow, AnUnsettledCartShowsTheCartWindowAndWarns)
{
    Registered& cartWindow = Register({.code = kCartWindowCode, .kind = PageKind::Window});
    Open();
    dlg->show();
    MemberCardRec* a = AddCard(2, 11);
    dlg->SetCurrentCart(a);
    // One item that is not checked out is enough to replace the plain question by the warning.
    a->cartItems.push_back(CartItem::MakeReturn(BorrowRec{}));
    recorder.Answer(IDNO);
    dlg->close();
    EXPECT_TRUE(dlg->isVisible());
    // The cart window was not open before; the attempt to close builds and shows it, so the user
    // sees what is unsettled.
    EXPECT_EQ(cartWindow.builds, 1);
    EXPECT_TRUE(PageIn(kCartWindowCode)->isVisible());
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text,
              "小推车里有未结算项目，这些项目没有真正完成，\r\n如果强制关闭程序会造成这些数据错误\r\n是否要强制退出程序？");
    EXPECT_EQ(recorder.Shown()[0].caption, "提示");
    EXPECT_EQ(recorder.Shown()[0].type, MB_YESNO | MB_ICONERROR);
    EXPECT_EQ(a->cartItems.size(), 1u) << "No keeps the cart";
}

// Carts end up in three states: parked, current, and dropped with a hold still on it. Copies 1, 2
// and 3 must all be released, so the search cannot stop at the current and parked carts.
TEST_F(MainWindow, ClosingReleasesTheCopiesHeldByEveryCart)
{
    Open();
    dlg->show();
    auto borrow = [](MemberCardRec* card, int copyId) {
        LibBookRec c;
        c.lbk_uId = copyId;
        c.lbk_uLibId = 2;
        card->cartItems.push_back(CartItem::MakeBorrow(c));
    };
    MemberCardRec* parked = AddCard(2, 11);
    MemberCardRec* dropped = AddCard(2, 12);
    MemberCardRec* current = AddCard(2, 13);
    dlg->SetCurrentCart(parked);
    borrow(parked, 1);
    dlg->SetCurrentCart(dropped);
    borrow(dropped, 2);
    dlg->SetCurrentCart(nullptr); // dropped without parking: its hold stays
    dlg->SetCurrentCart(current);
    borrow(current, 3);
    LibBookRec bought;
    bought.lbk_uId = 4;
    current->cartItems.push_back(CartItem::MakeBuy(bought)); // a purchase holds nothing

    dlg->close(); // the recorder answers Yes
    EXPECT_FALSE(dlg->isVisible());
    // The order of release is not part of the check, so the ids are sorted before they are
    // compared.
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(parked->cartItems.empty());
    EXPECT_TRUE(current->cartItems.empty());
}

// A right password leaves the window open; three wrong ones close it and release the held copy,
// without the close question.
TEST_F(MainWindow, ThreeWrongPasswordsAtTheLockScreenEndTheSession)
{
    // The lock screen compares against the password typed at login, which this sets in place of a
    // real login.
    Session().SetTypedPassword(QStringLiteral("tessel123"));
    Open();
    dlg->show();
    MemberCardRec* a = AddCard(2, 11);
    dlg->SetCurrentCart(a);
    LibBookRec c;
    c.lbk_uId = 8;
    a->cartItems.push_back(CartItem::MakeBorrow(c));

    // The right password first: the window stays.
    WhenModal([](QWidget* modal) {
        // ASSERT_NE leaves only this lambda, not the test, but its failure is still recorded.
        auto* unlock = qobject_cast<CDlgUnlock*>(modal);
        ASSERT_NE(unlock, nullptr);
        unlock->PasswordEdit()->setText(QStringLiteral("tessel123"));
        unlock->accept();
    });
    Post(950);
    EXPECT_TRUE(dlg->isVisible());

    WhenModal([](QWidget* modal) {
        auto* unlock = qobject_cast<CDlgUnlock*>(modal);
        ASSERT_NE(unlock, nullptr);
        // accept() with a wrong password keeps the dialog up and counts one try, so a single
        // callback can use up all of them. The texts count down 2, 1, 0.
        for (int i = 0; i < CDlgUnlock::kMaxTries; ++i) {
            unlock->PasswordEdit()->setText(QStringLiteral("wrong"));
            unlock->accept();
        }
    });
    Post(950);
    EXPECT_FALSE(dlg->isVisible());
    // The full list of messages: the close question is not among them, although the cart still
    // holds an item.
    EXPECT_EQ(recorder.Texts(), (QStringList{"你还有2次机会", "你还有1次机会", "你还有0次机会"}));
    EXPECT_EQ(released, std::vector<int>{8});
    // Takes the typed password out of the session again, so that it is not left there after this
    // test.
    Session().SetTypedPassword({});
}

} // namespace
