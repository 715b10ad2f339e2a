/*
 * Shows enrolments and trials that led to no enrolment for a chosen period in one grid. Choosing a
 * period builds two queries, and Refresh runs both on a worker that posts two results back.
 * event() keeps each result in its own vector and draws the grid when the trials arrive. Each run
 * has a generation number, so results of an overtaken run are dropped.
 */
#include "school/reports/dlgbaobiaobaoban.h"

#include "data/appcache.h"
#include "platform/debugout.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "school/schoolservice.h"
#include "shell/pageregistry.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QPushButton>
#include <QResizeEvent>

#include <memory>

namespace dlgbaobiaobaoban {
// The stage tells event() which of the two results a message carries; the trials stage also marks
// the end of a run.
constexpr int kStageEnrolments = 1;
constexpr int kStageTrials = 2;
} // namespace dlgbaobiaobaoban

namespace {

// The rows of one query, with the number of the run that asked for them, so that event() can tell
// late results from current ones.
struct ReportLoad {
    int generation = 0;
    std::vector<EnrolmentReportRow> rows;
};

QString BranchShortName(int branchId)
{
    // Gives an empty name when there is no cache, the branch is unknown or its entry has no
    // record, so a report row can still be shown.
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(branchId) : nullptr;
    return branch && branch->branch ? branch->branch->lb_strShortName : QString();
}

} // namespace

CDlgBaoBiaoBaoBan::CDlgBaoBiaoBaoBan(QWidget* parent) : QWidget(parent), m_grid(new CFilterBarGridCtrl(-1, this))
{
    setWindowTitle(QStringLiteral("报班报表"));
    ApplyWindowBackground(this);
    m_btnPeriod = MakePeriodButton(this, QStringLiteral("查询时间"),
                                   {{SchoolPeriod::kThisWeek}, {SchoolPeriod::kLastWeek}, {SchoolPeriod::kCustom}},
                                   [this](SchoolPeriod p) { ChoosePeriod(p); });
    m_btnPeriod->setGeometry(8, 10, 170, 26);
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setGeometry(186, 10, 70, 26);
    auto* exportButton = new QPushButton(QStringLiteral("导出"), this);
    exportButton->setGeometry(264, 10, 70, 26);
    // The position in this list is the type's index in m_typeBoxes and in the shown array of
    // FillGrid, so the order must stay the same in all of them.
    const char* types[] = {"新报", "续费", "赠送", "体验", "转入", "转出"};
    for (int type = 0; type < 6; ++type) {
        m_typeBoxes[type] = new QCheckBox(QString::fromUtf8(types[type]), this);
        // Boxes stand 60 pixels apart: type 2 starts at 350 + 2 * 60 = 470.
        m_typeBoxes[type]->setGeometry(350 + type * 60, 12, 58, 22);
        // Only types 0 and 1, new enrolments and renewals, are ticked at the start.
        m_typeBoxes[type]->setChecked(type < 2);
        // clicked fires for the user's clicks and not for the setChecked above. Each click runs
        // the queries again.
        connect(m_typeBoxes[type], &QCheckBox::clicked, this, &CDlgBaoBiaoBaoBan::Refresh);
    }
    connect(refresh, &QPushButton::clicked, this, &CDlgBaoBiaoBaoBan::Refresh);
    connect(exportButton, &QPushButton::clicked, this, &CDlgBaoBiaoBaoBan::Export);

    m_grid->Create(QRect(2, 50, 400, 300), this);
    const std::pair<const char*, int> columns[] = {
        {"校区", 60},     {"学员", 60}, {"班级", 120},    {"金额", 40},     {"报班", 40},     {"赠送", 40},
        {"报班促成", 60}, {"报班日期", 60}, {"试听", 40}, {"试听促成", 60}, {"试听日期", 60}, {"报班备注", 100}};
    for (const auto& [name, width] : columns)
        m_grid->AddColumn(QString::fromUtf8(name), width);
    m_grid->EnableColumnAutoSize(true);
}

void CDlgBaoBiaoBaoBan::ChoosePeriod(SchoolPeriod period)
{
    // A custom choice is dealt with by HandleCustomChoice, which gets ChooseCustom as its
    // callback; the code below is for the fixed periods.
    if (HandleCustomChoice(period, m_askDays, this, [this](const DayRange& days) { ChooseCustom(days); }))
        return;
    m_btnPeriod->setText(SchoolPeriodText(period));
    // The queries must be rebuilt before Refresh, which runs whatever text is stored.
    BuildSql(period, {});
    Refresh();
}

void CDlgBaoBiaoBaoBan::ChooseCustom(const DayRange& days)
{
    m_btnPeriod->setText(CustomRangeCaption(days, QStringLiteral(" - ")));
    BuildSql(SchoolPeriod::kCustom, days);
    Refresh();
}

void CDlgBaoBiaoBaoBan::BuildSql(SchoolPeriod period, const DayRange& custom)
{
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    // Both queries cover the same period with weeks starting on Monday, but enrolments are dated
    // by b.addDate and trials by s.editDate.
    m_enrolSql = CSchoolStore::EnrolmentReportSql(companyId, SchoolPeriodPredicate("b.addDate", period, WeekStart::kMonday, custom));
    m_trialSql = CSchoolStore::UnconvertedTrialsSql(companyId, SchoolPeriodPredicate("s.editDate", period, WeekStart::kMonday, custom));
    OutputDebugText(m_enrolSql);
}

void CDlgBaoBiaoBaoBan::Refresh()
{
    m_grid->RemoveAll();
    // No query has been built until a period is chosen, so refreshing or ticking a box before that
    // only clears the grid.
    if (m_enrolSql.empty())
        return;
    // Only the latest run's rows are shown.
    const int generation = ++m_nGeneration;
    // Raised once per run, although a run posts two results; event() lowers it for the trials
    // stage alone.
    ++m_nRunning;
    const WindowHandle owner = m_reg.Handle();
    // The worker uses its own copies, since choosing another period rewrites the members while it
    // may still be reading.
    const std::string enrolSql = m_enrolSql;
    const std::string trialSql = m_trialSql;
    StartWorker([=] {
        auto enrolments = std::make_shared<ReportLoad>();
        auto trials = std::make_shared<ReportLoad>();
        enrolments->generation = trials->generation = generation;
        // A failed query hands back nothing: its part of the grid stays empty, and the desk is told.
        const SchoolRead read = CSchoolService().ReadEnrolmentReport(enrolSql, trialSql, enrolments->rows, trials->rows);
        if (!read.connected)
            PostMessageBox(owner, QStringLiteral("连接服务器失败（可能是网速太慢）"), QString(), MB_OK);
        else if (!read.Ok())
            PostMessageBox(owner, read.error, QStringLiteral("错误"), MB_OK);
        // Both results are posted even after a failed read, or m_nRunning would stay raised.
        // Enrolments go first because the trials message is the one that draws the grid.
        PostUm(owner, UM_LOAD_DONE, dlgbaobiaobaoban::kStageEnrolments, 0, enrolments);
        PostUm(owner, UM_LOAD_DONE, dlgbaobiaobaoban::kStageTrials, 0, trials);
    });
}

bool CDlgBaoBiaoBaoBan::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    const auto* load = um.PayloadAs<std::shared_ptr<ReportLoad>>();
    if (um.Msg() != UM_LOAD_DONE || !load)
        return true;
    // Counted before the generation check, because an overtaken run has to be taken off as well.
    if (um.WParam() == dlgbaobiaobaoban::kStageTrials)
        --m_nRunning;
    // If runs 4 and 5 are both out, m_nGeneration is 5 and the rows of run 4 are dropped,
    // whichever finishes first.
    if ((*load)->generation != m_nGeneration)
        return true;
    (um.WParam() == dlgbaobiaobaoban::kStageEnrolments ? m_enrolments : m_trials) = std::move((*load)->rows);
    if (um.WParam() == dlgbaobiaobaoban::kStageTrials)
        FillGrid();
    return true;
}

void CDlgBaoBiaoBaoBan::FillGrid()
{
    m_grid->RemoveAll();
    // The boxes are read once, so the same choice applies to every row of both lists.
    bool shown[6];
    for (int type = 0; type < 6; ++type)
        shown[type] = m_typeBoxes[type]->isChecked();
    for (const auto* rows : {&m_enrolments, &m_trials})
        for (const EnrolmentReportRow& r : *rows) {
            if (!EnrolmentRowShown(r, shown))
                continue;
            // A row that is only a trial has no enrolment figures: its tuition, lessons and gift
            // lessons stay blank instead of showing 0.
            const bool e = !r.trialOnly;
            // The twelve values must follow the column order set in the constructor.
            m_grid->AddRow({BranchShortName(r.branchId), r.memberName, r.className,
                            e ? QString::number(r.tuition) : QString(), e ? QString::number(r.lessons) : QString(),
                            e ? QString::number(r.giftLessons) : QString(), r.teacher, r.addDate,
                            r.trial ? QStringLiteral("√") : QString(), r.trialTeacher, r.trialDate, r.remark});
        }
}

void CDlgBaoBiaoBaoBan::Export()
{
    // Without the right the export ends here, before the grid is asked to write anything.
    if (!RightRulePasses(NeedsRight(103), true))
        return;
    m_grid->ExportToExcel(QStringLiteral("报班报表"), QStringLiteral("sheet1"));
}

void CDlgBaoBiaoBaoBan::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // At 800 by 600 the grid gets 796 by 548 below the button row. It never shrinks under 10
    // pixels either way.
    m_grid->setGeometry(2, 50, std::max(width() - 4, 10), std::max(height() - 52, 10));
}
