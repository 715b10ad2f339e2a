// Card issue and edit without a server: the birth date and ID-number rules, the types offered,
// the make-up amounts, and the card form's checks of OK in their order.
#include "members/cards/cardissue.h"
#include "members/cards/dlgbkcardedit.h"

#include "data/appcache.h"
#include "platform/clock.h"
#include "shell/session.h"
#include "support/app_globals.h"
#include "support/msg_recorder.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

namespace {

using testsupport::MsgRecorder;

// An 18-character number holds the birth date as yyyyMMdd in characters 7 to 14, so 110105
// 20180304 1234 gives 2018-03-04. A 15-digit one holds yyMMdd read as 19yy, so 850304 gives
// 1985-03-04.
TEST(CardFormRules, BirthDateFromIdNumber)
{
    // The date plays two parts: the start value of each round and the mark for "no date expected".
    // A row whose true birth date is 2020-01-01 would therefore be read as a refusal.
    const QDate unchanged(2020, 1, 1);
    struct Case {
        const char* id;
        QDate birth; // unchanged when the number gives none
    };
    const Case cases[] = {
        {"110105201803041234", QDate(2018, 3, 4)},
        {"11010520180304123X", QDate(2018, 3, 4)},
        {"110105197001011234", QDate(1970, 1, 1)},
        {"110105196912311234", unchanged}, // before 1970
        {"110105201800041234", unchanged}, // month 00
        {"110105201813041234", unchanged}, // month 13
        {"110105201802301234", unchanged}, // no such day
        {"110105201803001234", unchanged}, // day 00
        {"11010520180304123", unchanged},  // 17 characters
        {"1101052018030412", unchanged},   // 16 characters
        {"110105850304123", QDate(1985, 3, 4)},
        {"110105690304123", unchanged}, // 1969
        {"", unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Set again for every row, because a date left by the row before would hide a failed read.
        QDate birth = unchanged;
        // The result and the output are checked apart: a refused number must return false and also
        // leave the caller's date as it was, even if part of it could be read.
        EXPECT_EQ(BirthFromIdNumber(QString::fromUtf8(c.id), birth), c.birth != unchanged);
        EXPECT_EQ(birth, c.birth);
    }
}

// Ages are counted in days, with both bounds on the quiet side: 3 x 365 = 1095 and 18 x 365 = 6570
// pass, while 1094 and 6571 ask.
TEST(CardFormRules, AgeQuestionBoundsAndDefaultBirth)
{
    const QDate today(2026, 6, 1);
    const std::pair<int, bool> cases[] = {{1094, true}, {1095, false}, {3000, false}, {6570, false}, {6571, true}};
    for (const auto& [days, asks] : cases)
        EXPECT_EQ(BirthNeedsConfirmation(today.addDays(-days), today), asks) << days;
    // The default birth date lies five years back. 2019 has no 29 February, so the leap day falls
    // to the 28th.
    EXPECT_EQ(CardDefaultBirth(QDate(2024, 2, 29)), QDate(2019, 2, 28));
    EXPECT_EQ(CardDefaultBirth(today), QDate(2021, 6, 1));
}

// Deposit and fee are made up separately, each as chosen minus current and at least 0. Against
// 100/50, a type of 50/80 gives 0 and 30: the lower deposit is not set off against the higher fee.
// With no current type the whole of both amounts is due.
TEST(CardFormRules, MakeUpOfATypeChange)
{
    CardTypeRec current;
    current.mt_uYajin = 100;
    current.mt_uHuifei = 50;
    struct Case {
        const CardTypeRec* current;
        int deposit, fee;
        int upDeposit, upFee;
    };
    const Case cases[] = {
        {&current, 200, 100, 100, 50}, {&current, 50, 80, 0, 30}, {&current, 100, 50, 0, 0},
        {&current, 20, 10, 0, 0},      {nullptr, 200, 100, 200, 100},
    };
    for (const Case& c : cases) {
        CardTypeRec chosen;
        chosen.mt_uYajin = c.deposit;
        chosen.mt_uHuifei = c.fee;
        const CardMakeUp up = CardTypeMakeUp(c.current, chosen);
        EXPECT_EQ(up.deposit, c.upDeposit) << c.deposit << "/" << c.fee;
        EXPECT_EQ(up.fee, c.upFee) << c.deposit << "/" << c.fee;
        // One positive amount is enough for Any(): the 50/80 row has no deposit to make up but a
        // fee of 30, and still counts.
        EXPECT_EQ(up.Any(), c.upDeposit + c.upFee > 0);
    }
    // Both memos are compared whole because they end up in the cash-flow rows, where the store
    // tests find make-ups by how the memo begins.
    EXPECT_EQ(CardChangeMemo(100, 50), QStringLiteral("会员书卡类型变更，补交押金100 会费50"));
    EXPECT_EQ(CardIssueMemo(100, 50), QStringLiteral("借书卡办理 押金：100  ，会费：50 "));
}

// The same form is applied to a new record and to a stored one. The new one gets the adding
// operator and the phone as its password; the stored one gets the editing operator and no
// password.
TEST(CardFormRules, FormToMemberFlagsARenameOfAStoredMember)
{
    TeacherRec user;
    user.uTeacherId = 3;
    user.strName = QStringLiteral("王老师");
    CardMemberForm form;
    // The spaces are trimmed before the name is stored or compared. Without that, the first pass
    // over the stored member below would count as a rename.
    form.name = QStringLiteral(" 李雷 ");
    form.phone = QStringLiteral("139");
    form.sex = 1;
    form.birth = QDate(2018, 3, 4);
    MemberRec fresh;
    CardFormToMember(form, fresh, user);
    EXPECT_EQ(fresh.mem_strName, QStringLiteral("李雷"));
    EXPECT_EQ(fresh.mem_strJianPin, QStringLiteral("LL"));
    EXPECT_EQ(fresh.mem_strBirth, QStringLiteral("2018-03-04"));
    EXPECT_EQ(fresh.strSex, QStringLiteral("女"));
    EXPECT_EQ(fresh.mem_uAddOper, 3);
    EXPECT_EQ(fresh.Rare().mem_strPwd, QStringLiteral("139"));
    EXPECT_EQ(fresh.bNameChanged, 0);

    // The id and the earlier name make this a stored member. The form's name still has its spaces
    // here, so equal names after trimming must leave bNameChanged at 0.
    MemberRec stored;
    stored.mem_uId = 7;
    stored.mem_strName = QStringLiteral("李雷");
    CardFormToMember(form, stored, user);
    EXPECT_EQ(stored.bNameChanged, 0);
    // A real change of name sets the flag to 1, judged against the name the record held before
    // this call.
    form.name = QStringLiteral("李磊");
    CardFormToMember(form, stored, user);
    EXPECT_EQ(stored.bNameChanged, 1);
    EXPECT_EQ(stored.mem_uEditOper, 3);
    EXPECT_TRUE(stored.Rare().mem_strPwd.isEmpty());
}

// Gives the card form what it reads at opening: a current branch with three card types and one
// member, a staff list and a user with rights. Tests can then open the form with no server behind
// it.
class CardForm : public testsupport::AppGlobalsTest {
protected:
    void SetUp() override
    {
        testsupport::LogIn({.company = 1, .current = 1});
        auto branch = std::make_unique<BranchCache>(1);
        // Each pair is a type id and its charge mode. Type 2 with mode 3 is the gift type that new
        // cards may hide, type 3 with mode 1 counts uses, and type 1 with mode 0 is the monthly
        // one.
        for (auto [id, mode] : {std::pair{1, 0}, {2, 3}, {3, 1}}) {
            auto t = std::make_unique<CardTypeRec>();
            t->mt_uId = id;
            t->mt_uLibId = 1;
            t->mt_strName = QStringLiteral("类型%1").arg(id);
            t->mt_uShouFeiMode = mode;
            t->mt_uTimes = 30;
            branch->cardTypes[id] = std::move(t);
        }
        auto m = std::make_unique<MemberRec>();
        m->mem_uId = 5;
        m->mem_uLibId = 1;
        m->mem_strName = QStringLiteral("李雷");
        m->mem_strPhone = QStringLiteral("13900000005");
        m->mem_strCardId = QStringLiteral("HY00000005");
        m->mem_strBirth = QStringLiteral("2017-05-06");
        branch->members[5] = std::move(m);
        testsupport::CacheBranch(std::move(branch));
        // The staff list is there: the form asks no server for it.
        auto teacher = std::make_unique<TeacherRec>();
        teacher->uTeacherId = 3;
        teacher->strName = QStringLiteral("王老师");
        Session().PutTeacher(*teacher);
        // Every right below the gift types' (105): the form's acts are allowed.
        testsupport::LogIn({.user = [&](TeacherRec& u) {
            u.uRoleId = 2;
            // 105 characters fill positions 0 to 104, so the right at position 105 is just past
            // the end of the string and counts as not given.
            u.strRoleValue = QString(105, QLatin1Char('1'));
        }});
    }
    // The names are copied into the list, so the dialog may be a temporary that is gone after the
    // calling statement.
    static QStringList TypeNames(const CDlgBKCardEdit& dlg)
    {
        QStringList names;
        for (int i = 0; i < dlg.TypeList()->count(); ++i)
            names << dlg.TypeList()->itemText(i);
        return names;
    }

    // As a member it is in place before SetUp runs, records the messages the form shows and gives
    // the answers a test has set.
    MsgRecorder recorder;
};

// Each login changes the user left by the one before, so the steps depend on their order: right
// 105 beyond the string, then '0', then '1', then role 1 with no rights, and last an edit by role
// 2.
TEST_F(CardForm, GiftTypesOnlyForEditsRole1OrRight105)
{
    const QStringList all = {QStringLiteral("类型1"), QStringLiteral("类型2"), QStringLiteral("类型3")};
    const QStringList noGift = {QStringLiteral("类型1"), QStringLiteral("类型3")};
    EXPECT_EQ(TypeNames(CDlgBKCardEdit(nullptr)), noGift);
    // The string now has 106 characters with '0' at position 105: a right that is present but
    // refused hides the gift type just as a short string does.
    testsupport::LogIn({.user = [&](TeacherRec& u) {
                            u.strRoleValue = QString(105, QLatin1Char('1')) + QStringLiteral("0");
                        }});
    EXPECT_EQ(TypeNames(CDlgBKCardEdit(nullptr)), noGift);
    // Writing to position 105 needs the 106 characters set by the login before it.
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.strRoleValue[105] = QLatin1Char('1'); }});
    EXPECT_EQ(TypeNames(CDlgBKCardEdit(nullptr)), all);
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.strRoleValue.clear(); u.uRoleId = 1; }});
    EXPECT_EQ(TypeNames(CDlgBKCardEdit(nullptr)), all);
    // The rights string is still empty here, so neither role nor right allows the gift type. That
    // the edit lists it anyway comes from editing an existing card.
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 2; }});
    MemberCardRec card;
    card.uLibId = 1;
    card.uMemId = 5;
    card.uTypeId = 3;
    CDlgBKCardEdit edit(&card);
    EXPECT_EQ(TypeNames(edit), all);
    EXPECT_EQ(edit.TypeList()->currentText(), QStringLiteral("类型3"));
    EXPECT_EQ(edit.NameEdit()->text(), QStringLiteral("李雷"));
    EXPECT_EQ(edit.BirthEdit()->date(), QDate(2017, 5, 6));
    EXPECT_EQ(edit.LockBox()->text(), QStringLiteral("锁定会员资料"));
    // An edit opens with the member's data locked, though the fields are already filled from the
    // cached member.
    EXPECT_FALSE(edit.NameEdit()->isEnabled());
    EXPECT_TRUE(recorder.Texts().isEmpty());
}

// With no type chosen the texts are empty, not "0 元". With a type, the charge mode decides the
// text for uses, and the other labels stay the same in every mode.
TEST(CardFormRules, TypeLabelsShowOnlyTheChosenType)
{
    EXPECT_EQ(CardTypeLabelTexts(nullptr).deposit, QString());
    EXPECT_EQ(CardTypeLabelTexts(nullptr).times, QString());
    CardTypeRec t;
    t.mt_uYajin = 100;
    t.mt_uHuifei = 50;
    t.mt_uYouXiaoQi = 12;
    t.mt_uChiShuDay = 30;
    t.mt_uChiShuCount = 3;
    t.mt_dFeiYong = 0.7f;
    t.mt_dChaoQiJs = 0.15f;
    t.mt_uTimes = 50;
    struct Case {
        int mode;
        const char* times;
        bool red;
    };
    // mt_uTimes stays 50 in all four rows, so an empty text in modes 0 and 3 comes from the mode
    // and not from a zero count.
    const Case cases[] = {{1, " 50 次", false}, {2, "馆内阅读", true}, {0, "", false}, {3, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        t.mt_uShouFeiMode = c.mode;
        const CardTypeLabels l = CardTypeLabelTexts(&t);
        EXPECT_EQ(l.deposit, QStringLiteral("100 元"));
        EXPECT_EQ(l.fee, QStringLiteral("50 元"));
        EXPECT_EQ(l.validity, QStringLiteral("12 个月"));
        EXPECT_EQ(l.days, QStringLiteral(" 30 天"));
        EXPECT_EQ(l.count, QStringLiteral(" 3 本"));
        EXPECT_EQ(l.lendingFee, QStringLiteral("0.70 元"));
        EXPECT_EQ(l.overdue, QStringLiteral("0.15 元"));
        EXPECT_EQ(l.times, QString::fromUtf8(c.times));
        EXPECT_EQ(l.timesRed, c.red);
    }
    // With this switch on, mt_uChiShuCount is shown as a total price and not as a number of books:
    // 200 gives "总价 200 元" where the loop above had " 3 本".
    t.mt_uChiShuXz = 1;
    t.mt_uChiShuCount = 200;
    EXPECT_EQ(CardTypeLabelTexts(&t).count, QStringLiteral("总价 200 元"));
}

TEST_F(CardForm, TypeLabelsFollowTheChoiceAndStartEmpty)
{
    // Type 1 is first in the list and gets a deposit of 100, so a form that showed the first type
    // without a choice would be seen by its label.
    CardTypeRec type = *Session().Cache().GetCurBranch()->cardTypes.at(1);
    type.mt_uYajin = 100;
    Session().PutCardType(type);
    CDlgBKCardEdit dlg(nullptr);
    ASSERT_EQ(dlg.TypeList()->currentIndex(), -1);
    EXPECT_EQ(dlg.DepositLabel()->text(), QString()); // not the first type's deposit
    // The row is looked up by name because the gift type is left out: type 3 stands in row 1, not
    // row 2.
    dlg.TypeList()->setCurrentIndex(dlg.TypeList()->findText(QStringLiteral("类型3")));
    EXPECT_EQ(dlg.UsesLabel()->text(), QStringLiteral(" 30 次"));
    EXPECT_EQ(dlg.DepositLabel()->text(), QStringLiteral("0 元"));
    // A monthly card has no count of uses: the counted card's must not stay.
    dlg.TypeList()->setCurrentIndex(dlg.TypeList()->findText(QStringLiteral("类型1")));
    EXPECT_EQ(dlg.UsesLabel()->text(), QString());
    EXPECT_EQ(dlg.DepositLabel()->text(), QStringLiteral("100 元"));
}

// Types added, changed or removed elsewhere reach the open form through the session; the type
// chosen stays chosen while it is listed.
TEST_F(CardForm, TheTypeListFollowsTheSessionAndKeepsTheChosenType)
{
    CDlgBKCardEdit dlg(nullptr);
    dlg.TypeList()->setCurrentIndex(dlg.TypeList()->findText(QStringLiteral("类型3")));
    // Its charge mode is left at the default, which the gift filter lets through, so the new type
    // shows up in the open list.
    CardTypeRec added;
    added.mt_uId = 4;
    added.mt_uLibId = 1;
    added.mt_strName = QStringLiteral("类型4");
    Session().PutCardType(added);
    EXPECT_EQ(TypeNames(dlg), (QStringList{QStringLiteral("类型1"), QStringLiteral("类型3"), QStringLiteral("类型4")}));
    // The id behind the row is compared, since rebuilding the list can move a type to another row.
    EXPECT_EQ(dlg.TypeList()->currentData().toInt(), 3);

    // The copy keeps id 3 and the counted mode, so PutCardType replaces the type and the uses
    // label has a number to follow, from 30 to 40.
    CardTypeRec changed = *g_appCache->GetCurBranch()->cardTypes[3];
    changed.mt_uLibId = 1;
    changed.mt_uTimes = 40;
    changed.mt_uYajin = 80;
    Session().PutCardType(changed);
    EXPECT_EQ(dlg.TypeList()->currentData().toInt(), 3);
    EXPECT_EQ(dlg.UsesLabel()->text(), QStringLiteral(" 40 次"));
    EXPECT_EQ(dlg.DepositLabel()->text(), QStringLiteral("80 元"));

    // When the chosen type goes, the choice must fall to none and the labels must empty. Sliding
    // on to a neighbour would issue a type nobody picked.
    Session().RemoveCardType(1, 3);
    EXPECT_EQ(TypeNames(dlg), (QStringList{QStringLiteral("类型1"), QStringLiteral("类型4")}));
    EXPECT_EQ(dlg.TypeList()->currentIndex(), -1);
    EXPECT_EQ(dlg.DepositLabel()->text(), QString());
}

// The recorded texts show how far accept() came: type, name, phone, the age question, then the
// server. The "no type" row has no name or phone either, yet gives one message, which proves that
// the type comes first and a failed check ends the run.
TEST_F(CardForm, ChecksOfOkInOrder)
{
    // Ages are laid back from the current day, so the bounds hit the same rows on whatever day the
    // test runs.
    const QDate today = ClockNow().date();
    struct Case {
        const char* name;
        bool type;
        const char* memberName;
        const char* phone;
        int ageDays;
        int answer;
        QStringList texts;
        QStringList captions;
    };
    // There is no server here, so this text is the sign that a form has passed every check before
    // it.
    const QString noServer = QStringLiteral("连接服务器失败（可能是网速太慢）");
    const QString age = QStringLiteral("请确认读者生日填写正确？");
    // An age of 2000 days lies between the bounds and asks nothing. 1094 and 6571 are one day
    // outside them, 6570 is the last day inside; answering No to the age question stops before the
    // server is tried.
    const Case cases[] = {
        {"no type", false, "", "", 2000, IDYES, {QStringLiteral("请选择会员类型")}, {QStringLiteral("粗错了")}},
        {"no name", true, "", "139", 2000, IDYES, {QStringLiteral("会员名称不能为空")}, {QStringLiteral("提示")}},
        {"blank name", true, "  ", "139", 2000, IDYES, {QStringLiteral("会员名称不能为空")}, {QStringLiteral("提示")}},
        {"no phone", true, "王梓涵", " ", 2000, IDYES,
         {QStringLiteral("电话必须填，它将作为会会员自助借书的登陆账号")}, {QStringLiteral("提示")}},
        {"too young, kept", true, "王梓涵", "139", 1094, IDNO, {age}, {QStringLiteral("提示")}},
        {"too old, confirmed", true, "王梓涵", "139", 6571, IDYES, {age, noServer},
         {QStringLiteral("提示"), QStringLiteral("提示")}},
        {"all pass up to the server", true, "王梓涵", "139", 6570, IDYES, {noServer}, {QStringLiteral("提示")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        // A new form for each row keeps one row's input from filling a field that the next row
        // needs empty.
        CDlgBKCardEdit dlg(nullptr);
        dlg.show();
        if (c.type)
            dlg.TypeList()->setCurrentIndex(0);
        dlg.NameEdit()->setText(QString::fromUtf8(c.memberName));
        dlg.PhoneEdit()->setText(QString::fromUtf8(c.phone));
        dlg.BirthEdit()->setDate(today.addDays(-c.ageDays));
        recorder.Answer(c.answer);
        dlg.accept();
        // No row can end in an issued card, so the form must stay open with its input. It is shown
        // beforehand, as otherwise isVisible() would be false in any case.
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(recorder.Texts(), c.texts);
        QStringList captions;
        for (const auto& shown : recorder.Shown())
            captions << shown.caption;
        EXPECT_EQ(captions, c.captions);
    }
}

// The On...Left handlers are called directly in place of moving the focus. The steps share one
// form and build on each other, so their order matters.
TEST_F(CardForm, LookUpsWhileTyping)
{
    CDlgBKCardEdit dlg(nullptr);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("新增书卡"));
    EXPECT_EQ(dlg.BirthEdit()->date(), CardDefaultBirth(ClockNow().date()));
    EXPECT_FALSE(dlg.CardIdEdit()->isEnabled());
    dlg.LockBox()->click();
    EXPECT_TRUE(dlg.CardIdEdit()->isEnabled());

    // The ID number gives the birth date.
    dlg.IdNumberEdit()->setText(QStringLiteral("110105201803041234"));
    dlg.OnIdNumberLeft();
    EXPECT_EQ(dlg.BirthEdit()->date(), QDate(2018, 3, 4));
    // Month 13 gives no date, and the field must keep the date the earlier valid number put there.
    dlg.IdNumberEdit()->setText(QStringLiteral("110105201813041234"));
    dlg.OnIdNumberLeft();
    EXPECT_EQ(dlg.BirthEdit()->date(), QDate(2018, 3, 4));

    // A taken number and phone warn; an empty phone and name are asked for.
    dlg.CardIdEdit()->setText(QStringLiteral("HY00000005"));
    dlg.OnCardIdLeft();
    dlg.PhoneEdit()->setText(QStringLiteral("13900000005"));
    dlg.OnPhoneLeft();
    dlg.PhoneEdit()->clear();
    dlg.OnPhoneLeft();
    // The name was not typed yet, so this asks for one and makes no search.
    dlg.OnNameLeft();
    EXPECT_EQ(recorder.Texts(),
              QStringList({QStringLiteral("已经有一个会员：李雷 电话：13900000005  \r\n的卡号和当前录入的一样"),
                           QStringLiteral("已经有一个会员：李雷 电话：13900000005  \r\n的电话和当前录入的一样"),
                           QStringLiteral("电话号码必须填"), QStringLiteral("会员名必须填")}));
    recorder.Clear();

    // The same name: No keeps a new member, Yes binds the stored one and locks its data.
    dlg.NameEdit()->setText(QStringLiteral("李雷"));
    // This No serves the first call. The second call finds no answer set and takes the Yes path,
    // and it asks again because the refusal is not remembered.
    recorder.Answer(IDNO);
    dlg.OnNameLeft();
    EXPECT_TRUE(dlg.PhoneEdit()->text().isEmpty());
    dlg.OnNameLeft();
    EXPECT_EQ(recorder.Texts(), QStringList(2, QStringLiteral("系统找到会员：李雷 电话：13900000005  \r\n和当前录入的是否是同一个人？")));
    EXPECT_EQ(dlg.PhoneEdit()->text(), QStringLiteral("13900000005"));
    EXPECT_EQ(dlg.CardIdEdit()->text(), QStringLiteral("HY00000005"));
    EXPECT_EQ(dlg.LockBox()->text(), QStringLiteral("锁定会员资料"));
    EXPECT_FALSE(dlg.CardIdEdit()->isEnabled());
    // The box was unchecked for the number: the member's data stays open.
    EXPECT_TRUE(dlg.PhoneEdit()->isEnabled());
    dlg.LockBox()->click();
    EXPECT_FALSE(dlg.PhoneEdit()->isEnabled());
    // Its own number and phone are no duplicates.
    recorder.Clear();
    // These same two values gave warnings above. Now the form is bound to the member who owns
    // them, and the search must leave that member out.
    dlg.OnCardIdLeft();
    dlg.OnPhoneLeft();
    EXPECT_TRUE(recorder.Texts().isEmpty());
}

} // namespace
