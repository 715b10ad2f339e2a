// Two desks on one row of a school editor (subjects, time bands, courses, classrooms, classes,
// consultations, trial lessons, staff), on the real server: each desk on its own connection and
// thread, released together, many rounds; and once with the other desk's step inside the window
// where this desk's editor or confirmation box is open.
#include "data/store/moneystore.h"
#include "data/store/schoolstore.h"
#include "data/store/staffstore.h"
#include "school/setup/setupwrites.h"

#include "data/dbremote.h"
#include "data/text/textutil.h"
#include "support/race.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

namespace editor_races_test {

namespace {

// Company and branch ids the test rows are stored under. The staff record below repeats the branch
// as the text "82", so a change of kBranch has to be made there too.
constexpr int kCompany = 81;
constexpr int kBranch = 82;

// One editor's row and the two text columns the desks edit.
struct Editor {
    const char* name;
    const char* table;
    const char* idColumn;
    const char* columns[2];
    // The full text a refused desk must find as its connection's last error. It is compared whole,
    // so a changed wording in the store counts as a wrong round.
    const char* message;
    // Stores a fresh row and gives its id; the row the page read is kept by the case.
    std::function<int(CDBRemote&)> add;
    // From the page's read: column k set to the text; 0, or the store's code.
    std::function<int(CDBRemote&, int k, const QString&)> edit;
    // Deletes the row as the page read it. Like edit it gives 0 on success and works on the row of
    // the latest add.
    std::function<int(CDBRemote&)> erase;
};

// Strips the record type from one editor's store functions, so the same loops can run over all
// eight. The member pointers a and b must belong to the column names beside them: edits go through
// the members, while the result is read back from the table by column name.
template <class Rec>
Editor MakeEditor(const char* name, const char* table, const char* idColumn, std::pair<const char*, QString Rec::*> a,
                  std::pair<const char*, QString Rec::*> b, const char* message, Rec proto,
                  std::function<int(CDBRemote&, Rec&)> add, int Rec::*id,
                  int (*update)(CDBRemote&, const Rec&, const Rec&), int (*erase)(CDBRemote&, const Rec&))
{
    // The one record the three functions share: the row both desks have on screen. They capture
    // the pointer by value, so copies of the Editor keep it alive and see the same row. Only add
    // writes to it; during a race both threads just read it, so it needs no lock.
    auto read = std::make_shared<Rec>();
    Editor e{name, table, idColumn, {a.first, b.first}, message, {}, {}, {}};
    // Starting from proto again drops the id and texts of the round before. Each add replaces the
    // row that edit and erase work on, so a row must be finished with before the next one is
    // added.
    e.add = [=](CDBRemote& store) {
        *read = proto;
        (*read).*(a.second) = QStringLiteral("原一");
        (*read).*(b.second) = QStringLiteral("原二");
        // The id is taken from the record after the store call, so the add function has to put the
        // new id there. A failed add gives 0, which the tests take as no row.
        return add(store, *read) == 0 ? (*read).*id : 0;
    };
    e.edit = [=](CDBRemote& store, int k, const QString& text) {
        // The change goes into a copy and *read stays the baseline, so a second desk's edit still
        // starts from the old texts after the first desk's edit is stored.
        Rec edited = *read;
        edited.*(k == 0 ? a.second : b.second) = text;
        return update(store, *read, edited);
    };
    e.erase = [=](CDBRemote& store) { return erase(store, *read); };
    return e;
}

std::vector<Editor> Editors()
{
    // These records hold what is the same in every round; add fills in the two edited texts.
    SubjectRec subject;
    subject.uCompId = kCompany;
    TimeBandRec band;
    band.uCompId = kCompany;
    // tmFrom is one of the edited columns and gets its text from add, so only the end of the band
    // is set here.
    band.tmTo = QStringLiteral("10:00");
    CourseRec course;
    course.uCompId = kCompany;
    course.uKeShi = 10;
    course.fHoursPerClass = 1.5f;
    ClassroomRec room;
    room.uLibId = kBranch;
    ClassRec cls;
    cls.uCompId = kCompany;
    cls.uLibId = kBranch;
    cls.fHoursPerClass = 1.5f;
    cls.startDate = QStringLiteral("2026-09-01");
    ConsultationRec consult;
    consult.uCompId = kCompany;
    consult.uLibId = kBranch;
    consult.uMemId = 7;
    consult.seekDate = QStringLiteral("2026-03-02");
    TrialLessonRec trial;
    trial.uCompId = kCompany;
    trial.uLibId = kBranch;
    trial.fHours = 1.5f;
    TeacherRec staff;
    staff.uCompId = kCompany;
    staff.strName = QStringLiteral("赵老师");
    staff.strLibId = QStringLiteral("82");
    // Copying the list into the vector copies the functions but not the record behind them, so
    // each editor keeps one row of its own.
    return {
        MakeEditor<SubjectRec>("subject", "t_subject", "uSubId", {"strName", &SubjectRec::strName},
                               {"strMemo", &SubjectRec::strMemo}, "科目已被其他操作修改，请刷新后重试", subject,
                               [](CDBRemote& s, SubjectRec& r) { return CSchoolStore(s).AddSubject(r); }, &SubjectRec::uSubId,
                               UpdateSubjectChanges, DeleteSubjectAsRead),
        MakeEditor<TimeBandRec>("time band", "t_timeband", "uBandId", {"tmFrom", &TimeBandRec::tmFrom},
                                {"strMemo", &TimeBandRec::strMemo}, "时间段已被其他操作修改，请刷新后重试", band,
                                [](CDBRemote& s, TimeBandRec& r) { return CSchoolStore(s).AddTimeBand(r); }, &TimeBandRec::uBandId,
                                UpdateTimeBandChanges, DeleteTimeBandAsRead),
        MakeEditor<CourseRec>("course", "t_course", "uCourseId", {"strKeChengName", &CourseRec::strKeChengName},
                              {"strMemo", &CourseRec::strMemo}, "课程已被其他操作修改，请刷新后重试", course,
                              [](CDBRemote& s, CourseRec& r) { return CSchoolStore(s).AddCourse(r); }, &CourseRec::uCourseId,
                              UpdateCourseChanges, DeleteCourseAsRead),
        MakeEditor<ClassroomRec>("classroom", "t_clsRoom", "uRoomId", {"strName", &ClassroomRec::strName},
                                 {"strLinker", &ClassroomRec::strLinker}, "教室已被其他操作修改，请刷新后重试", room,
                                 [](CDBRemote& s, ClassroomRec& r) { return CSchoolStore(s).AddClassroom(r); },
                                 &ClassroomRec::uRoomId, UpdateClassroomChanges, DeleteClassroomAsRead),
        MakeEditor<ClassRec>("class", "t_class", "uClassId", {"strClsName", &ClassRec::strClsName},
                             {"strMemo", &ClassRec::strMemo}, "班级已被其他操作修改，请刷新后重试", cls,
                             [](CDBRemote& s, ClassRec& r) { return CSchoolStore(s).AddClass(r); }, &ClassRec::uClassId,
                             UpdateClassChanges, DeleteClassAsRead),
        MakeEditor<ConsultationRec>("consultation", "t_zixun", "uSeekId",
                                    {"strSkContent", &ConsultationRec::strSkContent},
                                    {"strMemo", &ConsultationRec::strMemo}, "咨询记录已被其他操作修改，请刷新后重试",
                                    consult, [](CDBRemote& s, ConsultationRec& r) { return CMoneyStore(s).AddConsultation(r); },
                                    &ConsultationRec::uSeekId, UpdateConsultationChanges, DeleteConsultationAsRead),
        MakeEditor<TrialLessonRec>("trial lesson", "t_shiting", "uId", {"strRemark", &TrialLessonRec::strRemark},
                                   {"strCuCheng", &TrialLessonRec::strCuCheng},
                                   "试听记录已被其他操作修改，请刷新后重试", trial,
                                   [](CDBRemote& s, TrialLessonRec& r) { return CMoneyStore(s).AddTrialLesson(r); },
                                   &TrialLessonRec::uId, UpdateTrialLessonChanges, DeleteTrialLessonAsRead),
        MakeEditor<TeacherRec>("staff", "t_teacher", "uTeacherId", {"strAddr", &TeacherRec::strAddr},
                               {"strRemark", &TeacherRec::strRemark}, "教工已被其他操作修改，请刷新后重试", staff,
                               [](CDBRemote& s, TeacherRec& r) { return CStaffStore(s).AddTeacher(r); }, &TeacherRec::uTeacherId,
                               UpdateTeacherChanges, DeleteTeacherAsRead),
    };
}

// The inherited store adds the rows, and the two desks write to them over connections of their
// own, so that the server has to settle the race.
class EditorRaces : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before connecting.
        if (HasFatalFailure())
            return;
        for (auto& desk : desks) {
            desk = Connect();
            ASSERT_TRUE(desk);
        }
    }
    // The two columns "a|b", or "gone".
    std::string Held(const Editor& e, int id)
    {
        // The inner select gives NULL when no row matches, which ifnull turns into "gone". A row
        // with a NULL column is not mistaken for a deleted one, because concat_ws skips NULL
        // values and still gives a text.
        return Scalar(StrFormat("select ifnull((select concat_ws('|', %s, %s) from %s where %s=%d), 'gone')",
                                e.columns[0], e.columns[1], e.table, e.idColumn, id));
    }
    static void Report(const Editor& e, const char* race, int rounds, int wrong)
    {
        std::cout << "[race] " << e.name << ", " << race << ": " << rounds << " rounds, " << wrong << " wrong\n";
    }

    // In both tests desks[0] is this desk and desks[1] the other one.
    std::unique_ptr<CDBRemote> desks[2];
};

TEST_F(EditorRaces, TwoDesksEditingOneRowNeverUndoEachOther)
{
    // Which desk comes first varies from round to round, so each race is repeated. Wrong rounds
    // are counted and checked once at the end, so the report shows how often it went wrong.
    constexpr int kRounds = 20;
    const QString mine = QStringLiteral("甲"), theirs = QStringLiteral("乙");
    for (const Editor& e : Editors()) {
        SCOPED_TRACE(e.name);
        // Different columns from one read: both stand.
        int wrong = 0;
        for (int round = 0; round < kRounds; ++round) {
            const int id = e.add(*store);
            ASSERT_NE(id, 0) << store->GetLastErrorText().toStdString();
            // Both edits carry the same baseline. If an edit wrote back the whole row, the later
            // one would restore the old text of the other column and leave "甲|原二" or "原一|乙".
            const auto [a, b] = testsupport::RaceTogether([&] { return e.edit(*desks[0], 0, mine) == 0; },
                                                          [&] { return e.edit(*desks[1], 1, theirs) == 0; });
            if (!a || !b || Held(e, id) != "甲|乙")
                ++wrong;
        }
        Report(e, "different columns", kRounds, wrong);
        EXPECT_EQ(wrong, 0);

        // The same column from one read: one edit stands, the other desk is told.
        wrong = 0;
        for (int round = 0; round < kRounds; ++round) {
            const int id = e.add(*store);
            const auto [a, b] = testsupport::RaceTogether([&] { return e.edit(*desks[0], 0, mine) == 0; },
                                                          [&] { return e.edit(*desks[1], 0, theirs) == 0; });
            // The error text belongs to a connection, so it is read from the desk that lost:
            // desks[1] when a is true.
            const QString told = (a ? desks[1] : desks[0])->GetLastErrorText();
            // a == b catches two successes as well as two refusals. With a true the row must hold
            // "甲|原二", otherwise "乙|原二".
            if (a == b || Held(e, id) != (a ? "甲|原二" : "乙|原二") || told != QString::fromUtf8(e.message))
                ++wrong;
        }
        Report(e, "one column", kRounds, wrong);
        EXPECT_EQ(wrong, 0);

        // An edit and a delete from one read: the delete goes only when it came first.
        wrong = 0;
        for (int round = 0; round < kRounds; ++round) {
            const int id = e.add(*store);
            const auto [edited, erased] = testsupport::RaceTogether([&] { return e.edit(*desks[0], 0, mine) == 0; },
                                                                    [&] { return e.erase(*desks[1]) == 0; });
            // Exactly one of the two may succeed: a stored edit must survive with the delete
            // refused, and after a delete the edit must not bring the row back.
            if (edited == erased || Held(e, id) != (edited ? "甲|原二" : "gone"))
                ++wrong;
        }
        Report(e, "an edit and a delete", kRounds, wrong);
        EXPECT_EQ(wrong, 0);
    }
}

// No threads here: the overlap comes from the order of calls. add fixes what this desk has read,
// the other desk writes, and then this desk writes from its outdated read.
TEST_F(EditorRaces, AStepOfAnotherDeskWhileTheEditorIsOpen)
{
    struct Case {
        const char* name;
        std::function<int(const Editor&, CDBRemote&)> other; // lands after this page read the row
        std::function<int(const Editor&, CDBRemote&)> mine;  // this desk's write after its dialog
        // Whether this desk's write is expected to return 0; if not, it must also leave the
        // editor's message.
        bool stands;
        const char* held; // as both desks left the row
    };
    // An edit gives way only to a change of its own column, but a delete gives way to a change of
    // either one: the race above edits the first column, the last case here the second.
    const Case cases[] = {
        {"another column edited, then this edit", [](const Editor& e, CDBRemote& s) { return e.edit(s, 1, QStringLiteral("乙")); },
         [](const Editor& e, CDBRemote& s) { return e.edit(s, 0, QStringLiteral("甲")); }, true, "甲|乙"},
        {"the same column edited, then this edit", [](const Editor& e, CDBRemote& s) { return e.edit(s, 0, QStringLiteral("乙")); },
         [](const Editor& e, CDBRemote& s) { return e.edit(s, 0, QStringLiteral("甲")); }, false, "乙|原二"},
        {"deleted, then this edit", [](const Editor& e, CDBRemote& s) { return e.erase(s); },
         [](const Editor& e, CDBRemote& s) { return e.edit(s, 0, QStringLiteral("甲")); }, false, "gone"},
        {"edited, then this delete", [](const Editor& e, CDBRemote& s) { return e.edit(s, 1, QStringLiteral("乙")); },
         [](const Editor& e, CDBRemote& s) { return e.erase(s); }, false, "原一|乙"},
    };
    for (const Editor& e : Editors()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.name) + ": " + c.name);
            const int id = e.add(*store);
            ASSERT_NE(id, 0) << store->GetLastErrorText().toStdString();
            // The other desk's step must succeed, or the case would test this desk against an
            // unchanged row.
            ASSERT_EQ(c.other(e, *desks[1]), 0) << desks[1]->GetLastErrorText().toStdString();
            const int rc = c.mine(e, *desks[0]);
            EXPECT_EQ(rc == 0, c.stands);
            if (!c.stands) {
                EXPECT_EQ(desks[0]->GetLastErrorText(), QString::fromUtf8(e.message));
            }
            EXPECT_EQ(Held(e, id), c.held);
        }
    }
}

} // namespace

}  // namespace editor_races_test
