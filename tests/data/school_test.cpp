// The school store against the real server: set-up, enrolment, attendance.
#include "data/dbremote.h"
#include "data/records/records_school.h"
#include "data/store/remote_school.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"
#include "platform/appdir.h"
#include "test_server.h"
#include "shell/session.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// Tables of the neighbouring stores that these methods touch; only the columns used.
const char* const kNeighbourTables[] = {
    "CREATE TABLE IF NOT EXISTS t_shiting (uId INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
    " uLibId INT NOT NULL DEFAULT 0, uClsId INT NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS liushui (ls_uId INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
    " ls_uMemId INT NOT NULL DEFAULT 0, ls_fYuE DECIMAL(12,2) NOT NULL DEFAULT 0)",
};

// Fixture for the school store tests, which run against a real database server. SetUp leaves the
// school tables empty, and the helpers build classes and enrolments with fixed figures that the
// tests then look for in the rows.
class SchoolStore : public testsupport::RemoteStoreTest {
protected:
    // The base SetUp has to run first, because the statements below go through store. A fatal
    // assertion in here makes gtest skip the test body, so no test runs on half-prepared tables.
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // The neighbour tables are created before the clearing loop, since deleting from a missing
        // table would fail the next assertion. IF NOT EXISTS leaves a table that is already there
        // as it stands, including columns not named above.
        for (const char* sql : kNeighbourTables)
            ASSERT_EQ(store->ExecuteUtf8(sql), 0) << store->GetLastErrorText().toStdString();
        // Rows are deleted but the tables stay, so AUTO_INCREMENT counters run on from test to
        // test. Tests therefore take generated ids from the record or insert fixed ids themselves.
        // The member table is not in this list; a test that uses it clears its own rows.
        for (const char* table : {"t_subject", "t_timeband", "t_course", "t_clsRoom", "t_class", "t_clstmband",
                                  "t_clsmem", "t_baobanhis", "t_daka", "t_shiting", "liushui"})
            ASSERT_EQ(store->ExecuteUtf8(std::string("DELETE FROM ") + table), 0) << table;
    }

    // Turns the text of a single value into a number. std::stoi throws on empty or non-numeric
    // text, so the query must yield a number: COUNT does so even without rows, while MAX needs the
    // IFNULL used below.
    int Count(const std::string& sql) { return std::stoi(Scalar(sql)); }

    // Adds a class and returns the id that the store wrote into the record. The course name, fees
    // and lesson figures stay unset on purpose, so that a test can tell later whether a course was
    // copied into the class.
    int AddClassOf(int branch, int course, const QString& name)
    {
        ClassRec c;
        c.uCompId = 1;
        c.uLibId = branch;
        c.uCourseId = course;
        c.strClsName = name;
        c.strTeacher = QStringLiteral("林晓燕");
        c.uTeacherId = 1;
        c.startDate = "2026-03-01";
        // EXPECT and not ASSERT, because the fatal assertions return without a value and cannot
        // stand in a function that returns int. After a failure the test therefore goes on with
        // whatever id the record holds.
        EXPECT_EQ(CSchoolStore(*store).AddClass(c), 0) << store->GetLastErrorText().toStdString();
        return c.uClassId;
    }

    // One enrolment of member 7 in the class.
    static ClassMemberRec Enrolment(int classId, int lessons, int gift, int type)
    {
        // The defaults describe one member in branch 1, and callers override single fields such as
        // uMemId or uFkId. uMode, uClsMonths and the payment link are not set here, so a test that
        // needs them must fill them in.
        ClassMemberRec e;
        e.uCompId = 1;
        e.uLibId = 1;
        e.uClsId = classId;
        e.strClsName = QStringLiteral("周六美术班");
        e.uMemId = 7;
        e.strMemCId = "HY00000007";
        e.strMemName = QStringLiteral("赵一鸣");
        e.uXueFei = 1200;
        e.uTotalKeShi = lessons;
        e.uZengSongKeci = gift;
        e.uBaoBanType = type;
        e.uAddOper = 3;
        e.strAddOper = "admin";
        // The apostrophe would end an SQL string literal if it were not escaped; the tests read
        // the remark back to see that it arrives whole.
        e.strRemark = QStringLiteral("备注'一");
        return e;
    }
};

// ---- serials per company or branch ----

struct SerialCase {
    // Label for SCOPED_TRACE, so that a failure inside the shared loop names the table it belongs
    // to.
    const char* what;
    const char* table;
    const char* idColumn;
    // Column that bounds the numbering: the company for some tables, the branch for others. The
    // same id may occur once under each owner.
    const char* ownerColumn;
    // Adds one row of the owner; the id the store reports, or -1 when it reports none.
    std::function<int(CDBRemote&, int owner, int& id)> add;
};

// Adapter for kSerials. The id is copied out even when the add failed, so callers must check the
// return code before they rely on it.
int AddSubjectOf(CDBRemote& s, int owner, int& id)
{
    SubjectRec r;
    r.uCompId = owner;
    // Contains an apostrophe so that the read-back after the loop also shows that the text was
    // escaped and not altered.
    r.strName = QStringLiteral("少儿'美术");
    const int rc = CSchoolStore(s).AddSubject(r);
    id = r.uSubId;
    return rc;
}

int AddTimeBandOf(CDBRemote& s, int owner, int& id)
{
    TimeBandRec r;
    r.uCompId = owner;
    r.tmFrom = "08:30";
    r.tmTo = "10:00";
    r.uKeShi = 2;
    const int rc = CSchoolStore(s).AddTimeBand(r);
    id = r.uBandId;
    return rc;
}

// Here the owner is a branch and goes into uLibId, whereas subjects and time bands are numbered
// within a company.
int AddClassroomOf(CDBRemote& s, int owner, int& id)
{
    ClassroomRec r;
    r.uLibId = owner;
    r.strName = QStringLiteral("201'教室");
    const int rc = CSchoolStore(s).AddClassroom(r);
    id = r.uRoomId;
    return rc;
}

// The one adapter that takes no id from the record: it hands back -1, and the caller then judges
// the new serial by the largest id in the table.
int AddSlotOf(CDBRemote& s, int owner, int& id)
{
    ClassTimeBandRec r;
    r.uLib = owner;
    r.uClsId = 5;
    r.uDay = 6;
    r.strFrom = "09:00";
    r.strTo = "10:30";
    id = -1;
    return CSchoolStore(s).AddClassTimeBand(r);
}

// Class 5, member 7, 1.5 hours and the date are the values that the serial test reads back for
// owner 2.
int AddAttendanceOf(CDBRemote& s, int owner, int& id)
{
    AttendanceRec r;
    r.uLibId = owner;
    r.uClsId = 5;
    r.uMemId = 7;
    r.fHours = 1.5f;
    r.daKaDate = "2026-03-07";
    const int rc = CSchoolStore(s).AddAttendance(r);
    id = r.uId;
    return rc;
}

// Both serial tests loop over this list, so a new table with owner-based numbering is covered by
// adding an adapter and one row. Table and column names go into the SQL text as they are written
// here.
const SerialCase kSerials[] = {
    {"subject", "t_subject", "uSubId", "uCompId", AddSubjectOf},
    {"time band", "t_timeband", "uBandId", "uCompId", AddTimeBandOf},
    {"classroom", "t_clsRoom", "uRoomId", "uLibId", AddClassroomOf},
    {"class slot", "t_clstmband", "uClsBandId", "uLib", AddSlotOf},
    {"attendance", "t_daka", "uId", "uLibId", AddAttendanceOf},
};

// Runs the same steps for each table: three adds for owner 1, one for owner 2, then deletes that
// leave a gap at the bottom and one at the top. The next serial is expected to be the owner's
// largest id plus one.
TEST_F(SchoolStore, SerialsCountPerOwnerAndRefillTheTopGap)
{
    for (const SerialCase& c : kSerials) {
        SCOPED_TRACE(c.what);
        // Reads the serial from the table itself, independent of the id that the store reports.
        // IFNULL turns the NULL that MAX gives for an owner without rows into 0.
        auto largest = [&](int owner) {
            return Count(StrFormat("SELECT IFNULL(MAX(%s),0) FROM %s WHERE %s=%d", c.idColumn, c.table, c.ownerColumn,
                                   owner));
        };
        int id = 0;
        for (int expected : {1, 2, 3}) {
            ASSERT_EQ(c.add(*store, 1, id), 0) << store->GetLastErrorText().toStdString();
            EXPECT_EQ(largest(1), expected);
            // -1 marks an adapter that reports no id; for it the check of the largest id above has
            // to do.
            if (id != -1) {
                EXPECT_EQ(id, expected);
            }
        }
        // Another owner starts at 1.
        ASSERT_EQ(c.add(*store, 2, id), 0);
        EXPECT_EQ(largest(2), 1);
        // A gap below stays; the top gap is filled again.
        ASSERT_EQ(Exec(StrFormat("DELETE FROM %s WHERE %s=1 AND %s IN (1,3)", c.table, c.ownerColumn, c.idColumn)), 0);
        // After the delete owner 1 keeps only id 2, so the next serial is 2 + 1 = 3. Id 1 is not
        // reused, and the two rows counted below are 2 and 3.
        ASSERT_EQ(c.add(*store, 1, id), 0);
        EXPECT_EQ(largest(1), 3);
        EXPECT_EQ(Count(StrFormat("SELECT COUNT(*) FROM %s WHERE %s=1", c.table, c.ownerColumn)), 2);
    }
    // Texts are stored as typed.
    EXPECT_EQ(Scalar("SELECT strName FROM t_subject WHERE uCompId=1 AND uSubId=2"), "少儿'美术");
    // Owner 2 added exactly one row per table and the deletes touched owner 1 only, so its row
    // still has serial 1.
    EXPECT_EQ(Scalar("SELECT strName FROM t_clsRoom WHERE uLibId=2 AND uRoomId=1"), "201'教室");
    EXPECT_EQ(Scalar("SELECT CONCAT(uClsId,' ',uDay,' ',strFrom,'-',strTo) FROM t_clstmband WHERE uLib=2"),
              "5 6 09:00-10:30");
    EXPECT_EQ(Scalar("SELECT CONCAT(uClsId,' ',uMemId,' ',fHours,' ',daKaDate) FROM t_daka WHERE uLibId=2"),
              "5 7 1.5 2026-03-07");
}

// Two connections add for the same owner while the first still has its transaction open. The
// second must fail without leaving anything behind, and must succeed with a new serial once the
// first has committed.
TEST_F(SchoolStore, RacingAddsOfOneOwnerGiveTheSecondAnErrorNotATwin)
{
    for (const SerialCase& c : kSerials) {
        // InnoDB takes different gap locks under these two levels, so a numbering scheme that
        // holds under one could let both connections pick the same serial under the other.
        for (const char* isolation : {"REPEATABLE READ", "READ COMMITTED"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + isolation);
            // The previous round ends with two rows for owner 1; they must go, because the counts
            // of 1 and 2 below take an empty table for granted.
            ASSERT_EQ(store->ExecuteUtf8(StrFormat("DELETE FROM %s", c.table)), 0);
            auto a = Connect();
            auto b = Connect();
            ASSERT_TRUE(a && b);
            for (CDBRemote* s : {a.get(), b.get()})
                ASSERT_EQ(s->ExecuteUtf8(StrFormat("SET SESSION TRANSACTION ISOLATION LEVEL %s", isolation)), 0);
            // Both connections are driven by this one thread, so a cannot commit while b waits for
            // its lock. The short timeout ends that wait after about a second instead of the
            // server's much longer default.
            ASSERT_EQ(b->ExecuteUtf8("SET SESSION innodb_lock_wait_timeout=1"), 0);

            // The explicit transaction keeps the row of a uncommitted, and its locks held, while b
            // tries to add.
            ASSERT_EQ(a->Begin(), 0);
            int idA = 0, idB = 0;
            ASSERT_EQ(c.add(*a, 1, idA), 0) << a->GetLastErrorText().toStdString();
            EXPECT_NE(c.add(*b, 1, idB), 0);
            EXPECT_FALSE(b->GetLastErrorText().isEmpty());
            // A failed add must also close any transaction it opened. Otherwise the connection
            // would keep its locks, and the retry below would run inside the leftover transaction.
            EXPECT_FALSE(b->InTransaction());
            ASSERT_EQ(a->Commit(), 0);
            EXPECT_EQ(Count(StrFormat("SELECT COUNT(*) FROM %s", c.table)), 1);

            // The same call on the same connection now sees the committed row and must number
            // after it. DISTINCT makes the count fall to 1 if both rows had the same serial.
            ASSERT_EQ(c.add(*b, 1, idB), 0) << b->GetLastErrorText().toStdString();
            EXPECT_EQ(Count(StrFormat("SELECT COUNT(DISTINCT %s) FROM %s WHERE %s=1", c.idColumn, c.table,
                                      c.ownerColumn)),
                      2);
        }
    }
}

// ---- courses, classes, counts, deletes ----

TEST_F(SchoolStore, ACourseChangeIsCopiedIntoItsOwnClassesOnly)
{
    CourseRec course;
    course.uCompId = 1;
    course.uSubId = 1;
    course.strKeChengName = QStringLiteral("素描基础");
    course.uKeShi = 24;
    course.fHoursPerClass = 1.5f;
    ASSERT_EQ(CSchoolStore(*store).AddCourse(course), 0) << store->GetLastErrorText().toStdString();
    ASSERT_GT(course.uCourseId, 0);
    // The copy carries the id of the first course along. AddCourse has to replace it with a new
    // one, which the ASSERT_NE checks before classes are attached to both courses.
    CourseRec other = course;
    other.strKeChengName = QStringLiteral("水彩");
    ASSERT_EQ(CSchoolStore(*store).AddCourse(other), 0);
    ASSERT_NE(other.uCourseId, course.uCourseId);

    // Classes a and b follow the same course in different branches, so the copy must not stop at a
    // branch border. Class c is in the branch of a but follows the other course, and must stay
    // untouched.
    const int a = AddClassOf(1, course.uCourseId, QStringLiteral("素描一班"));
    const int b = AddClassOf(2, course.uCourseId, QStringLiteral("素描二班"));
    const int c = AddClassOf(1, other.uCourseId, QStringLiteral("水彩班"));

    course.strKeChengName = QStringLiteral("素描'进阶");
    course.uXueFei = 2400;
    course.uJiaoCaiFei = 150;
    course.uKeShi = 36;
    // A value with more decimals than the class row keeps: 1.3333 is read back as 1.33, both in
    // the SQL text and in the loaded record.
    course.fHoursPerClass = 1.3333f;
    ASSERT_EQ(CSchoolStore(*store).UpdateCourse(course), 0);
    // Works from the record in memory, so the changed fields must be set before this call. The
    // course row itself is written by the separate UpdateCourse call.
    ASSERT_EQ(CSchoolStore(*store).CopyCourseToClasses(course), 0) << store->GetLastErrorText().toStdString();

    // Joins the five copied columns into one text, so a single comparison covers them. CONCAT
    // gives NULL as soon as one part is NULL, so the expected texts also show that none of them
    // is.
    const char* columns = "CONCAT(strCourseName,'|',uXueFei,'|',uJiaoCaiFei,'|',uTotalKeShi,'|',fHoursPerClass)";
    for (int id : {a, b})
        EXPECT_EQ(Scalar(StrFormat("SELECT %s FROM t_class WHERE uClassId=%d", columns, id)),
                  "素描'进阶|2400|150|36|1.33");
    // Class c still has the empty course name and the zeros it was added with, since AddClassOf
    // fills none of these columns.
    EXPECT_EQ(Scalar(StrFormat("SELECT %s FROM t_class WHERE uClassId=%d", columns, c)), "|0|0|0|0");

    // The class's other columns are what UpdateClass wrote; the map read keeps the first 10 characters.
    std::map<int, std::unique_ptr<ClassRec>> open;
    // Branch 1 holds a and c, while b belongs to branch 2, hence two entries keyed by class id.
    ASSERT_EQ(CSchoolStore(*store).ListOpenClasses(open, 1), 0);
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[a]->strTeacher, QStringLiteral("林晓燕"));
    EXPECT_EQ(open[a]->startDate, "2026-03-01");
    EXPECT_FLOAT_EQ(open[a]->fHoursPerClass, 1.33f);
}

// Id 0 means the whole company or branch in the counting methods, but the single-row deletes must
// reject it. Emptying an owner has methods of its own, tested at the end.
TEST_F(SchoolStore, CountsCoverTheWholeScopeForIdZeroAndDeletesRefuseIt)
{
    // Company 1 has two courses of subject 1 and one of subject 2, so the counts are 2 for subject
    // 1 and 2 + 1 = 3 for id 0. The company 2 row must not be counted.
    ASSERT_EQ(Exec("INSERT INTO t_course (uCompId, uSubId) VALUES (1,1),(1,1),(1,2),(2,1)"), 0);
    EXPECT_EQ(CSchoolStore(*store).CountCoursesOfSubject(1, 1), 2);
    EXPECT_EQ(CSchoolStore(*store).CountCoursesOfSubject(1, 0), 3);
    EXPECT_EQ(CSchoolStore(*store).CountCoursesOfSubject(3, 0), 0);

    ASSERT_EQ(Exec("INSERT INTO t_class (uClassId, uCompId, uLibId, uCourseId) VALUES"
                   " (11,1,1,5),(12,1,2,5),(13,1,1,6),(14,2,3,5)"),
              0);
    // Classes 11 and 12 count although they are in different branches, because this count goes by
    // company. Class 14 has course 5 too but belongs to company 2.
    EXPECT_EQ(CSchoolStore(*store).CountClassesOfCourse(1, 5), 2);
    EXPECT_EQ(CSchoolStore(*store).CountClassesOfCourse(1, 0), 3);

    ASSERT_EQ(Exec("INSERT INTO t_clsmem (uLibId, uClsId, uMemId) VALUES (1,11,7),(1,11,8),(1,13,7),(2,12,7)"), 0);
    ASSERT_EQ(Exec("INSERT INTO t_shiting (uLibId, uClsId) VALUES (1,11),(1,13),(2,12)"), 0);
    // Members and trials are added up: class 11 has members 7 and 8 plus one trial, which makes 3.
    // For id 0 branch 1 has three members and two trials, which makes 5; the class 12 rows belong
    // to branch 2.
    EXPECT_EQ(CSchoolStore(*store).CountClassMembersAndTrials(1, 11), 3);
    EXPECT_EQ(CSchoolStore(*store).CountClassMembersAndTrials(1, 0), 5);
    EXPECT_EQ(CSchoolStore(*store).CountClassMembersAndTrials(1, 99), 0);

    // Id 0 never empties a company or a branch.
    ASSERT_EQ(Exec("INSERT INTO t_subject (uSubId, uCompId) VALUES (1,1),(2,1),(1,2)"), 0);
    ASSERT_EQ(Exec("INSERT INTO t_timeband (uBandId, uCompId) VALUES (1,1),(2,1),(1,2)"), 0);
    ASSERT_EQ(Exec("INSERT INTO t_clsRoom (uRoomId, uLibId) VALUES (1,1),(2,1),(1,2)"), 0);
    struct DeleteCase {
        const char* table;
        // Deletes a single row of owner 1, a company or a branch depending on the table. The test
        // passes it nothing but id 0.
        std::function<int(CDBRemote&, int id)> one;
        std::function<int(CDBRemote&)> all;
        int left; // rows left after the emptying of owner 1
    };
    // The remaining rows follow from the inserts above. Company 1 owns three of the four courses,
    // so 1 is left; branch 1 owns classes 11 and 13, so 12 and 14 make 2.
    const DeleteCase deletes[] = {
        {"t_subject", [](CDBRemote& s, int id) { return CSchoolStore(s).DeleteSubject(1, id); },
         [](CDBRemote& s) { return CSchoolStore(s).DeleteAllSubjectsOfCompany(1); }, 1},
        {"t_timeband", [](CDBRemote& s, int id) { return CSchoolStore(s).DeleteTimeBand(1, id); },
         [](CDBRemote& s) { return CSchoolStore(s).DeleteAllTimeBandsOfCompany(1); }, 1},
        {"t_course", [](CDBRemote& s, int id) { return CSchoolStore(s).DeleteCourse(1, id); },
         [](CDBRemote& s) { return CSchoolStore(s).DeleteAllCoursesOfCompany(1); }, 1},
        {"t_clsRoom", [](CDBRemote& s, int id) { return CSchoolStore(s).DeleteClassroom(1, id); },
         [](CDBRemote& s) { return CSchoolStore(s).DeleteAllClassroomsOfBranch(1); }, 1},
        {"t_class", [](CDBRemote& s, int id) { return CSchoolStore(s).DeleteClass(1, id); },
         [](CDBRemote& s) { return CSchoolStore(s).DeleteAllClassesOfBranch(1); }, 2},
    };
    for (const DeleteCase& d : deletes) {
        SCOPED_TRACE(d.table);
        const int before = Count(StrFormat("SELECT COUNT(*) FROM %s", d.table));
        // The refusal is tested before the emptying, while owner 1 still has rows that a wrongly
        // accepted 0 could remove. The unchanged total proves that nothing went.
        EXPECT_NE(d.one(*store, 0), 0);
        EXPECT_FALSE(store->GetLastErrorText().isEmpty());
        EXPECT_EQ(Count(StrFormat("SELECT COUNT(*) FROM %s", d.table)), before);
        ASSERT_EQ(d.all(*store), 0);
        EXPECT_EQ(Count(StrFormat("SELECT COUNT(*) FROM %s", d.table)), d.left);
    }
}

TEST_F(SchoolStore, ListsIntoAMapReplaceTheSameIdAndKeepTheOthers)
{
    ASSERT_EQ(Exec("INSERT INTO t_subject (uSubId, uCompId, strName) VALUES (1,1,'新名'),(2,1,'二')"), 0);
    std::map<int, std::unique_ptr<SubjectRec>> subjects;
    // Id 1 exists in the table under a new name and must be replaced, while id 9 has no row and
    // must survive. With id 2 added from the table the map ends at three entries.
    subjects[1] = std::make_unique<SubjectRec>();
    subjects[1]->strName = QStringLiteral("旧名");
    subjects[9] = std::make_unique<SubjectRec>();
    ASSERT_EQ(CSchoolStore(*store).ListSubjects(subjects, 1), 0);
    ASSERT_EQ(subjects.size(), 3u);
    EXPECT_EQ(subjects[1]->strName, QStringLiteral("新名"));
    EXPECT_EQ(subjects[2]->uCompId, 1);
    // A failing statement returns 1 and leaves the map as it was, so a caller keeps its earlier
    // entries when a reload fails.
    EXPECT_EQ(CSchoolStore(*store).ListSubjectsBySql(subjects, "select * from no_such_table"), 1);
    EXPECT_EQ(subjects.size(), 3u);
}

// ---- enrolment ----

TEST_F(SchoolStore, AFirstEnrolmentMakesTheMembershipAndItsHistoryRow)
{
    // 20 bought and 2 free lessons. The membership holds their sum, 22, while the history row
    // keeps 20 and 2 apart.
    ClassMemberRec e = Enrolment(11, 20, 2, kEnrolFirst);
    e.uClsMonths = 3;
    ASSERT_EQ(CSchoolStore(*store).EnrolInClass(e), 0) << store->GetLastErrorText().toStdString();
    // The store writes both new ids back into the record: uId for the membership and uHisId for
    // the history row. The later tests depend on uHisId to fetch or undo an enrolment.
    ASSERT_GT(e.uId, 0);
    ASSERT_GT(e.uHisId, 0);
    EXPECT_FALSE(e.addDate.isEmpty()); // the server's time
    // The helper does not set uMode, and the history row read below must hold the same 1.
    EXPECT_EQ(e.uMode, 1);
    auto m = CSchoolStore(*store).GetClassMember(11, 7);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->uId, e.uId);
    EXPECT_EQ(m->uTotalKeShi, 22);
    EXPECT_EQ(m->uCostTimes, 0);
    EXPECT_EQ(m->strRemark, QStringLiteral("备注'一"));
    auto h = CSchoolStore(*store).GetEnrolment(e.uHisId);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->uTotalKeShi, 20);
    EXPECT_EQ(h->uZengSongKeci, 2);
    EXPECT_EQ(h->uXueFei, 1200);
    EXPECT_EQ(h->uBaoBanType, kEnrolFirst);
    EXPECT_EQ(h->uMode, 1);
    EXPECT_EQ(h->uClsMonths, 3);
}

// Each case starts with one used-up membership and one history row, then enrols the member again.
// The membership must be extended and not doubled, and its status and the type of the new history
// row depend on what was there before.
TEST_F(SchoolStore, LaterEnrolmentsReopenAPausedMembershipAndBecomeRenewals)
{
    struct Case {
        const char* what;
        int status;        // of the existing membership, all 8 lessons consumed
        int historyLessons; // the existing history row of the class
        int historyType;
        int type; // of the new enrolment
        int expectedStatus;
        int expectedType;
        // 8 existing lessons plus 10 bought and 2 free give 20 in each case, whatever the status
        // or type.
        int expectedTotal;
    };
    // Paused and withdrawn become normal again, while arrears stays. A first enrolment turns into
    // a renewal if the history holds a renewal row or a first one of 7 lessons; one of exactly 6,
    // or a short one, does not count. Other types, here a transfer in, are kept.
    const Case cases[] = {
        {"paused, renewal row", kClsMemPaused, 10, kEnrolRenewal, kEnrolFirst, kClsMemNormal, kEnrolRenewal, 20},
        {"withdrawn, type 0 of 7", kClsMemWithdrawn, 7, kEnrolFirst, kEnrolFirst, kClsMemNormal, kEnrolRenewal, 20},
        {"arrears, type 0 of exactly 6", kClsMemArrears, 6, kEnrolFirst, kEnrolFirst, kClsMemArrears, kEnrolFirst, 20},
        {"short row only", kClsMemNormal, 4, kEnrolShort, kEnrolFirst, kClsMemNormal, kEnrolFirst, 20},
        {"transfer in keeps its type", kClsMemPaused, 10, kEnrolRenewal, kEnrolTransferIn, kClsMemNormal,
         kEnrolTransferIn, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case inserts the membership with the fixed id 40, so the row of the previous case
        // has to go first. Old history rows would also change which type the new enrolment gets.
        ASSERT_EQ(Exec("DELETE FROM t_clsmem"), 0);
        ASSERT_EQ(Exec("DELETE FROM t_baobanhis"), 0);
        ASSERT_EQ(Exec(StrFormat("INSERT INTO t_clsmem (uId, uLibId, uClsId, uMemId, uTotalKeShi, uCostTimes, uStatu)"
                                 " VALUES (40, 1, 11, 7, 8, 8, %d)",
                                 c.status)),
                  0);
        ASSERT_EQ(Exec(StrFormat("INSERT INTO t_baobanhis (uLibId, uClsId, uMemId, uTotalKeShi, uBaoBanType)"
                                 " VALUES (1, 11, 7, %d, %d)",
                                 c.historyLessons, c.historyType)),
                  0);
        ClassMemberRec e = Enrolment(11, 10, 2, c.type);
        ASSERT_EQ(CSchoolStore(*store).EnrolInClass(e), 0) << store->GetLastErrorText().toStdString();
        // Id 40 coming back shows that the existing membership was found and reused.
        EXPECT_EQ(e.uId, 40);
        // The adjusted type is written back into the caller's record as well as into the history
        // row checked below, so a caller that still needs the type it asked for must keep it
        // elsewhere.
        EXPECT_EQ(e.uBaoBanType, c.expectedType);
        auto m = CSchoolStore(*store).GetClassMember(11, 7);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->uTotalKeShi, c.expectedTotal);
        EXPECT_EQ(m->uStatu, c.expectedStatus);
        EXPECT_EQ(m->strRemark, QStringLiteral("备注'一"));
        EXPECT_EQ(Count(StrFormat("SELECT uBaoBanType FROM t_baobanhis WHERE uId=%d", e.uHisId)), c.expectedType);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM t_clsmem"), 1);
    }
}

TEST_F(SchoolStore, ATakenOutRowIsStoredNegatedAndItsUndoGivesTheLessonsBack)
{
    // 12 lessons with 4 consumed leave 8, exactly as many as are taken out next.
    ASSERT_EQ(Exec("INSERT INTO t_clsmem (uId, uLibId, uClsId, uMemId, uTotalKeShi, uCostTimes, uStatu)"
                   " VALUES (40, 1, 11, 7, 12, 4, 0)"),
              0);
    // The caller passes positive figures, and the store turns fee and lessons negative for this
    // type: 1200 becomes -1200 and 8 becomes -8.
    ClassMemberRec out = Enrolment(11, 8, 0, kEnrolTakenOut);
    ASSERT_EQ(CSchoolStore(*store).EnrolInClass(out), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Scalar(StrFormat("SELECT CONCAT(uXueFei,' ',uTotalKeShi,' ',uZengSongKeci,' ',uBaoBanType) FROM"
                               " t_baobanhis WHERE uId=%d",
                               out.uHisId)),
              "-1200 -8 0 5");
    // No lessons left, but only the lessons are taken: the membership stays as it was.
    EXPECT_EQ(Scalar("SELECT CONCAT(uTotalKeShi,' ',uCostTimes,' ',uStatu) FROM t_clsmem WHERE uId=40"), "4 4 0");

    // The undo is given the record as read from the history, with its negative figures, and not
    // the one used for enrolling. Taking back -8 raises the membership from 4 to 12 lessons, and
    // the history row disappears.
    auto h = CSchoolStore(*store).GetEnrolment(out.uHisId);
    ASSERT_TRUE(h);
    ASSERT_EQ(CSchoolStore(*store).UndoEnrolment(*h, Session().User()), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Scalar("SELECT CONCAT(uTotalKeShi,' ',uStatu) FROM t_clsmem WHERE uId=40"), "12 0");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_baobanhis"), 0);
}

TEST_F(SchoolStore, UndoingAnEnrolmentCreditsTheBalancePartAndRemovesWhatItAdded)
{
    // SetUp does not clear the member table, so the two members with fixed ids are removed here
    // before they are inserted with known balances.
    ASSERT_EQ(Exec("DELETE FROM member WHERE mem_uId IN (7, 8)"), 0);
    ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName, mem_dYuE) VALUES"
                   " (7, 1, 1, '赵一鸣', 10.00), (8, 1, 1, '黄诗琪', 0)"),
              0);
    // ls_fYuE is the part of a payment that came from the member's balance: 35.25 for member 7,
    // and 20 for member 8, which serves the refused case further down.
    ASSERT_EQ(Exec("INSERT INTO liushui (ls_uId, ls_uCompId, ls_uLibId, ls_uMemId, ls_fYuE) VALUES"
                   " (501, 1, 1, 7, 35.25), (502, 1, 1, 8, 20)"),
              0);

    // A referral: member 8 got 2 free lessons through the linked row.
    ClassMemberRec gift = Enrolment(11, 0, 2, kEnrolReferralGift);
    gift.uMemId = 8;
    // The gift must be stored first, because the main enrolment links to it through the uHisId
    // that this call fills in.
    ASSERT_EQ(CSchoolStore(*store).EnrolInClass(gift), 0);
    ClassMemberRec e = Enrolment(11, 20, 0, kEnrolFirst);
    e.uFkId = 501;
    e.uTuiJHisId = gift.uHisId;
    ASSERT_EQ(CSchoolStore(*store).EnrolInClass(e), 0) << store->GetLastErrorText().toStdString();

    auto h = CSchoolStore(*store).GetEnrolment(e.uHisId);
    ASSERT_TRUE(h);
    ASSERT_EQ(CSchoolStore(*store).UndoEnrolment(*h, Session().User()), 0) << store->GetLastErrorText().toStdString();
    // 10.00 on the balance plus the 35.25 that the payment had taken from it.
    EXPECT_EQ(Scalar("SELECT mem_dYuE FROM member WHERE mem_uId=7"), "45.25");
    // The payment stays in the journal beside its reversal.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM liushui WHERE ls_uId=501"), 1);
    // The reversal gets a generated id, so it is found by excluding the two inserted payments.
    // Scalar compares one value only, with the negative amount booked to the same member.
    EXPECT_EQ(Scalar("SELECT CONCAT(ls_uMemId,' ',ls_fYuE) FROM liushui WHERE ls_uId<>501 AND ls_uId<>502"),
              "7 -35.25");
    // Both memberships came to 0 lessons and are gone, with both history rows.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_clsmem"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_baobanhis"), 0);

    // A payment of another member with a balance part is refused and nothing is written.
    ClassMemberRec again = Enrolment(11, 20, 0, kEnrolFirst);
    // Payment 502 belongs to member 8, while this enrolment is for member 7. Enrolling accepts the
    // link; the undo refuses it.
    again.uFkId = 502;
    ASSERT_EQ(CSchoolStore(*store).EnrolInClass(again), 0);
    auto h2 = CSchoolStore(*store).GetEnrolment(again.uHisId);
    ASSERT_TRUE(h2);
    EXPECT_NE(CSchoolStore(*store).UndoEnrolment(*h2, Session().User()), 0);
    EXPECT_EQ(store->GetLastErrorText(), QStringLiteral("找不到付款记录"));
    // The payment is still there and the membership still has its 20 lessons, so the refusal came
    // before any of the undo's changes took hold.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM liushui WHERE ls_uId=502"), 1);
    EXPECT_EQ(Count("SELECT uTotalKeShi FROM t_clsmem WHERE uMemId=7"), 20);
    // A row with a card deposit cannot be traced to its deposit and card: refused, nothing written.
    ASSERT_EQ(Exec(StrFormat("UPDATE t_baobanhis SET uFkId=0, uYaJin=100 WHERE uId=%d", h2->uId)), 0);
    // h2 was read before this UPDATE and still holds the old payment link and no deposit. The
    // deposit message below therefore shows that the undo judges the row as it stands in the table
    // and not the record it is given.
    EXPECT_NE(CSchoolStore(*store).UndoEnrolment(*h2, Session().User()), 0);
    EXPECT_EQ(store->GetLastErrorText(), QStringLiteral("该报班记录包含书卡押金或书卡月数，无法自动撤销"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM t_baobanhis"), 1);
}

// ---- loads, lessons left, repair ----

TEST_F(SchoolStore, LoadsKeepOneRowPerStudentAndClass)
{
    // The key allows one membership per student and class; rows copied from the older database
    // may still repeat a pair, so they stand in a table of their own without the key here.
    // Member 7 has two rows in class 11: the later one without consumption, the older with.
    // Member 8 has two unused rows: the one added first wins.
    ASSERT_EQ(Exec("DROP TABLE IF EXISTS old_clsmem"), 0);
    // LIKE copies the indexes along with the columns, so the unique key has to be dropped before
    // the repeated pairs can be inserted.
    ASSERT_EQ(Exec("CREATE TABLE old_clsmem LIKE t_clsmem"), 0);
    ASSERT_EQ(Exec("ALTER TABLE old_clsmem DROP INDEX uClsId"), 0);
    // Rows 1 and 2 repeat member 7 in class 11, and rows 3 and 4 repeat member 8. Row 5 has status
    // 4, which the first query filters out, and row 6 puts member 7 in a second class, which is no
    // repeat.
    const char* rows = " (uId, uLibId, uClsId, uMemId, uTotalKeShi, uCostTimes, uStatu, addDate)"
                       " VALUES (1, 1, 11, 7, 10, 0, 0, '2026-02-01 10:00:00'),"
                       " (2, 1, 11, 7, 10, 3, 0, '2026-01-01 10:00:00'),"
                       " (3, 1, 11, 8, 10, 0, 0, '2026-02-01 10:00:00'),"
                       " (4, 1, 11, 8, 10, 0, 0, '2026-01-05 10:00:00'),"
                       " (5, 1, 11, 9, 10, 0, 4, '2026-01-05 10:00:00'),"
                       " (6, 1, 12, 7, 10, 0, 0, '2026-01-05 10:00:00')";
    ASSERT_EQ(Exec(std::string("INSERT INTO old_clsmem") + rows), 0);
    // Collects the map keys, which a std::map yields in ascending order, so the comparison does
    // not depend on the order in which the rows were loaded.
    auto ids = [](const std::map<int, std::unique_ptr<ClassMemberRec>>& members) {
        std::vector<int> out;
        for (const auto& [id, rec] : members)
            out.push_back(id);
        return out;
    };
    std::map<int, std::unique_ptr<ClassMemberRec>> members;
    // Rows 1 to 4 pass the filter. Row 2 wins over row 1 because it has 3 lessons consumed, and
    // row 4 wins over row 3 by its earlier addDate. In both pairs the row read later has to
    // displace the one already in the map.
    ASSERT_EQ(CSchoolStore(*store).LoadClassMembersBySql(members, "select * from old_clsmem where uLibId=1 and uClsId=11 and"
                                                    " uStatu<3 order by uId;"),
              0);
    EXPECT_EQ(ids(members), (std::vector<int>{2, 4}));
    std::map<int, std::unique_ptr<ClassMemberRec>> ofMember;
    // Rows 1, 2 and 6 are read. The pair in class 11 again shrinks to row 2, while row 6 stays
    // because its class differs.
    ASSERT_EQ(CSchoolStore(*store).LoadClassMembersBySql(ofMember, "select * from old_clsmem where uMemId=7 order by uId;"), 0);
    EXPECT_EQ(ids(ofMember), (std::vector<int>{2, 6}));
    // SetUp does not know this table, so the test removes it itself. If an assertion above ends
    // the test early, the DROP at its start clears the leftover on the next run.
    ASSERT_EQ(Exec("DROP TABLE old_clsmem"), 0);

    // The stores' own loads over the keyed table.
    ASSERT_EQ(Exec("INSERT INTO t_clsmem (uId, uCompId, uLibId, uClsId, uMemId, uTotalKeShi, uCostTimes, uStatu, addDate)"
                   " VALUES (2, 1, 1, 11, 7, 10, 3, 0, '2026-01-01 10:00:00'),"
                   " (4, 1, 1, 11, 8, 10, 0, 0, '2026-01-05 10:00:00'),"
                   " (5, 1, 1, 11, 9, 10, 0, 4, '2026-01-05 10:00:00'),"
                   " (6, 1, 1, 12, 7, 10, 0, 0, '2026-01-05 10:00:00'),"
                   " (7, 2, 2, 13, 7, 10, 0, 0, '2026-01-05 10:00:00')"),
              0);
    std::map<int, std::unique_ptr<ClassMemberRec>> loaded;
    // Row 5 is in the class but has status 4, and this load leaves it out without the caller
    // giving a status filter.
    ASSERT_EQ(CSchoolStore(*store).LoadClassMembers(loaded, 1, 11), 0);
    EXPECT_EQ(ids(loaded), (std::vector<int>{2, 4}));
    std::map<int, std::unique_ptr<ClassMemberRec>> loadedOfMember;
    // Row 7 is the same member under company 2 and branch 2, so it must not appear; the two
    // classes of branch 1 remain.
    ASSERT_EQ(CSchoolStore(*store).LoadClassMembersOfMember(loadedOfMember, 1, 7), 0);
    EXPECT_EQ(ids(loadedOfMember), (std::vector<int>{2, 6}));
}

TEST_F(SchoolStore, LessonsLeftUseTheThresholdAndTheClassTeacher)
{
    // Only class 11 gets a row, with a teacher that differs from the one in the memberships. Class
    // 12 has none, so the list must cope with a membership whose class cannot be found.
    ASSERT_EQ(Exec("INSERT INTO t_class (uClassId, uLibId, strTeacher, uTeacherId) VALUES (11, 1, '周明', 2)"), 0);
    ASSERT_EQ(Exec("INSERT INTO t_clsmem (uId, uLibId, uClsId, uMemId, uTotalKeShi, uCostTimes, uStatu, strTeacher)"
                   " VALUES (1, 1, 11, 7, 10, 6, 0, '旧'),"   // 4 left
                   " (2, 1, 11, 8, 10, 5, 0, '旧'),"          // 5 left
                   " (3, 1, 11, 9, 10, 8, 2, '旧'),"          // paused
                   " (4, 2, 11, 10, 10, 9, 0, '旧'),"         // other branch
                   " (5, 1, 12, 11, 20, 12, 0, '旧')"),       // 8 left, no class row
              0);
    struct Case {
        int threshold;
        std::vector<int> ids;
    };
    // 0 and 150 lie outside the accepted range and fall back to a default that lists 4 lessons
    // left but not 5. 100 is still accepted, or the membership with 8 left would be missing. The
    // paused row and the one in the other branch stay out at each threshold.
    for (const Case& c : {Case{0, {1}}, Case{150, {1}}, Case{6, {1, 2}}, Case{9, {1, 2, 5}}, Case{100, {1, 2, 5}}}) {
        SCOPED_TRACE(c.threshold);
        std::vector<std::unique_ptr<ClassMemberRec>> list;
        ASSERT_EQ(CSchoolStore(*store).ListLowHoursClassMembers(list, 1, c.threshold), 0);
        // The ids are compared in the order of the list, which here runs from the fewest lessons
        // left to the most: 4, 5, 8.
        std::vector<int> ids;
        for (const auto& m : list)
            ids.push_back(m->uId);
        EXPECT_EQ(ids, c.ids);
        // EXPECT_EQ does not stop the test, so an empty list has to be caught before its first
        // element is read.
        if (!list.empty()) {
            EXPECT_EQ(list[0]->uLeftCnt, 4);
            // Name and id come from the class row and not from the older name stored in the
            // membership.
            EXPECT_EQ(list[0]->strTeacher, QStringLiteral("周明"));
            EXPECT_EQ(list[0]->uTeacher, 2);
        }
    }
}

TEST_F(SchoolStore, RepairSpreadsTheConsumptionOverTheHistoryRows)
{
    // The rows of class 11 can take 8 + 2 = 10, 5 and 4 lessons, 19 together. Rows 2 and 3 start
    // as used up, status 4, although nothing is booked on them; row 4 belongs to another class.
    ASSERT_EQ(Exec("INSERT INTO t_baobanhis (uId, uClsId, uMemId, uTotalKeShi, uZengSongKeci, uStatu) VALUES"
                   " (1, 11, 7, 8, 2, 0), (2, 11, 7, 5, 0, 4), (3, 11, 7, 4, 0, 4), (4, 12, 7, 4, 0, 0)"),
              0);
    ClassMemberRec m = Enrolment(11, 0, 0, 0);
    // 12 lessons fill row 1 with 10 and put the other 2 on row 2. A full row gets status 4 and the
    // others 0, so rows 2 and 3 are opened again.
    m.uCostTimes = 12;
    EXPECT_EQ(RepairEnrolmentHistory(*store, m), 0);
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(uCostTimes,'/',uStatu) ORDER BY uId) FROM t_baobanhis"),
              "10/4,2/0,0/0,0/0");
    // The log is written only when lessons are left over, so it must not exist yet. A file
    // remaining from an earlier run in the same directory would fail this check.
    EXPECT_FALSE(QFile::exists(g_appDir + "tssss.txt"));

    // More consumed than bought: the rows are used up and the rest is logged.
    m.uCostTimes = 25;
    // The repair spreads the full 25 anew and does not add to the 12 already booked: 10 + 5 + 4 =
    // 19 fit, and 6 are left over. It still returns 0, so a caller learns of the remainder from
    // the log alone.
    EXPECT_EQ(RepairEnrolmentHistory(*store, m), 0);
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(uCostTimes,'/',uStatu) ORDER BY uId) FROM t_baobanhis WHERE"
                     " uClsId=11"),
              "10/4,5/4,4/4");
    // Opened without the Text flag, so that \r\n is compared as it was written on any platform.
    QFile log(g_appDir + "tssss.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().toStdString(), "7-赵一鸣  11-周六美术班 整理失败 剩余次数6\r\n");
}

// ---- attendance ----

TEST_F(SchoolStore, AttendancesAreWrittenWhole)
{
    AttendanceRec a;
    a.uLibId = 2;
    a.uClsId = 11;
    a.strClsName = QStringLiteral("周六美术班");
    a.uMemId = 7;
    a.strMemCId = "HY00000007";
    // The apostrophe checks the escaping of the name on its way in; the list below must return it
    // unchanged.
    a.strMemName = QStringLiteral("赵'一鸣");
    a.fHours = 1.5f;
    a.uTeacher = 2;
    a.strTeacher = QStringLiteral("周明");
    a.daKaDate = "2026-03-07";
    a.uAddOper = 3;
    a.strAddOper = "admin";
    a.strRemark = QStringLiteral("补课");
    ASSERT_EQ(CSchoolStore(*store).AddAttendance(a), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(a.uId, 1);
    // The record still carries uId 1 from the first call. The store ignores it and assigns the
    // next serial, so adding the same record twice makes two attendances.
    ASSERT_EQ(CSchoolStore(*store).AddAttendance(a), 0);
    EXPECT_EQ(a.uId, 2);

    std::vector<std::unique_ptr<AttendanceRec>> list;
    ASSERT_EQ(CSchoolStore(*store).ListAttendancesBySql(list, "select * from t_daka where uLibId=2 order by uId"), 0);
    ASSERT_EQ(list.size(), 2u);
    const AttendanceRec& r = *list[0];
    EXPECT_EQ(r.strMemName, QStringLiteral("赵'一鸣"));
    EXPECT_FLOAT_EQ(r.fHours, 1.5f);
    EXPECT_EQ(r.daKaDate, "2026-03-07");
    EXPECT_EQ(r.strAddOper, "admin");
    EXPECT_FALSE(r.addDate.isEmpty());

    // Starts at a value no count can have, so a call that left it unset would show. The arguments
    // are member, class and branch; for branch 1 the earlier 2 must be overwritten with 0.
    int count = -1;
    ASSERT_EQ(CSchoolStore(*store).CountMemberAttendances(7, 11, 2, count), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(CSchoolStore(*store).CountMemberAttendances(7, 11, 1, count), 0);
    EXPECT_EQ(count, 0);
}

} // namespace
