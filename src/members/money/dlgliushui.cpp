/*
 * Queries the journal of the current branch for a time span and shows the rows with their totals
 * in the grid's footer. Each query first collects the filters, then empties the page, and only
 * then checks the range and reads, so a refused or failed query leaves no old figures behind. The
 * records are owned by the page and live until the next query clears them. Export and print work
 * on what the grid holds at that moment and do not query again.
 */
#include "members/money/dlgliushui.h"

#include "data/appcache.h"
#include "data/records/records_money.h"
#include "data/text/textutil.h"
#include "members/money/cashflowlogic.h"
#include "members/memberservice.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

namespace {

// Serves both the pickers' display and the query's bounds, so the query gets the time exactly as
// shown, to the second. A change here alters the text handed to the range check and the service as
// well.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kFailed = QStringLiteral("获取流水失败");
const QColor kFooterValue(100, 100, 230);

QDateTimeEdit* Picker(const QDateTime& value, QWidget* parent)
{
    auto* edit = new QDateTimeEdit(value, parent);
    edit->setDisplayFormat(kDateFormat);
    edit->setCalendarPopup(true);
    return edit;
}

} // namespace

// The span starts as the whole of today, 00:00:00 to 23:59:59. Nothing is queried here; the grid
// stays empty until OnQuery() runs.
CDlgQueryLiushui::CDlgQueryLiushui(QWidget* parent)
    : QWidget(parent), m_from(Picker(QDateTime(ClockNow().date(), QTime(0, 0, 0)), this)),
      m_to(Picker(QDateTime(ClockNow().date(), QTime(23, 59, 59)), this)), m_search(new QLineEdit(this)),
      m_hideDeposits(new QCheckBox(QStringLiteral("不显示押金"), this)),
      m_btnQuery(new QPushButton(QStringLiteral("查询"), this)),
      m_btnExport(new QPushButton(QStringLiteral("导出"), this)),
      m_btnPrint(new QPushButton(QStringLiteral("打印"), this)), m_grid(new CFilterBarGridCtrl(-1, this))
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("流水统计"));
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;

    // Widgets join the row in the order of these calls, each with its width; the positions are
    // worked out in resizeEvent().
    auto place = [this](QWidget* w, int width) { m_topRow.Add(w, width); };
    place(new QLabel(QStringLiteral("自"), this), 16);
    place(m_from, 160);
    place(new QLabel(QStringLiteral("至"), this), 16);
    place(m_to, 160);
    place(new QLabel(QStringLiteral("内容:"), this), 36);
    place(m_search, 140);
    place(m_hideDeposits, 100);
    place(m_btnQuery, 75);
    place(m_btnExport, 75);
    place(m_btnPrint, 75);
    connect(m_btnQuery, &QPushButton::clicked, this, &CDlgQueryLiushui::OnQuery);
    // clicked comes only from the user, so ticking the box queries at once, while setChecked()
    // from code does not.
    connect(m_hideDeposits, &QCheckBox::clicked, this, &CDlgQueryLiushui::OnQuery);
    connect(m_btnExport, &QPushButton::clicked, this, &CDlgQueryLiushui::OnExport);
    connect(m_btnPrint, &QPushButton::clicked, this, &CDlgQueryLiushui::OnPrint);

    m_grid->Create(QRect(8, 40, 400, 300), this, 20);
    const std::pair<const char*, int> columns[] = {
        {"会员卡号", 50}, {"会员姓名", 50}, {"现金", 50}, {"代金券", 50}, {"账户余额", 50}, {"支付宝", 50},
        {"微信", 50},     {"信用卡", 50},   {"借记卡", 50}, {"时间", 40}, {"操作员", 40},   {"备注", 60},
    };
    for (const auto& [name, width] : columns)
        m_grid->AddColumn(QString::fromUtf8(name), width);
    m_grid->EnableColumnAutoSize(true);
}

CDlgQueryLiushui::~CDlgQueryLiushui() = default;

// The grid is emptied before the records are destroyed, because its rows may still point at them.
// Footer labels stay and only their values are blanked, by walking the footer of a default-made
// CashFlowTotals.
void CDlgQueryLiushui::ClearRows()
{
    m_grid->RemoveAll();
    m_rows.clear();
    // Totals of an earlier query must not stand beside an empty or failed one.
    for (const CashFlowFooterText& item : CashFlowFooter(CashFlowTotals{}))
        m_grid->SetFooterItem(item.label, QString(), kFooterValue, Qt::black);
}

void CDlgQueryLiushui::OnQuery()
{
    CashFlowQuery query;
    query.from = m_from->dateTime().toString(kDateFormat);
    query.to = m_to->dateTime().toString(kDateFormat);
    query.search = m_search->text();
    query.hideDeposits = m_hideDeposits->isChecked();
    // From here on the page is empty; each early return below leaves it that way.
    ClearRows();

    const QString refusal = CashFlowRangeRefusal(query.from, query.to);
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, QStringLiteral("提示"), MB_OK);
        return;
    }
    // Read again for each query, so a branch switched while the page is open takes effect with the
    // next one. Without a cache the branch is 0.
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    query.branchId = m_branchId;
    CashFlowResult result;
    if (const MemberRead read = CMemberService(this).QueryCashFlow(query, result); !read.Ok()) {
        ShowMessageBox(read.error, kFailed, MB_OK);
        return;
    }

    // Moving the vector hands over the pointers only; the records stay at their addresses. The
    // page must own them before the grid gets its rows.
    m_rows = std::move(result.rows);
    for (const auto& rec : m_rows)
        m_grid->AddRow(CashFlowGridTexts(*rec));
    // Fills in the values that ClearRows() blanked, which happens only after a successful read.
    for (const CashFlowFooterText& item : CashFlowFooter(result.totals))
        m_grid->SetFooterItem(item.label, item.value, kFooterValue, Qt::black);
}

void CDlgQueryLiushui::OnExport() { m_grid->ExportToExcel(QStringLiteral("流水"), QStringLiteral("sheet1")); }

void CDlgQueryLiushui::OnPrint()
{
    if (m_grid->GetRowCount() < 2) {
        ShowMessageBox(QStringLiteral("没有可打印数据"), QStringLiteral("出错了"), MB_OK);
        return;
    }
    m_grid->Print();
}

void CDlgQueryLiushui::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The row of controls is laid out first because its result decides where the grid begins, 8
    // further down. The grid then takes the rest, and qMax keeps its size from going negative in a
    // tiny page.
    const int top = m_topRow.Place(width() - 8) + 8;
    m_grid->setGeometry(8, top, qMax(0, width() - 16), qMax(0, height() - top - 8));
}

std::unique_ptr<QWidget> CreateCashFlowPage(QWidget* parent)
{
    return std::make_unique<CDlgQueryLiushui>(parent);
}
