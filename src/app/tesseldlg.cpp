/*
 * Builds the main window around a top bar, a tree and a tab control, and runs the session until it
 * ends. Clicks in the bars arrive as posted messages in event(), go to OnNavCommand, and there
 * either act on the window itself or open a registered page through OpenEntry. Each page lives in
 * a slot that is reused while the page exists. The branch list and the selector share one order,
 * so an index in one is an index in the other. OnInitDialog must succeed before exec(), and
 * EndSession is where both closing and a failed unlock finish.
 */
#include "app/tesseldlg.h"

#include "app/aboutdlg.h"
#include "app/dispatcher.h"
#include "app/dlgunlock.h"
#include "app/navicons.h"
#include "app/navigation.h"
#include "app/tesselapp.h"
#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/records/records_library.h"
#include "data/sysconfig.h"
#include "data/text/textutil.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/qtdialogs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QLinearGradient>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Drawn in code, so no image file is needed. The glyph keeps a margin of 9 on each side of the 64
// pixel square (9 + 46 + 9).
QIcon AppIcon()
{
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, QColor(0x31, 0x72, 0xBA));
    g.setColorAt(1, QColor(0x1E, 0x4E, 0x8A));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, 64, 64), 12, 12);
    PaintNavGlyph(p, QStringLiteral("logo"), QRectF(9, 9, 46, 46), Qt::white);
    return QIcon(pm);
}

// A window built by a module, kept as a top-level window owned by the main window.
QWidget* AdoptWindow(std::unique_ptr<QWidget> window, QWidget* owner)
{
    Qt::WindowFlags flags = window->windowFlags();
    // A plain widget would be embedded in the owner once it has a parent; the Window flag keeps it
    // top-level. A type already set, such as a dialog, stays as it is.
    if ((flags & Qt::WindowType_Mask) == Qt::Widget)
        flags |= Qt::Window;
    window->setParent(owner, flags);
    // The owner is now the Qt parent and deletes the window, so the unique pointer must let go of
    // it.
    return window.release();
}

// The handle between the tree and the pages paints its own gradient: a style sheet on the
// splitter would reach every window opened over a page and paint its disabled captions in the
// style sheet's pale grey, whatever the window's palette says.
class GradientHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(0xC9, 0xD8, 0xEA));
        g.setColorAt(0.5, QColor(0xF4, 0xF8, 0xFC));
        g.setColorAt(1, QColor(0xA9, 0xBE, 0xD6));
        p.fillRect(rect(), g);
    }
};

// QSplitter asks this virtual for a handle whenever it takes in a widget, which is the way to put
// in a handle class of one's own.
class MainSplitter : public QSplitter {
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override { return new GradientHandle(orientation(), this); }
};

constexpr char kUnsettledCartText[] = "小推车里有未结算项目，这些项目没有真正完成，\r\n如果强制关闭程序会造成这些数据错误\r\n是否要强制退出程序？";

} // namespace

// ---- main window ----

CTesselDlg::CTesselDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    // Each start of these timers gives one shot. The first sends a message that comes back through
    // event() and ends in OnShowActivate; the second opens the warnings page directly.
    m_showTimer.setSingleShot(true);
    m_warningTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, [this] { PostUm(this, UM_SHOW_ACTIVATE, 0, 0); });
    connect(&m_warningTimer, &QTimer::timeout, this, [this] { ShowWarnings(0); });
    // The top bar shows the branch worked in, whoever changed it.
    connect(&Session(), &CSession::currentBranchChanged, this, [this](int branchId) { ShowCurrentBranch(branchId); });
}

void CTesselDlg::ShowCurrentBranch(int branchId)
{
    // There is no top bar before OnInitDialog has built it. A branch outside the list leaves the
    // selector where it is, while the company label below is still updated.
    if (QComboBox* combo = m_pTopBar ? m_pTopBar->BranchCombo() : nullptr) {
        const auto it = std::find(m_branchIds.begin(), m_branchIds.end(), branchId);
        if (it != m_branchIds.end()) {
            // Without the blocker the selector would report this change like a choice of the user
            // and start another branch switch. With ids 3, 7 and 9 listed, branch 7 selects index
            // 1.
            const QSignalBlocker quiet(combo);
            combo->setCurrentIndex(static_cast<int>(it - m_branchIds.begin()));
        }
    }
    UpdateCompanyLabel();
}

CTesselDlg::~CTesselDlg()
{
    m_showTimer.stop();
    m_warningTimer.stop();
    // Pages may clear their slots as they go; they go while the window is still whole.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    // The global is cleared only when it still points to this window, so another window registered
    // meanwhile keeps its place.
    if (g_mainDlg == static_cast<CMainWindowServices*>(this))
        g_mainDlg = nullptr;
}

// Builds the whole window before it is shown. False means that the top bar lacks the branch
// selector it needs; the caller must then not run the dialog.
bool CTesselDlg::OnInitDialog()
{
    auto* menuBar = new QMenuBar(this);
    QMenu* system = menuBar->addMenu(QStringLiteral("系统(&S)"));
    system->addAction(QStringLiteral("最小化(&N)"), this, [this] { showMinimized(); });
    system->addAction(QStringLiteral("最大化(&X)"), this, [this] { showMaximized(); });
    system->addAction(QStringLiteral("关闭(&C)"), this, [this] { close(); });
    system->addSeparator();
    system->addAction(QStringLiteral("关于本系统(&A)..."), this, [this] { OnNavCommand(911, 0); });

    setWindowIcon(AppIcon());
    // A second start finds the running program by this mark.
    setProperty("lumEss", 1);

    // Hidden pages are made here because neither OnNavCommand nor OpenEntry creates them on
    // demand. A page that yields no window is passed over.
    for (const PageEntry* entry : RegisteredPages()) {
        if (entry->kind != PageKind::Hidden)
            continue;
        if (std::unique_ptr<QWidget> window = entry->create({entry->code, 0, entry->mode, this})) {
            WindowSlot(*entry) = AdoptWindow(std::move(window), this);
            WindowSlot(*entry)->hide();
        }
    }

    m_tabCtrl = new CLumTabCtrl(this);
    m_tabCtrl->setObjectName(QStringLiteral("mainTabs"));
    m_pLeftNav = CreateNavHost(QStringLiteral("leftTree.xml"));
    m_pTopBar = CreateNavHost(QStringLiteral("top.xml"));
    m_pTopBar->setFixedHeight(80);
    // The labels take the width of their text where there is room; a long company or user name
    // is cut rather than widening the window past a small screen (a minimum of 0 would mean
    // the text's width).
    for (const char* name : {"companyName", "usrLogin"})
        if (auto* label = m_pTopBar->findChild<QLabel*>(QLatin1String(name)))
            label->setMinimumWidth(1);
    m_pLeftNav->setMinimumWidth(0);

    m_splitter = new MainSplitter(Qt::Horizontal, this);
    m_splitter->setHandleWidth(5);
    m_splitter->addWidget(m_pLeftNav);
    m_splitter->addWidget(m_tabCtrl);
    // The page side cannot be dragged shut, and extra width goes to it, since the tree has stretch
    // 0.
    m_splitter->setCollapsible(1, false);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // The two add up to the 1280 wanted below; the splitter scales them to the room it really
    // gets.
    m_splitter->setSizes({210, 1070});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(m_pTopBar);
    layout->addWidget(m_splitter, 1);

    m_pTopBar->SetControlText(QStringLiteral("usrLogin"), QStringLiteral("当前登录用户: %1").arg(Session().User().strName));
    UpdateCartBadge();

    // This runs commands that may open tabs, so the bars and the tab control must exist by now.
    if (!FillBranchList())
        return false;

    // Until this flag is set LayoutPanes returns at once. A tree toggle made earlier is only noted
    // in m_bTreeShown and takes effect with the call below.
    m_bLayoutReady = true;
    LayoutPanes();
    setWindowTitle(QStringLiteral("%1 %2 ").arg(kAppName, kClientVersion));
    // Never larger than the screen's free area (a 1024x768 screen has a task bar too).
    const QSize wanted(1280, 760);
    // boundedTo takes the smaller value of each side: a free area of 1920x700 gives 1280x700.
    // OnShowActivate maximizes the window later, so this is its size when restored.
    resize(screen() ? wanted.boundedTo(screen()->availableGeometry().size()) : wanted);

    // The window is brought up after 10 ms, well ahead of the warnings at 2000 ms, so that these
    // open over a window already in place.
    m_showTimer.start(10);
    if (CfgWarningBootOn())
        m_warningTimer.start(2000);
    return true;
}

CXMLWnd* CTesselDlg::CreateNavHost(const QString& skinFile)
{
    // This window is the owner, which gets the posted commands, as well as the first parent. The
    // splitter takes over the tree as its child later.
    auto* host = new CXMLWnd(skinFile, this, this);
    host->show();
    host->ExpandFirstNode();
    return host;
}

bool CTesselDlg::FillBranchList()
{
    m_branchIds.clear();
    // Without branches there is nothing to choose, so a missing selector is no reason to stop the
    // start here.
    if (!Session().HasCache() || Session().Cache().branches.empty()) {
        OnNavCommand(1410, 0);
        return true;
    }
    QComboBox* combo = m_pTopBar->RequireBranchCombo();
    if (!combo)
        return false;

    std::vector<const BranchCache*> listed;
    // A user with a library id sees just the allowed branches, in the order of that list, and ids
    // with no cached branch drop out. Other users see every cached branch.
    if (!Session().User().strLibId.isEmpty()) {
        for (const unsigned int id : Session().Cache().allowedBranchIds)
            if (const BranchCache* b = Session().Cache().FindBranch(static_cast<int>(id)))
                listed.push_back(b);
    } else {
        for (const auto& [id, b] : Session().Cache().branches)
            listed.push_back(b.get());
    }

    combo->clear();
    for (const BranchCache* b : listed) {
        // A branch without a record still gets a line, with empty text, because each line must
        // match one entry of m_branchIds.
        combo->addItem(b->branch ? b->branch->lb_strShortName : QString());
        if (b->branchId == Session().Cache().curBranchId)
            combo->setCurrentIndex(combo->count() - 1);
        m_branchIds.push_back(b->branchId);
    }
    // Done after the loop, so that ShowCurrentBranch finds the new branch in the complete list
    // when the session reports the change.
    if (Session().Cache().curBranchId == 0 && !m_branchIds.empty())
        Session().SetCurrentBranch(m_branchIds.front());

    UpdateCompanyLabel();
    OnNavCommand(1420, 0);
    return true;
}

void CTesselDlg::LayoutPanes()
{
    if (!m_bLayoutReady)
        return;
    // isHidden tells whether the pane itself was hidden. isVisible would also be false while the
    // main window is not shown yet.
    if (m_bTreeShown && m_pLeftNav->isHidden()) {
        // The splitter comes back where it was left, whatever the window's width now.
        const int total = m_splitter->width() - m_splitter->handleWidth();
        m_pLeftNav->show();
        // With a splitter of 1280, a handle of 5 and a tree of 210, the pages get 1065. A negative
        // width means none is stored, and the splitter then decides.
        if (m_treeWidth >= 0)
            m_splitter->setSizes({m_treeWidth, std::max(0, total - m_treeWidth)});
    } else if (!m_bTreeShown && !m_pLeftNav->isHidden()) {
        // Read before hiding, because a hidden pane reports the size 0.
        m_treeWidth = m_splitter->sizes().value(0);
        m_pLeftNav->hide();
    }
}

void CTesselDlg::UpdateCompanyLabel()
{
    if (!m_pTopBar || !Session().HasCache())
        return;
    QString text = Session().Cache().companyName;
    // A company "Demo" with the branch "East" reads "Demo - East"; without a current branch the
    // company name stands alone.
    if (const BranchCache* b = Session().Cache().GetCurBranch(); b && b->branch)
        text = QStringLiteral("%1 - %2").arg(Session().Cache().companyName, b->branch->lb_strShortName);
    m_pTopBar->SetControlText(QStringLiteral("companyName"), text);
}

void CTesselDlg::SwitchBranch(int index)
{
    // The index comes from a message, so it is checked against the list; -1, a selector with
    // nothing chosen, is ignored.
    if (!Session().HasCache() || index < 0 || index >= static_cast<int>(m_branchIds.size()))
        return;
    // The session's notice moves the top bar.
    Session().SetCurrentBranch(m_branchIds[static_cast<std::size_t>(index)]);
    // Sent after the session has changed, so that pages reading the current branch find the new
    // one.
    Broadcast(PageEvent::BranchSwitched);
}

// ---- commands ----

void CTesselDlg::OnNavCommand(int code, int argument)
{
    // The window's own commands are looked up before the pages, so a code found in both tables
    // does not reach the page.
    if (const CommandRow* row = FindCommandRow(code)) {
        switch (row->action) {
        case CommandAction::About: {
            CAboutDlg about(this);
            about.exec();
            break;
        }
        case CommandAction::Lock:
            RunLock();
            break;
        case CommandAction::Close:
            // Posted, as a close box click would be, so the confirmation runs outside the handler.
            QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
            break;
        case CommandAction::ToggleTree:
            m_bTreeShown = !m_bTreeShown;
            LayoutPanes();
            break;
        case CommandAction::SwitchBranch:
            SwitchBranch(argument);
            break;
        }
        return;
    }
    const PageEntry* entry = FindPage(code);
    // Unknown codes, hidden pages and pages the user has no right to are dropped without a
    // message.
    if (!entry || entry->kind == PageKind::Hidden || !RightRulePasses(entry->right, true))
        return;
    OpenEntry(*entry, {code, argument, entry->mode});
}

// Returns the page or window opened. Null comes back for a modal entry, which has already run to
// its end, for a hidden one, and when creation fails.
QWidget* CTesselDlg::OpenEntry(const PageEntry& entry, const NavRequest& asked)
{
    NavRequest request = asked;
    request.window = this;
    switch (entry.kind) {
    case PageKind::Modal:
        entry.run(this, request);
        return nullptr;
    case PageKind::Window:
        return ShowWindow(entry, request);
    case PageKind::Hidden:
        return nullptr;
    case PageKind::Tab:
        break;
    }
    // The slot is a guarded pointer that turns null when the page is deleted, so a closed tab is
    // built anew at the next command.
    QPointer<QWidget>& slot = WindowSlot(entry);
    const QString label = QString::fromUtf8(entry.label ? entry.label : "");
    if (!slot) {
        std::unique_ptr<QWidget> page = entry.create(request);
        if (!page)
            return nullptr;
        slot = page.get();
        // The tab control takes over ownership here; the slot merely watches the page.
        m_tabCtrl->addTab(page.release(), label);
    }
    const int index = m_tabCtrl->indexOf(slot);
    m_tabCtrl->setCurrentIndex(index);
    // One page serves two commands (return and renew): the label follows the command.
    m_tabCtrl->setTabText(index, label);
    // Runs at each opening, also right after creation, so a page already open still receives the
    // new argument.
    if (entry.activated)
        entry.activated(*slot, request);
    return slot;
}

QWidget* CTesselDlg::ShowWindow(const PageEntry& entry, const NavRequest& request)
{
    QPointer<QWidget>& slot = WindowSlot(entry);
    if (!slot) {
        std::unique_ptr<QWidget> window = entry.create(request);
        if (!window)
            return nullptr;
        slot = AdoptWindow(std::move(window), this);
    }
    QWidget* window = slot;
    window->show();
    // Read after show(), since the frame around a window is not known before. A 400x300 frame over
    // a 1280x760 one at (0,0) moves to (440,230).
    QRect frame = window->frameGeometry();
    frame.moveCenter(frameGeometry().center());
    window->move(frame.topLeft());
    window->raise();
    window->activateWindow();
    if (entry.activated)
        entry.activated(*window, request);
    return window;
}

void CTesselDlg::OpenBorrowQuery(std::unique_ptr<BorrowQueryFilterRec> filter)
{
    const PageEntry* entry = FindPage(kBorrowQueryCode);
    if (!entry || !RightRulePasses(entry->right, true))
        return;
    QWidget* page = OpenEntry(*entry, {kBorrowQueryCode, 0, entry->mode});
    // The filter passes to the page by move. If the page did not open or takes no filter, it is
    // freed on return.
    if (page && filter && entry->runFilter)
        entry->runFilter(*page, std::move(filter));
}

void CTesselDlg::ShowWarnings(int startTab)
{
    if (const PageEntry* entry = FindPage(kWarningsCode))
        OpenEntry(*entry, {kWarningsCode, startTab, entry->mode});
}

void CTesselDlg::RunLock()
{
    CDlgUnlock unlock([](const QString& typed) { return typed == Session().TypedPassword(); }, this);
    // EndSession is called directly, so a lock-out ends the session without the closing question,
    // even with entries in a cart.
    if (unlock.exec() == CDlgUnlock::LockedOut)
        EndSession();
}

void CTesselDlg::ShowCartDetail()
{
    if (const PageEntry* entry = FindPage(kCartWindowCode))
        OpenEntry(*entry, {kCartWindowCode, 0, entry->mode});
}

// ---- member carts ----

void CTesselDlg::UpdateCartBadge()
{
    if (m_pTopBar)
        m_pTopBar->SetControlText(QStringLiteral("btnCar"), FormatCartBadge(CurrentCartCount()));
}

void CTesselDlg::ReleaseAllCarts()
{
    // Collects the current card, the parked ones and the cached cards with entries. A card can be
    // listed twice, for example a current card that also turns up in its branch, so ReleaseCarts
    // must accept repeats.
    std::vector<MemberCardRec*> cards;
    if (MemberCardRec* current = CurrentCard())
        cards.push_back(current);
    for (MemberCardRec* parked : ParkedCards())
        cards.push_back(parked);
    // A card dropped from the desk without parking keeps its entries too.
    if (Session().HasCache())
        for (const auto& [id, branch] : Session().Cache().branches)
            for (const auto& [cardId, card] : branch->cards)
                if (!card->cartItems.empty())
                    cards.push_back(card.get());
    Session().ReleaseCarts(cards);
}

// ---- window ----

bool CTesselDlg::event(QEvent* e)
{
    if (e->type() == UmEvent::EventType()) {
        const auto* um = static_cast<UmEvent*>(e);
        if (um->Msg() == UM_NAV_COMMAND) {
            // The code is the low 16 bits of wParam and the argument is lParam: the third line of
            // the branch selector arrives as code 1430 with argument 2.
            OnNavCommand(static_cast<int>(um->WParam() & 0xFFFF), static_cast<int>(um->LParam()));
            return true;
        }
        if (um->Msg() == UM_SHOW_ACTIVATE) {
            OnShowActivate();
            return true;
        }
        if (um->Msg() == UM_OPEN_SETTINGS) {
            // The settings command itself, so that its rights test (84) is not skipped.
            OnNavCommand(980, 0);
            return true;
        }
    }
    // Close and key events take this way too; the base class passes them to closeEvent and
    // keyPressEvent.
    return QDialog::event(e);
}

void CTesselDlg::OnShowActivate()
{
    showMaximized();
    raise();
    activateWindow();
}

void CTesselDlg::keyPressEvent(QKeyEvent* e)
{
    // Enter and Esc that no control took neither close the window nor press a button.
    switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        e->accept();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

bool CTesselDlg::ConfirmClose()
{
    if (CurrentCartCount() > 0) {
        // The cart window opens first, so the user can see the unsettled entries while answering.
        // Any answer but Yes keeps the program open.
        ShowCartDetail();
        return ShowMessageBox(QString::fromUtf8(kUnsettledCartText), QStringLiteral("提示"), MB_YESNO | MB_ICONERROR) == IDYES;
    }
    return ShowMessageBox(QStringLiteral("是否真的要退出"), QStringLiteral("提示"), MB_YESNO) == IDYES;
}

void CTesselDlg::closeEvent(QCloseEvent* e)
{
    // A session that has already ended closes without asking again.
    if (!m_bEnded && !ConfirmClose()) {
        e->ignore();
        return;
    }
    e->accept();
    EndSession();
}

void CTesselDlg::EndSession()
{
    if (m_bEnded)
        return;
    // Set before done(), so that a close event or a second call arriving from here on neither asks
    // nor releases the carts again.
    m_bEnded = true;
    m_showTimer.stop();
    m_warningTimer.stop();
    ReleaseAllCarts();
    // Counted again after the release, so the badge shows the carts as they are now.
    UpdateCartBadge();
    // Ends the exec() that the application waits in. The result code is not used there.
    done(QDialog::Rejected);
}
