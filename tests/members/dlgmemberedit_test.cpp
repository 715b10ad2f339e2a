// The member editor: its decisions as tables, the staff list from the real server, and the
// form driven offscreen.
#include "data/store/memberstore.h"
#include "data/store/staffstore.h"
#include "members/members/dlgmemberedit.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "shell/session.h"
#include "support/app_globals.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "ui/combgrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLineEdit>

namespace dlgmemberedit_test {

namespace {

using testsupport::MsgRecorder;

constexpr int kCompany = 71;
constexpr int kBranch = 7;

// The card number and the birthday stay empty, so a test sets them when it needs them. The record
// comes as a unique_ptr because the branch cache takes it over.
std::unique_ptr<MemberRec> Member(int id, const char* name, const char* phone)
{
    auto m = std::make_unique<MemberRec>();
    m->mem_uId = id;
    m->mem_uLibId = kBranch;
    m->mem_uCompId = kCompany;
    m->mem_strName = QString::fromUtf8(name);
    m->mem_strPhone = QString::fromUtf8(phone);
    return m;
}

// The form reports everything missing at once. The messages for the number and the name end in a
// line break and the one for the phone does not, so the text ends differently by case. Spaces
// alone count as missing.
TEST(MemberEditForm, CollectsEveryMissingRequiredFieldInOrder)
{
    struct Case {
        const char* cardId;
        bool autoNumber;
        const char* name;
        const char* phone;
        const char* expected;
    };
    // An empty number is a problem only while automatic numbering is off; the first two cases have
    // it off, the next three have it on.
    const Case cases[] = {
        {"", false, "", "", "非自动生成会员卡号状态下，会员卡必须填，且不允许重复\r\n会员名必须填\r\n联系电话必须填"},
        {"  ", false, "张三", "1", "非自动生成会员卡号状态下，会员卡必须填，且不允许重复\r\n"},
        {"", true, "   ", "1", "会员名必须填\r\n"},
        {"", true, "张三", " ", "联系电话必须填"},
        {"", true, "张三", "138", ""},
        {"A01", false, "张三", "138", ""},
    };
    for (const Case& c : cases) {
        MemberForm f;
        f.cardId = QString::fromUtf8(c.cardId);
        f.autoNumber = c.autoNumber;
        f.name = QString::fromUtf8(c.name);
        f.phone = QString::fromUtf8(c.phone);
        EXPECT_EQ(CheckMemberForm(f), QString::fromUtf8(c.expected)) << c.name << "/" << c.phone;
    }
}

// An id of 0 means a new member. It gets no number and a birthday six years before today, while an
// existing one gets a number made from its id and 1970-01-01 when its birthday is empty or
// unreadable.
TEST(MemberEditForm, OpensNumberBirthdayAndTitleFromTheRecord)
{
    struct Case {
        int id;
        const char* cardId;
        const char* name;
        const char* birth;
        const char* expectedCardId;
        QDate expectedBirth;
        const char* expectedTitle;
    };
    const QDate today(2026, 12, 16);
    // Dates are read with dashes and in the Chinese form, also without the closing 日. The case of
    // 王五 shows that a new member's stored birthday is passed over: 2001-01-01 still opens as
    // 2020-12-16.
    const Case cases[] = {
        {42, "", "李四", "", "HY00000042", QDate(1970, 1, 1), "修改会员信息"},
        {42, "K7", "李四", "abc", "K7", QDate(1970, 1, 1), "修改会员信息"},
        {42, "K7", "李四", "2015年3月4", "K7", QDate(2015, 3, 4), "修改会员信息"},
        {42, "K7", "李四", "1890-05-06", "K7", QDate(1890, 5, 6), "修改会员信息"},
        {42, "K7", "李四", "1965-05-01", "K7", QDate(1965, 5, 1), "修改会员信息"},
        {42, "K7", "李四", "1948-02-29", "K7", QDate(1948, 2, 29), "修改会员信息"},
        {42, "K7", "李四", "1965年5月1日", "K7", QDate(1965, 5, 1), "修改会员信息"},
        {0, "", "王五", "2001-01-01", "", QDate(2020, 12, 16), "完善 王五 信息 "},
        {0, "", "", "", "", QDate(2020, 12, 16), "新增会员"},
    };
    for (const Case& c : cases) {
        auto m = Member(c.id, c.name, "1");
        m->mem_strCardId = QString::fromUtf8(c.cardId);
        m->mem_strBirth = QString::fromUtf8(c.birth);
        const MemberForm f = FormFromMember(*m, today);
        EXPECT_EQ(f.cardId, QString::fromUtf8(c.expectedCardId)) << c.birth;
        EXPECT_EQ(f.birthday, c.expectedBirth) << c.birth;
        EXPECT_EQ(MemberEditTitle(*m), QString::fromUtf8(c.expectedTitle));
    }
}

// The id decides whose fields are written: with 0 the user becomes the one who added the member,
// otherwise the one who edited it.
TEST(MemberEditForm, WritesTheOperatorOfANewOrAnExistingMember)
{
    TeacherRec user;
    user.uTeacherId = 3;
    user.strName = QStringLiteral("王芳");
    MemberForm f;
    // Name and phone are typed with spaces around them, to show that the record gets them trimmed.
    f.name = QStringLiteral("  张三 ");
    f.phone = QStringLiteral(" 13800000001 ");
    f.birthday = QDate(2019, 2, 3);
    f.sex = 1;
    f.referrer.clear();
    f.referrerId = 9;

    auto fresh = Member(0, "", "");
    FormToMember(f, *fresh, user);
    EXPECT_EQ(fresh->mem_strName, QStringLiteral("张三"));
    EXPECT_EQ(fresh->mem_strJianPin, QStringLiteral("ZS"));
    EXPECT_EQ(fresh->mem_strPhone, QStringLiteral("13800000001"));
    // A new member's password starts as the trimmed phone. It is still plain text in the record;
    // the store test below finds it hashed in the row.
    EXPECT_EQ(fresh->Rare().mem_strPwd, QStringLiteral("13800000001"));
    EXPECT_EQ(fresh->mem_strBirth, QStringLiteral("2019-02-03"));
    EXPECT_EQ(fresh->mem_uSex, 1);
    EXPECT_EQ(fresh->mem_uAddOper, 3);
    EXPECT_EQ(fresh->mem_strAddOper, QStringLiteral("王芳"));
    EXPECT_EQ(fresh->mem_uEditOper, 0);
    // A cleared picker keeps the last chosen staff id.
    EXPECT_EQ(fresh->Rare().strReferrer, QString());
    EXPECT_EQ(fresh->uReferrer, 9);
    // The form does not touch the branch, which stays as the record had it.
    EXPECT_EQ(fresh->mem_uLibId, kBranch);

    auto old = Member(42, "李四", "1");
    old->EditRare().mem_strPwd = QStringLiteral("$2b$hash");
    FormToMember(f, *old, user);
    EXPECT_EQ(old->mem_uId, 42);
    EXPECT_EQ(old->mem_uEditOper, 3);
    EXPECT_EQ(old->mem_strEditOper, QStringLiteral("王芳"));
    // An edit leaves the adding operator and the password alone, so changing the phone does not
    // reset the password.
    EXPECT_EQ(old->mem_uAddOper, 0);
    EXPECT_EQ(old->Rare().mem_strPwd, QStringLiteral("$2b$hash"));
}

// Members 1 and 2 share a phone, and 1 and 3 share a name. The phone search gives every match in
// id order, the name search the lowest id.
TEST(MemberEditForm, FindsEveryMemberOfThePhoneAndTheFirstOfTheName)
{
    BranchCache branch(kBranch);
    branch.members[1] = Member(1, "张三", "555");
    branch.members[2] = Member(2, "李四", "555");
    branch.members[3] = Member(3, "张三", "666");
    const auto samePhone = MembersWithPhone(&branch, QStringLiteral("555"));
    ASSERT_EQ(samePhone.size(), 2u);
    EXPECT_EQ(samePhone[0]->mem_uId, 1);
    EXPECT_EQ(samePhone[1]->mem_uId, 2);
    // Phone and name have to match in full: neither "55" nor "张" finds anyone.
    EXPECT_TRUE(MembersWithPhone(&branch, QStringLiteral("55")).empty());
    ASSERT_NE(FirstMemberNamed(&branch, QStringLiteral("张三")), nullptr);
    EXPECT_EQ(FirstMemberNamed(&branch, QStringLiteral("张三"))->mem_uId, 1);
    EXPECT_EQ(FirstMemberNamed(&branch, QStringLiteral("张")), nullptr);
    // With no branch cached the search gives null instead of failing.
    EXPECT_EQ(FirstMemberNamed(nullptr, QStringLiteral("张三")), nullptr);
    EXPECT_EQ(SamePhoneWarning(*branch.members[2]),
              QStringLiteral("已经有一个会员：李四 电话：555  \r\n的电话和当前录入的一样"));
    EXPECT_EQ(SameNameQuestion(*branch.members[1]),
              QStringLiteral("已经有一个会员：张三 电话：555  的 名字和当前录入的一样。\r\n请确认是否是同一个会员？"));
}

// Nothing in this test connects to a server, so the load has to return false, report it once and
// leave the cache empty.
TEST(MemberEditStaff, NoServerLeavesThePickerEmptyWithTheMessage)
{
    testsupport::AppGlobals globals;
    MsgRecorder msgs;
    testsupport::LogIn({.company = kCompany});
    EXPECT_FALSE(EnsureTeachersLoaded(Session()));
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("连接服务器失败（可能是网速太慢）"));
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提示"));
    EXPECT_TRUE(g_appCache->teachers.empty());
}

class MemberEditStore : public testsupport::RemoteStoreTest {
protected:
    // Adds the staff member on the server and not to the cache, so a dialog can list it only by
    // loading it.
    void AddStaff(int company, const char* name, const char* phone)
    {
        TeacherRec t;
        t.uCompId = company;
        t.strName = QString::fromUtf8(name);
        t.strPhone = QString::fromUtf8(phone);
        t.uAddOper = 1;
        t.strAddOper = QStringLiteral("admin");
        t.uRoleId = 2;
        ASSERT_EQ(CStaffStore(*store).AddTeacher(t), 0) << store->GetLastErrorText().toStdString();
    }
};

TEST_F(MemberEditStore, TheReferrerPickerListsTheCompanysStaffFromTheServer)
{
    AddStaff(kCompany, "张老师", "13900000001");
    AddStaff(kCompany, "李老师", "13900000002");
    // Staff of the next company, which must reach neither the cache nor the picker.
    AddStaff(kCompany + 1, "别家", "13900000003");
    testsupport::LogIn({.company = kCompany});
    MsgRecorder msgs;
    MemberRec rec;
    // Building the dialog loads the staff list, so the cache and the picker are checked right
    // after it.
    CDlgMemberEdit dlg(&rec);
    EXPECT_TRUE(msgs.Shown().empty());
    ASSERT_EQ(g_appCache->teachers.size(), 2u);
    CPopupGridCtrl& grid = *dlg.ReferrerPicker()->m_pGrid;
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.RowTexts(0)[1], QStringLiteral("张老师"));
    EXPECT_EQ(grid.RowTexts(1)[2], QStringLiteral("13900000002"));
    // The rows follow the ids of the cached list, and each carries its id behind the first cell;
    // the second of two rows therefore holds the highest id.
    EXPECT_EQ(grid.FirstCellData(1), g_appCache->teachers.rbegin()->first);
}

// Takes a form the whole way to the server without the dialog: fill it, check it, copy it to the
// record, store it and read it back.
TEST_F(MemberEditStore, ANewMemberWithoutANumberIsStoredWithTheAutomaticOne)
{
    testsupport::LogIn({.company = kCompany,
                        .user = [&](TeacherRec& u) {
                            u.uTeacherId = 3;
                            u.strName = QStringLiteral("王芳");
                        }});
    // With 1 January 2026 as today the default birthday is 2020-01-01, which the stored row has to
    // show.
    MemberForm f = FormFromMember(MemberRec(), QDate(2026, 1, 1));
    f.name = QStringLiteral(" 赵六 ");
    f.phone = QStringLiteral("13700000001");
    // The check passes without a number, since a new form starts with automatic numbering on.
    ASSERT_TRUE(CheckMemberForm(f).isEmpty());
    MemberRec rec;
    rec.mem_uCompId = kCompany;
    rec.mem_uLibId = kBranch;
    FormToMember(f, rec, g_curUser);
    // The number is made from the id that the insert gives the member, so it cannot be known
    // before this call.
    ASSERT_EQ(CMemberStore(*store).AddNewMember(rec), 0) << store->GetLastErrorText().toStdString();
    ASSERT_NE(rec.mem_uId, 0);
    auto stored = CMemberStore(*store).GetMember(rec.mem_uCompId, rec.mem_uLibId, rec.mem_uId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mem_strCardId, FormatMemberNo(rec.mem_uId));
    EXPECT_EQ(stored->mem_strName, QStringLiteral("赵六"));
    EXPECT_EQ(stored->mem_strBirth, QStringLiteral("2020-01-01"));
    EXPECT_EQ(stored->mem_strAddOper, QStringLiteral("王芳"));
    // The doubled percent sign becomes one in StrFormat. The pattern is the prefix of a bcrypt
    // hash, so 1 means the password was not stored as the plain phone.
    EXPECT_EQ(Scalar(StrFormat("SELECT mem_strPwd LIKE '$2b$%%' FROM member WHERE mem_uId=%d", rec.mem_uId)), "1");
}

// The form offscreen, over a branch with two members sharing a phone.
class MemberEditDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::LogIn({.company = kCompany, .current = kBranch});
        auto branch = std::make_unique<BranchCache>(kBranch);
        auto zhang = Member(11, "张三", "555");
        zhang->mem_strCardId = QStringLiteral("HY00000011");
        zhang->strAddr = QStringLiteral("东街1号");
        branch->members[11] = std::move(zhang);
        branch->members[12] = Member(12, "李四", "555");
        // The cache takes over the branch, so the tests reach the two members through g_appCache
        // from here on.
        testsupport::CacheBranch(std::move(branch));
        auto staff = std::make_unique<TeacherRec>();
        staff->uTeacherId = 5;
        staff->strName = QStringLiteral("张老师");
        // With a staff member in the cache the picker has its one row without a server.
        Session().PutTeacher(*staff);
        testsupport::LogIn({.user = [&](TeacherRec& u) { u.uTeacherId = 3; u.strName = QStringLiteral("王芳"); }});
        // The default birthday counts back from the clock's day.
        SetClockSource([] { return QDateTime(QDate(2024, 2, 29), QTime(10, 0)); });
    }

    // Sends the focus event straight to the field, so its check for duplicates runs before this
    // returns, whether or not the offscreen window ever had the focus.
    static void LeaveField(QWidget* edit)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit, &out);
    }

    testsupport::AppGlobals globals;
    MsgRecorder msgs;
};

// A shared phone brings warnings and does not stop the form: it is still accepted with that phone.
TEST_F(MemberEditDialog, ANewMemberIsWarnedOfEachSharedPhoneAndFilledIn)
{
    MemberRec rec;
    rec.mem_strName = QStringLiteral("王五");
    CDlgMemberEdit dlg(&rec);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("完善 王五 信息 "));
    // Automatic numbering is on for a new member, so the number cannot be typed.
    EXPECT_FALSE(dlg.CardIdEdit()->isEnabled());
    ASSERT_EQ(dlg.ReferrerPicker()->m_pGrid->rowCount(), 1);
    dlg.NameEdit()->setText(QStringLiteral(" 王五 "));
    // Nobody in the branch has this name once it is trimmed, so leaving the field asks nothing;
    // both messages counted below come from the phone.
    LeaveField(dlg.NameEdit());
    dlg.PhoneEdit()->setText(QStringLiteral("555"));
    LeaveField(dlg.PhoneEdit());
    ASSERT_EQ(msgs.Shown().size(), 2u);
    EXPECT_EQ(msgs.Shown()[0].text, SamePhoneWarning(*g_appCache->GetCurBranch()->members[11]));
    EXPECT_EQ(msgs.Shown()[1].text, SamePhoneWarning(*g_appCache->GetCurBranch()->members[12]));
    EXPECT_EQ(msgs.Shown()[1].caption, QStringLiteral("会员联系电话不允许重复"));

    dlg.ReferrerPicker()->m_pGrid->setCurrentCell(0, 0);
    // The choice is put together by hand: the grid row, then the staff id, and only then the
    // signal, so that whoever handles it finds the id already set.
    dlg.ReferrerPicker()->m_nSelItemData = 5;
    emit dlg.ReferrerPicker()->selEndOk();
    dlg.ReferrerPicker()->SetText(QStringLiteral("张老师"));
    dlg.SexList()->setCurrentIndex(1);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // 0 means that no existing member was taken instead.
    EXPECT_EQ(dlg.m_nMemberId, 0);
    EXPECT_EQ(rec.mem_strName, QStringLiteral("王五"));
    EXPECT_EQ(rec.mem_strPhone, QStringLiteral("555"));
    EXPECT_EQ(rec.Rare().mem_strPwd, QStringLiteral("555"));
    // The number stays empty in the record; the store makes it when the member is inserted.
    EXPECT_EQ(rec.mem_strCardId, QString());
    EXPECT_EQ(rec.mem_uSex, 1);
    EXPECT_EQ(rec.uReferrer, 5);
    EXPECT_EQ(rec.Rare().strReferrer, QStringLiteral("张老师"));
    // The clock stands at 29 February 2024. Six years earlier has no such day, so the date falls
    // back to the 28th.
    EXPECT_EQ(rec.mem_strBirth, QStringLiteral("2018-02-28"));
    EXPECT_EQ(rec.mem_uAddOper, 3);
    EXPECT_EQ(dlg.m_strName, QStringLiteral("王五"));
}

// Accepts the same dialog twice: first with everything missing, then filled in, to show that a
// refusal leaves it usable.
TEST_F(MemberEditDialog, MissingFieldsKeepTheFormOpenAndTheRecordUnchanged)
{
    MemberRec rec;
    CDlgMemberEdit dlg(&rec);
    dlg.show();
    // Turning off automatic numbering unlocks the number field and makes it required.
    dlg.AutoNumberBox()->setChecked(false);
    EXPECT_TRUE(dlg.CardIdEdit()->isEnabled());
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text,
              QStringLiteral("非自动生成会员卡号状态下，会员卡必须填，且不允许重复\r\n会员名必须填\r\n联系电话必须填"));
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提示"));
    // The form fills in a birthday and an operator whenever it writes the record, so both being
    // unset shows that nothing was written.
    EXPECT_TRUE(rec.mem_strBirth.isEmpty());
    EXPECT_EQ(rec.mem_uAddOper, 0);

    // A typed number is kept as typed.
    dlg.CardIdEdit()->setText(QStringLiteral(" K-001 "));
    dlg.NameEdit()->setText(QStringLiteral("周七"));
    dlg.PhoneEdit()->setText(QStringLiteral("777"));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The spaces around the number are dropped; the rest stays as it was and is not reshaped to
    // the HY form.
    EXPECT_EQ(rec.mem_strCardId, QStringLiteral("K-001"));
    EXPECT_EQ(dlg.m_strCardId, QStringLiteral("K-001"));
}

// Taking over an existing member ends the dialog as accepted, with that member in its own fields,
// and leaves the caller's record unfilled. A caller has to look at m_nMemberId before using the
// record.
TEST_F(MemberEditDialog, AcceptingTheSameNameEndsWithTheExistingMember)
{
    MemberRec rec;
    CDlgMemberEdit dlg(&rec);
    dlg.show();
    // The answers are used in the order they are queued: no for the first time the field is left,
    // yes for the second.
    msgs.Answer(IDNO);
    msgs.Answer(IDYES);
    dlg.NameEdit()->setText(QStringLiteral("张三 "));
    LeaveField(dlg.NameEdit());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.m_nMemberId, 0);
    // A no is not remembered, so leaving the field again asks again. The yes closes the dialog by
    // itself; accept() is not called here.
    LeaveField(dlg.NameEdit());
    ASSERT_EQ(msgs.Shown().size(), 2u);
    EXPECT_EQ(msgs.Shown()[1].caption, QStringLiteral("名字重复"));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_nMemberId, 11);
    EXPECT_EQ(dlg.m_strCardId, QStringLiteral("HY00000011"));
    EXPECT_EQ(dlg.m_strPhone, QStringLiteral("555"));
    EXPECT_EQ(dlg.m_strAddr, QStringLiteral("东街1号"));
    EXPECT_TRUE(rec.mem_strName.isEmpty());
    EXPECT_TRUE(rec.mem_strPhone.isEmpty());
}

// The cached branch holds members 11 and 12 with this same phone, so a comparison would warn. An
// existing member is compared neither by name nor by phone.
TEST_F(MemberEditDialog, AnExistingMemberShowsItsNumberAndIsNotCompared)
{
    auto old = Member(12, "李四", "555");
    old->mem_uSex = 2;
    CDlgMemberEdit dlg(old.get());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("修改会员信息"));
    EXPECT_FALSE(dlg.AutoNumberBox()->isVisible());
    EXPECT_FALSE(dlg.CardIdEdit()->isEnabled());
    // The record has no number; the form shows the one made from the id, and accepting writes it
    // to the record.
    EXPECT_EQ(dlg.CardIdEdit()->text(), QStringLiteral("HY00000012"));
    LeaveField(dlg.NameEdit());
    LeaveField(dlg.PhoneEdit());
    EXPECT_TRUE(msgs.Shown().empty());
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(old->mem_strCardId, QStringLiteral("HY00000012"));
    // The empty birthday opened as 1970-01-01 and is saved as such, although nobody picked it.
    EXPECT_EQ(old->mem_strBirth, QStringLiteral("1970-01-01"));
    EXPECT_EQ(old->mem_uSex, 2);
    EXPECT_EQ(old->mem_uEditOper, 3);
}

// A birthday is saved as stored unless the clerk picks another; the picker offers every day from
// 1900 on.
TEST_F(MemberEditDialog, AStoredBirthdayIsKeptAndAnyDayFrom1900CanBePicked)
{
    const struct {
        const char* stored;
        QDate shown;
        QDate picked; // invalid: left as shown
        const char* saved;
    } cases[] = {
        {"1965-05-01", QDate(1965, 5, 1), QDate(), "1965-05-01"},
        {"1948-02-29", QDate(1948, 2, 29), QDate(), "1948-02-29"},
        {"1969-12-31", QDate(1969, 12, 31), QDate(), "1969-12-31"},
        {"2001-03-04", QDate(2001, 3, 4), QDate(1900, 1, 1), "1900-01-01"},
        {"2001-03-04", QDate(2001, 3, 4), QDate(1936, 7, 15), "1936-07-15"},
        // Before the picker's first day: shown as that day, stored as it was while left there.
        {"1890-05-06", QDate(1900, 1, 1), QDate(), "1890-05-06"},
        {"1890-05-06", QDate(1900, 1, 1), QDate(1950, 6, 1), "1950-06-01"},
    };
    // Each case opens a fresh dialog over a fresh record, so a date picked in one case cannot
    // reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " " + c.picked.toString(Qt::ISODate).toStdString());
        auto old = Member(12, "李四", "555");
        old->mem_strBirth = QString::fromUtf8(c.stored);
        CDlgMemberEdit dlg(old.get());
        dlg.show();
        EXPECT_EQ(dlg.BirthdayEdit()->minimumDate(), QDate(1900, 1, 1));
        EXPECT_EQ(dlg.BirthdayEdit()->date(), c.shown);
        // An invalid date stands for a clerk who leaves the picker alone.
        if (c.picked.isValid())
            dlg.BirthdayEdit()->setDate(c.picked);
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // The saved text is compared with the stored one and not with the date shown: 1890-05-06
        // appears as 1900-01-01 and is still saved as 1890-05-06.
        EXPECT_EQ(old->mem_strBirth.toStdString(), c.saved);
    }
}

} // namespace

}  // namespace dlgmemberedit_test
