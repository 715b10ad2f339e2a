/*
 * Carries a class and its lesson bands from the editor to the store and back. Stored records
 * become a form and band texts, the checks return messages, and the form is written back into a
 * class record. Band edits are only marked in the list; ClassBandReadsOf must copy the stored
 * bands before the first mark, because the save compares against that copy. SaveNewClass and
 * SaveChangedClass then write the class and hand the marked bands to SaveClassBands inside the
 * same transaction. A save returns 0 or a code, with caption and text in StoreFailure.
 */
#include "school/setup/classlogic.h"

#include "data/store/schoolstore.h"
#include "data/text/pinyin.h"
#include "data/remote_txn.h"
#include "school/setup/setupwrites.h"
#include "data/text/textutil.h"

namespace {
const char16_t* const kWeekdays[] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
constexpr int kDaily = 0, kWeekly = 1, kMonthly = 2;

QString Date10(const QDateTime& t)
{
    return t.date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Only the first 10 characters count, so "2024-03-05 18:30:00" gives 2024-03-05 at 00:00. Text
// without exactly three parts, or with a part that is no number, gives an invalid time, which
// ClassFormProblems refuses as an end date.
QDateTime MidnightOf(const QString& text)
{
    // "%d-%d-%d" of the stored text.
    const QStringList parts = text.left(10).split(u'-');
    if (parts.size() != 3)
        return {};
    return QDateTime(QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt()), QTime(0, 0));
}

// The fields that a new and a stored class both take from the form. Lessons, fee and hours are
// left out because only NewClassFromForm takes them. Names are stored beside their ids, and the
// initials are derived again here so that they follow a changed name.
void TakeOperAndNames(ClassRec& c, const ClassForm& f, const TeacherRec& oper)
{
    c.strClsName = f.name;
    c.strClsJianPin = PinyinInitials(f.name);
    c.strCourseName = f.courseName;
    c.uCourseId = f.courseId;
    c.strTeacher = f.teacher;
    c.uTeacherId = f.teacherId;
    c.strClassRoom = f.room;
    c.uClassRoom = f.roomId;
    c.uPlanNum = f.planNum;
    c.startDate = Date10(f.start);
    c.endDate = Date10(f.end);
    c.strMemo = f.memo;
    c.uEditOperId = oper.uTeacherId;
    c.strEditOper = oper.strName;
}
} // namespace

QString ClassBandDayText(const ClassTimeBandRec& b)
{
    if (b.uMode == kDaily)
        return QStringLiteral("每天");
    // The range check keeps the index inside the seven names.
    if (b.uMode == kWeekly)
        return QString::fromUtf16(kWeekdays[b.uDay >= 0 && b.uDay <= 6 ? b.uDay : 0]);
    // Monthly days are stored from 0, so a stored 14 shows as "15日".
    return QStringLiteral("%1日").arg(b.uDay + 1);
}

QString ClassBandTimeText(const ClassTimeBandRec& b)
{
    return b.strFrom + QStringLiteral("--") + b.strTo;
}

QStringList ClassBandDayNames(int mode)
{
    QStringList names;
    if (mode == kWeekly)
        for (const char16_t* d : kWeekdays)
            names << QString::fromUtf16(d);
    if (mode == kMonthly)
        for (int d = 1; d <= 31; ++d)
            names << QStringLiteral("%1日").arg(d);
    return names;
}

void SetClassBandFromEditor(ClassTimeBandRec& b, int mode, int day, const QString& timeText)
{
    b.uMode = mode;
    b.uDay = mode == kDaily ? -1 : day;
    // Relies on both times being five characters long: "08:00--09:30" gives "08:00" and "09:30",
    // whatever stands between them.
    b.strFrom = timeText.left(5);
    b.strTo = timeText.right(5);
}

// Reports only the first problem. The cycle is checked before the day because a daily band needs
// none; a negative value means nothing was chosen.
QString ClassBandEditorProblem(int mode, int day, const QString& timeText)
{
    if (mode < 0)
        return QStringLiteral("请选择循环模式");
    if (mode != kDaily && day < 0)
        return QStringLiteral("请选择日期");
    if (timeText.isEmpty())
        return QStringLiteral("请选择时间段");
    return {};
}

void MarkClassBandChanged(ClassTimeBandRec& b)
{
    // A new band has no stored row yet, so it must keep its mark for SaveClassBands to insert it
    // rather than update it.
    if (b.uChangeMark != ClassTimeBandRec::kNew)
        b.uChangeMark = ClassTimeBandRec::kChanged;
}

// The band is found by address, not by id. After true the record is destroyed with its list entry,
// so the caller's pointer must not be used again; false also covers a band that is not in the
// list.
bool TakeClassBandOut(ClassBandList& bands, const ClassTimeBandRec* band)
{
    for (auto it = bands.begin(); it != bands.end(); ++it) {
        if (it->get() != band)
            continue;
        if ((*it)->uChangeMark == ClassTimeBandRec::kNew) {
            bands.erase(it);
            return true;
        }
        (*it)->uChangeMark = ClassTimeBandRec::kDeleted;
        return false;
    }
    return false;
}

ClassForm ClassFormOf(const ClassRec& c)
{
    ClassForm f;
    f.courseId = c.uCourseId;
    f.courseName = c.strCourseName;
    f.name = c.strClsName;
    f.teacherId = c.uTeacherId;
    f.teacher = c.strTeacher;
    f.roomId = c.uClassRoom;
    f.room = c.strClassRoom;
    f.planNum = c.uPlanNum;
    f.lessons = c.uTotalKeShi;
    f.fee = c.uXueFei;
    f.hoursPerClass = c.fHoursPerClass;
    f.start = MidnightOf(c.startDate);
    f.end = MidnightOf(c.endDate);
    f.memo = c.strMemo;
    return f;
}

QString ClassFormProblems(const ClassForm& f, const QDateTime& now)
{
    QString problems;
    if (f.courseId == 0)
        problems += QStringLiteral("没有选择课程\r\n");
    if (f.name.isEmpty())
        problems += QStringLiteral("没有填写班级名称\r\n");
    // The end is compared with the present moment, not the day: an end of today 18:00 passes at
    // 17:00 and is refused at 19:00.
    if (!f.end.isValid() || f.end < now)
        problems += QStringLiteral("起止时间不正确\r\n");
    return problems;
}

ClassRec NewClassFromForm(const ClassForm& f, const CourseRec* course, int companyId, int branchId,
                          const TeacherRec& oper)
{
    ClassRec c;
    TakeOperAndNames(c, f, oper);
    c.fHoursPerClass = f.hoursPerClass;
    c.uTotalKeShi = f.lessons;
    c.uXueFei = f.fee;
    c.uJiaoCaiFei = course ? course->uJiaoCaiFei : 0;
    c.uCompId = companyId;
    c.uLibId = branchId;
    c.uStatu = 0;
    return c;
}

void ApplyClassForm(ClassRec& c, const ClassForm& f, const CourseRec* course, const TeacherRec& oper)
{
    TakeOperAndNames(c, f, oper);
    // A fee of 0 counts as not set: with a course fee of 1200, a stored 0 becomes 1200 while a
    // stored 900 stays. Without a course nothing is filled in.
    if (course && c.uXueFei == 0)
        c.uXueFei = course->uXueFei;
    if (course && c.uJiaoCaiFei == 0)
        c.uJiaoCaiFei = course->uJiaoCaiFei;
}

// Returns at the first failure with earlier bands already written, so it relies on the caller's
// transaction to undo them. The marks are left as they are.
int SaveClassBands(CDBRemote& store, const ClassBandReads& read, ClassBandList& bands, int classId, int branchId,
                   const TeacherRec& oper, StoreFailure& failure)
{
    for (auto& band : bands) {
        ClassTimeBandRec& b = *band;
        // Stamped on unchanged bands too, though only in memory. A new class has its id only now,
        // and values left in the list by a failed save are overwritten here.
        b.uClsId = classId;
        b.uLib = branchId;
        b.uOperId = oper.uTeacherId;
        b.strOper = oper.strName;
        // A stored band is written only while it holds what the editor read.
        const auto was = read.find(b.uClsBandId);
        int rc = 0;
        switch (b.uChangeMark) {
        case ClassTimeBandRec::kNew:
            rc = CSchoolStore(store).AddClassTimeBand(b);
            failure.caption = QStringLiteral("添加班级上课时段");
            break;
        case ClassTimeBandRec::kChanged:
            failure.caption = QStringLiteral("修改班级上课时段");
            // A band missing from the editor's copy has nothing to be compared with, so it is
            // refused instead of written blindly.
            rc = was == read.end() ? store.RefuseWith(ChangedElsewhereText(QStringLiteral("班级上课时段")))
                                   : UpdateClassBandChanges(store, was->second, b);
            break;
        case ClassTimeBandRec::kDeleted:
            failure.caption = QStringLiteral("删除班级上课时段");
            rc = was == read.end() ? store.RefuseWith(ChangedElsewhereText(QStringLiteral("班级上课时段")))
                                   : DeleteClassBandAsRead(store, was->second);
            break;
        default:
            break;
        }
        if (rc != 0) {
            failure.text = store.GetLastErrorText();
            return rc;
        }
    }
    return 0;
}

ClassBandReads ClassBandReadsOf(const ClassBandList& bands)
{
    ClassBandReads read;
    for (const auto& b : bands)
        if (b && b->uChangeMark == ClassTimeBandRec::kUnchanged)
            read[b->uClsBandId] = *b;
    return read;
}

int SaveNewClass(CDBRemote& store, ClassRec& cls, ClassBandList& bands, const TeacherRec& oper, StoreFailure& failure)
{
    // The store works on a copy, so a failed save leaves the caller's class without an id that was
    // never committed.
    ClassRec written = cls;
    const int rc = RunTransaction(store, [&] {
        // Cleared inside the step so that no run of it starts with an id from an earlier one.
        written.uClassId = 0;
        if (const int rc = CSchoolStore(store).AddClass(written); rc != 0) {
            failure = {QStringLiteral("警告"), store.GetLastErrorText()};
            return rc;
        }
        // The course the editor offered may have gone meanwhile.
        if (const int rc = CSchoolStore(store).HoldCourse(written.uCompId, written.uCourseId); rc != 0) {
            failure = {QStringLiteral("警告"), store.GetLastErrorText()};
            return rc;
        }
        // A new class has no stored bands, hence the empty copy: new bands are inserted, and one
        // marked changed or deleted would be refused.
        return SaveClassBands(store, {}, bands, written.uClassId, written.uLibId, oper, failure);
    });
    // The class as the store wrote it: its id and the entry date the server gave it.
    if (rc == 0)
        cls = std::move(written);
    else if (failure.text.isEmpty())
        failure.text = store.GetLastErrorText(); // the commit failed
    return rc;
}

int SaveChangedClass(CDBRemote& store, const ClassRec& read, const ClassRec& cls, const ClassBandReads& readBands,
                     ClassBandList& bands, const TeacherRec& oper, StoreFailure& failure)
{
    const int rc = RunTransaction(store, [&] {
        if (const int rc = UpdateClassChanges(store, read, cls); rc != 0) {
            failure = {QStringLiteral("警告"), store.GetLastErrorText()};
            return rc;
        }
        // The course is held only when the editor switched to another one; otherwise the save does
        // not ask for it.
        if (cls.uCourseId != read.uCourseId) {
            if (const int rc = CSchoolStore(store).HoldCourse(cls.uCompId, cls.uCourseId); rc != 0) {
                failure = {QStringLiteral("警告"), store.GetLastErrorText()};
                return rc;
            }
        }
        return SaveClassBands(store, readBands, bands, cls.uClassId, cls.uLibId, oper, failure);
    });
    // The steps above fill in their own text, so an empty one here means the transaction itself
    // failed.
    if (rc != 0 && failure.text.isEmpty())
        failure.text = store.GetLastErrorText();
    return rc;
}

DeleteOutcome DeleteUnusedClass(CDBRemote& store, const ClassRec& read, StoreFailure& failure)
{
    const int branchId = read.uLibId, classId = read.uClassId;
    const DeleteOutcome outcome = DeleteIfUnused(
        store,
        [&] {
            // The class row is locked before counting, so the count is taken while the row is
            // held. A failed lock is passed on as -1, which no real count can be.
            return CSchoolStore(store).LockForDelete("t_class", "uLibId", branchId, "uClassId", classId) != 0
                       ? -1
                       : CSchoolStore(store).CountClassMembersAndTrials(branchId, classId);
        },
        [&] {
            return RunTransaction(store, [&] {
                // Each caption is set before its step, so whichever delete fails leaves the
                // matching one behind.
                failure.caption = QStringLiteral("删除班级失败");
                if (const int rc = DeleteClassAsRead(store, read); rc != 0)
                    return rc;
                failure.caption = QStringLiteral("删除班级上课时段失败");
                return CSchoolStore(store).DeleteClassTimeBands(branchId, classId);
            });
        },
        failure.text);
    // The count has no caption of its own while it runs, so it gets one here.
    if (outcome == DeleteOutcome::CountFailed)
        failure.caption = QStringLiteral("获取报班数量失败");
    return outcome;
}
