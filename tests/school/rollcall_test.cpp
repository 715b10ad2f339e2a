// The roll call: its lists, the repeat guard, and the dialog against the real server and a
// scripted web API.
#include "data/cfgini.h"
#include "data/remotesettings.h"
#include "platform/clock.h"
#include "platform/worker.h"
#include "school/rollcall/dlgdaka.h"
#include "school/rollcall/rollcalllogic.h"
#include "school/schoolpages.h"
#include "shell/pageregistry.h"
#include "support/local_http_server.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/combgrid.h"
#include "ui/httpclient.h"
#include "shell/session.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QThread>
#include <QUrl>

#include <rapidjson/document.h>

#include <mutex>
#include <vector>

namespace rollcall_test {

namespace {

using Answer = LocalHttpServer::Answer;
using testsupport::MsgRecorder;
using testsupport::WaitUntil;

// The flag goes to Text, which leaves the make-up mark off for the candidates list: the same entry
// reads 丁 there and 丁[补课] in the attendance list.
QStringList Texts(const std::vector<RollCallEntry>& entries, bool candidates = false)
{
    QStringList out;
    for (const RollCallEntry& e : entries)
        out << e.Text(candidates);
    return out;
}

// The decoded value of a form field, or "<absent>".
QString FormField(const std::string& body, const char* name)
{
    // The body is split before it is decoded, so an encoded & or = inside a value stays part of
    // it. fromPercentEncoding leaves a plus sign as it is, so a space sent as + would show up as a
    // plus.
    for (const QByteArray& pair : QByteArray::fromStdString(body).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0 && QUrl::fromPercentEncoding(pair.left(eq)) == QLatin1String(name))
            return QUrl::fromPercentEncoding(pair.mid(eq + 1));
    }
    return QStringLiteral("<absent>");
}

RollCallEntry Entry(AttendanceEntry::Kind kind, const char* name)
{
    RollCallEntry e;
    e.kind = kind;
    e.member.strMemName = e.trial.strMemName = QString::fromUtf8(name);
    return e;
}

TEST(RollCallLists, MovesFollowTheListsSelectionsAndKinds)
{
    MsgRecorder msgs;
    RollCallLists l;
    l.classList = {Entry(AttendanceEntry::Regular, "甲"), Entry(AttendanceEntry::Trial, "乙"),
                   Entry(AttendanceEntry::Regular, "丙")};
    l.candidates = {Entry(AttendanceEntry::MakeUp, "丁"), Entry(AttendanceEntry::MakeUp, "戊")};

    // Nothing selected: each move says so and changes nothing.
    EXPECT_FALSE(l.ClassToAttendance(false));
    EXPECT_FALSE(l.CandidatesToAttendance(false));
    EXPECT_FALSE(l.MakeUpToCandidates(false));
    EXPECT_EQ(msgs.Texts(), (QStringList{"请选中要操作学员", "请选中补课学员", "没有选中学员"}));
    EXPECT_EQ(l.classList.size(), 3u);

    l.classSel = 2; // the last: the previous one is selected next
    EXPECT_TRUE(l.ClassToAttendance(false));
    EXPECT_EQ(l.classSel, 1);
    // The attendance list holds just 丙, a regular student, so the make-up move has a selection but
    // refuses it by kind, with a different message from the one for no selection.
    EXPECT_FALSE(l.MakeUpToCandidates(false));
    EXPECT_EQ(msgs.Texts().back(), "选中的不是补课学员");
    EXPECT_TRUE(l.CandidatesToAttendance(true)); // from the last candidate to the first
    EXPECT_EQ(Texts(l.attendance), (QStringList{"丙", "戊[补课]", "丁[补课]"}));
    EXPECT_TRUE(ButtonsFor(l).makeUpBackOne);
    EXPECT_FALSE(ButtonsFor(l).backOne);
    EXPECT_FALSE(ButtonsFor(l).candidateAll);

    // "<<" takes every kind back; a make-up entry keeps its mark there.
    EXPECT_TRUE(l.AttendanceToClass(true));
    // Returned entries go behind 甲 and 乙, which had stayed, in the order they had in the
    // attendance list.
    EXPECT_EQ(Texts(l.classList), (QStringList{"甲", "乙[试听]", "丙", "戊[补课]", "丁[补课]"}));
    EXPECT_TRUE(l.attendance.empty());
    EXPECT_TRUE(l.ClassToAttendance(true));
    EXPECT_EQ(l.attendanceSel, 0);
    EXPECT_TRUE(l.MakeUpToCandidates(true));
    EXPECT_EQ(Texts(l.candidates, true), (QStringList{"丁", "戊"}));
    EXPECT_EQ(Texts(l.attendance), (QStringList{"甲", "乙[试听]", "丙"}));
    EXPECT_FALSE(ButtonsFor(l).makeUpBackAll);
}

TEST(RollCallGuard, TenMinutesPerClassUnlessRoleOneOrRight98)
{
    testsupport::AppGlobals globals;
    MsgRecorder msgs;
    const QDateTime now(QDate(2024, 3, 1), QTime(10, 0, 0));
    SetClockSource([now] { return now; });
    TeacherRec plain;
    plain.uRoleId = 2;
    // A string of 120 zeros grants no rights; position 98, counted from 0, is then set to 1 for
    // one of the other two accounts.
    plain.strRoleValue = QString(120, QLatin1Char('0'));
    TeacherRec right98 = plain;
    right98.strRoleValue[98] = QLatin1Char('1');
    TeacherRec admin = plain;
    admin.uRoleId = 1;
    struct Case {
        const char* stored; // null: never deducted on this workstation
        const TeacherRec* user;
        bool passes;
    };
    // The case without a stored time has to stay first, because the later ones write to the same
    // key and nothing here removes it. Ten minutes are 600 seconds: 09:50:00 is exactly that far
    // from 10:00:00 and passes, 09:50:01 is 599 seconds away and is refused.
    const Case cases[] = {
        {nullptr, &plain, true},
        {"2024-03-01 09:50:00", &plain, true},
        {"2024-03-01 09:50:01", &plain, false},
        {"2024-03-01 10:30:00", &plain, false}, // ahead of the clock
        {"2024-03-01 09:59:00", &right98, true},
        {"2024-03-01 09:59:00", &admin, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "never");
        msgs.Clear();
        if (c.stored)
            CfgWriteDakaLastDeduction(1, 7, QString::fromLatin1(c.stored));
        EXPECT_EQ(RollCallGuardPasses(1, 7, *c.user), c.passes);
        EXPECT_TRUE(RollCallGuardPasses(2, 7, plain)); // another branch's class of that id
        const std::vector<testsupport::ShownMessage> shown = msgs.Shown();
        ASSERT_EQ(shown.size(), c.passes ? 0u : 1u);
        if (!c.passes) {
            EXPECT_EQ(shown[0].text, "请勿短时间内对同一个班级进行消课");
            EXPECT_EQ(shown[0].caption, "重复消课");
        }
    }
    // 19 minutes and 30 seconds count as 19: the part of a minute is cut off, not rounded.
    EXPECT_EQ(MinutesSinceDeduction(QStringLiteral("2024-03-01 09:40:30"), now), 19);
    // The clock source outlives the test, so it is taken out here and later tests do not run in
    // 2024.
    SetClockSource({});
}

// A test gets a logged-in account, classes in the real database and a local web server that plays
// prepared answers. The dialog loads its lists and logs in to the web service in the background,
// so tests wait for a visible result before they go on.
class RollCall : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // An ASSERT in the base SetUp leaves only that function, so this one has to stop by itself
        // when it failed.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(server.Started());
        testsupport::LogIn({.company = 1, .branches = std::vector<int>{1}, .current = 1,
                            .user = [&](TeacherRec& u) {
                                u.uTeacherId = 5;
                                u.uRoleId = 2;
                                u.strRoleValue = QString(120, QLatin1Char('0'));
                                u.strPhone = QStringLiteral("13900000005");
                            }});
        // The typed password contains an & to test the form encoding, and the stored hash set next
        // is different, so the tests can tell which of the two was sent.
        Session().SetTypedPassword(QStringLiteral("typed&pw"));
        testsupport::LogIn({.user = [&](TeacherRec& u) { u.strPwd = QStringLiteral("$2b$10$thestoredhash"); }});
        ASSERT_TRUE(SetWebServiceAddress(QString::fromLatin1(kWebApiBaseUrlKey), QString::fromStdString(server.Url(""))));
        // Of the four classes only 1 and 2 are in branch 1 with status 0, so the picker has two
        // rows. In class 1, two of the three members and one of the two trials load, by status.
        // The name of member 101 is stored with a quote and one backslash, to test the JSON
        // escaping.
        for (const char* sql : {
                 "INSERT INTO t_class (uClassId,uCompId,uLibId,strCourseName,strClsName,strTeacher,uTeacherId,uStatu) VALUES"
                 " (1,1,1,'钢琴','钢琴一班','张老师',5,0),(2,1,1,'钢琴','钢琴二班','李老师',6,0),"
                 " (3,1,1,'钢琴','结课班','李老师',6,1),(4,1,2,'美术','他校班','王老师',7,0)",
                 "INSERT INTO t_teacher (uTeacherId,uCompId,strCardId,strName,strPhone) VALUES"
                 " (5,1,'JG005','张老师','13900000005'),(6,1,'JG006','李老师','13900000006')",
                 "INSERT INTO t_clsmem (uId,uCompId,uLibId,uClsId,strClsName,uMemId,strMemCId,strMemName,uStatu,"
                 " uTotalKeShi,uCostTimes,fHoursPerClass) VALUES"
                 " (11,1,1,1,'钢琴一班',101,'HY101','王\"小\\\\明',0,20,4,1.5),(12,1,1,1,'钢琴一班',102,'HY102','欠费生',1,10,9,1),"
                 " (13,1,1,1,'钢琴一班',103,'HY103','暂停生',2,10,0,1),(21,1,1,2,'钢琴二班',104,'HY104','补课生',0,8,2,1),"
                 " (22,1,1,2,'钢琴二班',105,'HY105','二班欠费',1,8,2,1),(31,1,2,1,'他校',106,'HY106','他校生',0,8,0,1)",
                 "INSERT INTO t_shiting (uId,uCompId,uLibId,uClsId,uMemId,strMemName,uStatu,uSeekId) VALUES"
                 " (1,1,1,1,201,'试听生',0,9),(2,1,1,1,202,'已试听',1,10)",
             })
            ASSERT_EQ(Exec(sql), 0) << sql;
        // The answers are used in order: the login takes the first with its cookie, the deduction
        // the second.
        server.Script("/teacher/", {Answer(200, "{\"result\":0}", "Set-Cookie: PHPSESSID=rc77; path=/\r\n"),
                                    Answer(200, "{\"result\":0,\"desc\":\"消课成功\"}")});
    }
    // Workers may still use the server and the message recorder, which are members and are
    // destroyed after TearDown.
    void TearDown() override { WaitForWorkers(); }

    std::unique_ptr<CDlgDaKa> Open()
    {
        auto dlg = std::make_unique<CDlgDaKa>();
        // All three stages are waited for, as otherwise the background login could mix with a
        // test's own requests and messages. The messages shown so far are printed if the wait
        // fails.
        EXPECT_TRUE(WaitUntil([&] {
            return dlg->ClassPicker()->m_pGrid->rowCount() == 2 && dlg->TeacherPicker()->m_pGrid->rowCount() == 2 &&
                   dlg->LoginDone();
        })) << msgs.Texts().join('|').toStdString();
        return dlg;
    }
    void Choose(CDlgDaKa& dlg, int classId)
    {
        dlg.OnClassChosen(classId);
        // Three is the size for class 1, two members and one trial. Class 2 has no trials and
        // loads two rows, so this helper would wait in vain for it.
        EXPECT_TRUE(WaitUntil([&] { return dlg.Lists().classList.size() == 3; }));
    }
    BranchCache& Branch() { return *g_appCache->branches[1]; }

    MsgRecorder msgs;
    LocalHttpServer server;
};

TEST_F(RollCall, TheWindowHasTheLightBlueOfEveryWindow)
{
    auto dlg = Open();
    EXPECT_EQ(dlg->palette().color(QPalette::Window), QColor(135, 206, 235));
    EXPECT_TRUE(dlg->autoFillBackground());
}

// The workers of the roll call tell the user through the window's thread, in the order they
// posted, and the page goes on: a refused web login still ends the login stage.
TEST_F(RollCall, AWorkersMessageIsShownOnTheWindowThreadAndThePageGoesOn)
{
    server.Script("/teacher/", {Answer(200, "{\"result\":1,\"desc\":\"密码错误\"}")});
    std::mutex mutex;
    std::vector<QThread*> shownOn;
    MsgBoxHandler recorder;
    // SetMsgBoxHandler returns the handler it replaces, the one msgs relies on. The lambda reaches
    // it through the reference and passes each message on, so the recorder still sees it. The
    // handler is set before Open, because the login message can come while the dialog opens.
    recorder = SetMsgBoxHandler([&](const QString& text, const QString& caption, int type) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            shownOn.push_back(QThread::currentThread());
        }
        return recorder(text, caption, type);
    });
    auto dlg = Open();
    // The lambda refers to local variables, so the former handler is put back before they go.
    SetMsgBoxHandler(recorder);
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, QStringLiteral("登录失败"));
    EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提示"));
    ASSERT_EQ(shownOn.size(), 1u);
    EXPECT_EQ(shownOn[0], dlg->thread());
    EXPECT_TRUE(dlg->LoginDone());
}

TEST_F(RollCall, AMoveTakesOnlyTheMovedRowAcrossAndTheOtherRowsKeepTheirItems)
{
    auto dlg = Open();
    Choose(*dlg, 1);
    // The test relies on the order of the direct children: the class list first, the attendance
    // list second.
    const auto lists = dlg->findChildren<QListWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(lists.size(), 3);
    QListWidget* classList = lists[0];
    QListWidget* attendance = lists[1];
    auto shown = [](const QListWidget* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    };
    // Both load stages (members, then trials) end in one list of the three.
    EXPECT_EQ(shown(classList), Texts(dlg->Lists().classList));
    // A private mark on the items shows whether they survive: a rebuilt item would have the right
    // text but no mark.
    constexpr int kMark = Qt::UserRole + 7;
    for (int i = 0; i < classList->count(); ++i)
        classList->item(i)->setData(kMark, true);

    classList->setCurrentRow(1);
    dlg->Move(&RollCallLists::ClassToAttendance, false);
    EXPECT_EQ(shown(classList), Texts(dlg->Lists().classList));
    EXPECT_EQ(shown(attendance), QStringList{QStringLiteral("欠费生<欠费>")});
    for (int i = 0; i < classList->count(); ++i)
        EXPECT_TRUE(classList->item(i)->data(kMark).toBool()) << "row " << i << " was made again";
    EXPECT_EQ(classList->currentRow(), dlg->Lists().classSel);

    dlg->Move(&RollCallLists::AttendanceToClass, true);
    EXPECT_EQ(shown(classList), Texts(dlg->Lists().classList));
    EXPECT_EQ(attendance->count(), 0);
    EXPECT_TRUE(classList->item(0)->data(kMark).toBool());
    EXPECT_EQ(classList->currentRow(), dlg->Lists().classSel);
}

// What a class choice does to each list's rows: the class list gets all its rows (members and
// trials) in one insertion, and the lists that stay empty are not reset again.
TEST_F(RollCall, AClassChoiceFillsTheClassListOnceAndLeavesTheEmptyListsAlone)
{
    QStringList changes[3]; // outlives the dialog, whose end clears the lists
    auto dlg = Open();
    const auto lists = dlg->findChildren<QListWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(lists.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The signals are connected after Open, so the changes made while the dialog was built are
        // not recorded. A reset stands for a cleared list, rowsInserted for one insertion with its
        // first and last row.
        QAbstractItemModel* model = lists[i]->model();
        QObject::connect(model, &QAbstractItemModel::modelReset, dlg.get(), [&changes, i] { changes[i] << "reset"; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, dlg.get(),
                         [&changes, i](const QModelIndex&, int first, int last) {
                             changes[i] << QStringLiteral("rows %1-%2").arg(first).arg(last);
                         });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, dlg.get(),
                         [&changes, i](const QModelIndex&, int first, int last) {
                             changes[i] << QStringLiteral("gone %1-%2").arg(first).arg(last);
                         });
    }
    struct Case {
        int classId;
        int rows;              // of the class list once loaded
        QStringList classList; // the changes the choice makes to it
    };
    // The list is empty before class 1, so there is nothing to reset. Class 2 finds three rows,
    // which go in one reset, and its two members then arrive as rows 0-1.
    const Case cases[] = {
        {1, 3, {"rows 0-2"}},
        {2, 2, {"reset", "rows 0-1"}},
    };
    for (const Case& c : cases) {
        for (QStringList& l : changes)
            l.clear();
        dlg->OnClassChosen(c.classId);
        ASSERT_TRUE(WaitUntil([&] { return lists[0]->count() == c.rows; })) << c.classId;
        EXPECT_EQ(changes[0].join(", ").toStdString(), c.classList.join(", ").toStdString()) << c.classId;
        EXPECT_EQ(changes[1].join(", ").toStdString(), "") << c.classId;
        EXPECT_EQ(changes[2].join(", ").toStdString(), "") << c.classId;
    }
}

// A class list whose read fails shows empty, and the load says which lists failed, once.
TEST_F(RollCall, AClassListThatCannotBeReadIsToldOnceWithEveryListItLeftEmpty)
{
    const struct {
        std::vector<const char*> gone; // tables the server no longer has
        const char* lists;
    } cases[] = {
        {{"t_shiting"}, "试听学员"},
        {{"t_clsmem", "t_shiting"}, "班级学员、试听学员"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lists);
        // The dialog is opened while the tables still exist, so that only the class choice meets
        // the missing ones. They are renamed back at the end of the pass because the next case
        // starts from the full set.
        auto dlg = Open();
        msgs.Clear();
        for (const char* table : c.gone)
            ASSERT_EQ(Exec(StrFormat("rename table %s to %s_gone", table, table)), 0);
        dlg->OnClassChosen(1);
        ASSERT_TRUE(WaitUntil([&] { return !msgs.Shown().empty(); }));
        ASSERT_EQ(msgs.Shown().size(), 1u) << msgs.Texts().join('|').toStdString();
        const QString told = msgs.Shown()[0].text;
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(c.lists) + QStringLiteral("读取失败，列表显示为空并不表示没有记录：\r\n")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("doesn't exist"))) << told.toStdString();
        EXPECT_EQ(msgs.Shown()[0].caption, QStringLiteral("提示"));
        for (const char* table : c.gone)
            ASSERT_EQ(Exec(StrFormat("rename table %s_gone to %s", table, table)), 0);
    }
}

TEST_F(RollCall, AClassLoadsItsStudentsAndTheDeductionSendsThemAll)
{
    // A row cached earlier under id 99 must be gone once the class is loaded, as the cache is then
    // expected to hold members 11 and 12 and nothing else.
    ClassMemberRec other; // another class's rows
    other.uId = 99;
    other.uLibId = 1;
    Session().PutClassMember(other);
    auto dlg = Open();
    EXPECT_EQ(dlg->LoginCookie(), "rc77");
    EXPECT_FALSE(dlg->TimesEdit()->isEnabled()); // no right 104
    Choose(*dlg, 1);
    EXPECT_EQ(dlg->TeacherPicker()->GetText(), "张老师");
    EXPECT_EQ(Texts(dlg->Lists().classList), (QStringList{"王\"小\\明", "欠费生<欠费>", "试听生[试听]"}));
    std::vector<int> members, trials;
    for (const auto& [id, m] : Branch().classMembers)
        members.push_back(id);
    for (const auto& [id, t] : Branch().trialLessons)
        trials.push_back(id);
    EXPECT_EQ(members, (std::vector<int>{11, 12}));
    EXPECT_EQ(trials, (std::vector<int>{1}));

    dlg->OnMakeUpClassChosen(2);
    EXPECT_EQ(Texts(dlg->Lists().candidates, true), QStringList{"补课生"});
    dlg->Move(&RollCallLists::ClassToAttendance, true);
    dlg->Move(&RollCallLists::CandidatesToAttendance, false);
    dlg->ContentEdit()->setText(QStringLiteral("音阶 & 琶音 = C+G"));
    dlg->OnConfirm();
    ASSERT_TRUE(WaitUntil([&] { return !dlg->DeductionPending(); }));

    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, "消课成功");
    EXPECT_EQ(msgs.Shown()[0].caption, "");
    // 2019-01-01 00:00:00 is what the configuration gives when no deduction was stored, so another
    // value means the guard is armed.
    EXPECT_NE(CfgDakaLastDeduction(1, 1), "2019-01-01 00:00:00");
    const auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 2u); // the login and the deduction; no photo, no upload
    EXPECT_EQ(reqs[1].Header("Cookie"), "PHPSESSID=rc77");
    // The login carries the password typed at login, never the stored hash.
    EXPECT_EQ(FormField(reqs[0].body, "usrPwd"), "typed&pw");
    EXPECT_EQ(FormField(reqs[0].body, "usrName"), "13900000005");
    EXPECT_TRUE(FormField(reqs[1].body, "pic").startsWith("1-"));
    EXPECT_EQ(FormField(reqs[1].body, "strMemo"), "音阶 & 琶音 = C+G");
    const QString parms = FormField(reqs[1].body, "parms");
    rapidjson::Document doc;
    const std::string json = parms.toStdString();
    // The quote and the backslash in the first name break the JSON unless they are escaped, and
    // the array check below would then fail.
    doc.Parse(json.c_str());
    ASSERT_TRUE(doc.IsArray()) << json;
    ASSERT_EQ(doc.Size(), 4u);
    // The columns are name, class, trial flag and lessons left. The last is the total minus the
    // used lessons: 20 - 4 = 16, 10 - 9 = 1 and 8 - 2 = 6; for the trial it is not checked. The
    // make-up student keeps class 2 but is sent with teacher 5, like the others.
    const char* expected[][4] = {{"王\"小\\明", "1", "0", "16"}, {"欠费生", "1", "0", "1"},
                                 {"试听生", "1", "1", nullptr}, {"补课生", "2", "0", "6"}};
    for (rapidjson::SizeType i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(doc[i]["strMemName"].GetString(), expected[i][0]);
        EXPECT_STREQ(doc[i]["uClsId"].GetString(), expected[i][1]);
        EXPECT_STREQ(doc[i]["shiting"].GetString(), expected[i][2]);
        EXPECT_STREQ(doc[i]["uTeacher"].GetString(), "5");
        if (expected[i][3]) {
            EXPECT_STREQ(doc[i]["uLeftCnt"].GetString(), expected[i][3]);
        }
    }
    EXPECT_STREQ(doc[2]["uSeekId"].GetString(), "9");
}

TEST_F(RollCall, ConfirmationChecksAndAnUnreadableReplyStillArmsTheGuard)
{
    auto dlg = Open();
    // The steps build on one another: each one supplies what the step before was refused for, so
    // the checks are met in the order the dialog makes them.
    struct Step {
        std::function<void()> before;
        const char* text;
        const char* caption;
    };
    const Step steps[] = {
        {[] {}, "请选择点名班级", "没选择点名班级"},
        {[&] { Choose(*dlg, 1); }, "请添加出勤学员", "没出勤学员"},
        {[&] { dlg->Move(&RollCallLists::ClassToAttendance, false); }, "请填写本节课程内容", "本节内容为空"},
        {[&] {
             dlg->PushCheck()->setChecked(false); // then the content may stay empty
             SetWebServiceAddress(QString::fromLatin1(kWebApiBaseUrlKey), QString());
         },
         nullptr, "提示"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.caption);
        s.before();
        msgs.Clear();
        dlg->OnConfirm();
        ASSERT_EQ(msgs.Shown().size(), 1u);
        if (s.text) {
            EXPECT_EQ(msgs.Shown()[0].text, s.text);
        }
        EXPECT_EQ(msgs.Shown()[0].caption, s.caption);
        EXPECT_FALSE(dlg->DeductionPending());
    }
    EXPECT_EQ(server.Count("/teacher/"), 1); // only the login went out
    EXPECT_EQ(CfgDakaLastDeduction(1, 1), "2019-01-01 00:00:00");

    SetWebServiceAddress(QString::fromLatin1(kWebApiBaseUrlKey), QString::fromStdString(server.Url("")));
    // The reply is not JSON, so the outcome of the deduction is unknown. It may have been booked,
    // so the guard is armed all the same and the next attempt within ten minutes is refused.
    server.Script("/teacher/", {Answer(500, "服务器内部错误")});
    msgs.Clear();
    dlg->OnConfirm();
    ASSERT_TRUE(WaitUntil([&] { return !dlg->DeductionPending(); }));
    ASSERT_EQ(msgs.Shown().size(), 1u);
    EXPECT_EQ(msgs.Shown()[0].text, "服务器内部错误");
    EXPECT_EQ(msgs.Shown()[0].caption, "获取消课结果失败,请联系厂商");
    EXPECT_EQ(dlg->result(), 0); // still open, lists as they were
    EXPECT_EQ(dlg->Lists().attendance.size(), 1u);

    // Within ten minutes the class is refused, on confirming and on choosing it again.
    msgs.Clear();
    dlg->OnConfirm();
    dlg->OnClassChosen(1);
    // One message comes from confirming and one from choosing. The refused choice also clears the
    // class, and the request count stays at 2, the login and the one deduction.
    EXPECT_EQ(msgs.Texts(), QStringList(2, QStringLiteral("请勿短时间内对同一个班级进行消课")));
    EXPECT_EQ(dlg->ClassId(), 0);
    EXPECT_TRUE(dlg->ClassPicker()->GetText().isEmpty());
    EXPECT_EQ(server.Count("/teacher/"), 2);

    // A new dialog is built after the role change, since the open one was set up under role 2.
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 1; }}); // role 1 may change the lesson count
    EXPECT_TRUE(CDlgDaKa().TimesEdit()->isEnabled());
}

TEST(RollCallPage, Command1140RunsTheDialogWithoutARightCheck)
{
    // The registry is shared by the whole process, so it is emptied first to be sure the entry
    // comes from RegisterSchoolPages, and emptied again for the tests that follow.
    ClearPageRegistry();
    RegisterSchoolPages();
    const PageEntry* entry = FindPage(1140);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, PageKind::Modal);
    EXPECT_EQ(entry->right.kind, RightRule::None);
    EXPECT_TRUE(static_cast<bool>(entry->run));
    ClearPageRegistry();
}

} // namespace

}  // namespace rollcall_test
