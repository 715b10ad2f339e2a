#include "app/tesseldlg.h"

#include "app/aboutdlg.h"
#include "app/dlgunlock.h"
#include "app/navicons.h"
#include "app/navigation.h"
#include "app/tesselapp.h"
#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/records_library.h"
#include "data/sysconfig.h"
#include "data/textutil.h"
#include "platform/messages.h"
#include "ui/qtdialogs.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QLinearGradient>
#include <QLocale>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <set>

CTesselDlg* g_mainDlg = nullptr;

namespace {

const std::array<QColor, 3> kTabColors{QColor(121, 210, 231), QColor(190, 218, 153), QColor(255, 170, 100)};
const QColor kTabText(0x1F, 0x35, 0x50);
constexpr int kCloseButtonSize = 16;

// The small cross on the active tab.
class CTabCloseButton : public QAbstractButton {
public:
    explicit CTabCloseButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setToolTip(QStringLiteral("关闭"));
        setFixedSize(kCloseButtonSize, kCloseButtonSize);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return {kCloseButtonSize, kCloseButtonSize}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(isDown() ? QColor(200, 60, 60) : QColor(220, 80, 80));
            p.drawEllipse(r);
        }
        p.setPen(QPen(underMouse() || isDown() ? QColor(Qt::white) : kTabText, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QRectF x = r.adjusted(4.5, 4.5, -4.5, -4.5);
        p.drawLine(x.topLeft(), x.bottomRight());
        p.drawLine(x.topRight(), x.bottomLeft());
    }
    void enterEvent(QEnterEvent* e) override
    {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        update();
        QAbstractButton::leaveEvent(e);
    }
};

// Stands in for the home page until the home page tiles are built.
class CHomePlaceholder : public QWidget {
public:
    CHomePlaceholder()
    {
        ApplyWindowBackground(this);
        auto* card = new QFrame(this);
        card->setObjectName(QStringLiteral("homeCard"));
        card->setStyleSheet(QStringLiteral("#homeCard { background: white; border: 1px solid #9CC8E0; border-radius: 10px; }"
                                           "#homeCard QLabel { background: transparent; color: #1F3550; }"));
        auto* title = new QLabel(QStringLiteral("欢迎使用 %1").arg(kAppName), card);
        QFont f = title->font();
        f.setPixelSize(26);
        f.setBold(true);
        title->setFont(f);
        const QString company = g_appCache ? g_appCache->companyName : QString();
        auto* who = new QLabel(company, card);
        who->setTextFormat(Qt::PlainText);
        QFont wf = who->font();
        wf.setPixelSize(17);
        who->setFont(wf);
        auto* user = new QLabel(QStringLiteral("当前登录用户: %1").arg(g_curUser.strName), card);
        user->setTextFormat(Qt::PlainText);
        auto* day = new QLabel(QLocale(QLocale::Chinese, QLocale::China).toString(QDate::currentDate(), QStringLiteral("yyyy年M月d日 dddd")), card);
        auto* hint = new QLabel(QStringLiteral("请从左侧导航栏选择要办理的业务"), card);
        hint->setStyleSheet(QStringLiteral("color: #5A7390;"));
        for (QLabel* l : {title, who, user, day, hint})
            l->setAlignment(Qt::AlignHCenter);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(48, 36, 48, 36);
        inner->setSpacing(12);
        inner->addWidget(title);
        inner->addWidget(who);
        inner->addSpacing(6);
        inner->addWidget(user);
        inner->addWidget(day);
        inner->addSpacing(10);
        inner->addWidget(hint);
        auto* outer = new QVBoxLayout(this);
        outer->addStretch(2);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(card);
        row->addStretch(1);
        outer->addLayout(row);
        outer->addStretch(3);
    }
};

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
    if ((flags & Qt::WindowType_Mask) == Qt::Widget)
        flags |= Qt::Window;
    window->setParent(owner, flags);
    return window.release();
}

constexpr char kUnsettledCartText[] = "小推车里有未结算项目，这些项目没有真正完成，\r\n如果强制关闭程序会造成这些数据错误\r\n是否要强制退出程序？";

} // namespace

// ---- tab bar ----

CLumTabBar::CLumTabBar(QWidget* parent) : QTabBar(parent)
{
    setDrawBase(false);
    setExpanding(false);
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(true);
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
    connect(this, &QTabBar::currentChanged, this, [this] { PlaceCloseButton(); });
}

QColor CLumTabBar::TabColor(int index) const { return kTabColors[static_cast<std::size_t>(index) % kTabColors.size()]; }

QWidget* CLumTabBar::CloseButton(int index) const { return tabButton(index, QTabBar::RightSide); }

QSize CLumTabBar::tabSizeHint(int index) const
{
    QFont bold = font();
    bold.setBold(true);
    const int text = QFontMetrics(bold).horizontalAdvance(tabText(index));
    return {text + 28 + kCloseButtonSize + 8, 32};
}

void CLumTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    PlaceCloseButton();
}

void CLumTabBar::tabRemoved(int index)
{
    QTabBar::tabRemoved(index);
    PlaceCloseButton();
}

void CLumTabBar::PlaceCloseButton()
{
    const int current = currentIndex();
    for (int i = 0; i < count(); ++i) {
        QWidget* button = tabButton(i, QTabBar::RightSide);
        if (i == current && !button) {
            auto* close = new CTabCloseButton(this);
            connect(close, &QAbstractButton::clicked, this, [this, close] {
                for (int j = 0; j < count(); ++j)
                    if (tabButton(j, QTabBar::RightSide) == close)
                        emit closeClicked(j);
            });
            setTabButton(i, QTabBar::RightSide, close);
        } else if (i != current && button) {
            setTabButton(i, QTabBar::RightSide, nullptr);
            button->deleteLater();
        }
    }
}

void CLumTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int current = currentIndex();
    // The inactive tabs first, so that the active one overlaps its neighbours.
    std::vector<int> order;
    for (int i = 0; i < count(); ++i)
        if (i != current)
            order.push_back(i);
    if (current >= 0)
        order.push_back(current);
    for (const int i : order) {
        const bool active = i == current;
        const QRectF r = QRectF(tabRect(i)).adjusted(0.5, active ? 2.5 : 5.5, -0.5, active ? 1 : -3);
        const QColor c = TabColor(i);
        // A note-book tab: the left edge leans, the top right corner is rounded.
        QPainterPath shape;
        shape.moveTo(r.left(), r.bottom());
        shape.lineTo(r.left() + 7, r.top() + 3);
        shape.quadTo(r.left() + 8.5, r.top(), r.left() + 12, r.top());
        shape.lineTo(r.right() - 5, r.top());
        shape.quadTo(r.right(), r.top(), r.right(), r.top() + 5);
        shape.lineTo(r.right(), r.bottom());
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, active ? c.lighter(112) : c.lighter(128));
        g.setColorAt(1, active ? c : c.lighter(108));
        p.setPen(QPen(c.darker(active ? 150 : 125), 1));
        p.setBrush(g);
        p.drawPath(shape);
        QFont f = font();
        f.setBold(active);
        p.setFont(f);
        p.setPen(active ? kTabText : kTabText.lighter(140));
        const int right = CloseButton(i) ? kCloseButtonSize + 10 : 8;
        p.drawText(r.adjusted(14, 0, -right, 0), Qt::AlignCenter, tabText(i));
    }
}

CLumTabCtrl::CLumTabCtrl(QWidget* parent) : QTabWidget(parent), m_bar(new CLumTabBar(this))
{
    setTabBar(m_bar);
    setDocumentMode(true);
    setObjectName(QStringLiteral("mainTabs"));
    // A little room before the first tab's leaning edge.
    auto* lead = new QWidget(this);
    lead->setFixedSize(6, 1);
    setCornerWidget(lead, Qt::TopLeftCorner);
    connect(m_bar, &CLumTabBar::closeClicked, this, &CLumTabCtrl::CloseTab);
    connect(this, &QTabWidget::currentChanged, this, [this] { update(); });
}

void CLumTabCtrl::paintEvent(QPaintEvent*)
{
    // The strip behind the tabs, and a band in the active tab's colour that joins the tab
    // to its page.
    const int h = m_bar->geometry().bottom() + 1;
    if (h <= 0)
        return;
    QPainter p(this);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(0xF4, 0xF8, 0xFC));
    g.setColorAt(1, QColor(0xDC, 0xE6, 0xF2));
    p.fillRect(QRect(0, 0, width(), h), g);
    const int current = currentIndex();
    p.fillRect(QRect(0, h - 3, width(), 3), current >= 0 ? m_bar->TabColor(current) : QColor(0xB8, 0xCC, 0xE0));
}

void CLumTabCtrl::CloseTab(int index)
{
    QPointer<QWidget> page = widget(index);
    if (!page)
        return;
    page->close();
    if (page) {
        removeTab(indexOf(page));
        delete page.data();
    }
}

// ---- main window ----

CTesselDlg::CTesselDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    m_showTimer.setSingleShot(true);
    m_warningTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, [this] { PostUm(this, UM_SHOW_ACTIVATE, 0, 0); });
    connect(&m_warningTimer, &QTimer::timeout, this, [this] { ShowWarnings(0); });
}

CTesselDlg::~CTesselDlg()
{
    m_showTimer.stop();
    m_warningTimer.stop();
    // Pages may clear their slots as they go; they go while the window is still whole.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    if (g_mainDlg == this)
        g_mainDlg = nullptr;
}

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

    if (const PageHooks* hooks = FindPageHooks(PageSlot::CarWnd)) {
        if (std::unique_ptr<QWidget> window = hooks->create({})) {
            m_pCarWnd = AdoptWindow(std::move(window), this);
            m_pCarWnd->hide();
        }
    }

    m_tabCtrl = new CLumTabCtrl(this);
    m_pLeftNav = CreateNavHost(QStringLiteral("leftTree.xml"));
    m_pTopBar = CreateNavHost(QStringLiteral("top.xml"));
    m_pTopBar->setFixedHeight(80);
    // A long company or user name is cut, not allowed to widen the window past a small screen.
    for (const char* name : {"companyName", "usrLogin"})
        if (auto* label = m_pTopBar->findChild<QLabel*>(QLatin1String(name)))
            label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
    m_pLeftNav->setMinimumWidth(0);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setHandleWidth(5);
    m_splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                             " stop:0 #C9D8EA, stop:0.5 #F4F8FC, stop:1 #A9BED6); }"));
    m_splitter->addWidget(m_pLeftNav);
    m_splitter->addWidget(m_tabCtrl);
    m_splitter->setCollapsible(1, false);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({210, 1070});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(m_pTopBar);
    layout->addWidget(m_splitter, 1);

    m_pTopBar->SetControlText(QStringLiteral("usrLogin"), QStringLiteral("当前登录用户: %1").arg(g_curUser.strName));
    UpdateCartBadge();

    if (!FillBranchList())
        return false;

    m_bLayoutReady = true;
    LayoutPanes();
    setWindowTitle(QStringLiteral("%1 %2 ").arg(kAppName, kClientVersion));
    // Never larger than the screen's free area (a 1024x768 screen has a task bar too).
    const QSize wanted(1280, 760);
    resize(screen() ? wanted.boundedTo(screen()->availableGeometry().size()) : wanted);

    m_showTimer.start(10);
    if (CfgWarningBootOn())
        m_warningTimer.start(2000);
    return true;
}

CXMLWnd* CTesselDlg::CreateNavHost(const QString& skinFile)
{
    auto* host = new CXMLWnd(skinFile, this, this);
    host->show();
    host->ExpandFirstNode();
    return host;
}

bool CTesselDlg::FillBranchList()
{
    m_branchIds.clear();
    if (!g_appCache || g_appCache->branches.empty()) {
        OnNavCommand(1410, 0);
        return true;
    }
    QComboBox* combo = m_pTopBar->RequireBranchCombo();
    if (!combo)
        return false;

    std::vector<const BranchCache*> listed;
    if (!g_curUser.strLibId.isEmpty()) {
        for (const unsigned int id : g_appCache->allowedBranchIds)
            if (const BranchCache* b = g_appCache->FindBranch(static_cast<int>(id)))
                listed.push_back(b);
    } else {
        for (const auto& [id, b] : g_appCache->branches)
            listed.push_back(b.get());
    }

    combo->clear();
    for (const BranchCache* b : listed) {
        combo->addItem(b->branch ? b->branch->lb_strShortName : QString());
        if (b->branchId == g_appCache->curBranchId)
            combo->setCurrentIndex(combo->count() - 1);
        m_branchIds.push_back(b->branchId);
    }
    if (g_appCache->curBranchId == 0 && !m_branchIds.empty())
        g_appCache->curBranchId = m_branchIds.front();

    UpdateCompanyLabel();
    OnNavCommand(1420, 0);
    return true;
}

void CTesselDlg::LayoutPanes()
{
    if (!m_bLayoutReady)
        return;
    if (m_bTreeShown && m_pLeftNav->isHidden()) {
        // The splitter comes back where it was left, whatever the window's width now.
        const int total = m_splitter->width() - m_splitter->handleWidth();
        m_pLeftNav->show();
        if (m_treeWidth >= 0)
            m_splitter->setSizes({m_treeWidth, std::max(0, total - m_treeWidth)});
    } else if (!m_bTreeShown && !m_pLeftNav->isHidden()) {
        m_treeWidth = m_splitter->sizes().value(0);
        m_pLeftNav->hide();
    }
}

void CTesselDlg::UpdateCompanyLabel()
{
    if (!m_pTopBar || !g_appCache)
        return;
    QString text = g_appCache->companyName;
    if (const BranchCache* b = g_appCache->GetCurBranch(); b && b->branch)
        text = QStringLiteral("%1 - %2").arg(g_appCache->companyName, b->branch->lb_strShortName);
    m_pTopBar->SetControlText(QStringLiteral("companyName"), text);
}

void CTesselDlg::SwitchBranch(int index)
{
    if (!g_appCache || index < 0 || index >= static_cast<int>(m_branchIds.size()))
        return;
    g_appCache->curBranchId = m_branchIds[static_cast<std::size_t>(index)];
    UpdateCompanyLabel();
    NotifyPage(PageSlot::Enrol, PageEvent::BranchSwitched);
}

void CTesselDlg::RefreshDepositPage() { NotifyPage(PageSlot::Deposit, PageEvent::RefreshDeposits); }

void CTesselDlg::ClearBorrowPicker() { NotifyPage(PageSlot::Borrow, PageEvent::ClearMemberPicker); }

// ---- commands ----

void CTesselDlg::OnNavCommand(int code, int argument)
{
    const CommandRow* row = FindCommandRow(code);
    if (!row)
        return;
    if (row->action == CommandAction::BorrowQuery) {
        OpenBorrowQuery(nullptr);
        return;
    }
    if (!CommandRightPasses(*row, true))
        return;
    const NavRequest request{code, argument, row->mode};
    switch (row->action) {
    case CommandAction::Tab:
        OpenPage(*row, request);
        break;
    case CommandAction::BorrowQuery:
        break;
    case CommandAction::Modal:
        RunModal(request);
        break;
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
    case CommandAction::CartWindow:
        ShowCartDetail();
        break;
    }
}

QWidget* CTesselDlg::OpenPage(const CommandRow& row, const NavRequest& request)
{
    QPointer<QWidget>& slot = Slot(row.slot);
    const PageHooks* hooks = FindPageHooks(row.slot);
    const QString label = QString::fromUtf8(row.label);
    if (!slot) {
        std::unique_ptr<QWidget> page;
        if (hooks)
            page = hooks->create(request);
        else if (row.slot == PageSlot::Home)
            page = std::make_unique<CHomePlaceholder>();
        if (!page)
            return nullptr;
        slot = page.get();
        m_tabCtrl->addTab(page.release(), label);
    }
    const int index = m_tabCtrl->indexOf(slot);
    m_tabCtrl->setCurrentIndex(index);
    // One page serves two commands (return and renew): the label follows the command.
    m_tabCtrl->setTabText(index, label);
    if (hooks && hooks->activated)
        hooks->activated(*slot, request);
    return slot;
}

void CTesselDlg::OpenBorrowQuery(std::unique_ptr<BorrowQueryFilterRec> filter)
{
    const CommandRow* row = FindCommandRow(810);
    if (!CommandRightPasses(*row, true))
        return;
    const NavRequest request{810, 0, 0};
    QPointer<QWidget>& slot = Slot(PageSlot::BorrowQuery);
    const PageHooks* hooks = FindPageHooks(PageSlot::BorrowQuery);
    if (!slot) {
        std::unique_ptr<QWidget> page = hooks ? hooks->create(request) : nullptr;
        if (!page)
            return;
        slot = page.get();
        m_tabCtrl->addTab(page.release(), QString::fromUtf8(row->label));
    }
    if (filter && hooks && hooks->runFilter)
        hooks->runFilter(*slot, std::move(filter));
    if (slot)
        m_tabCtrl->setCurrentWidget(slot);
}

void CTesselDlg::RunModal(const NavRequest& request)
{
    if (const ModalRunner* run = FindModalRunner(request.code))
        (*run)(this, request);
}

void CTesselDlg::ShowWarnings(int startTab) { RunModal({818, startTab, 0}); }

void CTesselDlg::RunLock()
{
    CDlgUnlock unlock([](const QString& typed) { return typed == g_curUserPassword; }, this);
    if (unlock.exec() == CDlgUnlock::LockedOut)
        EndSession();
}

void CTesselDlg::ShowCartDetail()
{
    if (!m_pCarDetail) {
        const PageHooks* hooks = FindPageHooks(PageSlot::CarDetail);
        std::unique_ptr<QWidget> window = hooks ? hooks->create({970, 0, 0}) : nullptr;
        if (!window)
            return;
        m_pCarDetail = AdoptWindow(std::move(window), this);
    }
    m_pCarDetail->show();
    QRect frame = m_pCarDetail->frameGeometry();
    frame.moveCenter(frameGeometry().center());
    m_pCarDetail->move(frame.topLeft());
    m_pCarDetail->raise();
    m_pCarDetail->activateWindow();
}

QPointer<QWidget>& CTesselDlg::Slot(PageSlot slot)
{
    switch (slot) {
    case PageSlot::Folio: return m_pFolioDlg;
    case PageSlot::Borrow: return m_pBorrowDlg;
    case PageSlot::Return: return m_pReturnDlg;
    case PageSlot::Sale: return m_pSaleDlg;
    case PageSlot::CardType: return m_pCardTypeDlg;
    case PageSlot::Card: return m_pCardDlg;
    case PageSlot::Deposit: return m_pDepositDlg;
    case PageSlot::Recharge: return m_pRechargeDlg;
    case PageSlot::Member: return m_pMemberDlg;
    case PageSlot::BorrowQuery: return m_pBorrowQueryDlg;
    case PageSlot::SaleQuery: return m_pSaleQueryDlg;
    case PageSlot::BorrowRank: return m_pBorrowRankDlg;
    case PageSlot::CashFlow: return m_pCashFlowDlg;
    case PageSlot::Attendance: return m_pAttendanceDlg;
    case PageSlot::Performance: return m_pPerformanceDlg;
    case PageSlot::ClassRoom: return m_pClassRoomDlg;
    case PageSlot::Course: return m_pCourseDlg;
    case PageSlot::Class: return m_pClassDlg;
    case PageSlot::Consult: return m_pConsultDlg;
    case PageSlot::Trial: return m_pTrialDlg;
    case PageSlot::Enrol: return m_pEnrolDlg;
    case PageSlot::Coupons: return m_pCouponsDlg;
    case PageSlot::Objs: return m_pObjsDlg;
    case PageSlot::NetBill: return m_pNetBillDlg;
    case PageSlot::Wish: return m_pWishDlg;
    case PageSlot::Teacher: return m_pTeacherDlg;
    case PageSlot::Branch: return m_pBranchDlg;
    case PageSlot::Home: return m_pHomeDlg;
    case PageSlot::Consumption: return m_pConsumptionDlg;
    case PageSlot::Arrive: return m_pArriveDlg;
    case PageSlot::LoginLog: return m_pLoginLogDlg;
    case PageSlot::EnrolReport: return m_pEnrolReportDlg;
    case PageSlot::CarDetail: return m_pCarDetail;
    case PageSlot::CarWnd: return m_pCarWnd;
    case PageSlot::None:
    case PageSlot::Count:
        break;
    }
    static QPointer<QWidget> none;
    none.clear();
    return none;
}

QWidget* CTesselDlg::Page(PageSlot slot) const { return const_cast<CTesselDlg*>(this)->Slot(slot); }

void CTesselDlg::NotifyPage(PageSlot slot, PageEvent event)
{
    QWidget* page = Slot(slot);
    const PageHooks* hooks = FindPageHooks(slot);
    if (page && hooks && hooks->notify)
        hooks->notify(*page, event);
}

// ---- member carts ----

int CTesselDlg::SetCurrentCart(MemberCardRec* card)
{
    m_carts.SetCurrent(card);
    NotifyCartChanged();
    return 1;
}

void CTesselDlg::NextCart()
{
    m_carts.Next();
    UpdateCartBadge();
    NotifyCartChanged();
}

void CTesselDlg::UpdateCartBadge()
{
    if (m_pTopBar)
        m_pTopBar->SetControlText(QStringLiteral("btnCar"), FormatCartBadge(m_carts.CurrentCount()));
}

void CTesselDlg::NotifyCartChanged()
{
    // A desk that answers by choosing its member again must not start another round.
    if (m_bNotifying)
        return;
    m_bNotifying = true;
    for (const PageSlot slot : {PageSlot::Borrow, PageSlot::Sale, PageSlot::Return}) {
        QWidget* page = Slot(slot);
        const PageHooks* hooks = FindPageHooks(slot);
        if (page && hooks && hooks->setMember)
            hooks->setMember(*page, m_carts.CurrentCard());
    }
    NotifyPage(PageSlot::CarDetail, PageEvent::RefreshCart);
    m_bNotifying = false;
}

void CTesselDlg::ReleaseAllCarts()
{
    std::vector<MemberCardRec*> cards;
    if (MemberCardRec* current = m_carts.CurrentCard())
        cards.push_back(current);
    for (MemberCardRec* parked : m_carts.ParkedCards())
        cards.push_back(parked);
    // A card dropped from the desk without parking keeps its entries too.
    if (g_appCache)
        for (const auto& [id, branch] : g_appCache->branches)
            for (const auto& [cardId, card] : branch->cards)
                if (!card->cartItems.empty())
                    cards.push_back(card.get());
    ReleaseCarts(cards);
}

// ---- window ----

bool CTesselDlg::event(QEvent* e)
{
    if (e->type() == UmEvent::EventType()) {
        const auto* um = static_cast<UmEvent*>(e);
        if (um->Msg() == UM_NAV_COMMAND) {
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
    if (m_carts.CurrentCount() > 0) {
        ShowCartDetail();
        return MsgBox(QString::fromUtf8(kUnsettledCartText), QStringLiteral("提示"), MB_YESNO | MB_ICONERROR) == IDYES;
    }
    return MsgBox(QStringLiteral("是否真的要退出"), QStringLiteral("提示"), MB_YESNO) == IDYES;
}

void CTesselDlg::closeEvent(QCloseEvent* e)
{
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
    m_bEnded = true;
    m_showTimer.stop();
    m_warningTimer.stop();
    ReleaseAllCarts();
    UpdateCartBadge();
    done(QDialog::Rejected);
}
