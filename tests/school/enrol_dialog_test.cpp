// The enrolment dialog offscreen: the checks of OK, the lesson defaults of a referrer and of a
// renewal, a typed new student through the member editor, and an enrolment found again.
#include "enrol_fixture.h"

#include "school/students/dlgclsmemedit.h"
#include "shell/memberdialogs.h"
#include "support/wait.h"
#include "ui/combgrid.h"
#include "widget_support/session_input.h"

#include <QComboBox>
#include <QScreen>
#include <QSpinBox>

namespace enroltest {
namespace {

class EnrolDialog : public EnrolStore {
protected:
    // Sets the chosen id directly, without the picker telling the dialog. That is why the tests
    // call the matching On...Chosen after it.
    static void Choose(CCombGrid* picker, int id) { picker->m_nSelItemData = id; }
    // The list gets its card types some time after the dialog is built. Entry 0 means no gift
    // card, so a count above 1 shows that a real type can be chosen at index 1.
    static bool WaitUntilGiftCards(CDlgClsMemEdit& dlg)
    {
        return testsupport::WaitUntil([&] { return dlg.GiftCardList()->count() > 1; });
    }
};

// One filling of the form and the text OK must answer with. The three flags say which pickers are
// used; the numbers are typed last.
struct CheckCase {
    const char* name;
    bool student;
    bool cls;
    bool referrer;
    int lessons;
    int gift;
    int referralLessons; // -1: as the dialog proposes
    const char* problems; // empty: accepted
};

TEST_F(EnrolDialog, OkChecksEveryFieldInOneMessage)
{
    // The problems come in a fixed order, each ending in a line break: lessons, student, class,
    // the referrer's class, the referrer's lessons. A referrer without any class gives two lines,
    // since the referrer's class is taken from the enrolment.
    const CheckCase cases[] = {
        {"nothing", false, false, false, 0, 0, -1,
         "报班课次和赠送课次数不能同时为0\r\n没有选择学员\r\n没有选择所报班级\r\n"},
        {"only given lessons", true, true, false, 0, 3, -1, ""},
        {"no lessons at all", true, true, false, 0, 0, -1, "报班课次和赠送课次数不能同时为0\r\n"},
        {"no student", false, true, false, 10, 0, -1, "没有选择学员\r\n"},
        {"no class", true, false, false, 10, 0, -1, "没有选择所报班级\r\n"},
        {"referrer without class", true, false, true, 10, 0, -1, "没有选择所报班级\r\n推介学员没选赠送班级\r\n"},
        {"referrer without lessons", true, true, true, 10, 2, 0, "推介学员没选赠送课次\r\n"},
        {"referrer complete", true, true, true, 10, 2, -1, ""},
    };
    const int student = Student("李雷").mem_uId;
    const int referrer = Student("韩梅梅").mem_uId;
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the messages of the case before, so that the count of one below belongs to this
        // dialog alone.
        recorder.Clear();
        CDlgClsMemEdit dlg(nullptr);
        if (c.student) {
            Choose(dlg.StudentPicker(), student);
            dlg.OnStudentChosen();
        }
        if (c.cls) {
            Choose(dlg.ClassPicker(), kClass);
            dlg.OnClassChosen();
        }
        // The referrer comes after the class, because choosing one copies the class the enrolment
        // has at that moment.
        if (c.referrer) {
            Choose(dlg.ReferrerPicker(), referrer);
            dlg.OnReferrerChosen();
        }
        // The boxes are set after the choices, which propose values of their own: a class 10
        // lessons, a referrer 2 given ones. Set earlier, the zeros of "no lessons at all" would be
        // overwritten.
        dlg.LessonsBox()->setValue(c.lessons);
        dlg.GiftLessonsBox()->setValue(c.gift);
        if (c.referralLessons >= 0)
            dlg.ReferralLessonsBox()->setValue(c.referralLessons);
        dlg.accept();
        const QString expected = QString::fromUtf8(c.problems);
        if (expected.isEmpty()) {
            EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
        } else {
            // Stops the test unless exactly one box was shown, since the next lines index into the
            // list. All problems have to arrive together in it.
            ASSERT_EQ(recorder.Shown().size(), 1u);
            EXPECT_EQ(recorder.Shown()[0].text, expected);
            EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("提示"));
            EXPECT_NE(dlg.result(), QDialog::Accepted);
        }
        // Waits while the dialog still exists, so that background work it started is done before
        // the next case builds another.
        WaitForWorkers();
    }
}

TEST_F(EnrolDialog, AcceptedFormBecomesTheOrder)
{
    MemberRec& student = Student("李雷");
    const int referrer = Student("韩梅梅").mem_uId;
    CDlgClsMemEdit dlg(nullptr);
    Choose(dlg.StudentPicker(), student.mem_uId);
    dlg.OnStudentChosen();
    Choose(dlg.ClassPicker(), kClass);
    dlg.OnClassChosen();
    // Both values come from the chosen class; the test types neither.
    EXPECT_EQ(dlg.LessonsBox()->value(), 10);
    EXPECT_EQ(dlg.TuitionBox()->value(), 800);
    // A referrer proposes two lessons for both and takes the enrolment's class.
    Choose(dlg.ReferrerPicker(), referrer);
    dlg.OnReferrerChosen();
    EXPECT_EQ(dlg.GiftLessonsBox()->value(), 2);
    EXPECT_EQ(dlg.ReferralLessonsBox()->value(), 2);
    // A gift card type for a student without a card proposes the type's deposit.
    ASSERT_TRUE(WaitUntilGiftCards(dlg));
    // Index 1 is the first real card type. Setting the index does not stand in for the user's
    // choice, so the handler is called as well.
    dlg.GiftCardList()->setCurrentIndex(1);
    dlg.OnGiftCardChosen();
    EXPECT_EQ(dlg.DepositBox()->value(), 100);
    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << recorder.Texts().join('|').toStdString();
    // The order must carry what the choices proposed: 10 lessons from the class, 2 given ones for
    // each student from the referrer, and the deposit of 100 from the card type.
    const EnrolmentOrder o = dlg.BuildOrder();
    EXPECT_EQ(o.enrol.uMemId, student.mem_uId);
    EXPECT_EQ(o.enrol.uClsId, kClass);
    EXPECT_EQ(o.enrol.uTotalKeShi, 10);
    EXPECT_EQ(o.enrol.uZengSongKeci, 2);
    EXPECT_EQ(o.enrol.uYaJin, 100);
    EXPECT_EQ(o.enrol.uMonthBkCard, 6);
    EXPECT_EQ(o.enrol.uAddOper, 3);
    EXPECT_EQ(o.referral.uMemId, referrer);
    EXPECT_EQ(o.referral.uClsId, kClass);
    EXPECT_EQ(o.referral.uZengSongKeci, 2);
    EXPECT_EQ(o.giftTypeId, kGiftType);
    // This student holds no card, so the gift is a new card and not a renewal.
    EXPECT_FALSE(o.hasExistingCard);
    WaitForWorkers();
}

TEST_F(EnrolDialog, AStudentsOwnCardIsRenewedAsTheGiftThroughTheRenewalDialog)
{
    MemberRec& student = Student("李雷");
    // A card the student already holds, put into the session before the dialog opens. Its date and
    // teacher differ from those the runner stages, so the checks can tell the two apart.
    auto card = std::make_unique<MemberCardRec>();
    card->uId = 40;
    card->uLibId = kBranch;
    card->uMemId = student.mem_uId;
    card->strExpDate = QStringLiteral("2030-01-31");
    card->uRenewTeacher = 8; // an earlier renewal's teacher
    Session().PutCard(*card);
    // The renewal dialog as the members module installs it: it stages, and may be cancelled.
    bool answer = true;
    // Stands in for the renewal dialog: it changes the card it is handed and reports through
    // answer whether the user confirmed. It keeps references to locals of this test, so the
    // previous runner has to be put back at the end.
    const CardRenewalRunner previous = SetCardRenewalRunner([&](MemberCardRec& c, const CardTypeRec& type, QWidget*, int& months) {
        months = 6;
        EXPECT_EQ(type.mt_uId, kGiftType);
        c.EditRare().strNewExpDate = QStringLiteral("2030-07-31");
        c.uRenewTeacher = 5;
        return answer;
    });
    CDlgClsMemEdit dlg(nullptr);
    Choose(dlg.StudentPicker(), student.mem_uId);
    dlg.OnStudentChosen();
    Choose(dlg.ClassPicker(), kClass);
    dlg.OnClassChosen();
    ASSERT_TRUE(WaitUntilGiftCards(dlg));
    dlg.GiftCardList()->setCurrentIndex(1);
    dlg.OnGiftCardChosen();
    EXPECT_EQ(dlg.DepositBox()->value(), 0); // a card held: no deposit
    EnrolmentOrder o = dlg.BuildOrder();
    EXPECT_TRUE(o.hasExistingCard);
    // The order holds the staged card: the new date and teacher 5 in place of 8. The cached card
    // keeps its old date, because the dialog works on a copy.
    EXPECT_EQ(o.existingCard.Rare().strNewExpDate, QStringLiteral("2030-07-31"));
    EXPECT_EQ(o.existingCard.uRenewTeacher, 5);
    EXPECT_EQ(g_appCache->GetCurBranch()->cards.at(40)->strExpDate, QStringLiteral("2030-01-31")); // cache untouched
    // A cancelled renewal gives no gift card.
    answer = false;
    // The same type is chosen again in the same dialog, now with a refusal. The card staged the
    // first time must not stay in the order, and the list goes back to entry 0.
    dlg.GiftCardList()->setCurrentIndex(1);
    dlg.OnGiftCardChosen();
    o = dlg.BuildOrder();
    EXPECT_EQ(o.giftTypeId, 0);
    EXPECT_FALSE(o.hasExistingCard);
    EXPECT_EQ(dlg.GiftCardList()->currentIndex(), 0);
    SetCardRenewalRunner(previous);
}

TEST_F(EnrolDialog, RenewalOpensWithTwoGivenLessonsAndTheClass)
{
    const MemberRec& student = Student("李雷");
    ClassMemberRec rec;
    rec.uClsId = kClass;
    rec.uMemId = student.mem_uId;
    // Passing a record opens the dialog as a renewal, while nullptr means a new enrolment. Student
    // and class come from the record, so no picker is touched here.
    CDlgClsMemEdit dlg(&rec);
    EXPECT_EQ(dlg.Mode(), ClsMemMode::kRenew);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("学员续费"));
    EXPECT_EQ(dlg.GiftLessonsBox()->value(), 2);
    // The class's lessons are proposed on opening, without a call to OnClassChosen.
    EXPECT_EQ(dlg.LessonsBox()->value(), 10);
    EXPECT_FALSE(dlg.StudentPicker()->isEnabled());
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.BuildOrder().renewal);
    WaitForWorkers();
}

TEST_F(EnrolDialog, TypedNameRunsTheMemberEditor)
{
    QString editedName;
    bool settle = false;
    int existing = 0;
    // Stands in for the member editor. It notes the name it was given, adds a phone number, and
    // answers with settle; a nonzero id says that the editing ended with a member who already
    // exists.
    const MemberEditorRunner previous = SetMemberEditorRunner([&](MemberRec& rec, QWidget*, int& id) {
        editedName = rec.mem_strName;
        rec.mem_strPhone = QStringLiteral("13911112222");
        id = existing;
        return settle;
    });
    {
        // Cancelled: the dialog stays open and nothing is stored.
        CDlgClsMemEdit dlg(nullptr);
        Choose(dlg.ClassPicker(), kClass);
        dlg.OnClassChosen();
        // Only text is entered and no id chosen, which is what makes OK open the member editor.
        dlg.StudentPicker()->SetText(QStringLiteral("王小明"));
        dlg.accept();
        EXPECT_EQ(editedName, QStringLiteral("王小明"));
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(Scalar("select count(*) from member"), "0");
        // Settled: the new student is stored in the branch, cached and enrolled.
        settle = true;
        // The same dialog is confirmed a second time, so a cancelled editor must leave the typed
        // name and the class in place.
        dlg.accept();
        ASSERT_EQ(dlg.result(), QDialog::Accepted) << recorder.Texts().join('|').toStdString();
        const EnrolmentOrder o = dlg.BuildOrder();
        EXPECT_EQ(Scalar(StrFormat("select concat_ws('|', mem_strName, mem_uLibId, mem_uCompId) from member where"
                                   " mem_uId=%d", o.enrol.uMemId)),
                  "王小明|1|1");
        EXPECT_NE(g_appCache->FindCachedMember(o.enrol.uMemId), nullptr);
        WaitForWorkers();
    }
    {
        // "+" that ends with an existing member takes that member.
        const int known = Student("韩梅梅").mem_uId;
        // settle is still true from the block above, so this run is confirmed with the known
        // member's id.
        existing = known;
        CDlgClsMemEdit dlg(nullptr);
        dlg.OnNewStudent();
        EXPECT_EQ(dlg.BuildOrder().enrol.uMemId, known);
        // The two are the student stored above and the known member; a third would mean that "+"
        // had added the known one again.
        EXPECT_EQ(Scalar("select count(*) from member"), "2");
        WaitForWorkers();
    }
    SetMemberEditorRunner(previous);
}

TEST_F(EnrolDialog, AClassTheStudentAttendsAsksToRenewAndNoCloses)
{
    MemberRec& student = Student("李雷");
    EnrolmentOrder first = Order(student, 10, 0);
    PaymentRec pay = Pay(first, 850);
    ASSERT_FALSE(WriteEnrolment(*store, first, pay, g_curUser).Failed());
    // Taken after the first enrolment is stored, so the comparison at the end shows only what the
    // dialog did.
    const std::string before = Counts();

    // The answer has to be ready before the class is chosen, because the question comes up inside
    // OnClassChosen and not at OK.
    recorder.Answer(IDNO);
    CDlgClsMemEdit dlg(nullptr);
    Choose(dlg.StudentPicker(), student.mem_uId);
    dlg.OnStudentChosen();
    Choose(dlg.ClassPicker(), kClass);
    dlg.OnClassChosen();
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("检测到已报班"));
    EXPECT_TRUE(recorder.Shown()[0].text.endsWith(QStringLiteral("报过 《英语一班》 \r\n要续费吗？")));
    EXPECT_EQ(recorder.Shown()[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) << "No is the default";
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(Counts(), before);
    WaitForWorkers();
}

// Works on plain functions, so it needs neither the fixture nor a dialog.
TEST(EnrolLogic, ReferrerLessonDefaultsAndGiftCardExpiry)
{
    // With a referrer, a new enrolment raises each zero to 2 by itself and keeps other values, so
    // 3 and 1 stay. Without one both become 0. A renewal changes neither number.
    struct Case {
        ClsMemMode mode;
        bool referrer;
        int gift, referral;
        int wantGift, wantReferral;
    } cases[] = {
        {ClsMemMode::kNew, true, 0, 0, 2, 2},
        {ClsMemMode::kNew, true, 3, 1, 3, 1},
        {ClsMemMode::kNew, false, 2, 2, 0, 0},
        {ClsMemMode::kRenew, true, 0, 0, 0, 0},
        {ClsMemMode::kRenew, false, 2, 0, 2, 0},
    };
    for (const Case& c : cases) {
        // The function changes its last two arguments in place, so each row works on copies.
        int gift = c.gift, referral = c.referral;
        ApplyReferrerLessonDefaults(c.mode, c.referrer, gift, referral);
        EXPECT_EQ(gift, c.wantGift);
        EXPECT_EQ(referral, c.wantReferral);
    }
    const QDate today(2024, 1, 10);
    // A day the target month lacks runs over into the next: 31 January plus one month would be 31
    // February, and as February 2024 has 29 days, the two left over give 2 March. QDate::addMonths
    // would stop at 29 February instead.
    EXPECT_EQ(GiftCardExpiry(QStringLiteral("2024-01-31"), today, 1), QStringLiteral("2024-03-02"));
    // This card and the next are still valid on the given day, so the months count from their own
    // expiry date, over the end of the year as well.
    EXPECT_EQ(GiftCardExpiry(QStringLiteral("2023-11-15"), QDate(2023, 1, 1), 12), QStringLiteral("2024-11-15"));
    EXPECT_EQ(GiftCardExpiry(QStringLiteral("2023-12-15"), QDate(2023, 1, 1), 1), QStringLiteral("2024-01-15"));
    // An expired card starts from today.
    EXPECT_EQ(GiftCardExpiry(QStringLiteral("2023-05-01"), today, 6), QStringLiteral("2024-07-10"));
    // Codes without a text of their own, here 3 and 9, give the same word for unknown; a known one
    // such as 6 shows its number in brackets.
    EXPECT_EQ(ClassMemberStatusText(3), QStringLiteral("未知"));
    EXPECT_EQ(ClassMemberStatusText(6), QStringLiteral("退班(6)"));
    EXPECT_EQ(ClassMemberStatusText(9), QStringLiteral("未知"));
}


// The dialog run modally at the screen's right edge, as over the main window, picked by hand:
// the student typed and Enter, the class by a double click in its list, which stays on screen.
TEST_F(EnrolDialog, StudentAndClassArePickedByHandInTheModalDialog)
{
    using namespace sessioninput;
    MemberRec& student = Student("李雷");
    CDlgClsMemEdit dlg(nullptr);
    // Shown with show() and not exec(), which would not return until the dialog closed. The
    // modality is set by hand so that the popups still have to work over a modal window.
    dlg.setWindowModality(Qt::ApplicationModal);
    const QRect screen = dlg.screen()->availableGeometry();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    // QRect::right() is the last column inside, hence the + 1: on a screen from 0 to 799 a frame
    // 300 wide goes to x = 500 and ends at 799. The frame's width is read after the window is
    // shown.
    dlg.move(screen.right() + 1 - dlg.frameGeometry().width(), screen.top());
    QCoreApplication::processEvents();

    CCombGrid* students = dlg.StudentPicker();
    QLineEdit* edit = students->lineEdit();
    Click(edit, QPoint(5, edit->height() / 2));
    Type(QStringLiteral("李雷"));
    ASSERT_TRUE(students->IsPopupVisible());
    // The dialog touches the right edge, so a list wider than the space left there has to be moved
    // to stay on screen.
    EXPECT_TRUE(screen.contains(students->m_pGrid->geometry()));
    Press(Qt::Key_Return);
    EXPECT_FALSE(students->IsPopupVisible());
    // Here the id is set by the picker itself, from the typed name and Enter, not by Choose.
    EXPECT_EQ(students->m_nSelItemData, student.mem_uId);

    CCombGrid* classes = dlg.ClassPicker();
    Click(classes, ArrowOf(classes));
    ASSERT_TRUE(classes->IsPopupVisible());
    CPopupGridCtrl* list = classes->m_pGrid.get();
    EXPECT_TRUE(screen.contains(list->geometry()));
    // Stays -1 if the class is not in the list, which the assertion below turns into a clear
    // failure before a cell is asked for.
    int row = -1;
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->FirstCellData(r) == kClass)
            row = r;
    ASSERT_GE(row, 0);
    const QPoint at = list->CellRect(row, 1).center();
    // A plain click comes first, as with a real mouse; the double click after it makes the choice
    // and closes the list.
    Click(list->viewport(), at);
    Click(list->viewport(), at, true);
    EXPECT_FALSE(classes->IsPopupVisible());
    EXPECT_EQ(classes->m_nSelItemData, kClass);
    // The choice reached the dialog: the class's lessons and tuition are proposed.
    EXPECT_EQ(dlg.LessonsBox()->value(), 10);
    EXPECT_EQ(dlg.TuitionBox()->value(), 800);
    // The test ends without OK, so no order is taken from the dialog.
    dlg.reject();
    WaitForWorkers();
}

} // namespace
} // namespace enroltest
