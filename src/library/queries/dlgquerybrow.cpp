/*
 * Shows the loans of the current branch in a grid, picked by one filter that lives as long as the
 * page. The controls' handlers each change their part of that filter and then call RunQuery, which
 * reads through a short-lived CLibraryService and fills the grid anew. Conditions therefore add
 * up: a member chosen earlier still counts when a period is picked later. Building the page runs
 * no query.
 */
#include "library/queries/dlgquerybrow.h"

#include "library/libraryservice.h"
#include "data/appcache.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "library/queries/borrowquerylogic.h"
#include "library/desk/deskpicker.h"
#include "library/queries/periodmenu.h"
#include "library/queries/querylayout.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

namespace {
constexpr int kCardNumberColumn = 0;
} // namespace

CDlgQueryBrow::CDlgQueryBrow(QWidget* parent)
    : QWidget(parent), m_filter(std::make_unique<BorrowQueryFilterRec>(OpenLoansFilter())),
      m_picker(new CCombGrid(this)), m_book(new QLineEdit(this)),
      m_period(new CPeriodMenuButton(PeriodStyle::Loans, this)),
      m_btnQuery(new QPushButton(QStringLiteral("查询"), this)),
      m_hideReturned(new QCheckBox(QStringLiteral("不显示已还"), this)),
      m_btnExport(new QPushButton(QStringLiteral("导出"), this)),
      m_btnPrint(new QPushButton(QStringLiteral("打印"), this)), m_grid(new CFilterBarGridCtrl(-1, this))
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("借阅查询"));
    // Without a session cache the branch stays 0, and the queries go out with that id.
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;

    AddQueryRow(m_topRow, this, m_picker, m_book,
                  {{m_period, 160}, {m_btnQuery, 75}, {m_hideReturned, 100}, {m_btnExport, 75}, {m_btnPrint, 75}});
    m_btnQuery->setDefault(true);
    // Has to agree with the status OpenLoansFilter gave m_filter, since the box is read only when
    // the user clicks it.
    m_hideReturned->setChecked(true);

    FillQueryCardPicker(*m_picker, kCardNumberColumn);
    connect(m_picker, &CCombGrid::selEndOk, this, &CDlgQueryBrow::OnMemberChosen);
    connect(m_btnQuery, &QPushButton::clicked, this, &CDlgQueryBrow::OnQuery);
    connect(m_book, &QLineEdit::returnPressed, this, &CDlgQueryBrow::OnQuery);
    // The signal is clicked, not toggled, so the setChecked in SetFilter moves the box without
    // starting a query.
    connect(m_hideReturned, &QCheckBox::clicked, this, &CDlgQueryBrow::OnHideReturned);
    connect(m_btnExport, &QPushButton::clicked, this, &CDlgQueryBrow::OnExport);
    connect(m_btnPrint, &QPushButton::clicked, this, &CDlgQueryBrow::OnPrint);
    connect(m_period, &CPeriodMenuButton::periodChosen, this, &CDlgQueryBrow::OnPeriod);

    m_grid->Create(QRect(8, 40, 400, 300), this, 20);
    AddQueryColumns(*m_grid, {
        {"会员卡号", 50}, {"会员姓名", 50}, {"自编条码", 50}, {"图书名称", 80}, {"作者", 40},
        {"出版社", 60},   {"所在书架", 40}, {"借书日期", 50}, {"应还日期", 50}, {"归还日期", 50},
    });
}

CDlgQueryBrow::~CDlgQueryBrow() = default;

void CDlgQueryBrow::SetFilter(std::unique_ptr<BorrowQueryFilterRec> filter)
{
    // A null filter leaves the present one in place, so m_filter can be dereferenced everywhere
    // without a test.
    if (!filter)
        return;
    m_filter = std::move(filter);
    // The box shows what the filter asks for.
    m_hideReturned->setChecked(m_filter->nStatus == HideReturnedStatus(true));
}

void CDlgQueryBrow::RunQuery()
{
    // Grid and loans are emptied before the read, so a failure leaves an empty page, not rows that
    // belong to an older filter.
    m_grid->RemoveAll();
    m_rows.clear();
    QString error;
    if (CLibraryService(this).QueryBorrows(m_branchId, *m_filter, m_rows, error) != 0) {
        ShowMessageBox(error, QStringLiteral("错误"), MB_OK);
        return;
    }
    for (const auto& loan : m_rows)
        m_grid->AddRow(BorrowGridTexts(*loan));
}

void CDlgQueryBrow::OnPeriod(const PeriodChoice& choice)
{
    m_filter->strSearch = m_book->text();
    // Both ends are overwritten, so a bound left from the period chosen before cannot linger in
    // the filter.
    ApplyPeriod(*m_filter, choice);
    RunQuery();
}

void CDlgQueryBrow::OnMemberChosen()
{
    const MemberCardRec* card = DeskPickerCard(*m_picker);
    if (!card) {
        // The filter is not touched yet at this point, so a failed choice keeps the member that
        // was set before.
        ShowMessageBox(QStringLiteral("书卡信息错误"), QStringLiteral("错误"), MB_OK);
        return;
    }
    m_filter->uMemId = card->uMemId;
    m_picker->SetText(card->strMemCId);
    m_book->setFocus();
    m_filter->strTiaoma = m_book->text();
    RunQuery();
}

void CDlgQueryBrow::OnQuery()
{
    // Emptying the picker is how the user drops the member condition; with text in it, the id from
    // the last choice stays.
    if (m_picker->GetText().isEmpty())
        m_filter->uMemId = 0;
    m_filter->strSearch = m_book->text();
    RunQuery();
}

void CDlgQueryBrow::OnHideReturned()
{
    m_filter->nStatus = HideReturnedStatus(m_hideReturned->isChecked());
    RunQuery();
}

void CDlgQueryBrow::OnExport() { m_grid->ExportToExcel(QStringLiteral("借阅记录"), QStringLiteral("sheet1")); }

void CDlgQueryBrow::OnPrint() { m_grid->Print(); }

void CDlgQueryBrow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int top = m_topRow.Place(width() - 8) + 8;
    // An 8 pixel margin is kept at the sides and below: at 800 by 600 with top 40 the grid is 784
    // wide and 552 high, ending at 592. qMax keeps a tiny window from giving negative sizes.
    m_grid->setGeometry(8, top, qMax(0, width() - 16), qMax(0, height() - top - 8));
}

std::unique_ptr<QWidget> CreateBorrowQueryPage()
{
    return std::make_unique<CDlgQueryBrow>();
}
