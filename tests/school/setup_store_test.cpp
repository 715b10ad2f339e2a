// The set-up's store steps against the real server: a class and its time bands in one
// transaction, a course's change copied into its classes in the same one, the deletes under
// their guards, and the loading of the company's classes into the cache.
#include "data/store/orgstore.h"
#include "data/store/schoolstore.h"
#include "data/store/staffstore.h"
#include "data/records/records_teacher.h"
#include "school/setup/classlogic.h"
#include "school/setup/courselogic.h"
#include "school/setup/subjectlogic.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/text/textutil.h"
#include "shell/session.h"
#include "support/test_server.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

namespace setup_store_test {

namespace {

// Company ids and branch ids are separate numbers. The foreign company used below is kCompany + 1,
// which is 72 just like kBranch, but one goes into uCompId and the other into uLibId.
constexpr int kCompany = 71;
constexpr int kBranch = 72;

// Gives each test one course in each of two companies, builders for bands and classes, and helpers
// that read the tables by plain SQL, so that a result is mostly judged by the rows themselves and
// not by what the store reports.
class SchoolSetupStore : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        // The base goes first, since the insert below already needs its server. A fatal failure in
        // SetUp makes gtest skip the test body, so no test runs without the courses: 500000 for
        // company 71 and 500001 for company 72.
        RemoteStoreTest::SetUp();
        // The course a new class takes must be there.
        ASSERT_EQ(Exec(StrFormat("insert into t_course(uCourseId, uCompId) values(500000, %d), (500001, %d)", kCompany,
                                 kCompany + 1)),
                  0);
        oper.uTeacherId = 5;
        oper.strName = QStringLiteral("管理员");
    }
    std::unique_ptr<ClassTimeBandRec> NewBand(int mode, int day, const char* time)
    {
        auto b = std::make_unique<ClassTimeBandRec>();
        // The text holds both ends of the band: "13:00--14:00" is read back further down as 13:00
        // in strFrom and 14:00 in strTo.
        SetClassBandFromEditor(*b, mode, day, QString::fromUtf8(time));
        // The mark is set apart from the fields. It tells the save that this band has no row yet
        // and must be inserted.
        b->uChangeMark = ClassTimeBandRec::kNew;
        return b;
    }
    ClassRec NewClass(const char* name, int courseId = 500000)
    {
        // The course name comes from this form and not from t_course, whose rows were inserted
        // without one. That is why a class of course 500000 can be checked for 口才 later.
        ClassForm f;
        f.name = QString::fromUtf8(name);
        f.courseId = courseId;
        f.courseName = QStringLiteral("口才");
        f.start = f.end = QDateTime(QDate(2026, 9, 1), QTime(0, 0));
        return NewClassFromForm(f, nullptr, kCompany, kBranch, oper);
    }
    // A trigger that refuses every write of that kind on the table.
    void Refuse(const char* table, const char* event)
    {
        // The trigger fires before the write, so the refused row is never stored, and its name is
        // built from table and event, such as refuse_t_clstmband_DELETE, by which a test can drop
        // it again. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(Exec(StrFormat("CREATE TRIGGER refuse_%s_%s BEFORE %s ON %s FOR EACH ROW SIGNAL SQLSTATE '45000'"
                                 " SET MESSAGE_TEXT = 'refused'",
                                 table, event, event, table)),
                  0);
    }
    // std::stoi throws on text that does not start with a number, so this is for queries that
    // yield one number, such as count(*).
    int Count(const std::string& sql) { return std::stoi(Scalar(sql)); }
    int ClassesNamed(const char* name)
    {
        // The name is put between the quotes as it stands, so it must not contain a quote itself.
        // Only classes of kBranch are counted.
        return Count(StrFormat("SELECT count(*) FROM t_class WHERE uLibId=%d AND strClsName='%s'", kBranch, name));
    }
    int BandsOf(int classId)
    {
        return Count(StrFormat("SELECT count(*) FROM t_clstmband WHERE uLib=%d AND uClsId=%d", kBranch, classId));
    }

    // The staff member handed to the saves as the one who acts.
    TeacherRec oper;
};

TEST_F(SchoolSetupStore, ANewClassIsStoredWithItsBandsOrNotAtAll)
{
    ClassRec cls = NewClass("周末班");
    ClassBandList bands;
    bands.push_back(NewBand(1, 5, "08:30--10:00"));
    bands.push_back(NewBand(0, 0, "19:00--20:30"));
    StoreFailure failure;
    ASSERT_EQ(SaveNewClass(*store, cls, bands, oper, failure), 0) << failure.text.toStdString();
    // The save writes the new row's id into the record, and the checks below find the bands by it.
    ASSERT_NE(cls.uClassId, 0);
    EXPECT_EQ(BandsOf(cls.uClassId), 2);
    // Ordered by band id, the bands come back in the order of the list. The first keeps its day 5;
    // the second, given mode 0 and day 0, is stored with day -1.
    EXPECT_EQ(Scalar(StrFormat("SELECT group_concat(uDay ORDER BY uClsBandId) FROM t_clstmband WHERE uClsId=%d",
                               cls.uClassId)),
              "5,-1");

    // The second band is refused: the class and the first band leave nothing behind.
    Refuse("t_clstmband", "INSERT");
    // The trigger touches only the band table, so the class row itself can still be inserted. The
    // save therefore fails after its first write, which is the case where a rollback matters.
    ClassRec failed = NewClass("夜班");
    ClassBandList more;
    more.push_back(NewBand(1, 1, "08:30--10:00"));
    StoreFailure refused;
    EXPECT_NE(SaveNewClass(*store, failed, more, oper, refused), 0);
    // A rolled-back class must not keep an id, or the caller would take it for a stored one.
    EXPECT_EQ(failed.uClassId, 0);
    // The caption names the step that failed, here the adding of a band and not of the class, and
    // the text carries the server's own message.
    EXPECT_EQ(refused.caption, QStringLiteral("添加班级上课时段"));
    EXPECT_TRUE(refused.text.contains(QStringLiteral("refused"))) << refused.text.toStdString();
    EXPECT_EQ(ClassesNamed("夜班"), 0);
    // The two bands left are those of the class saved at the start, so the failed save added none.
    EXPECT_EQ(Count(StrFormat("SELECT count(*) FROM t_clstmband WHERE uLib=%d", kBranch)), 2);
}

// A new course, classroom, class or staff account comes back with the entry date the server
// gave it, so that its row shows it without a refresh.
TEST_F(SchoolSetupStore, ANewRecordCarriesTheServersEntryDate)
{
    CourseRec course;
    course.uCompId = kCompany;
    course.strKeChengName = QStringLiteral("演讲");
    ASSERT_EQ(CSchoolStore(*store).AddCourse(course), 0) << store->GetLastErrorText().toStdString();
    ClassroomRec room;
    room.uLibId = kBranch;
    room.strName = QStringLiteral("一号教室");
    ASSERT_EQ(CSchoolStore(*store).AddClassroom(room), 0) << store->GetLastErrorText().toStdString();
    ClassRec cls = NewClass("周末班");
    // A class reaches the server by two ways, this direct call and SaveNewClass below, and both
    // have to bring the date back.
    ASSERT_EQ(CSchoolStore(*store).AddClass(cls), 0) << store->GetLastErrorText().toStdString();
    // The class as its editor saves it, with its time bands.
    ClassRec edited = NewClass("晚班");
    ClassBandList bands;
    bands.push_back(NewBand(0, 0, "19:00--20:30"));
    StoreFailure failure;
    ASSERT_EQ(SaveNewClass(*store, edited, bands, oper, failure), 0) << failure.text.toStdString();
    TeacherRec staff;
    staff.uCompId = kCompany;
    staff.strName = QStringLiteral("李老师");
    staff.strPhone = QStringLiteral("13811112222");
    ASSERT_EQ(CStaffStore(*store).AddTeacher(staff), 0) << store->GetLastErrorText().toStdString();
    // Each case pairs the date held by the record after its add with the date read from the row,
    // so the record is never compared with itself.
    const struct {
        const char* what;
        QString shown;
        std::string stored;
    } cases[] = {
        {"course", course.editDate,
         Scalar(StrFormat("select editDate from t_course where uCourseId=%d", course.uCourseId))},
        {"classroom", room.editDate,
         Scalar(StrFormat("select editDate from t_clsroom where uLibId=%d and uRoomId=%d", kBranch, room.uRoomId))},
        {"class", cls.editDate, Scalar(StrFormat("select editDate from t_class where uClassId=%d", cls.uClassId))},
        {"class of the editor", edited.editDate,
         Scalar(StrFormat("select editDate from t_class where uClassId=%d", edited.uClassId))},
        {"staff account", staff.addDate,
         Scalar(StrFormat("select addDate from t_teacher where uCompId=%d and uTeacherId=%d", kCompany,
                          staff.uTeacherId))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this check a date missing on both sides would compare as equal and pass.
        EXPECT_FALSE(c.stored.empty());
        EXPECT_EQ(c.shown.toStdString(), c.stored);
    }
}

TEST_F(SchoolSetupStore, AChangedClassAndItsBandMarksAreOneTransaction)
{
    ClassRec cls = NewClass("周末班");
    ClassBandList bands;
    bands.push_back(NewBand(1, 0, "08:30--10:00"));
    bands.push_back(NewBand(1, 2, "10:00--11:30"));
    StoreFailure failure;
    ASSERT_EQ(SaveNewClass(*store, cls, bands, oper, failure), 0);

    ClassBandList stored;
    ASSERT_EQ(CSchoolStore(*store).ListClassTimeBands(stored, kBranch, cls.uClassId), 0);
    ASSERT_EQ(stored.size(), 2u);
    // Taken before anything in the list is changed, because the save is given both the bands as
    // they were read and the bands as they are now.
    const ClassBandReads read = ClassBandReadsOf(stored);
    // Three different fates in one list: the first band is changed, the second, which has a row,
    // is taken out and must be deleted, and the third never reaches the server.
    SetClassBandFromEditor(*stored[0], 2, 30, QStringLiteral("13:00--14:00"));
    MarkClassBandChanged(*stored[0]);
    TakeClassBandOut(stored, stored[1].get());
    stored.push_back(NewBand(0, 0, "18:00--19:00"));
    TakeClassBandOut(stored, stored.back().get()); // new and dropped again: nothing to write

    // A refused band delete takes the class's new name back with it.
    ClassRec renamed = cls;
    renamed.strClsName = QStringLiteral("提高班");
    Refuse("t_clstmband", "DELETE");
    // The save is given the class before and after the change. Its new name, the changed band and
    // the deleted band belong together, so the refused delete must leave the old name and the
    // first band's old start of 08:30.
    EXPECT_NE(SaveChangedClass(*store, cls, renamed, read, stored, oper, failure), 0);
    EXPECT_EQ(failure.caption, QStringLiteral("删除班级上课时段"));
    EXPECT_EQ(ClassesNamed("周末班"), 1);
    EXPECT_EQ(Scalar(StrFormat("SELECT strFrom FROM t_clstmband WHERE uClsId=%d ORDER BY uClsBandId LIMIT 1",
                               cls.uClassId)),
              "08:30");

    ASSERT_EQ(Exec("DROP TRIGGER refuse_t_clstmband_DELETE"), 0);
    // The same records and the same list are saved again, so a failed save must leave the change
    // marks in place; a band whose mark was lost would not be written now.
    ASSERT_EQ(SaveChangedClass(*store, cls, renamed, read, stored, oper, failure), 0) << failure.text.toStdString();
    EXPECT_EQ(ClassesNamed("提高班"), 1);
    // The second band is gone and the third was never stored, so the one row left is the first
    // band with its new values.
    EXPECT_EQ(Scalar(StrFormat("SELECT concat(uMode, ',', uDay, ',', strFrom, ',', strTo) FROM t_clstmband"
                               " WHERE uClsId=%d",
                               cls.uClassId)),
              "2,30,13:00,14:00");
}

TEST_F(SchoolSetupStore, ACourseChangeReachesItsClassesOrNothingChanges)
{
    CourseRec course;
    course.uCompId = kCompany;
    course.strKeChengName = QStringLiteral("口才");
    course.uKeShi = 10;
    course.uXueFei = 800;
    course.fHoursPerClass = 1.5f;
    ASSERT_EQ(CSchoolStore(*store).AddCourse(course), 0);
    StoreFailure failure;
    // An empty band list is valid: the class is then stored alone.
    ClassBandList none;
    for (int status : {0, 4}) { // a finished class takes the change too
        ClassRec cls = NewClass(status ? "乙班" : "甲班", course.uCourseId);
        cls.uStatu = status;
        ASSERT_EQ(SaveNewClass(*store, cls, none, oper, failure), 0);
    }
    // This class belongs to course 500000 and shows that the copy goes only to the classes of the
    // changed course.
    ClassRec other = NewClass("丙班");
    ASSERT_EQ(SaveNewClass(*store, other, none, oper, failure), 0);

    CourseRec changed = course;
    changed.strKeChengName = QStringLiteral("演讲");
    changed.uXueFei = 950;
    changed.uJiaoCaiFei = 60;
    changed.uKeShi = 12;
    // 1.5 and 2.25 are exact in binary, so the stored value can be compared as text without
    // rounding.
    changed.fHoursPerClass = 2.25f;
    QString error;
    ASSERT_EQ(SaveChangedCourse(*store, course, changed, error), 0) << error.toStdString();
    // DISTINCT folds equal rows into one. If only one of the two classes had taken the change, two
    // entries joined by a comma would come back and the comparison would fail.
    EXPECT_EQ(Scalar(StrFormat("SELECT group_concat(DISTINCT concat(strCourseName,'/',uXueFei,'/',uJiaoCaiFei,'/',"
                               "uTotalKeShi,'/',fHoursPerClass)) FROM t_class WHERE uCourseId=%d",
                               course.uCourseId)),
              "演讲/950/60/12/2.25");
    EXPECT_EQ(Scalar(StrFormat("SELECT strCourseName FROM t_class WHERE uClassId=%d", other.uClassId)), "口才");

    // A refused copy keeps the course's own values too.
    Refuse("t_class", "UPDATE");
    // The state now stored is the starting point for the next change, so changed is passed as the
    // old course and not course.
    CourseRec again = changed;
    again.uXueFei = 1;
    EXPECT_NE(SaveChangedCourse(*store, changed, again, error), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("refused")));
    // The fee is still 950 and not 1, so the course's own update was undone along with the refused
    // copy.
    EXPECT_EQ(Scalar(StrFormat("SELECT uXueFei FROM t_course WHERE uCourseId=%d", course.uCourseId)), "950");
}

TEST_F(SchoolSetupStore, WhatIsStillUsedIsNeverDeleted)
{
    StoreFailure failure;
    // One list serves several classes, so saving must leave it fit to be saved again under another
    // class id.
    ClassBandList bands;
    bands.push_back(NewBand(1, 0, "08:30--10:00"));
    ClassRec withMember = NewClass("甲班"), withTrial = NewClass("乙班"), unused = NewClass("丙班");
    for (ClassRec* c : {&withMember, &withTrial, &unused})
        ASSERT_EQ(SaveNewClass(*store, *c, bands, oper, failure), 0);
    // One class gets only a membership row and the next only a row in t_shiting, so each of the
    // two guards has to stop the delete by itself.
    ASSERT_EQ(Exec(StrFormat("INSERT INTO t_clsmem (uLibId, uClsId, uMemId, uStatu) VALUES (%d, %d, 1, 6)", kBranch,
                             withMember.uClassId)),
              0);
    ASSERT_EQ(Exec(StrFormat("INSERT INTO t_shiting (uLibId, uClsId, uMemId) VALUES (%d, %d, 2)", kBranch,
                             withTrial.uClassId)),
              0);
    for (const ClassRec* used : {&withMember, &withTrial}) {
        EXPECT_EQ(DeleteUnusedClass(*store, *used, failure), DeleteOutcome::InUse);
        EXPECT_EQ(Count(StrFormat("SELECT count(*) FROM t_class WHERE uClassId=%d", used->uClassId)), 1);
        // The bands are checked as well, because a refused delete must not have removed them
        // before the guard spoke.
        EXPECT_EQ(BandsOf(used->uClassId), 1);
    }
    EXPECT_EQ(DeleteUnusedClass(*store, unused, failure), DeleteOutcome::Deleted);
    EXPECT_EQ(Count(StrFormat("SELECT count(*) FROM t_class WHERE uClassId=%d", unused.uClassId)), 0);
    EXPECT_EQ(BandsOf(unused.uClassId), 0);

    // A course with a class of any status, and a subject with a course.
    SubjectRec subject;
    subject.uCompId = kCompany;
    subject.strName = QStringLiteral("语言");
    ASSERT_EQ(CSchoolStore(*store).AddSubject(subject), 0);
    CourseRec course;
    course.uCompId = kCompany;
    // AddSubject has filled in the subject's id, so the subject must be stored before the course
    // can point to it.
    course.uSubId = subject.uSubId;
    ASSERT_EQ(CSchoolStore(*store).AddCourse(course), 0);
    ClassRec closed = NewClass("丁班", course.uCourseId);
    closed.uStatu = 4;
    ASSERT_EQ(SaveNewClass(*store, closed, bands, oper, failure), 0);
    QString error;
    EXPECT_EQ(DeleteUnusedSubject(*store, subject, error), DeleteOutcome::InUse);
    EXPECT_EQ(DeleteUnusedCourse(*store, course, error), DeleteOutcome::InUse);
    // The class row is removed by SQL to free the course. After that the order counts: the course
    // goes first, because the subject is in use as long as the course exists.
    ASSERT_EQ(Exec(StrFormat("DELETE FROM t_class WHERE uClassId=%d", closed.uClassId)), 0);
    EXPECT_EQ(DeleteUnusedCourse(*store, course, error), DeleteOutcome::Deleted);
    EXPECT_EQ(DeleteUnusedSubject(*store, subject, error), DeleteOutcome::Deleted);
    EXPECT_EQ(Count(StrFormat("SELECT count(*) FROM t_subject WHERE uCompId=%d", kCompany)), 0);

    // A count that cannot be read deletes nothing.
    ASSERT_EQ(Exec("RENAME TABLE t_shiting TO t_shiting_away"), 0);
    ClassRec missing = withMember;
    // With the id moved by 1000 no membership row matches, so the delete cannot end as InUse
    // before it meets the table that is away.
    missing.uClassId += 1000;
    EXPECT_EQ(DeleteUnusedClass(*store, missing, failure), DeleteOutcome::CountFailed);
    EXPECT_EQ(failure.caption, QStringLiteral("获取报班数量失败"));
    // The table gets its name back at once, so that other statements find it again.
    ASSERT_EQ(Exec("RENAME TABLE t_shiting_away TO t_shiting"), 0);
}

TEST_F(SchoolSetupStore, TheCompanysClassesGoToTheBranchesThatAreCached)
{
    StoreFailure failure;
    ClassBandList none;
    ClassRec here = NewClass("甲班");
    ASSERT_EQ(SaveNewClass(*store, here, none, oper, failure), 0);
    ClassRec elsewhere = NewClass("乙班");
    elsewhere.uLibId = kBranch + 1;
    ASSERT_EQ(SaveNewClass(*store, elsewhere, none, oper, failure), 0);
    // This class keeps uLibId 72, the branch that is cached, so its company alone must keep it
    // out.
    ClassRec otherCompany = NewClass("丙班", 500001);
    otherCompany.uCompId = kCompany + 1;
    ASSERT_EQ(SaveNewClass(*store, otherCompany, none, oper, failure), 0);

    // Only branch 72 is cached, so the class saved for branch 73 has no place to go.
    testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch}});
    auto& classes = g_appCache->branches[kBranch]->classes;
    // The cached copy gets an old name on purpose, to show that loading refreshes it. PutClass
    // returns the cached object, whose address is compared afterwards.
    auto held = std::make_unique<ClassRec>(here);
    held->strClsName = QStringLiteral("旧名");
    ClassRec* heldPtr = Session().PutClass(*held);
    // The server has no class with this id. It would vanish if loading emptied the cache first.
    auto kept = std::make_unique<ClassRec>();
    kept->uClassId = 999999;
    kept->uLibId = kBranch;
    Session().PutClass(*kept);

    ASSERT_EQ(COrgStore(*store).LoadClassesToCache(*g_appCache), 0);
    // The two are the refreshed class and the one the server does not know. The size is checked
    // before the next line, because operator[] would add an entry for a missing id.
    EXPECT_EQ(classes.size(), 2u);                    // nothing emptied first, nothing foreign
    EXPECT_EQ(classes[here.uClassId].get(), heldPtr); // a cached class keeps its object
    EXPECT_EQ(heldPtr->strClsName, QStringLiteral("甲班"));
    EXPECT_EQ(g_appCache->FindCachedClass(elsewhere.uClassId), nullptr);
}

} // namespace

}  // namespace setup_store_test
