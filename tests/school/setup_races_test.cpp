// The school writes after a dialog against another desk, on the real server: a class's time
// slots, the deletes of what may be in use, a trial arranged from a consultation and the import
// of past enrolments. Each desk on its own connection and thread, released together, many
// rounds; and once with the other desk's step inside the window where this desk's dialog is open.
#include "data/store/moneystore.h"
#include "data/store/schoolstore.h"
#include "moves_fixture.h"

#include "data/records/records_consult.h"
#include "school/setup/classlogic.h"
#include "school/consultations/consultlogic.h"
#include "school/setup/courselogic.h"
#include "school/students/enrolimport.h"
#include "school/setup/setupwrites.h"
#include "school/setup/subjectlogic.h"
#include "support/race.h"
#include "support/wait.h"

#include <atomic>
#include <thread>

namespace enroltest {
namespace {

// A fixed id lets StoredClassWithBands replace the same row before each round instead of piling up
// classes.
constexpr int kStoredClass = 700;
// What the losing desk of a slot save must be told. It is compared as a whole string, so a
// reworded message fails the races even when the stored slots are right.
const QString kBandsChanged = QStringLiteral("班级上课时段已被其他操作修改，请刷新后重试");

// Base of the fixtures below. It stores a class with two slots, saves it from a given read as the
// editor would, and reads the slots back by their ids. store prepares the data, desks[0] plays
// this desk and desks[1] the other one.
class SetupRaces : public MovesDesks {
protected:
    // A stored class of the branch with two weekly slots, as the editor reads it.
    ClassBandReads StoredClassWithBands()
    {
        // Clears the slots of all classes, so that nothing an earlier round changed is left beside
        // the two added below.
        EXPECT_EQ(Exec("delete from t_clstmband"), 0);
        EXPECT_EQ(Exec(StrFormat("replace into t_class(uClassId, uCompId, uLibId, strClsName) values(%d, %d, %d, '周末班')",
                                 kStoredClass, kCompany, kBranch)),
                  0);
        for (const char* time : {"08:30--10:00", "10:00--11:30"}) {
            ClassTimeBandRec b;
            b.uLib = kBranch;
            b.uClsId = kStoredClass;
            // Mode 1 is weekly and 2 is the index of the weekday. SaveBand writes index 4, so a
            // changed slot differs from its read in the day as well as in the time.
            SetClassBandFromEditor(b, 1, 2, QString::fromUtf8(time));
            EXPECT_EQ(CSchoolStore(*store).AddClassTimeBand(b), 0) << store->GetLastErrorText().toStdString();
        }
        // Listed from the server after the adds, because this is the picture of the slots that
        // SaveBand later hands to the save as what the editor had read.
        ClassBandList listed;
        EXPECT_EQ(CSchoolStore(*store).ListClassTimeBands(listed, kBranch, kStoredClass), 0);
        return ClassBandReadsOf(listed);
    }
    // The class saved from the editor with one slot (the k-th as read) changed to time, or deleted.
    int SaveBand(CDBRemote& desk, const ClassBandReads& read, int k, const char* time, StoreFailure& failure)
    {
        ClassRec cls;
        cls.uClassId = kStoredClass;
        cls.uCompId = kCompany;
        cls.uLibId = kBranch;
        ClassBandList bands;
        // Each call copies the read into records of its own. Two threads save from one read at the
        // same time, and the edits below must not reach it, since it is the old side of the save's
        // comparison.
        for (const auto& [id, b] : read)
            bands.push_back(std::make_unique<ClassTimeBandRec>(b));
        ClassTimeBandRec& band = *bands[k];
        if (time) {
            SetClassBandFromEditor(band, 1, 4, QString::fromUtf8(time));
            // Filling the fields and marking the slot are two steps; the mark is what flags a
            // stored slot as changed.
            MarkClassBandChanged(band);
        } else {
            // A slot that came from the store is only marked kDeleted and stays in the list, so
            // the save still sees it and can delete its row.
            TakeClassBandOut(bands, &band);
        }
        // The same record goes in twice as the class, so the class itself shows no change and only
        // the slots differ from the read.
        return SaveChangedClass(desk, cls, cls, read, bands, g_curUser, failure);
    }
    // "from|from" of the two slots in order, "-" for one gone.
    std::string Slots(const ClassBandReads& read)
    {
        // Looks the slots up by the ids of the read and in its order, so a slot deleted and added
        // anew under another id would show as "-". Untouched slots give "08:30|10:00".
        std::string out;
        for (const auto& [id, b] : read)
            out += (out.empty() ? "" : "|") +
                   Scalar(StrFormat("select ifnull((select strFrom from t_clstmband where uLib=%d and uClsBandId=%d),'-')",
                                    kBranch, id));
        return out;
    }
};

// One desk's change of a slot: its index among the slots read, the new time or null to delete.
struct BandStep {
    int band;
    const char* time;
};

TEST_F(SetupRaces, AClassSlotIsWrittenOnlyWhileItHoldsWhatTheEditorRead)
{
    struct Case {
        const char* name;
        BandStep mine, theirs;
        bool both;                 // both stand (different slots)
        const char* mineWins;      // the slots when this desk's save stood
        const char* theirsWin;     // the slots when the other desk's stood
    };
    // The slots start as 08:30|10:00. With one slot in dispute the winner's value replaces 08:30
    // and the second slot keeps 10:00. With two slots changed neither save disturbs the other, so
    // both columns hold the same text.
    const Case cases[] = {
        {"one slot changed at two desks", {0, "13:00--14:00"}, {0, "15:00--16:00"}, false, "13:00|10:00", "15:00|10:00"},
        {"one slot changed and deleted", {0, "13:00--14:00"}, {0, nullptr}, false, "13:00|10:00", "-|10:00"},
        {"two slots changed", {0, "13:00--14:00"}, {1, "15:00--16:00"}, true, "13:00|15:00", "13:00|15:00"},
    };
    constexpr int kRounds = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int wrong = 0;
        for (int round = 0; round < kRounds; ++round) {
            // Stored anew for each round and read once. Both desks save from this one picture, so
            // when they want the same slot, the later save finds something other than what it
            // read.
            const ClassBandReads read = StoredClassWithBands();
            StoreFailure f0, f1;
            const auto [a, b] = testsupport::RaceTogether(
                [&] { return SaveBand(*desks[0], read, c.mine.band, c.mine.time, f0) == 0; },
                [&] { return SaveBand(*desks[1], read, c.theirs.band, c.theirs.time, f1) == 0; });
            const std::string held = Slots(read);
            // Different slots: both saves must stand. Same slot: a == b catches two winners as
            // well as two losers, the stored slots must be the winner's, and the loser must be
            // told why. With a true and b false, that means 13:00|10:00 stored and kBandsChanged
            // in f1.
            if (c.both ? !(a && b) || held != c.mineWins
                       : a == b || held != (a ? c.mineWins : c.theirsWin) || (a ? f1 : f0).text != kBandsChanged)
                ++wrong;
        }
        Report(c.name, kRounds, wrong);
        EXPECT_EQ(wrong, 0);

        // The other desk's save lands while this desk's class editor is open.
        const ClassBandReads read = StoredClassWithBands();
        StoreFailure mine, theirs;
        // No race here: the other desk's save is complete before this desk starts from the same,
        // now stale read. The outcome is therefore fixed, where the race above accepts either desk
        // as the winner.
        ASSERT_EQ(SaveBand(*desks[1], read, c.theirs.band, c.theirs.time, theirs), 0) << theirs.text.toStdString();
        EXPECT_EQ(SaveBand(*desks[0], read, c.mine.band, c.mine.time, mine) == 0, c.both);
        // Reading the slots again shows that a refused save wrote nothing over the other desk's
        // result.
        EXPECT_EQ(Slots(read), c.both ? c.mineWins : c.theirsWin);
        if (!c.both) {
            EXPECT_EQ(mine.caption, QStringLiteral("修改班级上课时段"));
            EXPECT_EQ(mine.text, kBandsChanged);
        }
    }
}

// A record that others use, its users and its delete "if unused".
struct InUse {
    const char* name;
    const char* deleteStatement; // how its delete statement begins
    bool userChecksIt;           // a new user takes it only while it is there
    std::function<int(CDBRemote&)> add;                 // the record; its id
    std::function<bool(CDBRemote&, int id)> use;        // another desk's new user of it
    std::function<DeleteOutcome(CDBRemote&, int id)> erase;
    std::function<std::string(int id)> held;            // "records|users"
};

// Describes each record and its user as a row of functions, so that one test body can run the same
// race, open confirmation box and held-back delete over all the pairs.
class InUseRaces : public SetupRaces {
protected:
    // A refused user of a gone class is told so.
    static bool TellsClassGone(bool stood, const QString& told)
    {
        // Only a refused user is held to the text; one that stood passes whatever it was told. The
        // result is handed through, so a use function can end with this call.
        EXPECT_TRUE(stood || told == QStringLiteral("班级已被其他操作修改，请刷新后重试")) << told.toStdString();
        return stood;
    }
    // Set by Cases() and read later, through this, when the enrolment row's use function runs.
    MemberRec* m_student = nullptr;
    std::vector<InUse> Cases()
    {
        // Builds the held function for one pair of tables. The names are captured by value as
        // pointers to literals, so the function can be called after Cases() has returned.
        auto held = [this](const char* table, const char* key, const char* users, const char* usersKey) {
            return [=, this](int id) {
                // The same id is counted as the record's key and as what its users name. "1|0" is
                // an unused record, "1|1" one in use and "0|0" one deleted; "0|1" would be a user
                // naming a record that is gone.
                return Scalar(StrFormat("select concat((select count(*) from %s where %s=%d), '|',"
                                        " (select count(*) from %s where %s=%d))",
                                        table, key, id, users, usersKey, id));
            };
        };
        // Shared by both class rows. The add leaves the new id in the record; 0 stands for a
        // failed add, which the test asserts against.
        auto addClass = [](CDBRemote& s) {
            ClassRec cls;
            cls.uCompId = kCompany;
            cls.uLibId = kBranch;
            cls.strClsName = QStringLiteral("口语班");
            return CSchoolStore(s).AddClass(cls) == 0 ? cls.uClassId : 0;
        };
        // The record is rebuilt from the id, with the same company, branch and name that addClass
        // stored.
        auto deleteClass = [](CDBRemote& s, int id) {
            ClassRec cls;
            cls.uCompId = kCompany;
            cls.uLibId = kBranch;
            cls.uClassId = id;
            cls.strClsName = QStringLiteral("口语班");
            StoreFailure failure;
            return DeleteUnusedClass(s, cls, failure);
        };
        m_student = &Student("韩梅梅");
        return {
            {"subject and course", "delete from t_subject", true,
             [](CDBRemote& s) {
                 SubjectRec r;
                 r.uCompId = kCompany;
                 r.strName = QStringLiteral("英语");
                 return CSchoolStore(s).AddSubject(r) == 0 ? r.uSubId : 0;
             },
             [](CDBRemote& s, int id) {
                 CourseRec c;
                 c.uCompId = kCompany;
                 c.uSubId = id;
                 c.strKeChengName = QStringLiteral("口语");
                 QString error;
                 return SaveNewCourse(s, c, error) == 0;
             },
             [](CDBRemote& s, int id) {
                 SubjectRec r;
                 r.uCompId = kCompany;
                 r.uSubId = id;
                 r.strName = QStringLiteral("英语");
                 QString error;
                 return DeleteUnusedSubject(s, r, error);
             },
             held("t_subject", "uSubId", "t_course", "uSubId")},
            {"course and class", "delete from t_course", true,
             [](CDBRemote& s) {
                 CourseRec c;
                 c.uCompId = kCompany;
                 c.strKeChengName = QStringLiteral("口语");
                 return CSchoolStore(s).AddCourse(c) == 0 ? c.uCourseId : 0;
             },
             [](CDBRemote& s, int id) {
                 ClassRec cls;
                 cls.uCompId = kCompany;
                 cls.uLibId = kBranch;
                 cls.uCourseId = id;
                 cls.strClsName = QStringLiteral("口语班");
                 // A class without slots, so that the course is all this new class depends on in
                 // the test.
                 ClassBandList none;
                 StoreFailure failure;
                 return SaveNewClass(s, cls, none, g_curUser, failure) == 0;
             },
             [](CDBRemote& s, int id) {
                 CourseRec c;
                 c.uCompId = kCompany;
                 c.uCourseId = id;
                 c.strKeChengName = QStringLiteral("口语");
                 QString error;
                 return DeleteUnusedCourse(s, c, error);
             },
             held("t_course", "uCourseId", "t_class", "uCourseId")},
            {"class and trial lesson", "delete from t_class", true, addClass,
             [](CDBRemote& s, int id) {
                 TrialLessonRec t;
                 t.uCompId = kCompany;
                 t.uLibId = kBranch;
                 t.uClsId = id;
                 // The write is finished before the error text is fetched. Written as two
                 // arguments of one call, their order would be left to the compiler, and the text
                 // could be that of an earlier statement.
                 const bool stood = AddTrialLessonOfClass(s, t) == 0;
                 return TellsClassGone(stood, s.GetLastErrorText());
             },
             deleteClass, held("t_class", "uClassId", "t_shiting", "uClsId")},
            {"class and enrolment", "delete from t_class", true, addClass,
             [this](CDBRemote& s, int id) {
                 EnrolmentOrder o = Order(*m_student, 10, 0);
                 // The fixture's order is pointed at the class under test before it is written;
                 // held counts t_clsmem by this id.
                 o.enrol.uClsId = id;
                 PaymentRec pay = Pay(o, 850);
                 const EnrolStepFailure f = WriteEnrolment(s, o, pay, g_curUser);
                 return TellsClassGone(!f.Failed(), f.text);
             },
             deleteClass, held("t_class", "uClassId", "t_clsmem", "uClsId")},
        };
    }
};

TEST_F(InUseRaces, ARecordInUseIsNeverDeleted)
{
    constexpr int kRounds = 30;
    // Runs three situations for each pair, from loosest to tightest: both desks at once, a user
    // added before the delete begins, and a user added in the moment the delete statement goes
    // out.
    for (const InUse& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Released together: the record goes only with no user, and a user never names a gone record.
        if (c.userChecksIt) {
            int wrong = 0;
            for (int round = 0; round < kRounds; ++round) {
                // A new record for each round. held counts by its id, so what earlier rounds left
                // in the tables does not matter.
                const int id = c.add(*store);
                ASSERT_NE(id, 0) << store->GetLastErrorText().toStdString();
                const auto [deleted, used] = testsupport::RaceTogether(
                    [&] { return c.erase(*desks[0], id) == DeleteOutcome::Deleted; },
                    [&] { return c.use(*desks[1], id); });
                // Exactly one side may succeed. deleted == used catches a record deleted although
                // its user stood, and also two desks refusing each other. After that the rows must
                // agree with the winner: "0|0" for the delete, "1|1" for the user.
                if (deleted == used || c.held(id) != (deleted ? "0|0" : "1|1"))
                    ++wrong;
            }
            Report(c.name, kRounds, wrong);
            EXPECT_EQ(wrong, 0);
        }

        // A user added while the confirmation box is open.
        int id = c.add(*store);
        ASSERT_TRUE(c.use(*desks[1], id));
        // The delete has to report InUse as an outcome of its own, not merely fail, and the count
        // after it shows that both rows were left alone.
        EXPECT_EQ(c.erase(*desks[0], id), DeleteOutcome::InUse);
        EXPECT_EQ(c.held(id), "1|1");

        // A user added after the count, as the delete goes to the server: it waits for the delete
        // (and then finds the record gone when it checks), never lands between.
        id = c.add(*store);
        // Taken before the user's thread starts, because from then on that thread is working on
        // desk 1's connection.
        const unsigned long other = testsupport::ConnectionId(*desks[1]);
        // The atomics are read while the user's thread may still be running. used can be a plain
        // bool because it is read only after the join.
        std::atomic<bool> usedDone{false}, usedBeforeDelete{false};
        bool used = false;
        std::thread user;
        CDBRemote::SetStatementWatch([&](CDBRemote& s, const std::string& sql) {
            // The watch also sees desk 1's statements, on the user's own thread, so the desk is
            // compared first and those return before they touch user. joinable() keeps it to one
            // start, as assigning over a running std::thread ends the program. The last test
            // passes only statements that begin with deleteStatement.
            if (&s != desks[0].get() || user.joinable() || sql.rfind(c.deleteStatement, 0) != 0)
                return;
            user = std::thread([&] {
                used = c.use(*desks[1], id);
                usedDone = true;
            });
            // Holds the delete back until the user is waiting on a lock or has finished. Without
            // this the delete could be through before the user had reached the server, and the
            // window would not be tested.
            testsupport::WaitUntilWaitingOnLock(other, "-", [&] { return usedDone.load(); });
            // Sampled here, before the delete goes on. By the end of the test usedDone is set in
            // either case and could no longer tell which came first.
            usedBeforeDelete = usedDone.load();
        });
        const DeleteOutcome outcome = c.erase(*desks[0], id);
        CDBRemote::SetStatementWatch({});
        // Shows that the watch did meet the delete. If the statement stopped beginning with
        // deleteStatement, no user would have been started and the checks below would prove
        // nothing.
        ASSERT_TRUE(user.joinable());
        user.join();
        // A user that finished first is acceptable as long as the delete then does not succeed;
        // only the two together are wrong.
        EXPECT_FALSE(outcome == DeleteOutcome::Deleted && usedBeforeDelete) << "deleted while in use";
        // A user that checks for its record can be held to more: it waits behind the delete, then
        // finds the record gone and is refused, leaving neither row.
        if (c.userChecksIt) {
            EXPECT_EQ(outcome, DeleteOutcome::Deleted);
            EXPECT_FALSE(used);
            EXPECT_EQ(c.held(id), "0|0");
        }
    }
}

// Consulted stores a consultation and returns it as a page would hold it, Arrange makes a trial
// from such a read at a given desk, and Held shows what the desks left behind. The tests differ in
// what the other desk does between the read and the write.
class TrialRaces : public SetupRaces {
protected:
    ConsultationRec Consulted(const MemberRec& student)
    {
        ConsultationRec c;
        c.uCompId = kCompany;
        c.uLibId = kBranch;
        c.uMemId = student.mem_uId;
        c.strMemName = student.mem_strName;
        c.uLevl = 1;
        c.seekDate = QStringLiteral("2026-03-02");
        // The add has to leave the new uSeekId in c, since Held and the later writes find the row
        // by it.
        EXPECT_EQ(CMoneyStore(*store).AddConsultation(c), 0) << store->GetLastErrorText().toStdString();
        return c;
    }
    // read is taken by value, so each desk works on its own copy and one read can serve two desks,
    // together or in turn. The default class and day make two plain calls ask for the very same
    // lesson.
    bool Arrange(CDBRemote& desk, ConsultationRec read, const MemberRec& student, EnrolStepFailure* told = nullptr,
                 int classId = kClass, const char* day = "2026-03-05")
    {
        TrialLessonRec t;
        t.uCompId = kCompany;
        t.uLibId = kBranch;
        t.uClsId = classId;
        t.testDate = QString::fromUtf8(day);
        t.uMemId = student.mem_uId;
        t.strMemName = student.mem_strName;
        const EnrolStepFailure f = ArrangeTrialFromConsultation(desk, read, t);
        if (told)
            *told = f;
        return !f.Failed();
    }
    // "state|trial lessons of it", or "gone|...".
    std::string Held(const ConsultationRec& c)
    {
        // The trials are counted by uSeekId even when the consultation is gone, so a trial left
        // without its consultation would show as "gone|1".
        return Scalar(StrFormat("select concat(ifnull((select uStatu from t_zixun where uSeekId=%d),'gone'), '|',"
                                " (select count(*) from t_shiting where uSeekId=%d))",
                                c.uSeekId, c.uSeekId));
    }
};

TEST_F(TrialRaces, ATrialIsArrangedOnlyFromTheConsultationAsThePageShowedIt)
{
    MemberRec& student = Student("李雷");
    const std::string inTrial = StrFormat("%d|1", kConsultInTrial);

    // Two desks arrange a trial from one read: one trial, the other desk is told.
    constexpr int kRounds = 20;
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) {
        Fresh();
        ASSERT_EQ(Exec("delete from t_shiting"), 0);
        const ConsultationRec read = Consulted(student);
        const auto [a, b] = testsupport::RaceTogether([&] { return Arrange(*desks[0], read, student); },
                                                      [&] { return Arrange(*desks[1], read, student); });
        // One desk wins, the other is refused. The stored count is checked as well, because a
        // refused desk that left its lesson behind would give 2 trials although a and b look
        // right.
        if (a == b || Held(read) != inTrial)
            ++wrong;
    }
    Report("two trial arrangements", kRounds, wrong);
    EXPECT_EQ(wrong, 0);

    // Another desk's step while this desk's trial editor is open.
    struct Case {
        const char* name;
        std::function<bool(CDBRemote&, const ConsultationRec& read)> other;
        bool stands;
        std::string held;
    };
    // Consulted stores level 1, so this is a real change of the row, but one that leaves its state
    // alone.
    auto levelled = [](ConsultationRec c) {
        c.uLevl = 3;
        return c;
    };
    // The first three steps change the consultation's state or remove it, so this desk is refused
    // and held is purely the other desk's result: "|0" after the enrolment shows that no trial was
    // written. The edited intention alters only the level, and the trial still stands on top of
    // it.
    const Case cases[] = {
        {"a trial arranged", [&](CDBRemote& s, const ConsultationRec& r) { return Arrange(s, r, student); }, false,
         inTrial},
        {"the student enrolled",
         [&](CDBRemote& s, const ConsultationRec& r) {
             ConsultationRec c = r;
             EnrolmentOrder o = Order(student, 10, 0);
             PaymentRec pay = Pay(o, 850);
             return !EnrolFromConsultation(s, c, o, pay, g_curUser).Failed();
         },
         false, StrFormat("%d|0", kConsultEnrolled)},
        {"the consultation deleted",
         [](CDBRemote& s, const ConsultationRec& r) { return DeleteConsultationAsRead(s, r) == 0; }, false, "gone|0"},
        {"the intention edited",
         [&](CDBRemote& s, const ConsultationRec& r) { return UpdateConsultationChanges(s, r, levelled(r)) == 0; },
         true, inTrial},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ASSERT_EQ(Exec("delete from t_shiting"), 0);
        const ConsultationRec read = Consulted(student);
        // The other desk's step has to succeed, or a refusal below would have no cause and a trial
        // that stood would mean nothing.
        ASSERT_TRUE(c.other(*desks[1], read)) << desks[1]->GetLastErrorText().toStdString();
        EnrolStepFailure told;
        EXPECT_EQ(Arrange(*desks[0], read, student, &told), c.stands);
        EXPECT_EQ(Held(read), c.held);
        if (!c.stands) {
            EXPECT_EQ(told.caption, QStringLiteral("更新咨询状态失败"));
            EXPECT_EQ(told.text, QStringLiteral("咨询记录已被其他操作修改，请刷新后重试"));
        }
    }
}

TEST_F(TrialRaces, AConsultationInTrialIsNotGivenTheSameTrialTwice)
{
    MemberRec& student = Student("李雷");
    // Already in trial since today, so that a trial arranged now leaves the row as it was.
    auto inTrialToday = [&] {
        ConsultationRec c = Consulted(student);
        // Usually the first trial changes the state, and a second desk sees that the row is no
        // longer the one it read. Here the row already holds the values a trial would write, so
        // comparing the row cannot reveal the first trial; the lesson itself has to.
        EXPECT_EQ(Exec(StrFormat("update t_zixun set uStatu=%d, seekDate=curdate() where uSeekId=%d", kConsultInTrial,
                                 c.uSeekId)),
                  0);
        c.uStatu = kConsultInTrial;
        // The date is read back because the server set it by its own clock. Worked out here it
        // could differ around midnight or in another time zone, and the read would then not match
        // the row.
        c.seekDate = QString::fromStdString(Scalar(StrFormat("select seekDate from t_zixun where uSeekId=%d", c.uSeekId)));
        return c;
    };
    struct Case {
        const char* name;
        int otherClass;
        const char* otherDay;
        bool both; // a different lesson: both trials stand
    };
    // Desk 0 arranges kClass on 2026-03-05 in each case; the rows give what desk 1 arranges.
    // Changing the class alone or the day alone is enough to make it another lesson.
    const Case cases[] = {
        {"the same class and day", kClass, "2026-03-05", false},
        {"another class", kOtherClass, "2026-03-05", true},
        {"another day", kClass, "2026-03-06", true},
    };
    constexpr int kRounds = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string held = StrFormat("%d|%d", kConsultInTrial, c.both ? 2 : 1);
        int wrong = 0;
        for (int round = 0; round < kRounds; ++round) {
            Fresh();
            ASSERT_EQ(Exec("delete from t_shiting"), 0);
            const ConsultationRec read = inTrialToday();
            const auto [a, b] = testsupport::RaceTogether(
                [&] { return Arrange(*desks[0], read, student); },
                [&] { return Arrange(*desks[1], read, student, nullptr, c.otherClass, c.otherDay); });
            // For one lesson exactly one desk may stand, with one trial stored; for two lessons
            // both must stand, with two trials. The state stays in trial either way.
            if ((c.both ? !(a && b) : a == b) || Held(read) != held)
                ++wrong;
        }
        Report(c.name, kRounds, wrong);
        EXPECT_EQ(wrong, 0);

        // The other desk's trial is arranged while this desk's trial editor is open.
        Fresh();
        ASSERT_EQ(Exec("delete from t_shiting"), 0);
        const ConsultationRec read = inTrialToday();
        // Desk 1 goes first, so this desk's refusal, or its standing for another lesson, is
        // certain rather than a matter of timing.
        ASSERT_TRUE(Arrange(*desks[1], read, student, nullptr, c.otherClass, c.otherDay));
        EnrolStepFailure told;
        EXPECT_EQ(Arrange(*desks[0], read, student, &told), c.both);
        EXPECT_EQ(Held(read), held);
        if (!c.both) {
            EXPECT_EQ(told.caption, QStringLiteral("更新咨询状态失败"));
            EXPECT_EQ(told.text, QStringLiteral("咨询记录已被其他操作修改，请刷新后重试"));
        }
    }
}

TEST_F(TrialRaces, SyncMarksEnrolledOnlyWhileTheMembershipItFoundStands)
{
    MemberRec& student = Student("李雷");
    // A consultation still following up, and the student's only enrolment (its history row).
    auto enrolledOnce = [&](ConsultationRec& c, ClassMemberRec& history) {
        // The results go out through references because gtest's ASSERT macros need a function
        // returning void. The consultation is stored last, so nothing the enrolment wrote can have
        // changed its state. The history row is read back from the store, as the undo takes it.
        Fresh();
        EnrolmentOrder o = Order(student, 10, 0);
        PaymentRec pay = Pay(o, 850);
        ASSERT_FALSE(WriteEnrolment(*store, o, pay, g_curUser).Failed());
        auto h = CSchoolStore(*store).GetEnrolment(o.enrol.uHisId);
        ASSERT_TRUE(h);
        history = *h;
        c = Consulted(student);
    };
    auto memberships = [&] {
        return Scalar(StrFormat("select count(*) from t_clsmem where uMemId=%d", student.mem_uId));
    };
    auto state = [&](const ConsultationRec& c) {
        return std::stoi(Scalar(StrFormat("select uStatu from t_zixun where uSeekId=%d", c.uSeekId)));
    };
    // Sync on desk 0; at its write, whether the membership it found was already gone.
    std::atomic<bool> goneAtWrite{false};
    auto watchWrite = [&](const std::function<void()>& atWrite) {
        // atWrite is copied because the watch stays in place after this call returns; the other
        // captures are locals of the test, which outlive it.
        CDBRemote::SetStatementWatch([&, atWrite](CDBRemote& s, const std::string& sql) {
            if (&s == desks[0].get() && sql.rfind("update t_zixun", 0) == 0) {
                if (atWrite)
                    atWrite();
                // Counted after atWrite, so an undo that got through inside it shows as gone, and
                // before the sync's own statement is let go.
                goneAtWrite = memberships() == "0";
            }
        });
    };

    // Released together with another desk's undo of the enrolment.
    constexpr int kRounds = 20;
    int wrong = 0;
    // With an empty function the watch only observes: the race keeps its own timing and records
    // whether the membership was there at the write.
    watchWrite({});
    for (int round = 0; round < kRounds; ++round) {
        ConsultationRec c;
        ClassMemberRec history;
        enrolledOnce(c, history);
        goneAtWrite = false;
        // Starts negative, so a sync that never set it would count as failed.
        int synced = -1;
        const auto [a, b] = testsupport::RaceTogether(
            [&] { return (synced = SyncConsultationState(*desks[0], c)) == 0; },
            [&] { return CSchoolStore(*desks[1]).UndoEnrolment(history, g_curUser) == 0; });
        // The undo has to succeed in each round. The sync may return 0, having marked the
        // consultation, or a positive value, having left it following up; a negative one is a
        // failure. A marking is wrong only when the membership was already gone at its write. An
        // undo that lands after the marking is allowed, so enrolled with no membership left is not
        // an error in itself.
        if (!b || synced < 0 || (a && goneAtWrite) || state(c) != (a ? kConsultEnrolled : kConsultFollowUp))
            ++wrong;
    }
    CDBRemote::SetStatementWatch({});
    Report("sync and undo of the enrolment", kRounds, wrong);
    EXPECT_EQ(wrong, 0);

    // The undo goes to the server between the sync's look and its write.
    ConsultationRec c;
    ClassMemberRec history;
    enrolledOnce(c, history);
    const unsigned long other = testsupport::ConnectionId(*desks[1]);
    std::atomic<bool> undone{false};
    std::thread undo;
    goneAtWrite = false;
    watchWrite([&] {
        // Starts the undo once, even if the sync sends more than one matching update.
        if (undo.joinable())
            return;
        undo = std::thread([&] {
            EXPECT_EQ(CSchoolStore(*desks[1]).UndoEnrolment(history, g_curUser), 0) << desks[1]->GetLastErrorText().toStdString();
            undone = true;
        });
        // The undo reaches the membership and waits there (or went through).
        testsupport::WaitUntilWaitingOnLock(other, "delete from t_clsMem", [&] { return undone.load(); });
    });
    // The sync runs on this thread, so the watch, and the start of the undo within it, happen
    // inside this call.
    const int synced = SyncConsultationState(*desks[0], c);
    CDBRemote::SetStatementWatch({});
    ASSERT_TRUE(undo.joinable());
    undo.join();
    // The expected order is sync first, undo second: the membership still stood when the mark was
    // written, and the waiting undo removed it afterwards. That is why the consultation ends as
    // enrolled while the student has no membership.
    EXPECT_EQ(synced, 0);
    EXPECT_FALSE(goneAtWrite) << "marked enrolled over a membership already gone";
    EXPECT_EQ(state(c), kConsultEnrolled);
    EXPECT_EQ(memberships(), "0");
}

// Import plays one desk importing one row, and Stored sums up what all the imports left in the
// tables.
class ImportRaces : public SetupRaces {
protected:
    // Imports the row on the desk's own importer; its result text.
    static QString Import(const EnrolImportContext& ctx, const WbImportRow& row)
    {
        // A new importer for each call, so two threads share only the context and the row, both
        // const. If Begin fails, its error takes the place of the result, and a comparison with
        // the check mark fails with that text.
        EnrolmentImporter importer(ctx);
        QString error;
        if (!importer.Begin(error))
            return error;
        const QString result = importer.ImportRow(row);
        importer.End();
        return result;
    }
    std::string Stored()
    {
        // One import gives "1|1|10|1"; a row enrolled twice would show as two history rows and 20
        // lessons. concat_ws skips nulls, and the sum over an empty t_clsmem is null, so with
        // nothing enrolled the text has three parts instead of four.
        return Scalar("select concat_ws('|', (select count(*) from member where mem_strName='周大'),"
                      " (select count(*) from t_baobanhis), (select sum(uTotalKeShi) from t_clsmem),"
                      " (select count(*) from liushui))");
    }
};

TEST_F(ImportRaces, OneWorkbookImportedAtTwoDesksEnrolsOnce)
{
    // The student is known to the desks, or new to them both.
    struct Case {
        const char* name;
        bool known;
    };
    const Case cases[] = {{"a known student", true}, {"a new student", false}};
    const WbImportRow row = EnrolSheetRow({});
    constexpr int kRounds = 15;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto prepare = [&] {
            Fresh();
            EXPECT_EQ(Exec("delete from member"), 0);
            // The students held in memory are emptied along with the table. Otherwise the session
            // would still know the student of an earlier round, and the case of a new student
            // would not be one.
            Session().ReplaceMembers(kBranch, {});
            if (c.known) {
                MemberRec& m = Student("周大");
                // The phone is set in the table and in the record in memory alike, so that the two
                // agree on the student.
                EXPECT_EQ(Exec(StrFormat("update member set mem_strPhone='13922223333' where mem_uId=%d", m.mem_uId)), 0);
                m.mem_strPhone = QStringLiteral("13922223333");
            }
            return CurrentEnrolImportContext();
        };
        int wrong = 0;
        for (int round = 0; round < kRounds; ++round) {
            // One context for both desks, made before either import. In the case of a new student
            // neither desk knows of the one the other is about to add, yet only one may be stored.
            const EnrolImportContext ctx = prepare();
            const auto [a, b] = testsupport::RaceTogether([&] { return Import(ctx, row) == QStringLiteral("√"); },
                                                          [&] { return Import(ctx, row) == QStringLiteral("√"); });
            // Unlike in the races above, both desks must succeed: a row that is already enrolled
            // counts as imported and gets its check mark, but adds nothing.
            if (!a || !b || Stored() != "1|1|10|1")
                ++wrong;
        }
        Report(c.name, kRounds, wrong);
        EXPECT_EQ(wrong, 0);

        // Another desk imports the file (its result column lost) while this desk's file dialog is open.
        const EnrolImportContext ctx = prepare();
        // Both calls use the context made before the first import, so the second works from what
        // its desk knew when the dialog was opened.
        ASSERT_EQ(Import(ctx, row), QStringLiteral("√"));
        EXPECT_EQ(Import(ctx, row), QStringLiteral("√"));
        EXPECT_EQ(Stored(), "1|1|10|1");
    }
}

} // namespace
} // namespace enroltest
