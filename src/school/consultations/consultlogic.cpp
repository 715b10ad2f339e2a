/*
 * Turns consultation and trial lesson records into grid texts, colours and editor forms, checks
 * those forms and writes them back. The form functions touch no database: a record becomes a form,
 * the form is checked, and its values are then applied to a record. The functions that take a
 * store do their writes inside RunTransaction, locking or checking what they depend on before they
 * change it. They work on local copies or set the caller's status last, so the caller's
 * consultation and trial change only after a commit.
 */
#include "school/consultations/consultlogic.h"

#include "data/store/moneystore.h"
#include "data/store/schoolstore.h"
#include "data/payment.h"
#include "data/records/records_teacher.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"
#include "school/setup/setupwrites.h"

namespace {

// Only the first ten characters are parsed, so "2024-03-05 10:20:00" is read as "2024-03-05". Text
// that doesn't fit gives an invalid date, which ConsultationAgeDays and the form checks test for.
QDate DateOf(const QString& text)
{
    return QDate::fromString(text.left(10), kDayFormat);
}

} // namespace

QString ConsultationStatusText(int status)
{
    switch (status) {
    case kConsultFollowUp:
        return QStringLiteral("跟进…");
    case kConsultInTrial:
        return QStringLiteral("试听中(1)");
    case kConsultTrialTaken:
        return QStringLiteral("已试听(2)");
    case kConsultEnrolled:
        return QStringLiteral("已报班(3)");
    default:
        return QStringLiteral("未知");
    }
}

QString IntentionStars(int level)
{
    // A level below zero gives an empty text, the same as level 0.
    return QStringLiteral("★").repeated(qMax(0, level));
}

int ConsultationAgeDays(const QString& seekDate, const QDate& today)
{
    const QDate day = DateOf(seekDate);
    // An unreadable date counts as age 0, so such a row gets the text and colour of today. A
    // consultation of 1 March seen on 4 March gives 3.
    return day.isValid() ? static_cast<int>(day.daysTo(today)) : 0;
}

QString ConsultationAgeText(int days)
{
    switch (days) {
    case 0:
        return QStringLiteral("今天");
    case 1:
        return QStringLiteral("昨天");
    case 2:
        return QStringLiteral("前天");
    default:
        return QStringLiteral("%1天前").arg(days);
    }
}

const QColor kIntentionStarsColor(245, 12, 56);

QColor ConsultationRowColor(int days, int status)
{
    // The enrolled state is tested before the ages, so it wins over them. Otherwise 30 days is
    // still red, while 31 days or a negative age falls through to black.
    if (status == kConsultEnrolled || days == 0)
        return QColor(5, 153, 51);
    if (days == 1)
        return QColor(15, 24, 224);
    if (days == 2)
        return QColor(200, 200, 100);
    if (days >= 3 && days <= 30)
        return QColor(245, 12, 56);
    return QColor(0, 0, 0);
}

QStringList ConsultationChannels()
{
    return {QStringLiteral("电话"), QStringLiteral("到校"), QStringLiteral("微信"), QStringLiteral("网站"),
            QStringLiteral("其他")};
}

int ListLatestConsultations(CDBRemote& store, int branchId, std::vector<std::unique_ptr<ConsultationRec>>& list)
{
    return CSchoolStore(store).ListLatestConsultations(branchId, list);
}

ConsultForm ConsultFormOf(const ConsultationRec& rec)
{
    ConsultForm f;
    f.memberId = rec.uMemId;
    f.memberName = rec.strMemName;
    f.subjectId = rec.uSubId;
    f.subjectName = rec.strSubName;
    f.channel = rec.strSeekMode;
    f.teacherId = rec.uTeacher;
    f.teacherName = rec.strTeacher;
    // Levels count from 1 and the index from 0: level 3 becomes index 2, and ApplyConsultForm adds
    // the 1 back. A stored level 0 also becomes index 0, so applying the form turns it into level
    // 1.
    f.levelIndex = qMax(0, rec.uLevl - 1);
    f.content = rec.strSkContent;
    f.memo = rec.strMemo;
    f.date = DateOf(rec.seekDate);
    f.nextContact = DateOf(rec.strNextTime);
    return f;
}

QString ConsultFormProblems(const ConsultForm& form, const QDate& today, const QDate& storedDate)
{
    QString text;
    if (form.content.trimmed().isEmpty())
        text += QStringLiteral("咨询内容必须记录\r\n");
    if (form.channel.trimmed().isEmpty())
        text += QStringLiteral("咨询途径必须记录\r\n");
    // storedDate is invalid when there is no earlier date to keep. With today 10 May and a stored
    // 3 May, 3 May passes, 4 May is refused, and 10 May or later passes.
    const bool keptDate = storedDate.isValid() && form.date == storedDate;
    if (!form.date.isValid() || (form.date < today && !keptDate))
        text += QStringLiteral("咨询日期不能早于今天");
    return text;
}

void ApplyConsultForm(const ConsultForm& f, ConsultationRec& rec, bool takeStudent)
{
    if (takeStudent) {
        rec.uMemId = f.memberId;
        rec.strMemName = f.memberName;
    }
    rec.uTeacher = f.teacherId;
    rec.strTeacher = f.teacherName;
    rec.uSubId = f.subjectId;
    rec.strSubName = f.subjectName;
    rec.strSeekMode = f.channel.trimmed();
    // An unset next contact is stored as an empty text, which DateOf reads back as an invalid
    // date, so the field survives a round trip as unset.
    rec.strNextTime = f.nextContact.isValid() ? f.nextContact.toString(kDayFormat) : QString();
    rec.uLevl = f.levelIndex + 1;
    rec.strSkContent = f.content.trimmed();
    rec.strMemo = f.memo;
    rec.seekDate = f.date.toString(kDayFormat);
}

int SyncConsultationState(CDBRemote& store, ConsultationRec& rec)
{
    // The membership found stays share-locked until the mark is committed: an undo of the
    // enrolment that would remove it waits, or went first and is seen.
    const int rc = RunTransaction(store, [&] {
        QString found;
        // A failed look is never "nothing to change" (1); a deadlock's code is run again.
        if (const int q = CSchoolStore(store).HoldMembershipOfStudent(rec.uLibId, rec.uMemId, found); q != 0)
            return q == 1 ? -1 : q;
        // A non-zero code ends the transaction without the update although nothing went wrong, so
        // callers must tell 1 apart from an error.
        if (found.isEmpty())
            return 1;
        return CSchoolStore(store).SetConsultationStatus(rec.uLibId, rec.uSeekId, kConsultEnrolled);
    });
    if (rc != 0)
        return rc;
    // Set only after the transaction succeeded, so on any other code rec still shows the status
    // the caller had.
    rec.uStatu = kConsultEnrolled;
    return 0;
}

int AddTrialLessonOfClass(CDBRemote& store, TrialLessonRec& rec)
{
    // The class share-locked till the commit, so that its delete (which counts the trials under
    // its lock) waits for this trial or finds the class gone first.
    return RunTransaction(store, [&] {
        // A non-zero code from HoldClass skips the insert. ArrangeTrialFromConsultation calls this
        // function inside its own transaction, so the code also ends that one.
        const int rc = CSchoolStore(store).HoldClass(rec.uLibId, rec.uClsId);
        return rc != 0 ? rc : CMoneyStore(store).AddTrialLesson(rec);
    });
}

EnrolStepFailure ArrangeTrialFromConsultation(CDBRemote& store, ConsultationRec& consult, TrialLessonRec& trial)
{
    // Working copies, so that a rollback (or a run again after a deadlock) starts afresh.
    TrialLessonRec lesson;
    ConsultationRec marked;
    QString caption;
    QString day;
    const int rc = RunTransaction(store, [&] {
        lesson = trial;
        marked = consult;
        // Set before RefuseTrialArrangedTwice and the insert, since both take the lesson and need
        // to know its consultation.
        lesson.uSeekId = consult.uSeekId;
        // Only from the consultation as the page showed it: not after another desk's trial,
        // enrolment or delete, which would be doubled or undone.
        caption = QStringLiteral("更新咨询状态失败");
        // Takes consult rather than marked, because the row must be compared with what the page
        // read. The caption is set ahead of each step, so whichever step fails leaves its own
        // caption for the result.
        int step = CSchoolStore(store).LockConsultationForTrial(consult);
        if (step != 0)
            return step;
        // Already in trial, the row may not change: the same lesson arranged by another desk
        // from the same read is that act twice.
        if ((step = CSchoolStore(store).RefuseTrialArrangedTwice(lesson)) != 0)
            return step;
        caption = QStringLiteral("添加试听失败");
        step = AddTrialLessonOfClass(store, lesson);
        if (step != 0)
            return step;
        caption = QStringLiteral("更新咨询状态失败");
        if ((step = CMoneyStore(store).SetConsultationInTrial(marked)) != 0)
            return step;
        // The date is read in the same transaction as the status change, so day belongs to that
        // write. A failure here undoes the lesson as well.
        return CSchoolStore(store).ReadConsultationDate(marked.uLibId, marked.uSeekId, day);
    });
    if (rc != 0)
        return {rc, caption, store.GetLastErrorText()};
    // Only now do the caller's records change; after a failure they still hold what the page read,
    // and the user can try again.
    marked.seekDate = day;
    trial = lesson;
    consult = marked;
    return {};
}

EnrolStepFailure EnrolFromConsultation(CDBRemote& store, ConsultationRec& consult, EnrolmentOrder& order,
                                       PaymentRec& pay, const TeacherRec& oper)
{
    EnrolmentOrder written;
    EnrolStepFailure failure;
    const int rc = RunTransaction(store, [&] {
        // Each run starts from the caller's order, so values that a rolled back run put into
        // written are not carried over.
        written = order;
        failure = WriteEnrolment(store, written, pay, oper);
        if (failure.Failed())
            return failure.code;
        failure.caption = QStringLiteral("修改咨询状态失败");
        failure.code = CMoneyStore(store).SetLatestConsultationEnrolled(consult.uLibId, consult.uMemId);
        return failure.code;
    });
    if (rc != 0) {
        // A text that WriteEnrolment supplied is kept. When the status update fails without one,
        // or every step passed and the transaction itself failed, the text comes from the store.
        // The general caption is used only if no step had set one.
        if (!failure.Failed() || failure.text.isEmpty())
            failure = {rc, failure.caption.isEmpty() ? QStringLiteral("报班失败") : failure.caption,
                       store.GetLastErrorText()};
        return failure;
    }
    order = written;
    consult.uStatu = kConsultEnrolled;
    return {};
}

// ---- trial lessons ----

QString TrialStatusText(int status)
{
    return status != 0 ? QStringLiteral("已试听√") : QStringLiteral("未试听×");
}

QString TrialFormProblems(const TrialForm& f)
{
    QString text;
    if (!f.autoNumber && f.number.trimmed().isEmpty())
        text += QStringLiteral("试听编号为空（非自动生成模式不能为空）");
    if (f.memberId == 0)
        text += QStringLiteral("请选择试听会员");
    if (f.classId == 0)
        text += QStringLiteral("请分配试听班级");
    return text;
}

TrialForm TrialFormOf(const TrialLessonRec& rec)
{
    TrialForm f;
    // A stored lesson already has its number, so the editor opens with it editable. classChosen
    // stays false, which makes ApplyTrialForm keep the stored hours until a class is picked.
    f.autoNumber = false;
    f.number = rec.strShiTingId;
    f.memberId = rec.uMemId;
    f.memberName = rec.strMemName;
    f.classId = rec.uClsId;
    f.className = rec.strClsName;
    f.hours = rec.fHours;
    f.promoterId = rec.uCuCheng;
    f.promoterName = rec.strCuCheng;
    f.date = DateOf(rec.testDate);
    f.remark = rec.strRemark;
    f.branchId = rec.uLibId;
    return f;
}

TrialLessonRec NewTrialLesson(const TrialForm& f, int companyId, const TeacherRec& user)
{
    TrialLessonRec t;
    // A typed number is taken even when autoNumber is set; only a blank one counts as automatic
    // and is left as a null string.
    t.strShiTingId = f.autoNumber && f.number.trimmed().isEmpty() ? QString() : f.number.trimmed();
    t.uClsId = f.classId;
    t.strClsName = f.className;
    t.uMemId = f.memberId;
    t.strMemName = f.memberName;
    t.uCuCheng = f.promoterId;
    t.strCuCheng = f.promoterName;
    t.fHours = f.hours;
    t.testDate = f.date.toString(kDayFormat);
    t.strRemark = f.remark;
    t.uLibId = f.branchId;
    t.uCompId = companyId;
    t.uAddOper = user.uTeacherId;
    t.strAddOper = user.strName;
    t.uStatu = 0;
    // No consultation by default; ArrangeTrialFromConsultation puts the real id into its working
    // copy.
    t.uSeekId = 0;
    return t;
}

void ApplyTrialForm(const TrialForm& f, TrialLessonRec& rec, const TeacherRec& user)
{
    // A blank number keeps the stored one, so a modification can't erase it. Branch, company,
    // state and adding operator are not touched here either.
    if (!f.number.trimmed().isEmpty())
        rec.strShiTingId = f.number.trimmed();
    rec.strMemName = f.memberName;
    rec.uMemId = f.memberId;
    rec.strClsName = f.className;
    rec.uClsId = f.classId;
    rec.uCuCheng = f.promoterId;
    rec.strCuCheng = f.promoterName;
    rec.testDate = f.date.toString(kDayFormat);
    rec.strRemark = f.remark;
    // The form's hours may be just the preset: changing only the remark of a 2 hour lesson must
    // leave it at 2.
    if (f.classChosen)
        rec.fHours = f.hours;
    rec.uEditOper = user.uTeacherId;
    rec.strEditOper = user.strName;
}
