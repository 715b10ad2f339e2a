// The set-up lists follow the session: a record changed, added or removed elsewhere shows at
// once with the selected record still selected, and the page's own act draws its row once.
#include "school/setup/dlgclassroom.h"
#include "school/setup/dlgcourse.h"
#include "school/setup/dlgsubject.h"
#include "school/staff/dlgteachermanage.h"
#include "school/setup/dlgtimeband.h"

#include "data/appcache.h"
#include "data/records/records_staff.h"
#include "data/text/textutil.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

namespace setup_follow_test {

namespace {

// Records are stamped with kCompany. The session is logged in to both branches with kBranch
// current, so a room put under kOtherBranch belongs to the session but not to the page.
constexpr int kCompany = 91;
constexpr int kBranch = 92;
constexpr int kOtherBranch = 93;

// The texts of one column, in row order.
QStringList Column(const CFilterBarGridCtrl& grid, int column)
{
    // Comparing whole lists checks texts, row order and row count in one go, so a row drawn twice
    // fails as surely as a missing one.
    QStringList out;
    for (int row = 0; row < grid.GetRowCount(); ++row)
        out << grid.GetItemText(row, column);
    return out;
}

// The id the selected row stands for (0: none).
int SelectedId(const CFilterBarGridCtrl& grid)
{
    // A negative row means nothing is selected. Returning 0 for it works because the ids used in
    // these tests start at 1.
    const int row = grid.GetCurSelRow();
    return row < 0 ? 0 : static_cast<int>(grid.GetRowData(row));
}

// An id with no row leaves the selection as it was, without an error, so a caller that depends on
// the selection has to check it with SelectedId afterwards.
void SelectId(CFilterBarGridCtrl& grid, int id)
{
    for (int row = 0; row < grid.GetRowCount(); ++row)
        if (static_cast<int>(grid.GetRowData(row)) == id)
            grid.SelectRow(row);
}

// Logs in against the test store and holds the scenario the list tests share. A test puts records
// 1 and 2 into the session, builds its page, then hands ExpectFollows the grid, the column that
// shows the name, and two callables that put and remove a record by id. The page is not told to
// refresh in between.
class SetupListsFollow : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch, kOtherBranch}, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                u.uCompId = kCompany;
                                u.uRoleId = 1;
                                u.strName = QStringLiteral("管理员");
                            }});
    }
    // gtest calls TearDown before it destroys the fixture, so background work ends while the
    // recorder is still alive.
    void TearDown() override { WaitForWorkers(); }

    // Two records shown, the second selected; then one changed, one added and the first
    // removed through the session's typed updates: the grid shows each at once, the second
    // record still selected.
    template <class Put, class Remove>
    void ExpectFollows(CFilterBarGridCtrl& grid, int column, Put put, Remove remove)
    {
        // The caller must have put 甲 as id 1 and 乙 as id 2 before building the page. A failed
        // ASSERT here leaves only this helper; the calling test goes on with its next line.
        ASSERT_EQ(Column(grid, column), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
        // Record 2 is selected because no step below touches it, so its selection may be lost only
        // through the redrawing of other rows.
        SelectId(grid, 2);
        ASSERT_EQ(SelectedId(grid), 2);
        // Putting an id that is already listed must change the text in place: still two rows, in
        // the same order.
        put(1, QStringLiteral("甲改"));
        EXPECT_EQ(Column(grid, column), (QStringList{QStringLiteral("甲改"), QStringLiteral("乙")}));
        EXPECT_EQ(SelectedId(grid), 2);
        put(3, QStringLiteral("丙"));
        EXPECT_EQ(Column(grid, column), (QStringList{QStringLiteral("甲改"), QStringLiteral("乙"), QStringLiteral("丙")}));
        EXPECT_EQ(SelectedId(grid), 2);
        // Removing id 1 moves record 2 from row 1 to row 0. A selection kept by row number would
        // now stand on id 3, so this step proves that it follows the record.
        remove(1);
        EXPECT_EQ(Column(grid, column), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
        EXPECT_EQ(SelectedId(grid), 2);
    }

    testsupport::MsgRecorder recorder;
};

ClassroomRec Room(int id, const QString& name, int branch = kBranch)
{
    ClassroomRec r;
    r.uRoomId = id;
    r.uLibId = branch;
    r.strName = name;
    return r;
}

TEST_F(SetupListsFollow, ClassroomsOfItsBranch)
{
    // The records go in before the page is built, so they test its first fill; the later puts test
    // its updates.
    Session().PutClassroom(Room(1, QStringLiteral("甲")));
    Session().PutClassroom(Room(2, QStringLiteral("乙")));
    CDlgClassRoomManage page;
    ExpectFollows(
        *page.Grid(), 0, [](int id, const QString& name) { Session().PutClassroom(Room(id, name)); },
        [](int id) { Session().RemoveClassroom(kBranch, id); });
    // Another branch's rooms are not the page's.
    Session().PutClassroom(Room(4, QStringLiteral("丁"), kOtherBranch));
    // ExpectFollows left rooms 2 and 3, and room 4 of the other branch must not make it three.
    EXPECT_EQ(page.Grid()->GetRowCount(), 2);
    // The page's own add shows its room once.
    page.SetEditorRunner([](ClassroomRec& room, QWidget*) {
        // Stands in for the editor dialog: it fills in the name, contact and phone, and returns
        // true as if the user had confirmed.
        room.strName = QStringLiteral("戊");
        room.strLinker = QStringLiteral("王");
        room.strPhone = QStringLiteral("1");
        return true;
    });
    page.OnAdd();
    const QStringList shown = Column(*page.Grid(), 0);
    // Rooms 2 and 3 plus the new one make three. If the page drew its own row and the session
    // update drew it again, there would be four. Recorded messages are printed on failure, since a
    // refused add would explain a missing row.
    EXPECT_EQ(shown.size(), 3) << recorder.Texts().join(u'|').toStdString();
    EXPECT_EQ(shown.count(QStringLiteral("戊")), 1);
    // Adding a room does not move the selection to the new row.
    EXPECT_EQ(SelectedId(*page.Grid()), 2);
}

TEST_F(SetupListsFollow, Courses)
{
    auto course = [](int id, const QString& name) {
        CourseRec c;
        c.uCourseId = id;
        c.uCompId = kCompany;
        c.strKeChengName = name;
        return c;
    };
    Session().PutCourse(course(1, QStringLiteral("甲")));
    Session().PutCourse(course(2, QStringLiteral("乙")));
    CDlgTessel page;
    // The course name is in column 1 here, not column 0.
    ExpectFollows(
        *page.Grid(), 1, [&](int id, const QString& name) { Session().PutCourse(course(id, name)); },
        [](int id) { Session().RemoveCourse(id); });
}

TEST_F(SetupListsFollow, Subjects)
{
    auto subject = [](int id, const QString& name) {
        SubjectRec s;
        s.uSubId = id;
        s.uCompId = kCompany;
        s.strName = name;
        return s;
    };
    Session().PutSubject(subject(1, QStringLiteral("甲")));
    Session().PutSubject(subject(2, QStringLiteral("乙")));
    CDlgSubjectManage dlg;
    ExpectFollows(
        *dlg.Grid(), 0, [&](int id, const QString& name) { Session().PutSubject(subject(id, name)); },
        [](int id) { Session().RemoveSubject(id); });
}

TEST_F(SetupListsFollow, TimeBands)
{
    // The bands share the same times and differ in id and strOperName only, so the column
    // compared, column 1, is the one showing strOperName.
    auto band = [](int id, const QString& name) {
        TimeBandRec b;
        b.uBandId = id;
        b.uCompId = kCompany;
        b.tmFrom = QStringLiteral("08:00");
        b.tmTo = QStringLiteral("09:00");
        b.strOperName = name;
        return b;
    };
    Session().PutTimeBand(band(1, QStringLiteral("甲")));
    Session().PutTimeBand(band(2, QStringLiteral("乙")));
    CDlgTimeBandManage dlg;
    ExpectFollows(
        *dlg.Grid(), 1, [&](int id, const QString& name) { Session().PutTimeBand(band(id, name)); },
        [](int id) { Session().RemoveTimeBand(id); });
}

TEST_F(SetupListsFollow, Teachers)
{
    // Card number and name get the same text, so the helper's single string covers both fields.
    auto teacher = [](int id, const QString& number) {
        TeacherRec t;
        t.uTeacherId = id;
        t.uCompId = kCompany;
        t.strCardId = number;
        t.strName = number;
        return t;
    };
    Session().PutTeacher(teacher(1, QStringLiteral("甲")));
    Session().PutTeacher(teacher(2, QStringLiteral("乙")));
    CDlgTeacherManage page;
    // This page loads in the background. Reading the grid before IsLoading turns false could find
    // rows missing, so the test stops here if the wait runs out.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !page.IsLoading(); }));
    ExpectFollows(
        *page.Grid(), 0, [&](int id, const QString& number) { Session().PutTeacher(teacher(id, number)); },
        [](int id) { Session().RemoveTeacher(id); });
}

} // namespace

}  // namespace setup_follow_test
