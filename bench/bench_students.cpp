// The student page (enrolments) opened with 50,000 cached members in five branches, against
// the same work by hand: the page's pickers and three grids made, and a picker row of the
// same four texts per cached member appended to the student picker.
#include "pairbench.h"

#include "data/appcache.h"
#include "data/text/pinyin.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "school/students/dlgclsmemmanage.h"
#include "support/app_globals.h"
#include "ui/combgrid.h"
#include "ui/filterbargrid.h"

#include <QApplication>

#include <memory>

namespace {

// Spread evenly by FillCache, this makes 10,000 members in each of the five branches.
constexpr int kMembers = 50000;
constexpr int kBranches = 5;

void FillCache()
{
    g_appCache->companyId = 1;
    g_appCache->curBranchId = 1;
    for (int b = 1; b <= kBranches; ++b) {
        auto branch = std::make_unique<BranchCache>(b);
        branch->branch = std::make_unique<BranchRec>();
        branch->branch->lb_uId = b;
        branch->branch->lb_strName = QStringLiteral("分馆%1").arg(b);
        branch->branch->lb_strShortName = QStringLiteral("分%1").arg(b);
        // Every branch must be stored before the member loop, which dereferences
        // branches[mem_uLibId] without a check.
        g_appCache->branches[b] = std::move(branch);
    }
    for (int i = 1; i <= kMembers; ++i) {
        auto m = std::make_unique<MemberRec>();
        m->mem_uId = i;
        m->mem_uCompId = 1;
        // Gives branch ids 1 to 5: member 1 goes to branch 2, member 5 to branch 1.
        m->mem_uLibId = 1 + i % kBranches;
        m->mem_strName = QStringLiteral("学员%1").arg(i);
        m->mem_strJianPin = QStringLiteral("XY%1").arg(i);
        m->mem_uSex = static_cast<std::uint8_t>(i % 2);
        // The number is padded to eight digits, so member 42 gets 13800000042.
        m->mem_strPhone = QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
        // std::move is only a cast here: m still holds the record while mem_uLibId picks the
        // branch, and is emptied by the assignment itself.
        g_appCache->branches[m->mem_uLibId]->members[i] = std::move(m);
    }
}

} // namespace

int main()
{
    // Must be set before the QApplication is made, which picks its platform plugin then; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so both must outlive it.
    int argc = 1;
    char name[] = "bench_students";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    testsupport::AppGlobals globals;
    // Answers every message box with OK at once, so none waits for a user during a run.
    SetMsgBoxHandler([](const QString&, const QString&, int) { return IDOK; });
    FillCache();

    std::unique_ptr<QWidget> page;
    // The order matters: the page goes first, then its workers finish, then the events they posted
    // are handled, so that nothing of one page reaches into the next run.
    auto settle = [&] {
        page.reset();
        WaitForWorkers();
        QCoreApplication::processEvents();
    };
    const pairbench::Figures open = pairbench::Run(
        "student page open, 50k cached members", 15,
        [&] {
            page = std::make_unique<QWidget>();
            auto* student = new CCombGrid(page.get());
            student->InitGrid();
            student->m_pGrid->SetColumns({QStringLiteral("校区"), QStringLiteral("学员"), QStringLiteral("性别"),
                                          QStringLiteral("联系电话")});
            // This picker gets no rows; only making it counts.
            auto* cls = new CCombGrid(page.get());
            cls->InitGrid();
            for (int tag = 0; tag < 3; ++tag)
                (new CFilterBarGridCtrl(tag, page.get()))->Create(QRect(0, 40, 400, 300), page.get(), tag);
            // Member 7 gives the name cell 学员7(XY7), with the member's id kept as the row's
            // number.
            for (const auto& [id, branch] : g_appCache->branches) {
                const QString branchName = branch->branch->lb_strName;
                for (const auto& [mid, m] : branch->members)
                    student->m_pGrid->AddRow({branchName, QStringLiteral("%1(%2)").arg(m->mem_strName, m->mem_strJianPin),
                                              SexText(m->mem_uSex), m->mem_strPhone},
                                             nullptr, m->mem_uId);
            }
            student->m_pGrid->rowCount();
        },
        [&] {
            page = std::make_unique<CDlgClsMemManage>();
            // Handles the events posted while the page was made, so that this work counts as part
            // of opening it.
            QCoreApplication::processEvents();
        },
        settle);
    std::printf("student page open with %d cached members: program median %.1f ms, raw median %.1f ms;"
                " ratio min %.2f median %.2f (goal <= 1.5)\n",
                kMembers, open.programMedianMs, open.rawMedianMs, open.ratioMin, open.ratioMedian);
    return 0;
}
