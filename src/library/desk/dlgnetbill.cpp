/*
 * Lists the branch's online orders and runs the hand-out, receive and release steps on the
 * selected rows. Reload fills m_orders, which owns the records, while the grid rows only refer to
 * them, so the grid has to be refilled whenever that list changes. A button or menu entry checks
 * the user's right and passes the selection to RunStep, which reports errors and drops the
 * finished orders. A release first asks for its reason in CDlgForceReturn. Refills and selection
 * changes end in UpdateCommands, which keeps buttons and menu in step.
 */
#include "library/desk/dlgnetbill.h"

#include "data/appcache.h"
#include "library/libraryservice.h"
#include "shell/loggedinuser.h"
#include "library/desk/netbilllogic.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QComboBox>
#include <QCursor>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

constexpr int kHandOutRight = 14;
constexpr int kReceiveRight = 15;

void SkyBackground(QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(135, 206, 235));
    w->setPalette(p);
    // A child widget does not paint its palette's window colour unless this is on.
    w->setAutoFillBackground(true);
}

} // namespace

// ---- the release dialog ----

CDlgForceReturn::CDlgForceReturn(const QStringList& titles, QWidget* parent)
    : QDialog(parent), m_titles(new QListWidget(this)), m_reason(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("强制解锁(归还)"));
    SkyBackground(this);
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel(QStringLiteral("以下被锁定(预借)的图书将被强制解锁(归还 )"), this));
    m_titles->addItems(titles);
    box->addWidget(m_titles);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("强制解锁原因:"), this));
    m_reason->setEditable(true);
    m_reason->addItem(QStringLiteral("长时间未取书"));
    // Adding the first item to an empty combo box selects it, so the selection and text are
    // cleared; the user has to pick or type a reason.
    m_reason->setCurrentIndex(-1);
    m_reason->setEditText(QString());
    row->addWidget(m_reason, 1);
    box->addLayout(row);
    box->addLayout(OkCancelRow(this));
}

QString CDlgForceReturn::Reason() const
{
    // Trimmed, so a reason made of blanks alone counts as empty in accept().
    return m_reason->currentText().trimmed();
}

void CDlgForceReturn::accept()
{
    if (Reason().isEmpty()) {
        ShowMessageBox(QStringLiteral("解锁原因必须填写！"), kTipCaption, MB_OK);
        return;
    }
    QDialog::accept();
}

// ---- the page ----

CDlgNetBill::CDlgNetBill(QWidget* parent)
    : QWidget(parent), m_btnOut(new QPushButton(QStringLiteral("图书出库"), this)),
      m_btnIn(new QPushButton(QStringLiteral("图书入库"), this)),
      m_btnForce(new QPushButton(QStringLiteral("强制入库"), this)),
      m_btnRefresh(new QPushButton(QStringLiteral("刷新"), this)), m_grid(new CFilterBarGridCtrl(1, this)),
      m_menu(std::make_unique<QMenu>())
{
    SkyBackground(this);
    int x = 2;
    for (QPushButton* b : {m_btnOut, m_btnIn, m_btnForce, m_btnRefresh}) {
        b->setGeometry(x, 4, 80, 24);
        x += 86;
    }
    connect(m_btnOut, &QPushButton::clicked, this, &CDlgNetBill::HandOut);
    connect(m_btnIn, &QPushButton::clicked, this, &CDlgNetBill::Receive);
    connect(m_btnForce, &QPushButton::clicked, this, &CDlgNetBill::ForceRelease);
    connect(m_btnRefresh, &QPushButton::clicked, this, &CDlgNetBill::Reload);

    m_actOut = m_menu->addAction(QStringLiteral("选定出库"));
    m_actIn = m_menu->addAction(QStringLiteral("选定入库"));
    m_actForce = m_menu->addAction(QStringLiteral("强制入库"));
    QAction* refresh = m_menu->addAction(QStringLiteral("刷新本页"));
    connect(m_actOut, &QAction::triggered, this, &CDlgNetBill::HandOut);
    connect(m_actIn, &QAction::triggered, this, &CDlgNetBill::Receive);
    connect(m_actForce, &QAction::triggered, this, &CDlgNetBill::ForceRelease);
    connect(refresh, &QAction::triggered, this, &CDlgNetBill::Reload);

    // m_rows is already bound to *m_grid by its member initializer, which works only because the
    // header declares m_grid before m_rows.
    m_grid->Create(QRect(2, 30, 400, 300), this, 1);
    const std::pair<const char16_t*, int> columns[] = {
        {u"会员卡号", 60}, {u"会员姓名", 60}, {u"简拼", 30},     {u"图书条码", 60},
        {u"ISBN", 60},     {u"图书名称", 100}, {u"下单日期", 60}, {u"当前状态", 40},
    };
    for (const auto& [name, width] : columns)
        m_grid->AddColumn(QString::fromUtf16(name), width);
    m_grid->EnableColumnAutoSize(true);
    connect(m_grid, &CFilterBarGridCtrl::gridClicked, this, &CDlgNetBill::UpdateCommands);
    connect(m_grid->View()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDlgNetBill::UpdateCommands);
    connect(m_grid, &CFilterBarGridCtrl::gridRightClicked, this, [this] {
        // The commands are brought up to date before the menu opens, so its entries match the rows
        // selected at the right click.
        UpdateCommands();
        m_menu->popup(QCursor::pos());
    });
    // Building the page already queries the database, and a failure shows its message box from
    // within the constructor.
    Reload();
}

CDlgNetBill::~CDlgNetBill()
{
    // The rows must go while the orders still exist: m_orders is destroyed with the members, but
    // the grid is a child widget and lives until the QWidget base destructor.
    m_grid->RemoveAll();
}

void CDlgNetBill::Reload()
{
    // Rows are cleared before the orders they refer to are freed.
    m_rows.Clear();
    m_orders.clear();
    // Without a cache the branch id is 0, and the query is still made with it.
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    QString error;
    const int rc = CLibraryService(this).ListOnlineOrders(m_branchId, m_orders, error);
    // A negative code is a failed connection and gets a fixed text. Any other nonzero code shows
    // the service's own text, discards what was read and goes on to fill an empty grid.
    if (rc < 0) {
        ShowMessageBox(QStringLiteral("连接数据库失败,网络订单暂时无法处理！"), kTipCaption, MB_OK);
        UpdateCommands();
        return;
    }
    if (rc != 0) {
        m_orders.clear();
        ShowMessageBox(error, kTipCaption, MB_OK);
    }
    FillGrid();
}

void CDlgNetBill::FillGrid()
{
    m_rows.Clear();
    for (const auto& o : m_orders) {
        const int row = m_rows.Add(*o, OnlineOrderTexts(*o));
        m_grid->SetRowTextColor(row, OnlineOrderStatusColour(o->bkbor_uBkStau));
    }
    UpdateCommands();
}

std::vector<const BorrowRec*> CDlgNetBill::SelectedOrders() const
{
    std::vector<int> rows = m_grid->GetSelectedRows();
    // Sorting puts the orders in grid order whatever order the rows were selected in: rows 5 and 2
    // come out as 2, 5. An entry may be null, which ForceRelease tests for.
    std::sort(rows.begin(), rows.end());
    std::vector<const BorrowRec*> out;
    for (int r : rows)
        out.push_back(m_rows.At(r));
    return out;
}

void CDlgNetBill::UpdateCommands()
{
    const OnlineOrderSelection s = OnlineOrderSelection::Of(SelectedOrders());
    m_btnOut->setEnabled(s.CanHandOut());
    // The forced release is enabled under the same condition as the hand-out, not that of
    // receiving.
    m_btnForce->setEnabled(s.CanHandOut());
    m_btnIn->setEnabled(s.CanReceive());
    m_actOut->setEnabled(s.CanHandOut());
    m_actForce->setEnabled(s.CanHandOut());
    m_actIn->setEnabled(s.CanReceive());
}

void CDlgNetBill::DropDone(const std::vector<const BorrowRec*>& done)
{
    // When nothing was done the grid is not refilled, so the user's selection stays.
    if (done.empty())
        return;
    const std::set<const BorrowRec*> gone(done.begin(), done.end());
    // Erasing frees the orders, so the pointers in done, and the callers' copies of them, must not
    // be dereferenced afterwards.
    std::erase_if(m_orders, [&](const std::unique_ptr<BorrowRec>& o) { return gone.count(o.get()) != 0; });
    FillGrid();
}

void CDlgNetBill::HandOut()
{
    if (HasRight(kHandOutRight, true))
        RunStep(OnlineStep::HandOut, SelectedOrders(), QString());
}

void CDlgNetBill::Receive()
{
    if (HasRight(kReceiveRight, true))
        RunStep(OnlineStep::Receive, SelectedOrders(), QString());
}

void CDlgNetBill::RunStep(OnlineStep step, const std::vector<const BorrowRec*>& rows, const QString& reason)
{
    OnlineStepOutcome out;
    // A false result does not end the method: errors collected so far are still shown, and orders
    // already done still leave the list.
    if (!CLibraryService(this).RunOnlineStep(step, rows, reason, out))
        ShowMessageBox(kNoServerText, QStringLiteral("错误"), MB_OK);
    for (const QString& e : out.errors)
        ShowMessageBox(e, kTipCaption, MB_OK);
    DropDone(out.done);
}

void CDlgNetBill::ForceRelease()
{
    // Releasing requires the receiving right, although its button is enabled together with the
    // hand-out.
    if (!HasRight(kReceiveRight, true))
        return;
    std::vector<const BorrowRec*> ordered;
    QStringList titles;
    const std::vector<const BorrowRec*> selected = SelectedOrders();
    // Walking backwards and inserting at the front keeps the orders in grid order, while the
    // titles end up reversed: rows 2, 5, 7 give orders 2, 5, 7 but titles 7, 5, 2. The two lists
    // must not be matched by index.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (*it && (*it)->bkbor_uBkStau == kBorrowOrderedOnline) {
            ordered.insert(ordered.begin(), *it);
            titles.push_back((*it)->bkbor_strBkName);
        }
    // Selected rows in another status are skipped above, so a selection may leave nothing to
    // release; no dialog appears then.
    if (ordered.empty())
        return;
    CDlgForceReturn dlg(titles, this);
    const int answer = m_runDialog ? m_runDialog(dlg) : dlg.exec();
    if (answer != QDialog::Accepted)
        return;
    RunStep(OnlineStep::Release, ordered, dlg.Reason());
}

void CDlgNetBill::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The buttons start at 4 and are 24 high, so bottom() is 27 and the grid starts at 30, as in
    // the constructor. The qMax calls keep a very small page from giving a negative size.
    const int top = m_btnOut->geometry().bottom() + 1 + 2;
    m_grid->setGeometry(2, top, qMax(0, width() - 4), qMax(0, height() - top - 2));
}

std::unique_ptr<QWidget> CreateNetBillPage(QWidget* parent)
{
    return std::make_unique<CDlgNetBill>(parent);
}
