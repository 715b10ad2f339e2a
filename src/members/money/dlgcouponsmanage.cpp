/*
 * Shows the company's vouchers in a grid and keeps the records behind the rows in a parallel list.
 * A refresh rebuilds both from the database, while adding one voucher stores it and then appends
 * it to both without a reload. Generating a batch leaves the storing to its dialog and picks up
 * the result through a refresh. Adding and generating are each gated by a right that is checked
 * before their dialog is built.
 */
#include "members/money/dlgcouponsmanage.h"

#include "data/appcache.h"
#include "shell/loggedinuser.h"
#include "members/money/couponlogic.h"
#include "members/money/dlgcouponadd.h"
#include "members/memberservice.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

namespace {
constexpr int kAddRight = 40;
constexpr int kCreateRight = 41;
} // namespace

CDlgCouponsManage::CDlgCouponsManage(QWidget* parent)
    : QWidget(parent), m_btnAdd(new QPushButton(QStringLiteral("添加"), this)),
      m_btnCreate(new QPushButton(QStringLiteral("生成"), this)),
      m_btnRefresh(new QPushButton(QStringLiteral("刷新"), this)), m_grid(new CFilterBarGridCtrl(-1, this))
{
    ApplyWindowBackground(this);
    // Read once, at construction; without a cache the page works with company 0. Loading, adding
    // and generating all use this value.
    m_companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    m_btnAdd->setGeometry(8, 8, 75, 24);
    m_btnCreate->setGeometry(91, 8, 75, 24);
    m_btnRefresh->setGeometry(174, 8, 75, 24);
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgCouponsManage::OnAdd);
    connect(m_btnCreate, &QPushButton::clicked, this, &CDlgCouponsManage::OnCreate);
    connect(m_btnRefresh, &QPushButton::clicked, this, &CDlgCouponsManage::OnRefresh);
    // The rectangle is only a starting size; resizeEvent() fits the grid to the page.
    m_grid->Create(QRect(8, 40, 400, 300), this, 20);
    const std::pair<const char16_t*, int> columns[] = {
        {u"编码", 60},       {u"面值", 60},       {u"有效期", 120},   {u"发行人", 60},
        {u"发行日期", 60},   {u"消费者姓名", 80}, {u"消费日期", 80},  {u"备注", 100},
    };
    for (const auto& [name, width] : columns) {
        const int c = m_grid->AddColumn(QString::fromUtf16(name), width);
        m_grid->SetColumnAlignment(c, Qt::AlignCenter);
    }
    m_grid->View()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_grid->View()->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->View()->verticalHeader()->setFixedWidth(30);
    m_grid->EnableColumnAutoSize(true);
}

CDlgCouponsManage::~CDlgCouponsManage() = default;

// Refresh and add both go through here, so a voucher looks the same whichever way it reached the
// grid.
void CDlgCouponsManage::AddGridRow(const CouponRec& rec)
{
    m_grid->AddRow(CouponGridTexts(rec));
}

void CDlgCouponsManage::OnRefresh()
{
    // Grid and list are emptied together before the read, so a failed connection leaves an empty
    // page rather than rows of an earlier load.
    m_grid->RemoveAll();
    m_list.clear();
    const MemberRead read = CMemberService(this).LoadCoupons(m_companyId, m_list);
    if (!read.connected) {
        ShowMessageBox(kNoServerText, QStringLiteral("错误"), MB_OK);
        return;
    }
    // A failed query says so: an empty grid would read as "no vouchers".
    for (const auto& rec : m_list)
        AddGridRow(*rec);
    // Comes after the rows are added, so whatever the read did deliver is visible behind the
    // message.
    if (read.rc != 0)
        ShowMessageBox(QStringLiteral("代金券列表读取失败：\r\n%1").arg(read.error), QStringLiteral("错误"), MB_OK);
}

void CDlgCouponsManage::OnAdd()
{
    if (!HasRight(kAddRight, true))
        return;
    CDlgCouponAdd dlg(this);
    const int result = m_runAdd ? m_runAdd(dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return;
    // The record is built on the heap at once because the list takes over this same object after
    // it was stored.
    auto rec = std::make_unique<CouponRec>(MakeCoupon(dlg.Issue(m_companyId), dlg.Code()));
    // Returning here drops the record and leaves grid and list as they were, so a voucher that was
    // not stored never shows.
    if (!CMemberService(this).AddCoupon(*rec))
        return;
    // The row must be added before the push_back: the move leaves rec null.
    AddGridRow(*rec);
    m_list.push_back(std::move(rec));
}

void CDlgCouponsManage::OnCreate()
{
    if (!HasRight(kCreateRight, true))
        return;
    {
        CDlgCouponCreate dlg(m_companyId, this);
        if (m_runCreate)
            m_runCreate(dlg);
        else
            dlg.exec();
    }
    // Runs whatever way the dialog ended, as its result is not looked at; the block above has
    // already destroyed the dialog.
    OnRefresh();
}

void CDlgCouponsManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // QRect::bottom() is top + height - 1, hence the + 1. The buttons span 8 to 32, so the grid
    // starts at 40; in a page 400 high it gets 400 - 32 - 16 = 352 and ends at 392, 8 above the
    // edge.
    const int bottom = m_btnAdd->geometry().bottom() + 1;
    m_grid->setGeometry(8, bottom + 8, qMax(0, width() - 16), qMax(0, height() - bottom - 16));
}

std::unique_ptr<QWidget> CreateCouponsPage(QWidget* parent)
{
    return std::make_unique<CDlgCouponsManage>(parent);
}
