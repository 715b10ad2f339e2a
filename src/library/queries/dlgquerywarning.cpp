/*
 * Shows the branch's reminder lists in a dialog, one tab each, filled by a worker while the dialog
 * is already open. The first show starts the load; the worker posts each list to the window as a
 * UM_LOAD_DONE stage, and event() hands it to OnLoadDone on the window's own thread. An end stage
 * follows the lists and sets m_loaded. Until then MayClose refuses every way out of the dialog.
 */
#include "library/queries/dlgquerywarning.h"

#include "data/appcache.h"
#include "library/libraryservice.h"
#include "library/queries/reminderlogic.h"
#include "platform/clock.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/lumtabctrl.h"

#include <QCloseEvent>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>

#include <memory>

namespace {

// Stages 1 to 5 fill tabs 0 to 4; the end of the load (also without a server) follows them.
constexpr quintptr kStageEnd = 100;
using ListPtr = std::shared_ptr<const ReminderList>;

// Runs on the worker, so it gets a window handle and values instead of the dialog itself, and
// widgets are reached only by posting.
void ReminderLoadThread(WindowHandle window, int branchId, ReminderThresholds t, QDateTime now)
{
    bool windowGone = false;
    QString error;
    const int rc = CLibraryService().LoadReminders(branchId, t, now, [&](int tab, std::shared_ptr<ReminderList> list) {
        // Posted as a ListPtr because event() asks for that very type. A failed post means the
        // window is gone, and returning false stops LoadReminders from reading the remaining
        // lists.
        windowGone = !PostUm(window, UM_LOAD_DONE, static_cast<quintptr>(tab + 1), 0, ListPtr(std::move(list)));
        return !windowGone;
    }, error);
    if (rc != 0)
        ShowMessageBox(error, QStringLiteral("错误"), MB_OK);
    // Also sent after an error; without it m_loaded would stay false and the dialog could not be
    // closed.
    if (!windowGone)
        PostUm(window, UM_LOAD_DONE, kStageEnd, 0);
}

} // namespace

CDlgQueryWarning::CDlgQueryWarning(QWidget* parent)
    : QDialog(parent), m_tabs(new CLumTabCtrl(this, true)), m_btnOk(new QPushButton(QStringLiteral("退出"), this)),
      m_btnExport(new QPushButton(QStringLiteral("导出"), this)),
      m_btnPrint(new QPushButton(QStringLiteral("打印"), this))
{
    setWindowTitle(QStringLiteral("当前提醒"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(135, 206, 235));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(900, 560);
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    m_tabs->setTabPosition(QTabWidget::North);
    // The tab number ties things together: it picks the columns and the slot in m_grids, and the
    // worker's stage is this number plus one.
    for (int tab = 0; tab < kReminderTabCount; ++tab) {
        auto* grid = new CFilterBarGridCtrl(-1, this);
        grid->Create(QRect(0, 0, 400, 300), this, tab + 1);
        for (const ReminderColumn& c : ReminderColumns(tab))
            grid->AddColumn(c.header, c.width);
        grid->EnableColumnAutoSize(true);
        m_tabs->addTab(grid, ReminderTabLabel(tab));
        m_grids[static_cast<size_t>(tab)] = grid;
    }
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_btnExport, &QPushButton::clicked, this, &CDlgQueryWarning::OnExport);
    connect(m_btnPrint, &QPushButton::clicked, this, &CDlgQueryWarning::OnPrint);
}

CDlgQueryWarning::~CDlgQueryWarning() = default;

CFilterBarGridCtrl* CDlgQueryWarning::Grid(int tab) const
{
    return tab >= 0 && tab < kReminderTabCount ? m_grids[static_cast<size_t>(tab)].data() : nullptr;
}

int CDlgQueryWarning::ActiveTab() const
{
    QWidget* current = m_tabs->currentWidget();
    // Compares the widgets, not the tab bar's index, which shifts when a tab is closed: with tab 1
    // gone, list 2 sits at index 1 but is still reported as 2. Testing current keeps a missing
    // page from matching the empty slot of a closed tab.
    for (int tab = 0; tab < kReminderTabCount; ++tab)
        if (current && m_grids[static_cast<size_t>(tab)] == current)
            return tab;
    return -1;
}

void CDlgQueryWarning::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A dialog can be shown more than once; a second load would append the same rows again, as
    // OnLoadDone does not clear the grids.
    if (!m_started)
        StartLoad();
}

void CDlgQueryWarning::StartLoad()
{
    m_started = true;
    if (CFilterBarGridCtrl* start = Grid(m_startTab))
        m_tabs->setCurrentWidget(start);
    m_loaded = false;
    // Everything the worker needs is read here and captured by value, so the thread never reaches
    // into the dialog's members.
    const WindowHandle window = m_registration.Handle();
    const int branchId = m_branchId;
    const ReminderThresholds t = ReminderThresholdsFromCfg();
    const QDateTime now = ClockNow();
    StartWorker([window, branchId, t, now] { ReminderLoadThread(window, branchId, t, now); });
}

bool CDlgQueryWarning::event(QEvent* e)
{
    if (e->type() == UmEvent::EventType()) {
        const auto* um = static_cast<UmEvent*>(e);
        if (um->Msg() == UM_LOAD_DONE) {
            // The end stage carries no payload, hence the null test. The list still belongs to the
            // event, so OnLoadDone copies its cells and keeps no pointer.
            const ListPtr* list = um->PayloadAs<ListPtr>();
            OnLoadDone(static_cast<int>(um->WParam()), list ? list->get() : nullptr);
            return true;
        }
    }
    return QDialog::event(e);
}

void CDlgQueryWarning::OnLoadDone(int stage, const ReminderList* list)
{
    if (stage == static_cast<int>(kStageEnd)) {
        m_loaded = true;
        return;
    }
    // Stage 1 is tab 0 and stage 5 is tab 4; Grid answers null for a number outside the tabs.
    CFilterBarGridCtrl* grid = Grid(stage - 1);
    if (!grid || !list)
        return; // its tab was closed meanwhile
    for (size_t r = 0; r < list->rows.size(); ++r) {
        const int row = grid->AddRow();
        const auto& cells = list->rows[r];
        for (size_t c = 0; c < cells.size(); ++c)
            grid->SetItemValue(row, static_cast<int>(c), cells[c]);
        // red runs parallel to rows and needs an entry for each of them; an unmarked row gets an
        // invalid QColor, meaning no colour of its own.
        grid->SetRowTextColor(row, list->red[r] ? QColor(255, 0, 0) : QColor());
    }
}

void CDlgQueryWarning::OnExport()
{
    const int tab = ActiveTab();
    if (CFilterBarGridCtrl* grid = Grid(tab))
        grid->ExportToExcel(ReminderExportTitle(tab), QStringLiteral("sheet1"));
}

void CDlgQueryWarning::OnPrint()
{
    if (CFilterBarGridCtrl* grid = Grid(ActiveTab()))
        grid->Print();
}

bool CDlgQueryWarning::MayClose()
{
    if (m_loaded)
        return true;
    ShowMessageBox(QStringLiteral("数据加载完毕才能退出"), QStringLiteral("正在加载数据……"), MB_OK);
    return false;
}

void CDlgQueryWarning::done(int result)
{
    // "退出", Esc and the close box all end here.
    if (MayClose())
        QDialog::done(result);
}

void CDlgQueryWarning::closeEvent(QCloseEvent* e)
{
    // A refused close must be ignored, or the window would close despite the message. Once loaded,
    // QDialog's handler may come through done(), where MayClose passes silently.
    if (!MayClose()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void CDlgQueryWarning::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    const int buttonHeight = 26;
    m_tabs->setGeometry(0, 0, width(), qMax(0, height() - buttonHeight - 20));
    const int y = height() - buttonHeight - 8;
    // Buttons sit 85 pixels apart and are 75 wide, leaving gaps of 10: at width 900 they start at
    // 645, 730 and 815.
    m_btnPrint->setGeometry(width() - 3 * 85, y, 75, buttonHeight);
    m_btnExport->setGeometry(width() - 2 * 85, y, 75, buttonHeight);
    m_btnOk->setGeometry(width() - 85, y, 75, buttonHeight);
}
