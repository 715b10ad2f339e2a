/*
 * Runs the consumption report for a period and a scope and shows the result in a single grid.
 * Choosing a period, entering custom days, changing the scope and refreshing all end in Run, which
 * reads on the calling thread and refills the grid from scratch. Run does nothing until a first
 * period has been stored in m_period, so the window opens with an empty grid. The period button
 * grows with its caption, so code that changes the caption calls PlaceButtons afterwards.
 */
#include "school/reports/dlgbaobiaoxiaoke.h"

#include "data/appcache.h"
#include "platform/debugout.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "school/schoolservice.h"
#include "shell/pageregistry.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

namespace {
}

CDlgBaoBiaoXiaoKe::CDlgBaoBiaoXiaoKe(QWidget* parent) : QWidget(parent), m_grid(new CFilterBarGridCtrl(-1, this))
{
    setWindowTitle(QStringLiteral("消课报表"));
    ApplyWindowBackground(this);
    auto* scopeLabel = new QLabel(QStringLiteral("查询范围:"), this);
    scopeLabel->setGeometry(8, 14, 64, 20);
    m_cmbScope = new QComboBox(this);
    m_cmbScope->addItems({QStringLiteral("当前校区"), QStringLiteral("机构所有")});
    m_cmbScope->setGeometry(74, 10, 110, 26);
    m_btnPeriod = MakePeriodButton(this, QStringLiteral("查询时间"),
                                   {{SchoolPeriod::kToday}, {SchoolPeriod::kYesterday}, {SchoolPeriod::kThisWeek},
                                    {SchoolPeriod::kLastWeek}, {SchoolPeriod::kCustom}},
                                   [this](SchoolPeriod p) { ChoosePeriod(p); });
    m_btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    m_btnExport = new QPushButton(QStringLiteral("导出"), this);
    PlaceButtons();

    // Role 1 gets every control without a right being checked. For others, refreshing needs right
    // 94 or 95, the scope combo 95 and exporting 96.
    const bool admin = Session().User().uRoleId == 1;
    m_btnRefresh->setEnabled(admin || RightRulePasses(NeedsEitherRight(94, 95), false));
    m_cmbScope->setEnabled(admin || RightRulePasses(NeedsRight(95), false));
    m_btnExport->setEnabled(admin || RightRulePasses(NeedsRight(96), false));

    m_grid->Create(QRect(2, 50, 400, 300), this);
    const std::pair<const char*, int> columns[] = {{"校区", 80},        {"班级", 120},       {"消课老师", 120},
                                                   {"班级当前人数", 60}, {"班级消课人数", 60}, {"消课日期", 100}};
    for (const auto& [name, width] : columns)
        m_grid->AddColumn(QString::fromUtf8(name), width);
    // Columns 3 to 5 are the two head counts and the day; the three name columns before them keep
    // the default alignment.
    for (int column = 3; column < 6; ++column)
        m_grid->SetColumnAlignment(column, Qt::AlignCenter);
    m_grid->EnableColumnAutoSize(true);

    // Connected after the combo was filled, because adding items to an empty combo changes its
    // index and would already call SetScope.
    connect(m_cmbScope, &QComboBox::currentIndexChanged, this, [this](int index) { SetScope(index); });
    connect(m_btnRefresh, &QPushButton::clicked, this, &CDlgBaoBiaoXiaoKe::Refresh);
    connect(m_btnExport, &QPushButton::clicked, this, &CDlgBaoBiaoXiaoKe::Export);
}

void CDlgBaoBiaoXiaoKe::ChoosePeriod(SchoolPeriod period)
{
    // HandleCustomChoice also returns true when the day dialog was cancelled, so the stored
    // period, the caption and the rows stay as they were.
    if (HandleCustomChoice(period, m_askDays, this, [this](const DayRange& days) { ChooseCustom(days); }))
        return;
    m_period = period;
    m_btnPeriod->setText(period == SchoolPeriod::kThisWeek ? QStringLiteral("这周") : SchoolPeriodText(period));
    PlaceButtons();
    Run();
}

void CDlgBaoBiaoXiaoKe::ChooseCustom(const DayRange& days)
{
    m_period = SchoolPeriod::kCustom;
    m_custom = days;
    m_btnPeriod->setText(CustomRangeCaption(days, QStringLiteral(" - ")));
    PlaceButtons();
    Run();
}

void CDlgBaoBiaoXiaoKe::SetScope(int index)
{
    // Setting the combo emits currentIndexChanged, which calls this method again with an index
    // that now matches. Returning here keeps the report from running twice for one change.
    if (m_cmbScope->currentIndex() != index) {
        m_cmbScope->setCurrentIndex(index); // comes back here through the signal
        return;
    }
    // Before the first period is chosen, the scope is only remembered by the combo itself, and Run
    // reads it from there later.
    if (!m_period)
        return;
    Run();
}

void CDlgBaoBiaoXiaoKe::Refresh()
{
    Run();
}

void CDlgBaoBiaoXiaoKe::Run()
{
    if (!m_period)
        return;
    // Emptied before the read, so a failed read leaves no rows of the previous period or scope
    // behind.
    m_grid->RemoveAll();
    // Without right 95 (or role 1) only the current branch is reported.
    const bool company = m_cmbScope->currentIndex() == 1 && m_cmbScope->isEnabled();
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    const int branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    std::vector<ConsumptionRow> rows;
    // Weeks start on Monday here. m_custom keeps the last days entered even after another period
    // is chosen, so it belongs to the report only while m_period is kCustom.
    const SchoolRead read = CSchoolService(this).ReadConsumptionReport(
        company, companyId, branchId, SchoolPeriodPredicate("d.daKaDate", *m_period, WeekStart::kMonday, m_custom), m_sql,
        rows);
    if (!read.Ok()) {
        ShowMessageBox(read.error, kTipCaption, MB_OK);
        return;
    }
    for (const ConsumptionRow& r : rows)
        m_grid->AddRow({r.branchName, r.className, r.teacher, QString::number(r.students), QString::number(r.checkIns),
                        r.day},
                       static_cast<quintptr>(r.classId));
}

void CDlgBaoBiaoXiaoKe::Export()
{
    if (!RightRulePasses(NeedsRight(96), true))
        return;
    m_grid->ExportToExcel(QStringLiteral("消课报表"), QStringLiteral("sheet1"));
}

void CDlgBaoBiaoXiaoKe::PlaceButtons()
{
    // 150 wide unless the caption (a custom range) needs more; the buttons after it follow.
    const int width = std::max(150, m_btnPeriod->sizeHint().width());
    // With the usual width of 150 the refresh button starts at 352 and the export button at 430; a
    // caption needing 200 moves them to 402 and 480.
    m_btnPeriod->setGeometry(194, 10, width, 26);
    m_btnRefresh->setGeometry(194 + width + 8, 10, 70, 26);
    m_btnExport->setGeometry(194 + width + 86, 10, 70, 26);
}

void CDlgBaoBiaoXiaoKe::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Leaves a margin of 2 at the sides and the bottom: a window of 800 by 600 gives a grid of 796
    // by 548. The lower bound of 10 keeps the size positive in a tiny window.
    m_grid->setGeometry(2, 50, std::max(width() - 4, 10), std::max(height() - 52, 10));
}
