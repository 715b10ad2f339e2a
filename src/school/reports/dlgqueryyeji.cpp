/*
 * Fills a grid with the performance figures of the staff for a chosen period, one row per account.
 * ChoosePeriod and ChooseCustom set the button's caption and then call Run, which reads on the
 * calling thread and replaces all rows. The period is kept nowhere but in that caption, which
 * Export uses again for the title.
 */
#include "school/reports/dlgqueryyeji.h"

#include "data/appcache.h"
#include "data/text/pinyin.h"
#include "platform/debugout.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "school/schoolservice.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

// The texts must stay in the order of the column list in the constructor, fourteen in both; a new
// figure has to be added at the same place in each.
QStringList StaffPerformanceTexts(const StaffPerformanceRow& r)
{
    auto n = [](int v) { return QString::number(v); };
    // Fixed notation with two decimals, so 3.5 becomes 3.50 and large sums do not turn into
    // exponents.
    auto real = [](double v) { return QString::number(v, 'f', 2); };
    return {r.cardId,
            QStringLiteral("%1(%2)").arg(r.name, PinyinInitials(r.name)),
            n(r.cardsSold),
            n(r.cardsRenewed),
            n(r.consultations),
            n(r.trialsBrought),
            n(r.enrolments),
            n(r.enrolmentFees),
            n(r.withdrawals),
            real(r.refunds),
            r.trialsTaught,
            real(r.trialHours),
            n(r.lessonsTaught),
            real(r.lessonHours)};
}

CDlgQueryYeJi::CDlgQueryYeJi(QWidget* parent) : QWidget(parent), m_grid(new CFilterBarGridCtrl(-1, this))
{
    setWindowTitle(QStringLiteral("教工业绩"));
    ApplyWindowBackground(this);
    // Read once, so the window stays with this company; it is 0 without a cache.
    m_nCompanyId = Session().HasCache() ? Session().Cache().companyId : 0;
    auto* label = new QLabel(QStringLiteral("起止时间:"), this);
    label->setGeometry(8, 14, 64, 20);
    const PeriodMenuItem sep = PeriodSeparator();
    m_btnPeriod = MakePeriodButton(
        this, QStringLiteral("起止时间"),
        {{SchoolPeriod::kToday}, {SchoolPeriod::kYesterday}, sep, {SchoolPeriod::kThisWeek}, {SchoolPeriod::kLastWeek},
         sep, {SchoolPeriod::kThisMonth}, {SchoolPeriod::kLastMonth}, sep, {SchoolPeriod::kThisQuarter},
         {SchoolPeriod::kLastQuarter}, sep, {SchoolPeriod::kThisYear}, {SchoolPeriod::kLastYear}, sep,
         {SchoolPeriod::kCustom}},
        [this](SchoolPeriod p) { ChoosePeriod(p); });
    m_btnPeriod->setGeometry(74, 10, 180, 26);
    auto* exportButton = new QPushButton(QStringLiteral("导出"), this);
    exportButton->setGeometry(262, 10, 70, 26);
    connect(exportButton, &QPushButton::clicked, this, &CDlgQueryYeJi::Export);

    m_grid->Create(QRect(8, 44, 400, 300), this);
    const std::pair<const char*, int> columns[] = {
        {"工号", 60},     {"姓名", 60},     {"书卡促成", 60}, {"书卡续期", 60}, {"咨询数量", 60},
        {"试听促成", 60}, {"报班促成", 60}, {"报班金额", 80}, {"退班数量", 60}, {"退班金额", 80},
        {"试听授课", 60}, {"试听课时", 60}, {"授课数量", 60}, {"授课课时", 60}};
    for (const auto& [name, width] : columns) {
        const int column = m_grid->AddColumn(QString::fromUtf8(name), width);
        m_grid->SetColumnAlignment(column, Qt::AlignCenter);
    }
    m_grid->EnableColumnAutoSize(true);
    m_grid->View()->verticalHeader()->setFixedWidth(30);
}

void CDlgQueryYeJi::ChoosePeriod(SchoolPeriod period)
{
    // Also true after a cancelled day dialog, so the old caption and rows stay together.
    if (HandleCustomChoice(period, m_askDays, this, [this](const DayRange& days) { ChooseCustom(days); }))
        return;
    m_btnPeriod->setText(SchoolPeriodText(period));
    Run(period, {});
}

void CDlgQueryYeJi::ChooseCustom(const DayRange& days)
{
    m_btnPeriod->setText(CustomRangeCaption(days, QStringLiteral("至")));
    Run(SchoolPeriod::kCustom, days);
}

void CDlgQueryYeJi::Run(SchoolPeriod period, const DayRange& custom)
{
    // Emptied first, because the caption already names the new period and rows of the old one must
    // not remain under it if the read fails.
    m_grid->RemoveAll();
    std::vector<StaffPerformanceRow> rows;
    const SchoolRead read = CSchoolService(this).ReadStaffPerformance(m_nCompanyId, period, custom, rows);
    if (!read.connected)
        ShowMessageBox(read.error, QStringLiteral("业绩查询失败"), MB_OK);
    if (!read.Ok())
        return;
    for (const StaffPerformanceRow& r : rows)
        m_grid->AddRow(StaffPerformanceTexts(r), static_cast<quintptr>(r.teacherId));
}

void CDlgQueryYeJi::Export()
{
    if (m_grid->GetRowCount() == 0) {
        ShowMessageBox(QStringLiteral("没有数据可以导出"), QStringLiteral("提示"), MB_OK);
        return;
    }
    // Rows come only from Run, whose callers set the caption before it, so with rows in the grid
    // the button's text names their period and not the initial caption.
    m_grid->ExportToExcel(QStringLiteral("%1业绩").arg(m_btnPeriod->text()), QStringLiteral("sheet1"));
}

void CDlgQueryYeJi::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The button ends at 36, so top is 44; a window of 800 by 600 then gives a grid of 784 by 548
    // with a margin of 8.
    const int top = m_btnPeriod->geometry().bottom() + 1 + 8;
    m_grid->setGeometry(8, top, std::max(width() - 16, 10), std::max(height() - top - 8, 10));
}
