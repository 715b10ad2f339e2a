// One ">" move of the roll call in a class of 500 and then of 5,000 students: the dialog's move
// (lists, buttons, the window laid out and painted) against the same move done directly on two
// plain list widgets of the same rows. A reference line shows what clearing and refilling the
// three lists on every move (the former way) costs against the same direct move.
#include "benchstores.h"
#include "pairbench.h"

#include "data/appcache.h"
#include "data/textutil.h"
#include "platform/worker.h"
#include "school/dlgdaka.h"
#include "school/rollcalllogic.h"
#include "support/app_globals.h"
#include "ui/combgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QListWidget>

#include <cstdio>
#include <memory>

namespace {

using pairbench::Die;

void Exec(CDBRemote& s, const std::string& sql)
{
    if (s.ExecuteUtf8(sql) != 0)
        Die(s.GetLastErrorText().toStdString());
}

template <typename F>
void WaitFor(F done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (timer.elapsed() > 60000)
            Die("the roll call did not load");
    }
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

void Measure(CDBRemote& admin, int students)
{
    const int classId = students; // one class per size
    Exec(admin, StrFormat("INSERT INTO t_class (uClassId, uCompId, uLibId, strCourseName, strClsName, strTeacher,"
                          " uTeacherId, uStatu) VALUES (%d, 1, 1, '钢琴', '钢琴%d班', '张老师', 5, 0)",
                          classId, students));
    Exec(admin, StrFormat("INSERT INTO t_clsmem (uCompId, uLibId, uClsId, strClsName, uMemId, strMemCId, strMemName,"
                          " uStatu, uTotalKeShi, uCostTimes, fHoursPerClass) SELECT 1, 1, %d, '钢琴班', %d * 10 + seq,"
                          " CONCAT('HY', seq), CONCAT('学生', seq), seq %% 2, 20, 4, 1.5 FROM seq_1_to_%d",
                          classId, classId, students));
    g_appCache->branches[1]->classes.clear();
    CDlgDaKa dlg;
    dlg.resize(900, 600);
    dlg.show();
    WaitFor([&] { return dlg.ClassPicker()->m_pGrid->rowCount() > 0 && dlg.LoginDone(); });
    dlg.OnClassChosen(classId);
    WaitFor([&] { return static_cast<int>(dlg.Lists().classList.size()) == students; });
    Settle();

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
    const std::string size = StrFormat("%d students", students);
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
    Measure(st.admin, 500);
    Measure(st.admin, 5000);
    std::printf("goal: a move flat in the class size\n");
    return 0;
}
