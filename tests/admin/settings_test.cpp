// The system settings window: the reminder thresholds, the system parameters page with
// the branch record on the server, and the lookup-list entry dialog.
#include "admin/basewarnings.h"
#include "admin/dbsettings.h"
#include "admin/libmanage.h"
#include "admin/syscompanyinfo.h"
#include "admin/syssettings.h"
#include "data/store/orgstore.h"
#include "ui/lumtabctrl.h"
#include "ui/varedit.h"

#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/records/records_org.h"
#include "platform/appdir.h"
#include "platform/clock.h"
#include "platform/inifile.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace settings_test {

namespace {

using testsupport::MsgRecorder;

// Reads the file directly, past the pages under test. The default text tells a key that was never
// written from one stored empty.
QString Raw(const char* section, const char* key)
{
    return GetPrivateProfileText(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<missing>"),
                                 1000, g_cfgIniPath);
}

// A failed ASSERT leaves only this helper, not the calling test, and needs the function to return
// void.
void Put(const char* section, const char* key, const QString& value)
{
    ASSERT_TRUE(WritePrivateProfileText(QString::fromLatin1(section), QString::fromLatin1(key), value, g_cfgIniPath));
}

// Clean globals with a cfg.ini of its own, and a logged-in user with the given rights.
class CfgFixture {
public:
    // The login runs in the constructor body, after globals_ has been built, so it lands on the
    // clean globals and is not wiped by them.
    CfgFixture() { testsupport::LogIn({.user = [](TeacherRec& u) { u.uRoleId = 1; }}); }
    // Tests use this to prove that nothing was written: the file is absent until the first key is
    // stored.
    bool Exists() const { return QFile::exists(g_cfgIniPath); }
    QString Path(const QString& name) const { return globals_.Path(name); }

private:
    testsupport::AppGlobals globals_;
};

// ---- reminder settings ----

class ReminderPage : public ::testing::Test {
protected:
    CfgFixture cfg;
    MsgRecorder recorder;
};

// These are the values for absent keys. They differ from what a badly formed stored value gives: a
// missing EXPDAYS shows 30, a stored "45x" shows 0.
TEST_F(ReminderPage, WithoutCfgIniShowsTheDefaults)
{
    ASSERT_FALSE(cfg.Exists());
    CDlgBaseWarnings page;
    EXPECT_EQ(page.MemEdit()->text(), "0");
    EXPECT_EQ(page.BirthEdit()->text(), "0");
    EXPECT_EQ(page.BookEdit()->text(), "0");
    EXPECT_EQ(page.BkKuCunEdit()->text(), "0");
    EXPECT_EQ(page.CiKaEdit()->text(), "1");
    EXPECT_EQ(page.ExpDaysEdit()->value(), 30);
    EXPECT_EQ(page.KeShiLeftEdit()->text(), "3");
    EXPECT_FALSE(page.BootCheck()->isChecked());
    EXPECT_FALSE(cfg.Exists()) << "opening the page writes nothing";
}

TEST_F(ReminderPage, StoredValuesAreShownByTheirOwnRules)
{
    // The thresholds show "0" unless they convert strictly to non-zero; KESHILEFT as read;
    // EXPDAYS strictly; BOOT only for exactly "Y".
    Put("WARNING", "MEM", "3a");
    Put("WARNING", "BIRTH", "+4");
    Put("WARNING", "BOOK", "12");
    Put("WARNING", "BKKUCUN", "abc");
    // A stored 0 must stay 0; the default of 1 applies only when the key is missing.
    Put("WARNING", "CiKa", "0");
    Put("WARNING", "EXPDAYS", "45x");
    Put("WARNING", "KESHILEFT", "2b");
    Put("WARNING", "BOOT", "y");
    CDlgBaseWarnings page;
    EXPECT_EQ(page.MemEdit()->text(), "0");
    EXPECT_EQ(page.BirthEdit()->text(), "0");
    EXPECT_EQ(page.BookEdit()->text(), "12");
    EXPECT_EQ(page.BkKuCunEdit()->text(), "0");
    EXPECT_EQ(page.CiKaEdit()->text(), "0");
    EXPECT_EQ(page.ExpDaysEdit()->value(), 0);
    EXPECT_EQ(page.KeShiLeftEdit()->text(), "2b");
    EXPECT_FALSE(page.BootCheck()->isChecked());

    Put("WARNING", "BOOT", "Y");
    // The page reads its settings while it is built, so a new one is needed to see the changed
    // key.
    CDlgBaseWarnings again;
    EXPECT_TRUE(again.BootCheck()->isChecked());
}

TEST_F(ReminderPage, SaveWritesEveryKeyAsTypedAndSaysSo)
{
    CDlgBaseWarnings page;
    page.MemEdit()->setText("7");
    page.BirthEdit()->setText("2");
    // Save does not check the thresholds. The same text is stored whole here and shown as 0 when
    // the page is reopened below.
    page.BookEdit()->setText("3a");
    page.BkKuCunEdit()->setText("5");
    page.CiKaEdit()->setText("4");
    page.ExpDaysEdit()->setValue(60);
    page.KeShiLeftEdit()->setText("8");
    page.BootCheck()->setChecked(true);
    page.Save();

    EXPECT_EQ(Raw("WARNING", "MEM"), "7");
    EXPECT_EQ(Raw("WARNING", "BIRTH"), "2");
    EXPECT_EQ(Raw("WARNING", "BOOK"), "3a") << "a threshold is stored as typed";
    EXPECT_EQ(Raw("WARNING", "BKKUCUN"), "5");
    EXPECT_EQ(Raw("WARNING", "CiKa"), "4");
    EXPECT_EQ(Raw("WARNING", "EXPDAYS"), "60");
    EXPECT_EQ(Raw("WARNING", "KESHILEFT"), "8");
    EXPECT_EQ(Raw("WARNING", "BOOT"), "Y");
    // One message for the whole save, not one for each key.
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, "提醒设置保存成功，下次将按照新设置参数提醒您！");
    EXPECT_EQ(recorder.Shown()[0].caption, "提示");

    page.BootCheck()->setChecked(false);
    page.Save();
    // Unticking writes "N" over the old value; the key is not removed.
    EXPECT_EQ(Raw("WARNING", "BOOT"), "N");
    // What was saved reads back on the next opening, "3a" shown as 0.
    CDlgBaseWarnings reopened;
    EXPECT_EQ(reopened.BookEdit()->text(), "0");
    EXPECT_EQ(reopened.MemEdit()->text(), "7");
    EXPECT_EQ(reopened.ExpDaysEdit()->value(), 60);
}

TEST_F(ReminderPage, AnUnwritableFileIsNotReportedAsSaved)
{
    // A plain file stands where the folder should be.
    QFile plain(cfg.Path(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The path runs through a regular file as if it were a folder, so the file cannot be created
    // and the writes fail.
    g_cfgIniPath = cfg.Path(QStringLiteral("plain/cfg.ini"));
    CDlgBaseWarnings page;
    page.Save();
    // Exactly one message, the failure; the success text must not appear beside it.
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, "提醒设置保存失败");
}

// ---- system parameters: the plain rules ----

CompanyInfoForm FullForm()
{
    // A form that passes every check, with its dates in order; tests blank or change single fields
    // from here.
    CompanyInfoForm f;
    f.name = "晨光书苑";
    f.shortName = "晨光";
    f.addr = "江苏省.南京市.鼓楼区";
    f.linker = "李明";
    f.phone = "13800000001";
    f.from = QDate(2026, 1, 10);
    f.to = QDate(2026, 2, 10);
    return f;
}

TEST(CompanyInfoRules, EmptyFieldsAreListedInOrderAndTheShortNameIsOptional)
{
    CompanyInfoForm f = FullForm();
    // The short name is the one text that may stay empty, so the result is still an empty string.
    f.shortName.clear();
    EXPECT_EQ(CompanyFormProblems(f), "");
    f.name.clear();
    f.phone.clear();
    // Each problem brings its own line break before and after, so two in a row are separated by a
    // blank line. They follow the order of the form, not the order in which the fields were
    // cleared.
    EXPECT_EQ(CompanyFormProblems(f), "\r\n馆名不能为空，请填写真实的馆名\r\n"
                                      "\r\n电话非常重要，将会作为您馆的唯一标识，请认真填写\r\n");
    // A form without any content yields four problems for five texts, and none about the dates,
    // which Save checks separately.
    f = CompanyInfoForm{};
    EXPECT_EQ(CompanyFormProblems(f), "\r\n馆名不能为空，请填写真实的馆名\r\n"
                                      "\r\n地址不能为空 请以 xxx省.xxx市.xxx区 的形式填写地址\r\n"
                                      "\r\n联系人不能为空\r\n"
                                      "\r\n电话非常重要，将会作为您馆的唯一标识，请认真填写\r\n");
}

TEST(CompanyInfoRules, EachOfTheFiveTextsTakesPartInTheComparison)
{
    const CompanyInfoForm base = FullForm();
    BranchRec branch;
    // Copying first makes the branch equal to the form, so any difference found later comes from
    // the one altered field.
    CopyBranchTexts(base, branch);
    EXPECT_FALSE(BranchTextsDiffer(base, branch));
    // Pointers to members let one loop change each text in turn. A text added to the form and to
    // the comparison needs an entry here too.
    QString CompanyInfoForm::*fields[] = {&CompanyInfoForm::name, &CompanyInfoForm::shortName,
                                          &CompanyInfoForm::addr, &CompanyInfoForm::linker,
                                          &CompanyInfoForm::phone};
    for (auto field : fields) {
        // A fresh copy for every round keeps earlier changes out, so each field has to be noticed
        // by itself.
        CompanyInfoForm changed = base;
        changed.*field += "x";
        EXPECT_TRUE(BranchTextsDiffer(changed, branch));
    }
}

// With unit 1, amounts below 1 become 1: 0.5 and 0 give 1, while 2 stays. With unit 0 the amount
// passes untouched, so 0.5 remains 0.5.
TEST(CompanyInfoRules, TheCopiesUnitRaisesAnAmountBelowOne)
{
    EXPECT_EQ(AmountForUnit(1, 0.5f), 1.0f);
    EXPECT_EQ(AmountForUnit(1, 0.0f), 1.0f);
    EXPECT_EQ(AmountForUnit(1, 2.0f), 2.0f);
    EXPECT_EQ(AmountForUnit(0, 0.5f), 0.5f);
}

// ---- system parameters: the page against the server ----

constexpr int kCompany = 71;
// The SQL texts below spell this id out as 701 and the company as 71; change them together.
constexpr int kBranch = 701;

class CompanyInfoPage : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // Empties the whole table, not only this company's rows, so the fixed id 701 can be
        // inserted again.
        ASSERT_EQ(Exec("DELETE FROM librarys"), 0);
        ASSERT_EQ(Exec("INSERT INTO librarys (lb_uId, lb_uCompId, lb_strName, lb_strShortName, lb_strAddr,"
                       " lb_strLinker, lb_strPhone, lb_strMemo) VALUES (701, 71, '晨光书苑', '晨光',"
                       " '江苏省.南京市.鼓楼区', '李明', '13800000001', '备注')"),
                  0);
        testsupport::LogIn({.company = kCompany, .current = kBranch});
        auto cache = std::make_unique<BranchCache>(kBranch);
        // The cached record is read back through the store, so cache and server start out equal
        // and an untouched page has no changed texts.
        cache->branch = COrgStore(*store).GetBranch(kBranch);
        ASSERT_TRUE(cache->branch);
        // Taken before the cache entry is moved away. Moving the owner does not move the record,
        // so the pointer stays good as long as the entry is cached.
        branch_ = cache->branch.get();
        testsupport::CacheBranch(std::move(cache));
        // Fixes today at 2026-03-01, the day an empty holiday date is shown as.
        SetClockSource([] { return QDateTime(QDate(2026, 3, 1), QTime(9, 0)); });
    }

    // The callback counts how often the page announces a changed branch, so a test can tell a save
    // that touched the branch from one that wrote only the settings file.
    std::unique_ptr<CDlgSysCompanyInfo> MakePage()
    {
        return std::make_unique<CDlgSysCompanyInfo>(nullptr, [this] { ++branchChanges_; });
    }

    CfgFixture cfg;
    MsgRecorder recorder;
    // Points at the cached record, through which tests see whether a save reached the cache; it is
    // not owned here.
    BranchRec* branch_ = nullptr;
    int branchChanges_ = 0;
};

// The holiday days are shown and saved again: a day past 2038 stays itself.
TEST_F(CompanyInfoPage, HolidayDaysPast2038OpenAsStored)
{
    // Both days lie beyond January 2038, where a signed 32-bit count of seconds ends, so a detour
    // through such a count would alter them.
    Put("holiday", "from", "2040-03-01");
    Put("holiday", "to", "9999-12-31");
    auto page = MakePage();
    EXPECT_EQ(page->FromPicker()->date(), QDate(2040, 3, 1));
    EXPECT_EQ(page->ToPicker()->date(), QDate(9999, 12, 31));
}

TEST_F(CompanyInfoPage, OpensWithTheBranchAndTheStoredSettings)
{
    Put("holiday", "use", "1");
    Put("holiday", "from", "2026-01-10");
    Put("holiday", "mode", "1");
    Put("holiday", "bkAdd", "2.5");
    Put("bookedit", "author", "1");
    // Only the whole text counts as a number, so "1a" leaves the box unticked although it begins
    // like a set flag.
    Put("bookedit", "price", "1a");
    auto page = MakePage();
    EXPECT_EQ(page->NameEdit()->text(), "晨光书苑");
    EXPECT_EQ(page->ShortNameEdit()->text(), "晨光");
    EXPECT_EQ(page->AddrEdit()->text(), "江苏省.南京市.鼓楼区");
    EXPECT_EQ(page->LinkerEdit()->text(), "李明");
    EXPECT_EQ(page->PhoneEdit()->text(), "13800000001");
    EXPECT_TRUE(page->HolidayCheck()->isChecked());
    EXPECT_EQ(page->FromPicker()->date(), QDate(2026, 1, 10));
    // No "to" was stored, so the picker takes its day from the clock fixed in SetUp.
    EXPECT_EQ(page->ToPicker()->date(), QDate(2026, 3, 1)) << "an empty day is today";
    EXPECT_EQ(page->UnitList()->currentIndex(), 1);
    EXPECT_EQ(page->AmountEdit()->text(), "2.5");
    EXPECT_TRUE(page->AmountEdit()->isEnabled());
    EXPECT_TRUE(page->AuthorCheck()->isChecked());
    EXPECT_FALSE(page->PriceCheck()->isChecked()) << "flags convert strictly";
    EXPECT_FALSE(page->ShelfCheck()->isChecked());

    // Switching the raise off disables its controls but does not clear them: the stored 2.5 is
    // still shown.
    Put("holiday", "use", "0");
    auto off = MakePage();
    EXPECT_FALSE(off->AmountEdit()->isEnabled());
    EXPECT_FALSE(off->FromPicker()->isEnabled());
    EXPECT_FALSE(off->UnitList()->isEnabled());
    EXPECT_EQ(off->AmountEdit()->text(), "2.5");
}

TEST_F(CompanyInfoPage, UnchangedTextsWriteOnlyCfgIniInTheirFormats)
{
    auto page = MakePage();
    // A click goes through the page's click handling, which checks the right and enables the
    // controls; setChecked would not emit clicked.
    page->HolidayCheck()->click();
    page->FromPicker()->setDate(QDate(2026, 4, 1));
    page->ToPicker()->setDate(QDate(2026, 4, 30));
    page->AmountEdit()->setText("1.5");
    page->ShelfCheck()->setChecked(true);
    page->PressCheck()->setChecked(true);
    EXPECT_EQ(page->Save(), CompanySaveResult::Saved);

    // The texts still match the cached branch, so Save skips the server and the callback but
    // writes the settings all the same.
    EXPECT_EQ(branchChanges_, 0) << "the branch record is not written";
    EXPECT_EQ(Raw("app", "title"), "晨光书苑");
    EXPECT_EQ(Raw("app", "usrName"), "李明");
    EXPECT_EQ(Raw("app", "addr"), "江苏省.南京市.鼓楼区");
    EXPECT_EQ(Raw("app", "phone"), "13800000001");
    EXPECT_EQ(Raw("holiday", "use"), "1");
    EXPECT_EQ(Raw("holiday", "mode"), "0");
    EXPECT_EQ(Raw("holiday", "from"), "2026-04-01");
    EXPECT_EQ(Raw("holiday", "to"), "2026-04-30");
    // The amount is stored with two decimals, so "1.5" becomes "1.50".
    EXPECT_EQ(Raw("holiday", "bkAdd"), "1.50");
    EXPECT_EQ(Raw("bookedit", "shujia"), "1");
    // Boxes left unticked are written as "0", so the file holds all five flags after a save.
    EXPECT_EQ(Raw("bookedit", "bkCls"), "0");
    EXPECT_EQ(Raw("bookedit", "author"), "0");
    EXPECT_EQ(Raw("bookedit", "press"), "1");
    EXPECT_EQ(Raw("bookedit", "price"), "0");
    EXPECT_EQ(recorder.Texts(), QStringList{"保存成功"});
}

TEST_F(CompanyInfoPage, AChangedShortNameIsSavedToTheBranch)
{
    auto page = MakePage();
    page->ShortNameEdit()->setText("晨光分馆");
    EXPECT_EQ(page->Save(), CompanySaveResult::Saved);
    EXPECT_EQ(Scalar("SELECT lb_strShortName FROM librarys WHERE lb_uId=701"), "晨光分馆");
    // The update must not blank columns that the page does not show.
    EXPECT_EQ(Scalar("SELECT lb_strMemo FROM librarys WHERE lb_uId=701"), "备注") << "other columns kept";
    // The record is updated in place, so holders of a pointer to the cached branch see the new
    // text.
    EXPECT_EQ(branch_->lb_strShortName, "晨光分馆");
    EXPECT_EQ(branchChanges_, 1);
    EXPECT_EQ(recorder.Texts(), QStringList{"保存成功"});
}

TEST_F(CompanyInfoPage, TheDateRangeIsCheckedOnlyWhenTheRaiseIsOn)
{
    auto page = MakePage();
    // A changed text makes Save write the branch as well. Using a different phone in each half
    // tells the two saves apart afterwards.
    page->PhoneEdit()->setText("13800000009");
    page->FromPicker()->setDate(QDate(2026, 5, 10));
    page->ToPicker()->setDate(QDate(2026, 5, 1));
    EXPECT_EQ(page->Save(), CompanySaveResult::Saved) << "off: a reversed range is accepted";
    EXPECT_EQ(Raw("holiday", "from"), "2026-05-10");
    EXPECT_EQ(Raw("holiday", "to"), "2026-05-01");

    recorder.Clear();
    // Turns the raise on, from which point the order of the two days matters.
    page->HolidayCheck()->click();
    page->PhoneEdit()->setText("13800000008");
    page->FromPicker()->setDate(QDate(2026, 6, 10));
    page->ToPicker()->setDate(QDate(2026, 6, 1));
    EXPECT_EQ(page->Save(), CompanySaveResult::BadRange);
    EXPECT_EQ(recorder.Texts(), QStringList{"开始时间晚于结束时间"});
    // The branch is written before the range is checked and the settings file after it. A bad
    // range therefore stops halfway: the server has the phone ending in 8, the file still the one
    // ending in 9.
    EXPECT_EQ(Scalar("SELECT lb_strPhone FROM librarys WHERE lb_uId=701"), "13800000008")
        << "the branch record stays saved";
    EXPECT_EQ(Raw("holiday", "from"), "2026-05-10") << "cfg.ini is not written";
    EXPECT_EQ(Raw("app", "phone"), "13800000009");
}

TEST_F(CompanyInfoPage, FormProblemsAndMissingRightsWriteNothing)
{
    auto page = MakePage();
    // Two empty fields must give one message that carries both problems.
    page->NameEdit()->setText("");
    page->LinkerEdit()->setText("");
    EXPECT_EQ(page->Save(), CompanySaveResult::FormProblems);
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, "\r\n馆名不能为空，请填写真实的馆名\r\n\r\n联系人不能为空\r\n");
    EXPECT_EQ(recorder.Shown()[0].caption, "提示");

    recorder.Clear();
    // Leaves role 1 so that the rights string decides. Eighty-four characters cover positions 0 to
    // 83 only, and a position past the end counts as not granted even when all the others are.
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 5; }});
    // position 84 lies beyond the string
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.strRoleValue = QString(84, QLatin1Char('1')); }});
    // Fills the fields again so that the form check passes and only the missing right can stop the
    // save.
    page->NameEdit()->setText("新馆名");
    page->LinkerEdit()->setText("王红");
    EXPECT_EQ(page->Save(), CompanySaveResult::NoRight);
    EXPECT_EQ(recorder.Texts(), QStringList{"你没有权限进行此操作"});
    EXPECT_EQ(Scalar("SELECT lb_strName FROM librarys WHERE lb_uId=701"), "晨光书苑");
    EXPECT_FALSE(cfg.Exists());
    EXPECT_EQ(branchChanges_, 0);
}

TEST_F(CompanyInfoPage, ARefusedRaiseClickPutsTheStoredStateBack)
{
    // Ninety zeros include position 84, so this refusal comes from a '0' and not from a string
    // that is too short.
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 5; u.strRoleValue = QString(90, QLatin1Char('0')); }});
    auto page = MakePage();
    // Qt flips the box before the handler runs, so a refusal has to set it back; with nothing
    // stored, that means off.
    page->HolidayCheck()->click();
    EXPECT_FALSE(page->HolidayCheck()->isChecked());
    EXPECT_FALSE(page->AmountEdit()->isEnabled());
    EXPECT_EQ(recorder.Texts(), QStringList{"你没有权限进行此操作"});

    // Writes into the string set by the login above, which must still have its ninety characters.
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.strRoleValue[84] = QLatin1Char('1'); }});
    // The same page now accepts the click, so the right is looked up at each click and not once
    // when the page is built.
    page->HolidayCheck()->click();
    EXPECT_TRUE(page->HolidayCheck()->isChecked());
    EXPECT_TRUE(page->AmountEdit()->isEnabled());
}

TEST_F(CompanyInfoPage, ChoosingCopiesRaisesHalfACopyToOne)
{
    auto page = MakePage();
    // The unit list is disabled until the raise is on, and a disabled list would ignore the key
    // press below.
    page->HolidayCheck()->click();
    // With no stored amount the page starts at 0.5, which is what the change of unit has to raise.
    ASSERT_EQ(page->AmountEdit()->text(), "0.5");
    page->UnitList()->setFocus();
    // A real key press makes the change arrive as the user's own choice. The step goes from unit 0
    // to unit 1, where AmountForUnit(1, 0.5) gives 1.
    QTest::keyClick(page->UnitList(), Qt::Key_Down);
    ASSERT_EQ(page->UnitList()->currentIndex(), 1);
    EXPECT_EQ(page->AmountEdit()->text(), "1");
    EXPECT_EQ(page->Save(), CompanySaveResult::Saved);
    EXPECT_EQ(Raw("holiday", "bkAdd"), "1.00");
    EXPECT_EQ(Raw("holiday", "mode"), "1");
}

TEST_F(CompanyInfoPage, AFailedBranchWriteIsReportedAndLeavesTheCacheAlone)
{
    branch_->lb_uCompId = 99; // not the branch's company: the server refuses the update
    auto page = MakePage();
    page->NameEdit()->setText("新馆名");
    EXPECT_EQ(page->Save(), CompanySaveResult::BranchFailed);
    ASSERT_EQ(recorder.Shown().size(), 1u);
    // The exact failure text is left open; it only has to differ from the success message.
    EXPECT_NE(recorder.Shown()[0].text, "保存成功");
    // The cached record takes the new texts only after the server has accepted them, so a refused
    // update leaves both with the old name.
    EXPECT_EQ(branch_->lb_strName, "晨光书苑");
    EXPECT_EQ(branchChanges_, 0);
    EXPECT_EQ(Scalar("SELECT lb_strName FROM librarys WHERE lb_uId=701"), "晨光书苑");
    // A failed branch write ends the save before the settings file is reached.
    EXPECT_FALSE(cfg.Exists());
}

TEST_F(CompanyInfoPage, AnOpenBranchesPageShowsTheSavedTextsAndKeepsItsSelection)
{
    ASSERT_EQ(Exec("INSERT INTO librarys (lb_uId, lb_uCompId, lb_strName, lb_strShortName, lb_strLinker, lb_strPhone)"
                   " VALUES (702, 71, '晨光二馆', '二馆', '王五', '13800000002')"),
              0);
    // The second branch must be cached as well, since the grid is expected to show two rows
    // without asking for a load.
    auto second = std::make_unique<BranchCache>(702);
    second->branch = COrgStore(*store).GetBranch(702);
    ASSERT_TRUE(second->branch);
    testsupport::CacheBranch(std::move(second));
    CDlgLibManage branches;
    ASSERT_EQ(branches.Grid()->GetRowCount(), 2);
    // Selects the row that the save does not change, so a grid that is refilled and falls back to
    // row 0 would be noticed.
    branches.Grid()->SelectRow(1);
    ASSERT_EQ(branches.Grid()->GetItemText(1, 0), "晨光二馆");

    auto page = MakePage();
    page->ShortNameEdit()->setText("晨光总馆");
    page->LinkerEdit()->setText("李红");
    EXPECT_EQ(page->Save(), CompanySaveResult::Saved);
    EXPECT_EQ(Scalar("SELECT lb_strShortName FROM librarys WHERE lb_uId=701"), "晨光总馆");
    ASSERT_EQ(branches.Grid()->GetRowCount(), 2);
    // Column 0 holds the name, 1 the short name and 2 the contact; row 0 is the branch saved
    // above.
    EXPECT_EQ(branches.Grid()->GetItemText(0, 1), "晨光总馆");
    EXPECT_EQ(branches.Grid()->GetItemText(0, 2), "李红");
    EXPECT_EQ(branches.Grid()->GetCurSelRow(), 1);
    EXPECT_EQ(branches.Grid()->GetItemText(1, 0), "晨光二馆");
}

TEST_F(CompanyInfoPage, WithoutACurrentBranchChangedTextsStopSilently)
{
    // Current branch 0 stands for none, so the page opens with empty texts.
    testsupport::LogIn({.current = 0});
    auto page = MakePage();
    EXPECT_EQ(page->NameEdit()->text(), "");
    // All required texts are filled in, so the form check passes and the save gets as far as
    // looking for the branch.
    page->NameEdit()->setText("晨光书苑");
    page->AddrEdit()->setText("地址");
    page->LinkerEdit()->setText("李明");
    page->PhoneEdit()->setText("1");
    // The result is the only sign of this stop: there is no message, and the settings file is not
    // written either.
    EXPECT_EQ(page->Save(), CompanySaveResult::NoBranch);
    EXPECT_TRUE(recorder.Texts().isEmpty());
    EXPECT_FALSE(cfg.Exists());
}

// ---- the window ----

TEST(SysSettingsWindow, HoldsTheTwoPagesAsTabs)
{
    CfgFixture cfg;
    CDlgSysSettings dlg;
    EXPECT_EQ(dlg.windowTitle(), "系统设置");
    ASSERT_EQ(dlg.Tabs()->count(), 2);
    EXPECT_EQ(dlg.Tabs()->tabText(0), "提醒设置");
    EXPECT_EQ(dlg.Tabs()->tabText(1), "系统参数");
    EXPECT_EQ(dlg.Tabs()->currentIndex(), 0);
    // The tabs must hold the very pages the accessors return, as tests and callers reach them both
    // ways.
    EXPECT_EQ(dlg.Tabs()->widget(0), dlg.WarningsPage());
    EXPECT_EQ(dlg.Tabs()->widget(1), dlg.CompanyInfoPage());
    // The main window's coloured tabs, without a close button: the pages are fixed.
    EXPECT_EQ(dlg.Tabs()->Bar()->TabColor(1), QColor(190, 218, 153));
    EXPECT_EQ(dlg.Tabs()->Bar()->CloseButton(0), nullptr);
    ASSERT_TRUE(dlg.DbSettingsPage());
    // Shown first because a child of a hidden window is never visible, and the next check would
    // then prove nothing.
    dlg.show();
    EXPECT_FALSE(dlg.DbSettingsPage()->isVisible()) << "the database page is held, never shown";
    // The path is filled in when the page opens or loads its settings, so an empty one shows that
    // neither happened.
    EXPECT_EQ(dlg.DbSettingsPage()->m_strPath, "") << "and never opened";
}

TEST(DbSettingsPage, OpensOnTheDefaultsAndWritesAChosenFolderAtOnce)
{
    CfgFixture cfg;
    {
        CDlgDBSettings page;
        page.m_chooseFolder = [](QWidget*, const QString& title, const QString&) {
            EXPECT_EQ(title, "请选择数据库备份目录");
            return QStringLiteral("/srv/backups");
        };
        page.show();
        EXPECT_EQ(page.PathEdit()->text(), g_appDir + "backup");
        EXPECT_TRUE(page.AutoBackupCheck()->isChecked());
        EXPECT_FALSE(page.AutoBackupCheck()->isEnabled());
        EXPECT_FALSE(cfg.Exists());

        // The choice reaches the file at once, with no separate save step.
        page.ChooseFolder();
        EXPECT_EQ(Raw("db", "bkPath"), "/srv/backups");
        EXPECT_EQ(page.PathEdit()->text(), "/srv/backups");

        // An empty string is how the chooser reports a cancelled dialog.
        page.m_chooseFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
        page.ChooseFolder();
        EXPECT_EQ(Raw("db", "bkPath"), "/srv/backups") << "a cancelled choice writes nothing";
    }
    Put("db", "bkPath", "");
    CDlgDBSettings emptyPath;
    // Loads without showing the page. A path stored empty falls back to the default folder just as
    // a missing key does.
    emptyPath.LoadSettings();
    EXPECT_EQ(emptyPath.m_strPath, g_appDir + "backup");
}

// ---- the lookup-list entry ----

TEST(VarEdit, CaptionsAndLabelsPerKind)
{
    // Kinds 0 to 6 each have a noun for caption and label. Any other kind, such as 7 or -1, keeps
    // only the verb and an empty label. isNew chooses between "新增" and "修改".
    struct Case {
        int kind;
        bool isNew;
        const char* caption;
        const char* nameLabel;
    };
    const Case cases[] = {
        {0, true, "新增馆藏类型", "馆藏类型名称:"}, {1, false, "修改出版周期", "出版周期名称"},
        {2, true, "新增书刊语言", "书刊语言名称:"}, {3, false, "修改附件类型", "附件类型名称:"},
        {4, true, "新增载体形态", "载体形态名称:"}, {5, false, "修改出版版次", "出版版次"},
        {6, true, "新增科目", "科目名称"},           {7, true, "新增", ""},
        {-1, false, "修改", ""},
    };
    for (const Case& c : cases) {
        // Adds the kind to each failure message, since all cases share the same two checks.
        SCOPED_TRACE(c.kind);
        CDlgVarEdit dlg(c.kind, c.isNew);
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(dlg.NameLabel()->text(), QString::fromUtf8(c.nameLabel));
    }
    EXPECT_EQ(VarEditTextsOfKind(6).codeLabel, "科目编号");
}

TEST(VarEdit, OkTakesThePresetNameBackAndCancelLeavesIt)
{
    CDlgVarEdit dlg(6, false);
    // Works in both directions: it is put into the edit box when the dialog opens, and takes the
    // box's text back on OK.
    dlg.m_strName = "语文";
    // exec() blocks, so the steps are queued beforehand and run inside its event loop, when the
    // box already holds the preset name.
    QTimer::singleShot(0, &dlg, [&dlg] {
        EXPECT_EQ(dlg.NameEdit()->text(), "语文");
        dlg.NameEdit()->setText("数学");
        dlg.accept();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_strName, "数学");

    CDlgVarEdit cancelled(0, true);
    cancelled.m_strName = "期刊";
    QTimer::singleShot(0, &cancelled, [&cancelled] {
        // The box is cleared before cancelling, so an unchanged m_strName shows that the edited
        // text was dropped.
        cancelled.NameEdit()->setText("");
        cancelled.reject();
    });
    EXPECT_EQ(cancelled.exec(), QDialog::Rejected);
    EXPECT_EQ(cancelled.m_strName, "期刊");
}

} // namespace

}  // namespace settings_test
