#pragma once
// The main window: top bar, navigation tree, splitter and the tab control of the module
// pages. It turns navigation commands into pages and dialogs, keeps one slot per kind of
// page, the member carts and the branch selector, and asks before it closes.

#include "app/carts.h"
#include "app/dispatcher.h"

#include <QDialog>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <memory>
#include <vector>

class CXMLWnd;
class QSplitter;
struct BorrowQueryFilterRec;

// The tab bar of the main window: tabs coloured in turn from three colours, and a close
// button on the active tab only.
class CLumTabBar : public QTabBar {
    Q_OBJECT

public:
    explicit CLumTabBar(QWidget* parent = nullptr);

    // The colour of the tab at that index.
    QColor TabColor(int index) const;
    // The close button of the tab, or null (only the active tab has one).
    QWidget* CloseButton(int index) const;

signals:
    void closeClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    void PlaceCloseButton();
};

class CLumTabCtrl : public QTabWidget {
    Q_OBJECT

public:
    explicit CLumTabCtrl(QWidget* parent = nullptr);

    CLumTabBar* Bar() const { return m_bar; }
    // Closes the page of the tab (close event), removes the tab and destroys the page.
    void CloseTab(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CLumTabBar* m_bar;
};

class CTesselDlg : public QDialog {
    Q_OBJECT

public:
    explicit CTesselDlg(QWidget* parent = nullptr);
    ~CTesselDlg() override;

    // Builds the window's content, fills the branch selector, opens the home page and
    // starts the timers. False when the skin has no branch selector ("皮肤文件错误"
    // shown): the program then ends.
    bool OnInitDialog();

    // ---- commands ----
    void OnNavCommand(int code, int argument);
    // The rights test of the program, on g_curUser.
    static bool HasRight(int position, bool showMessage) { return ::HasRight(position, showMessage); }
    // Command 810; with a filter the page takes it over and runs it.
    void OpenBorrowQuery(std::unique_ptr<BorrowQueryFilterRec> filter);
    // Command 818: the current reminders on that tab.
    void ShowWarnings(int startTab);
    // Command 970 and the close question: the cart window, built once, shown centred.
    void ShowCartDetail();
    // Command 1430: the selector's item at that index becomes the current branch.
    void SwitchBranch(int index);

    // ---- services of the pages ----
    void UpdateCompanyLabel();
    void RefreshDepositPage();
    void ClearBorrowPicker();

    // ---- member carts ----
    int SetCurrentCart(MemberCardRec* card);
    void NextCart();
    int FindParkedCart(const MemberCardRec* card) const { return m_carts.FindParked(card); }
    bool IsInCartToBorrow(const LibBookRec* copy) const { return m_carts.IsInCartToBorrow(copy); }
    bool IsInCartToBorrowOrBuy(const LibBookRec* copy) const { return m_carts.IsInCartToBorrowOrBuy(copy); }
    bool IsInCartToReturn(const BorrowRec* loan) const { return m_carts.IsInCartToReturn(loan); }
    void UpdateCartBadge();
    // The card whose cart is the current cart, or null; the parked cards, oldest first.
    MemberCardRec* CurrentCard() const { return m_carts.CurrentCard(); }
    const std::deque<MemberCardRec*>& ParkedCards() const { return m_carts.ParkedCards(); }
    // A page that frees a cached card first takes it out of the carts.
    void ForgetCard(const MemberCardRec* card) { m_carts.Forget(card); }

    // ---- parts, for the pages and tests ----
    CLumTabCtrl* TabCtrl() const { return m_tabCtrl; }
    CXMLWnd* TopBar() const { return m_pTopBar; }
    CXMLWnd* LeftNav() const { return m_pLeftNav; }
    QSplitter* Splitter() const { return m_splitter; }
    bool TreeShown() const { return m_bTreeShown; }
    const std::vector<int>& BranchIds() const { return m_branchIds; }
    const QTimer& WarningTimer() const { return m_warningTimer; }
    // The page slot, null while the page has no window.
    QWidget* Page(PageSlot slot) const;

    // Page slots. Each clears itself when its page is destroyed.
    QPointer<QWidget> m_pFolioDlg, m_pBorrowDlg, m_pReturnDlg, m_pSaleDlg, m_pCardTypeDlg, m_pCardDlg,
        m_pDepositDlg, m_pRechargeDlg, m_pMemberDlg, m_pBorrowQueryDlg, m_pSaleQueryDlg, m_pBorrowRankDlg,
        m_pCashFlowDlg, m_pAttendanceDlg, m_pPerformanceDlg, m_pClassRoomDlg, m_pCourseDlg, m_pClassDlg,
        m_pConsultDlg, m_pTrialDlg, m_pEnrolDlg, m_pCouponsDlg, m_pObjsDlg, m_pNetBillDlg, m_pWishDlg,
        m_pTeacherDlg, m_pBranchDlg, m_pHomeDlg, m_pConsumptionDlg, m_pArriveDlg, m_pLoginLogDlg,
        m_pEnrolReportDlg, m_pCarDetail, m_pCarWnd;

public slots:
    // Cancel (and Esc) do not close the main window.
    void reject() override {}

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QWidget>& Slot(PageSlot slot);
    CXMLWnd* CreateNavHost(const QString& skinFile);
    bool FillBranchList();
    void LayoutPanes();
    QWidget* OpenPage(const CommandRow& row, const NavRequest& request);
    void RunModal(const NavRequest& request);
    void RunLock();
    void OnShowActivate();
    bool ConfirmClose();
    // Releases the holds of every cart and ends the modal run.
    void EndSession();
    void ReleaseAllCarts();
    // Tells the open desks and the cart window about the current card.
    void NotifyCartChanged();
    void NotifyPage(PageSlot slot, PageEvent event);

    CLumTabCtrl* m_tabCtrl = nullptr;
    CXMLWnd* m_pLeftNav = nullptr;
    CXMLWnd* m_pTopBar = nullptr;
    QSplitter* m_splitter = nullptr;
    int m_treeWidth = -1;
    CMemberCarts m_carts;
    std::vector<int> m_branchIds;
    bool m_bTreeShown = true;
    bool m_bLayoutReady = false;
    bool m_bEnded = false;
    bool m_bNotifying = false;
    QTimer m_showTimer;
    QTimer m_warningTimer;
};

// The main window while it runs; null before and after.
extern CTesselDlg* g_mainDlg;
