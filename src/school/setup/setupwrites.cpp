/*
 * Turns a record as the page read it and the same record as edited into a guarded update, or the
 * read record alone into a guarded delete. Each table has one column list whose flags decide what
 * is a key, what an editor may set and what merely accompanies an edit. The public functions pair
 * that list with a time stamp, the accompanying columns and the record's display name, then go
 * through WriteChanges or DeleteAsRead. Only the course update does more: it also carries changed
 * values into the course's classes, in the same transaction. Results are 0 for success and nonzero
 * otherwise.
 */
#include "school/setup/setupwrites.h"

#include "data/store/schoolstore.h"
#include "data/records/columntable.h"
#include "data/editwrite.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"

namespace {

// What the editor writes; kFollows: who edited and what follows a name, written when changed
// but never a condition.
constexpr unsigned kEdited = kFirstOwnFlag;
// One bit above kEdited, so the two flags can be tested apart: a kFollow column carries both, a
// kEdit column only the first.
constexpr unsigned kFollows = kFirstOwnFlag << 1;
// Keys lack kEdited, so neither selection below picks them up: they identify the row and are not
// set by an edit.
constexpr unsigned kKey = kOnServer | kKeyColumn;
constexpr unsigned kEdit = kOnServer | kEdited;
// Includes kEdited so that an update still selects these columns; the extra kFollows bit lets a
// delete leave them out.
constexpr unsigned kFollow = kOnServer | kEdited | kFollows;

// Selects every kEdited column, the kFollow ones included, and leaves the comparison of read and
// edited to WriteEditedColumns. If only strName went from "A" to "B", the update depends on
// strName still being "A"; a memo changed meanwhile by another desk does not stop it. The text in
// then is SQL put after the set columns, which is why callers start it with a comma. The names in
// follows must be the table's kFollow columns, so a change to one list needs the same change in
// the other.
template <class Rec>
int WriteChanges(CDBRemote& store, const ColumnTable<Rec>& table, const Rec& read, const Rec& edited,
                 const char* then, std::initializer_list<const char*> follows, const QString& what)
{
    return WriteEditedColumns(store, table, table.Select(kEdited), read, edited, then, follows, what);
}

// The second argument of Select takes the kFollows columns out, so the row is compared on its
// kEdit columns only. A different last editor therefore does not block the delete, but a changed
// memo does, even though the user never touched it. Deletes are in this way stricter than edits,
// which look only at the columns being changed.
template <class Rec>
int DeleteAsRead(CDBRemote& store, const ColumnTable<Rec>& table, const Rec& read, const QString& what)
{
    return DeleteRowAsRead(store, table, table.Select(kEdited, kFollows), read, what);
}

// The list is built on the first call and shared by later ones. Each entry ties a record field,
// checked by the compiler, to a column name that is plain text, so a misspelt name shows up only
// when the statement runs.
const ColumnTable<SubjectRec>& SubjectColumns()
{
    using R = SubjectRec;
    static const ColumnTable<R> table("t_subject", nullptr, nullptr,
                                      {Col<&R::uCompId>("uCompId", kKey), Col<&R::uSubId>("uSubId", kKey),
                                       Col<&R::strName>("strName", kEdit), Col<&R::uStatu>("uStatu", kEdit),
                                       Col<&R::strMemo>("strMemo", kEdit),
                                       Col<&R::strEditOper>("strEditOper", kFollow)});
    return table;
}

// The two times are separate columns here, although the entry dialog handles them as one text; an
// edit that moves only the end sets tmTo and leaves tmFrom alone.
const ColumnTable<TimeBandRec>& TimeBandColumns()
{
    using R = TimeBandRec;
    static const ColumnTable<R> table("t_timeband", nullptr, nullptr,
                                      {Col<&R::uCompId>("uCompId", kKey), Col<&R::uBandId>("uBandId", kKey),
                                       Col<&R::tmFrom>("tmFrom", kEdit), Col<&R::tmTo>("tmTo", kEdit),
                                       Col<&R::uKeShi>("uKeShi", kEdit), Col<&R::uStatu>("uStatu", kEdit),
                                       Col<&R::strMemo>("strMemo", kEdit), Col<&R::uOperId>("uOperId", kFollow),
                                       Col<&R::strOperName>("strOperName", kFollow)});
    return table;
}

// strJianPin follows strKeChengName, so it is written along with a rename but is never a reason to
// refuse one. Five of the kEdit columns are also copied to classes; see CopyChangedCourseToClasses
// before renaming any of them, since it finds them by name.
const ColumnTable<CourseRec>& CourseColumns()
{
    using R = CourseRec;
    static const ColumnTable<R> table(
        "t_course", nullptr, nullptr,
        {Col<&R::uCompId>("uCompId", kKey), Col<&R::uCourseId>("uCourseId", kKey), Col<&R::uSubId>("uSubId", kEdit),
         Col<&R::strSubName>("strSubName", kEdit), Col<&R::strKeChengName>("strKeChengName", kEdit),
         Col<&R::strJianPin>("strJianPin", kFollow), Col<&R::uKeShi>("uKeShi", kEdit),
         Col<&R::uXueFei>("uXueFei", kEdit), Col<&R::uJiaoCaiFei>("uJiaoCaiFei", kEdit),
         RealCol<&R::fHoursPerClass>("fHoursPerClass", 6, 6, kEdit), Col<&R::uStatu>("uStatu", kEdit),
         Col<&R::strMemo>("strMemo", kEdit), Col<&R::strEditOper>("strEditOper", kFollow)});
    return table;
}

// Keyed by uLibId where subjects, time bands and courses are keyed by uCompId; the room's number
// alone does not pick the row.
const ColumnTable<ClassroomRec>& ClassroomColumns()
{
    using R = ClassroomRec;
    static const ColumnTable<R> table(
        "t_clsRoom", nullptr, nullptr,
        {Col<&R::uLibId>("uLibId", kKey), Col<&R::uRoomId>("uRoomId", kKey), Col<&R::strName>("strName", kEdit),
         Col<&R::strJianPin>("strJianPin", kFollow), Col<&R::uMianJi>("uMianJi", kEdit),
         Col<&R::uPNum>("uPNum", kEdit), Col<&R::strLinker>("strLinker", kEdit), Col<&R::strPhone>("strPhone", kEdit),
         Col<&R::strAddr>("strAddr", kEdit), Col<&R::strMemo>("strMemo", kEdit),
         Col<&R::strEditOper>("strEditOper", kFollow)});
    return table;
}

// The class holds its own copies of the course's name, fees, lessons and hours. They are ordinary
// kEdit columns, so when a course edit has changed one after the page read the class, deleting the
// class from that page is refused until it is read again.
const ColumnTable<ClassRec>& ClassColumns()
{
    using R = ClassRec;
    static const ColumnTable<R> table(
        "t_class", nullptr, nullptr,
        {Col<&R::uLibId>("uLibId", kKey), Col<&R::uClassId>("uClassId", kKey), Col<&R::uCourseId>("uCourseId", kEdit),
         Col<&R::strCourseName>("strCourseName", kEdit), Col<&R::strClsName>("strClsName", kEdit),
         Col<&R::strClsJianPin>("strClsJianPin", kFollow), Col<&R::uTeacherId>("uTeacherId", kEdit),
         Col<&R::strTeacher>("strTeacher", kEdit), Col<&R::uClassRoom>("uClassRoom", kEdit),
         Col<&R::strClassRoom>("strClassRoom", kEdit), Col<&R::startDate>("startDate", kEdit),
         Col<&R::endDate>("endDate", kEdit), Col<&R::uPlanNum>("uPlanNum", kEdit), Col<&R::uXueFei>("uXueFei", kEdit),
         Col<&R::uJiaoCaiFei>("uJiaoCaiFei", kEdit), RealCol<&R::fHoursPerClass>("fHoursPerClass", 6, 6, kEdit),
         Col<&R::uTotalKeShi>("uTotalKeShi", kEdit), Col<&R::uStatu>("uStatu", kEdit),
         Col<&R::strMemo>("strMemo", kEdit), Col<&R::uEditOperId>("uEditOperId", kFollow),
         Col<&R::strEditOper>("strEditOper", kFollow)});
    return table;
}

// No column carries kFollow, so every one besides the two keys is compared on a delete. An empty
// seekDate is handled as NULL through kNullWhenEmpty, not as an empty date text.
const ColumnTable<ConsultationRec>& ConsultationColumns()
{
    using R = ConsultationRec;
    static const ColumnTable<R> table(
        "t_zixun", nullptr, nullptr,
        {Col<&R::uLibId>("uLibId", kKey), Col<&R::uSeekId>("uSeekId", kKey), Col<&R::uMemId>("uMemId", kEdit),
         Col<&R::strMemName>("strMemName", kEdit), Col<&R::uSubId>("uSubId", kEdit),
         Col<&R::strSubName>("strSubName", kEdit), Col<&R::uTeacher>("uTeacher", kEdit),
         Col<&R::strTeacher>("strTeacher", kEdit), Col<&R::strSeekMode>("strSeekMode", kEdit),
         Col<&R::strNextTime>("strNextTime", kEdit), Col<&R::strSkContent>("strSkContent", kEdit),
         Col<&R::strMemo>("strMemo", kEdit), Col<&R::uLevl>("uLevl", kEdit), Col<&R::uStatu>("uStatu", kEdit),
         Col<&R::seekDate>("seekDate", kEdit | kNullWhenEmpty)});
    return table;
}

// Names stand beside their ids (uMemId and strMemName, uTeacher and strTeacher). Each is a column
// of its own, so an editor that picks another person has to change both fields in the record, or
// the old name stays.
const ColumnTable<TrialLessonRec>& TrialLessonColumns()
{
    using R = TrialLessonRec;
    static const ColumnTable<R> table(
        "t_shiting", nullptr, nullptr,
        {Col<&R::uLibId>("uLibId", kKey), Col<&R::uId>("uId", kKey), Col<&R::uClsId>("uClsId", kEdit),
         Col<&R::uMemId>("uMemId", kEdit), Col<&R::strShiTingId>("strShiTingId", kEdit),
         Col<&R::strMemName>("strMemName", kEdit), Col<&R::strClsName>("strClsName", kEdit),
         Col<&R::testDate>("testDate", kEdit), Col<&R::uCuCheng>("uCuCheng", kEdit),
         Col<&R::strCuCheng>("strCuCheng", kEdit), Col<&R::uTeacher>("uTeacher", kEdit),
         Col<&R::strTeacher>("strTeacher", kEdit), RealCol<&R::fHours>("fHours", 6, 6, kEdit),
         Col<&R::uStatu>("uStatu", kEdit), Col<&R::strRemark>("strRemark", kEdit),
         Col<&R::uEditOper>("uEditOper", kFollow), Col<&R::strEditOper>("strEditOper", kFollow)});
    return table;
}

// uStatu is left out on purpose of the rule that locking is a separate command: an edit cannot
// overwrite it, and a lock set by another desk does not make an edit or delete fail. Adding it
// here would change both. An empty strPhone is handled as NULL through kNullWhenEmpty.
const ColumnTable<TeacherRec>& TeacherColumns()
{
    using R = TeacherRec;
    static const ColumnTable<R> table(
        "t_teacher", nullptr, nullptr,
        {Col<&R::uCompId>("uCompId", kKey), Col<&R::uTeacherId>("uTeacherId", kKey),
         Col<&R::strCardId>("strCardId", kEdit), Col<&R::strName>("strName", kEdit),
         Col<&R::strJianPin>("strJianPin", kFollow), Col<&R::uSex>("uSex", kEdit), Col<&R::bTeacher>("bTeacher", kEdit),
         Col<&R::strShenFenZheng>("strShenFenZheng", kEdit), Col<&R::birthDay>("birthDay", kEdit),
         Col<&R::strPhone>("strPhone", kEdit | kNullWhenEmpty), Col<&R::strAddr>("strAddr", kEdit),
         Col<&R::uJiaoYuBeiJing>("uJiaoYuBeiJing", kEdit), Col<&R::joinDate>("joinDate", kEdit),
         Col<&R::strPolitics>("strPolitics", kEdit), Col<&R::strMinZu>("strMinZu", kEdit),
         Col<&R::bAllowLogin>("bAllowLogin", kEdit), Col<&R::strLibId>("strLibId", kEdit),
         Col<&R::uDefaultLibId>("uDefaultLibId", kEdit), Col<&R::uRoleId>("uRoleId", kEdit),
         Col<&R::strRoleName>("strRoleName", kEdit), Col<&R::strRoleValue>("strRoleValue", kEdit),
         Col<&R::strRemark>("strRemark", kEdit), Col<&R::uEditOper>("uEditOper", kFollow),
         Col<&R::strEditOper>("strEditOper", kFollow)});
    return table;
}

// uMode and uDay are compared along with the two times, so a slot that another desk moved to a
// different day is not deleted from a page that still shows the old one.
const ColumnTable<ClassTimeBandRec>& ClassBandColumns()
{
    using R = ClassTimeBandRec;
    static const ColumnTable<R> table(
        "t_clstmband", nullptr, nullptr,
        {Col<&R::uLib>("uLib", kKey), Col<&R::uClsBandId>("uClsBandId", kKey), Col<&R::uMode>("uMode", kEdit),
         Col<&R::uDay>("uDay", kEdit), Col<&R::strFrom>("strFrom", kEdit), Col<&R::strTo>("strTo", kEdit),
         Col<&R::uOperId>("uOperId", kFollow), Col<&R::strOper>("strOper", kFollow)});
    return table;
}

// The course's fields its classes copy, as the class names them: only those the edit changed.
int CopyChangedCourseToClasses(CDBRemote& store, const CourseRec& read, const CourseRec& edited)
{
    // Course column on the left, class column on the right. The names differ for two of them: the
    // course's uKeShi becomes the class's uTotalKeShi, and strKeChengName becomes strCourseName.
    // The right side must be a column of t_class; a left name missing from CourseColumns is
    // skipped without an error.
    static const std::pair<const char*, const char*> copied[] = {{"strKeChengName", "strCourseName"},
                                                                 {"uXueFei", "uXueFei"},
                                                                 {"uJiaoCaiFei", "uJiaoCaiFei"},
                                                                 {"uKeShi", "uTotalKeShi"},
                                                                 {"fHoursPerClass", "fHoursPerClass"}};
    // Stays empty when the edit touched none of the five, for instance when only the memo changed.
    std::vector<std::pair<const char*, std::string>> changed;
    for (const ColumnDef<CourseRec>& c : CourseColumns().Columns())
        for (const auto& [course, cls] : copied) {
            // Values are compared as the text sent to the server, with the column's decimals. A
            // difference in fHoursPerClass too small to show in that text therefore counts as no
            // change.
            std::string now = ServerColumnText(c.get(edited), c.decimals);
            // The string_view makes this a comparison of characters, not of pointers. Example:
            // with uXueFei read as 1200 and edited to 1500, only the pair uXueFei/uXueFei passes,
            // and "1500" is kept for the classes.
            if (std::string_view(course) != c.name || ServerColumnText(c.get(read), c.decimals) == now)
                continue;
            changed.emplace_back(cls, std::move(now));
        }
    // The ids come from edited, so the editor must leave the course's keys as they were read. The
    // call is made even with an empty list.
    return CSchoolStore(store).SetClassesOfCourse(edited.uCompId, edited.uCourseId, changed);
}

} // namespace

// The time stamp comes from the database's now(), so the clocks of the desks do not matter.
int UpdateSubjectChanges(CDBRemote& store, const SubjectRec& read, const SubjectRec& edited)
{
    return WriteChanges(store, SubjectColumns(), read, edited, ", editDate=now()", {"strEditOper"},
                        QStringLiteral("科目"));
}

// Does not ask whether courses still use the subject; DeleteUnusedSubject counts them before it
// gets here.
int DeleteSubjectAsRead(CDBRemote& store, const SubjectRec& read)
{
    return DeleteAsRead(store, SubjectColumns(), read, QStringLiteral("科目"));
}

// This table's time stamp column is lstEdit, not editDate, and the operator is kept as an id and a
// name; both are passed so that they are written together.
int UpdateTimeBandChanges(CDBRemote& store, const TimeBandRec& read, const TimeBandRec& edited)
{
    return WriteChanges(store, TimeBandColumns(), read, edited, ", lstEdit=now()", {"uOperId", "strOperName"},
                        QStringLiteral("时间段"));
}

int DeleteTimeBandAsRead(CDBRemote& store, const TimeBandRec& read)
{
    return DeleteAsRead(store, TimeBandColumns(), read, QStringLiteral("时间段"));
}

// Needs the record as read as well as the edited one twice over: once to guard the course row,
// once to work out which values the classes must receive.
int UpdateCourseChanges(CDBRemote& store, const CourseRec& read, const CourseRec& edited)
{
    // One transaction holds both writes, so classes do not end up with new fees while the course
    // keeps the old ones, or the reverse.
    return RunTransaction(store, [&] {
        const int rc = WriteChanges(store, CourseColumns(), read, edited, ", editDate=now()",
                                    {"strJianPin", "strEditOper"}, QStringLiteral("课程"));
        // A refused or failed course write ends here with its own code, and the classes are left
        // alone. Otherwise the result of the copy is the result of the whole.
        return rc != 0 ? rc : CopyChangedCourseToClasses(store, read, edited);
    });
}

// Touches the course row only; unlike the update, it neither changes nor looks for classes of the
// course.
int DeleteCourseAsRead(CDBRemote& store, const CourseRec& read)
{
    return DeleteAsRead(store, CourseColumns(), read, QStringLiteral("课程"));
}

int UpdateClassroomChanges(CDBRemote& store, const ClassroomRec& read, const ClassroomRec& edited)
{
    return WriteChanges(store, ClassroomColumns(), read, edited, ", editDate=now()", {"strJianPin", "strEditOper"},
                        QStringLiteral("教室"));
}

int DeleteClassroomAsRead(CDBRemote& store, const ClassroomRec& read)
{
    return DeleteAsRead(store, ClassroomColumns(), read, QStringLiteral("教室"));
}

// Sets the class row alone. A fee changed here stays the class's own until a later course edit
// changes that same fee and copies it over.
int UpdateClassChanges(CDBRemote& store, const ClassRec& read, const ClassRec& edited)
{
    return WriteChanges(store, ClassColumns(), read, edited, ", editDate=now()",
                        {"strClsJianPin", "uEditOperId", "strEditOper"}, QStringLiteral("班级"));
}

int DeleteClassAsRead(CDBRemote& store, const ClassRec& read)
{
    return DeleteAsRead(store, ClassColumns(), read, QStringLiteral("班级"));
}

// No time stamp and no following columns: the column list has no operator fields, so nothing is
// added to what the editor changed.
int UpdateConsultationChanges(CDBRemote& store, const ConsultationRec& read, const ConsultationRec& edited)
{
    return WriteChanges(store, ConsultationColumns(), read, edited, "", {}, QStringLiteral("咨询记录"));
}

int DeleteConsultationAsRead(CDBRemote& store, const ConsultationRec& read)
{
    return DeleteAsRead(store, ConsultationColumns(), read, QStringLiteral("咨询记录"));
}

int UpdateTrialLessonChanges(CDBRemote& store, const TrialLessonRec& read, const TrialLessonRec& edited)
{
    return WriteChanges(store, TrialLessonColumns(), read, edited, ", editDate=now()", {"uEditOper", "strEditOper"},
                        QStringLiteral("试听记录"));
}

int DeleteTrialLessonAsRead(CDBRemote& store, const TrialLessonRec& read)
{
    return DeleteAsRead(store, TrialLessonColumns(), read, QStringLiteral("试听记录"));
}

// Three columns follow here: the short form of the name and the operator's id and name. All three
// carry kFollow in TeacherColumns.
int UpdateTeacherChanges(CDBRemote& store, const TeacherRec& read, const TeacherRec& edited)
{
    return WriteChanges(store, TeacherColumns(), read, edited, ", editDate=now()",
                        {"strJianPin", "uEditOper", "strEditOper"}, QStringLiteral("教工"));
}

int DeleteTeacherAsRead(CDBRemote& store, const TeacherRec& read)
{
    return DeleteAsRead(store, TeacherColumns(), read, QStringLiteral("教工"));
}

// Works on a single slot; an editor that changed several makes one call for each and must check
// each result.
int UpdateClassBandChanges(CDBRemote& store, const ClassTimeBandRec& read, const ClassTimeBandRec& edited)
{
    return WriteChanges(store, ClassBandColumns(), read, edited, ", lstEdit=now()", {"uOperId", "strOper"},
                        QStringLiteral("班级上课时段"));
}

int DeleteClassBandAsRead(CDBRemote& store, const ClassTimeBandRec& read)
{
    return DeleteAsRead(store, ClassBandColumns(), read, QStringLiteral("班级上课时段"));
}
