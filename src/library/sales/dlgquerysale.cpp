/*
 * Lists the current branch's sales and takes a sold book back. Each filter control ends in
 * RunQuery, which combines the remembered buyer and period with the book text and check box read
 * at that moment, then refills the grid. OnReturn checks the selected sale, asks for refund and
 * reason, sends the changed sale to the library service and queries again. CDlgReturn only
 * collects the two values; it writes nothing itself.
 */
#include "library/sales/dlgquerysale.h"

#include "data/appcache.h"
#include "library/libraryservice.h"
#include "data/records/records_cards.h"
#include "data/records/records_library.h"
#include "library/desk/deskpicker.h"
#include "library/queries/periodmenu.h"
#include "library/queries/querylayout.h"
#include "library/sales/salequerylogic.h"
#include "platform/clock.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"
#include "ui/fieldlimits.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

const QString kQueryFailed = QStringLiteral("获取售书信息出错");
constexpr int kBuyerNameColumn = 1;

} // namespace

// ---- CDlgReturn ----

CDlgReturn::CDlgReturn(const SaleRec& sale, QWidget* parent)
    : QDialog(parent), m_salePrice(sale.bs_dSPrice), m_refund(new QDoubleSpinBox(this)), m_reason(new QPlainTextEdit(this))
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("退货操作"));
    m_refund->setDecimals(2);
    m_refund->setRange(0, 99999999.99);
    LimitToMoney(m_refund);
    // The refund starts at 0, and OK accepts that for a sale with a price of 0 or more, so a
    // return without money back is possible.
    m_refund->setValue(0);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("会员姓名:"), new QLabel(sale.bs_strMemName, this));
    form->addRow(QStringLiteral("退货图书:"), new QLabel(sale.bs_strBkName, this));
    form->addRow(QStringLiteral("售出价格:"), new QLabel(MoneyTextW(sale.bs_dSPrice), this));
    form->addRow(QStringLiteral("退回金额:"), m_refund);
    form->addRow(QStringLiteral("退书原因:"), m_reason);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this));
}

void CDlgReturn::accept()
{
    // A refusal leaves the dialog open with the amount and the reason still in place for
    // correction.
    if (const QString refusal = SaleRefundRefusal(m_salePrice, Refund()); !refusal.isEmpty()) {
        ShowMessageBox(refusal, QStringLiteral("提示"), MB_OK);
        return;
    }
    QDialog::accept();
}

double CDlgReturn::Refund() const { return m_refund->value(); }
QString CDlgReturn::Reason() const { return m_reason->toPlainText(); }

// ---- CDlgQuerySale ----

CDlgQuerySale::CDlgQuerySale(QWidget* parent)
    : QWidget(parent), m_picker(new CCombGrid(this)), m_book(new QLineEdit(this)),
      m_period(new CPeriodMenuButton(PeriodStyle::Sales, this)),
      m_btnQuery(new QPushButton(QStringLiteral("查询"), this)),
      m_hideReturned(new QCheckBox(QStringLiteral("不显示已退"), this)),
      m_btnReturn(new QPushButton(QStringLiteral("退书"), this)),
      m_btnExport(new QPushButton(QStringLiteral("导出"), this)), m_grid(new CFilterBarGridCtrl(-1, this))
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("销售账单"));
    // Branch and company are read once, when the page is built; both are 0 without a cache.
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    m_companyId = Session().HasCache() ? Session().Cache().companyId : 0;

    AddQueryRow(m_topRow, this, m_picker, m_book,
                  {{m_period, 160}, {m_btnQuery, 75}, {m_hideReturned, 100}, {m_btnReturn, 75}, {m_btnExport, 75}});

    FillQueryCardPicker(*m_picker, kBuyerNameColumn);
    connect(m_picker, &CCombGrid::selEndOk, this, &CDlgQuerySale::OnBuyerChosen);
    connect(m_btnQuery, &QPushButton::clicked, this, &CDlgQuerySale::OnQuery);
    // The check box queries again with the buyer of the last query, not with text typed into the
    // picker since.
    connect(m_hideReturned, &QCheckBox::clicked, this, &CDlgQuerySale::RunQuery);
    connect(m_btnReturn, &QPushButton::clicked, this, &CDlgQuerySale::OnReturn);
    connect(m_period, &CPeriodMenuButton::periodChosen, this, &CDlgQuerySale::OnPeriod);

    m_grid->Create(QRect(8, 40, 400, 300), this, 20);
    // The ten columns stand in the order of the texts from SaleGridTexts; a change to one needs
    // the same change to the other.
    AddQueryColumns(*m_grid, {
        {"会员卡号", 50}, {"会员姓名", 40}, {"自编条码", 40},  {"图书名称", 80}, {"价格", 40},
        {"购买时间", 40}, {"售货操作员", 40}, {"退货金额", 60}, {"退货时间", 60}, {"退货操作员", 60},
    });

    m_askReturn = [this](const SaleRec& sale, double& refund, QString& reason) {
        CDlgReturn dlg(sale, this);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        // The results are copied out before the dialog goes out of scope; on cancel the caller's
        // variables stay untouched.
        refund = dlg.Refund();
        reason = dlg.Reason();
        return true;
    };
}

CDlgQuerySale::~CDlgQuerySale() = default;

void CDlgQuerySale::RunQuery()
{
    // The grid rows go before the records behind them are freed, so no row is left referring to a
    // deleted sale.
    m_shown.Clear();
    m_rows.clear();
    std::vector<std::unique_ptr<SaleRec>> list;
    if (QString error; CLibraryService(this).ListSales(list, m_companyId, m_branchId, m_hideReturned->isChecked() ? 1 : 0,
                                                       m_buyer, m_book->text(), m_from, m_to, error) != 0) {
        // The old rows are gone by now, so a failed query leaves an empty grid and not results
        // that no longer match the filters.
        ShowMessageBox(error, kQueryFailed, MB_OK);
        return;
    }
    m_rows = std::move(list);
    // The records are owned through unique_ptr, so their addresses stay fixed while the grid rows
    // refer to them.
    for (const auto& sale : m_rows) {
        const int row = m_shown.Add(*sale, SaleGridTexts(*sale));
        if (sale->bs_uStatu == kSaleReturned)
            m_grid->SetRowTextColor(row, kReturnedSaleColor);
    }
}

void CDlgQuerySale::OnQuery()
{
    // The picker's text is taken over only here; the check box, the period and a finished return
    // reuse the stored name.
    m_buyer = m_picker->GetText();
    RunQuery();
}

void CDlgQuerySale::OnBuyerChosen()
{
    const MemberCardRec* card = DeskPickerCard(*m_picker);
    m_buyer = card ? card->strMemName : QString();
    RunQuery();
    // Puts the name itself into the picker, so a later press of the query button, which reads that
    // text, asks for the same buyer.
    m_picker->SetText(m_buyer);
}

void CDlgQuerySale::OnPeriod(const PeriodChoice& choice)
{
    // The period stays in force for later queries until another one is chosen; until the first
    // choice both ends are empty strings.
    m_from = choice.from;
    m_to = choice.to;
    RunQuery();
}

void CDlgQuerySale::OnReturn()
{
    const SaleRec* sale = m_shown.Current();
    // A null sale is refused here as well, so the dereference below is reached only with a
    // selected sale.
    if (const QString refusal = SaleReturnRefusal(sale); !refusal.isEmpty()) {
        ShowMessageBox(refusal, QStringLiteral("提示"), MB_OK);
        return;
    }
    double refund = 0;
    QString reason;
    if (!m_askReturn || !m_askReturn(*sale, refund, reason))
        return;
    // The service gets a changed copy, so the listed sale keeps its old state if the return fails.
    const ActResult result =
        CLibraryService(this).ReturnSale(SaleAfterReturn(*sale, refund, reason, Session().User(), ClockNow()));
    // A refused act has its own display and is tested first; other failures show the message text.
    // Either way the grid stays as it is.
    if (result.refused) {
        ShowActResult(result);
        return;
    }
    if (!result.Ok()) {
        ShowMessageBox(result.message.text, QStringLiteral("提示"), MB_OK);
        return;
    }
    // A new query brings the row back coloured as returned, or drops it when returned sales are
    // hidden. It also frees the record `sale` points to, so `sale` must not be used after this.
    RunQuery();
}

void CDlgQuerySale::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int top = m_topRow.Place(width() - 8) + 8;
    // The grid takes the space below the button row. In a window 30 high with top at 40, the
    // height would be 30 - 40 - 8 = -18, so qMax makes it 0.
    m_grid->setGeometry(8, top, qMax(0, width() - 16), qMax(0, height() - top - 8));
}

std::unique_ptr<QWidget> CreateSaleQueryPage()
{
    return std::make_unique<CDlgQuerySale>();
}
