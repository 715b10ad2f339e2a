// The roll call of one class of 40 students and 2 trial pupils, then of 500 and 5,000 students.
// Timed first: the class choice, from the choice until the class list shows every student and
// trial and the window has painted, against a raw side that opens a connection the same way,
// reads the same two statements through the C API (every cell decoded) and fills a plain list
// widget of the same texts, painted too. Then one ">" move: the dialog's move (lists, buttons, the window laid out
// and painted) against the same move done directly on two plain list widgets of the same rows.
// A reference line shows what clearing and refilling the three lists on every move (the former
// way) costs against the same direct move. Left out: the web login and the class and teacher
// pickers' loads (done once when the dialog opens), the repeat guard's settings file read.
// The argument adds memberships of the company in other classes, to show the class choice flat
// in the company's size.
#include "benchstores.h"
#include "paintwatch.h"
#include "pairbench.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "platform/worker.h"
#include "school/rollcall/dlgdaka.h"
#include "school/rollcall/rollcalllogic.h"
#include "support/app_globals.h"
#include "ui/combgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QListWidget>

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using pairbench::Die;

void Exec(CDBRemote& s, const std::string& sql)
{
    if (s.ExecuteUtf8(sql) != 0)
        Die(s.GetLastErrorText().toStdString());
}


// The same rows in two plain lists: a move takes the selected row across.
struct PlainLists {
    QWidget window;
    QListWidget* from = new QListWidget(&window);
    QListWidget* to = new QListWidget(&window);
    QListWidget* third = new QListWidget(&window);
    explicit PlainLists(const QStringList& rows)
    {
        auto* layout = new QHBoxLayout(&window);
        for (QListWidget* l : {from, to, third}) {
            l->setUniformItemSizes(true);
            layout->addWidget(l);
        }
        from->addItems(rows);
        from->setCurrentRow(from->count() - 1);
        window.resize(900, 600);
        window.show();
    }
    static void Take(QListWidget* a, QListWidget* b)
    {
        QListWidgetItem* item = a->takeItem(a->currentRow());
        b->addItem(item);
        b->setCurrentRow(b->count() - 1);
        a->setCurrentRow(a->count() - 1);
    }
};

void Settle() { QCoreApplication::processEvents(); }

volatile long g_sink = 0;

// The class list's texts as the raw side reads them: the members (status 1 marked as in
// arrears), then the trials not yet attended.
QStringList RawClassTexts(const RemoteSettings& settings, int classId)
{
    CDBRemote store(settings);
    if (store.Open() != 0)
        Die("cannot connect");
    QStringList texts;
    for (const bool trials : {false, true}) {
        MYSQL_RES* res = pairbench::RawQuery(
            store.Handle(), trials ? StrFormat("select * from t_shiting where ulibId=1 and uClsId=%d and uStatu=0", classId)
                                   : StrFormat("select * from t_clsMem where ulibId=1 and uClsId=%d and uStatu<=1", classId));
        const unsigned columns = mysql_num_fields(res);
        const MYSQL_FIELD* fields = mysql_fetch_fields(res);
        unsigned name = 0, status = 0;
        for (unsigned c = 0; c < columns; ++c) {
            if (std::string(fields[c].name) == "strMemName")
                name = c;
            if (std::string(fields[c].name) == "uStatu")
                status = c;
        }
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            // Every cell decoded, as the program reads whole records.
            const unsigned long* lengths = mysql_fetch_lengths(res);
            for (unsigned c = 0; c < columns; ++c)
                if (row[c])
                    g_sink = g_sink + QString::fromUtf8(row[c], static_cast<qsizetype>(lengths[c])).size();
            QString text = QString::fromUtf8(row[name]);
            if (trials)
                text += QStringLiteral("[试听]");
            else if (row[status] && std::string(row[status]) == "1")
                text += QStringLiteral("<欠费>");
            texts << text;
        }
        mysql_free_result(res);
    }
    return texts;
}

void Measure(CDBRemote& admin, const RemoteSettings& settings, int students, int trials, bool moves)
{
    const int classId = students; // one class per size
    Exec(admin, StrFormat("INSERT INTO t_class (uClassId, uCompId, uLibId, strCourseName, strClsName, strTeacher,"
                          " uTeacherId, uStatu) VALUES (%d, 1, 1, '钢琴', '钢琴%d班', '张老师', 5, 0)",
                          classId, students));
    Exec(admin, StrFormat("INSERT INTO t_clsmem (uCompId, uLibId, uClsId, strClsName, uMemId, strMemCId, strMemName,"
                          " uStatu, uTotalKeShi, uCostTimes, fHoursPerClass) SELECT 1, 1, %d, '钢琴班', %d * 10 + seq,"
                          " CONCAT('HY', seq), CONCAT('学生', seq), seq %% 2, 20, 4, 1.5 FROM seq_1_to_%d",
                          classId, classId, students));
    if (trials > 0)
        Exec(admin, StrFormat("INSERT INTO t_shiting (uId, uCompId, uLibId, uClsId, uMemId, strMemName, uStatu) SELECT"
                              " %d * 10 + seq, 1, 1, %d, 900000 + seq, CONCAT('试听', seq), 0 FROM seq_1_to_%d",
                              classId, classId, trials));
    g_appCache->branches[1]->classes.clear();
    CDlgDaKa dlg;
    dlg.resize(900, 600);
    dlg.show();
    pairbench::WaitFor([&] { return dlg.ClassPicker()->m_pGrid->rowCount() > 0 && dlg.LoginDone(); });
    QListWidget* classList = dlg.findChildren<QListWidget*>(QString(), Qt::FindDirectChildrenOnly).value(0);
    if (!classList)
        Die("no class list");
    const int expected = students + trials;
    auto choose = [&] {
        dlg.OnClassChosen(classId);
        pairbench::WaitFor([&] { return classList->count() == expected; });
        Settle();
    };
    choose();

    QWidget plainWindow;
    auto* plainList = new QListWidget(&plainWindow);
    plainList->setUniformItemSizes(true);
    (new QHBoxLayout(&plainWindow))->addWidget(plainList);
    plainWindow.resize(900, 600);
    plainWindow.show();
    const std::string size = StrFormat("%d students, %d trials", students, trials);
    pairbench::Run("class choice, " + size, 31,
                   [&] {
                       const QStringList texts = RawClassTexts(settings, classId);
                       plainList->clear();
                       plainList->addItems(texts);
                       plainList->setCurrentRow(0);
                       Settle();
                       if (plainList->count() != expected)
                           Die("the raw side read other rows");
                   },
                   choose);
    if (!moves) {
        dlg.done(0);
        WaitForWorkers();
        return;
    }

    QStringList rows;
    for (const RollCallEntry& e : dlg.Lists().classList)
        rows << e.Text();
    PlainLists plain(rows);
    Settle();

    // Each timed move starts from the whole class in the class list, its last row selected.
    auto restore = [&] {
        if (!dlg.Lists().attendance.empty())
            dlg.Move(&RollCallLists::AttendanceToClass, false);
        if (plain.to->count() > 0)
            PlainLists::Take(plain.to, plain.from);
        Settle();
    };
    pairbench::Run("one \">\" move, " + size, 31,
                   [&] {
                       PlainLists::Take(plain.from, plain.to);
                       Settle();
                   },
                   [&] {
                       dlg.Move(&RollCallLists::ClassToAttendance, false);
                       Settle();
                   },
                   restore);
    // The former way: every move cleared the three lists and filled them again.
    pairbench::Run("  clear and refill / direct move, " + size, 11,
                   [&] {
                       PlainLists::Take(plain.from, plain.to);
                       Settle();
                   },
                   [&] {
                       PlainLists::Take(plain.from, plain.to);
                       QStringList a, b;
                       for (int i = 0; i < plain.from->count(); ++i)
                           a << plain.from->item(i)->text();
                       for (int i = 0; i < plain.to->count(); ++i)
                           b << plain.to->item(i)->text();
                       plain.from->clear();
                       plain.to->clear();
                       plain.third->clear();
                       plain.from->addItems(a);
                       plain.to->addItems(b);
                       plain.from->setCurrentRow(plain.from->count() - 1);
                       plain.to->setCurrentRow(plain.to->count() - 1);
                       Settle();
                   },
                   restore);
    dlg.done(0);
    WaitForWorkers();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testsupport::AppGlobals globals;
    pairbench::BenchStores st; // its program folder points the dialog's store at the bench's database
    g_appCache->companyId = 1;
    g_appCache->curBranchId = 1;
    g_appCache->branches[1] = std::make_unique<BranchCache>(1);
    g_curUser.uTeacherId = 5;
    g_curUser.uRoleId = 1;
    Exec(st.admin, "INSERT INTO t_teacher (uTeacherId, uCompId, strCardId, strName, strPhone) VALUES"
                   " (5, 1, 'JG005', '张老师', '13900000005')");
    // The argument: memberships of the company in classes of their own (none by default), so
    // that the roll call is measured in a larger company (500000 for ten times today's).
    const int others = argc > 1 ? std::max(0, std::atoi(argv[1])) : 0;
    if (others > 0) {
        Exec(st.admin, StrFormat("INSERT INTO t_clsmem (uCompId, uLibId, uClsId, strClsName, uMemId, strMemCId,"
                                 " strMemName, uStatu, uTotalKeShi, uCostTimes, fHoursPerClass) SELECT 1, 1,"
                                 " 100000 + seq %% 1000, '别的班', 10000000 + seq, CONCAT('HY', seq), CONCAT('学生', seq),"
                                 " seq %% 2, 20, 4, 1.5 FROM seq_1_to_%d",
                                 others));
        if (!st.admin.QueryResult("ANALYZE TABLE t_clsmem", 1)) // it answers with rows
            Die(st.admin.GetLastErrorText().toStdString());
    }
    std::printf("the company's other memberships: %d\n", others);
    const RemoteSettings settings = st.db->Settings();
    Measure(st.admin, settings, 40, 2, false);
    Measure(st.admin, settings, 500, 0, true);
    Measure(st.admin, settings, 5000, 0, true);
    std::printf("goal: a class choice within 1.5x of the raw side, a move flat in the class size\n");
    return 0;
}
