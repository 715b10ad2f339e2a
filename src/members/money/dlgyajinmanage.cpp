/*
 * Shows the current branch's deposits in a grid and exports them, loading them on a worker so the
 * window stays responsive. Reload clears the page, numbers the load and starts the worker, which
 * posts its result back as a UM_LOAD_DONE event. event() accepts only the result with the newest
 * number, takes over the records, fills in operator names and draws the rows. The page owns the
 * records in m_list, which is emptied together with the grid.
 */
#include "members/money/dlgyajinmanage.h"

#include "data/appcache.h"
#include "shell/loggedinuser.h"
#include "members/money/depositlogic.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QPushButton>
#include <QResizeEvent>

namespace {
constexpr int kExportRight = 22;
constexpr int kStageListLoaded = 3;
constexpr int kStageFailed = 0;
} // namespace

CDlgYaJinManage::CDlgYaJinManage(QWidget* parent)
    : QWidget(parent), m_btnExport(new QPushButton(QStringLiteral("导出"), this)),
      m_btnRefresh(new QPushButton(QStringLiteral("刷新"), this)), m_grid(new CFilterBarGridCtrl(-1, this))
{
    ApplyWindowBackground(this);
    m_btnExport->setGeometry(8, 8, 75, 24);
    m_btnRefresh->setGeometry(91, 8, 75, 24);
    connect(m_btnExport, &QPushButton::clicked, this, &CDlgYaJinManage::OnExport);
    connect(m_btnRefresh, &QPushButton::clicked, this, &CDlgYaJinManage::Reload);
    m_grid->Create(QRect(8, 40, 400, 300), this, 20);
    const std::pair<const char16_t*, int> columns[] = {
        {u"会员卡号", 70},       {u"会员姓名", 100},      {u"收取金额", 70},   {u"退还/没收金额", 100},
        {u"当前状态", 70},       {u"收取日期", 80},       {u"收取操作员", 80}, {u"退还/没收日期", 80},
        {u"退还/没收操作员", 80}, {u"备注", 100},
    };
    for (const auto& [name, width] : columns)
        m_grid->AddColumn(QString::fromUtf16(name), width);
    m_grid->EnableColumnAutoSize(true);
    Reload();
}

CDlgYaJinManage::~CDlgYaJinManage() = default;

void CDlgYaJinManage::ClearList()
{
    m_grid->RemoveAll();
    m_list.clear();
}

void CDlgYaJinManage::Reload()
{
    ClearList();
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    // The number travels with the result. If a second Reload starts load 2 while load 1 is
    // running, the result of 1 no longer matches m_loadSerial and is dropped.
    const int serial = ++m_loadSerial;
    const int branchId = m_branchId;
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    // Staff are fetched along with the deposits only when the cache holds none; they are needed
    // for the operator names.
    const bool needStaff = Session().HasCache() && Session().Cache().teachers.empty();
    const WindowHandle owner = m_reg.Handle();
    // The worker gets plain values and a window handle, not the page itself, so it touches neither
    // widgets nor the session.
    StartWorker([owner, serial, branchId, companyId, needStaff] {
        auto load = std::make_shared<DepositLoad>(LoadBranchDeposits(branchId, companyId, needStaff));
        PostUm(owner, UM_LOAD_DONE, load->rc == 0 ? kStageListLoaded : kStageFailed, serial, load);
    });
}

// Handles the worker's posted result and leaves other event types to QWidget. Posted messages that
// do not fit are swallowed.
bool CDlgYaJinManage::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    const auto* load = um.PayloadAs<std::shared_ptr<DepositLoad>>();
    // A load that a newer one overtook is dropped: the page shows the newest branch only.
    if (um.Msg() != UM_LOAD_DONE || !load || !*load || um.LParam() != m_loadSerial)
        return true;
    // Set before the outcome is looked at, so a failed load also counts as shown and LoadsShown()
    // catches up with LoadsStarted().
    m_shownSerial = static_cast<int>(um.LParam());
    if (um.WParam() != kStageListLoaded) {
        // Said aloud: an empty grid would read as a branch without deposits.
        ShowMessageBox(QStringLiteral("押金列表读取失败：\r\n%1").arg((*load)->error), QStringLiteral("错误"), MB_OK);
        return true;
    }
    m_list = std::move((*load)->list);
    if (Session().HasCache()) {
        // Staff go into the session first, because the next call looks the names up in the
        // session's teachers.
        AdoptDepositStaff(Session(), **load);
        FillDepositOperatorNames(m_list, Session().Cache().teachers);
    }
    FillGrid();
    return true;
}

void CDlgYaJinManage::FillGrid()
{
    for (const auto& d : m_list) {
        // Unlisted deposits stay in m_list without a row, so a row number is not an index into
        // m_list.
        if (!IsListedDeposit(*d))
            continue;
        const int row = m_grid->AddRow(DepositGridTexts(*d));
        m_grid->SetRowTextColor(row, DepositStateColour(d->yj_uStatu));
    }
}

void CDlgYaJinManage::OnExport()
{
    if (!HasRight(kExportRight, true))
        return;
    m_grid->ExportToExcel(QStringLiteral("会员押金"), QStringLiteral("sheet1"));
}

void CDlgYaJinManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The buttons end at 32, so the grid starts at 40 and keeps a margin of 8 at the sides and
    // below.
    const int bottom = m_btnExport->geometry().bottom() + 1;
    m_grid->setGeometry(8, bottom + 8, qMax(0, width() - 16), qMax(0, height() - bottom - 16));
}

std::unique_ptr<QWidget> CreateDepositsPage(QWidget* parent)
{
    return std::make_unique<CDlgYaJinManage>(parent);
}
