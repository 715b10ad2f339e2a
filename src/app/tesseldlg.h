#pragma once
// The main window: top bar, navigation tree, splitter and the tab control of the module
// pages. It turns navigation commands into the pages and dialogs that the modules registered,
// keeps the open windows in its page table, the member carts and the branch selector, and
// asks before it closes. The pages reach it through g_mainDlg (shell/mainservices.h).

#include "shell/mainservices.h"
#include "ui/lumtabctrl.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class CXMLWnd;
class QSplitter;
struct BorrowQueryFilterRec;

class CTesselDlg : public QDialog, public CMainWindowServices {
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
    // Command 810; with a filter the page takes it over and runs it.
    void OpenBorrowQuery(std::unique_ptr<BorrowQueryFilterRec> filter) override;
    // Command 818: the current reminders on that tab.
    void ShowWarnings(int startTab);
    // Command 970 and the close question: the cart window, built once, shown centred.
    void ShowCartDetail() override;
    // Command 1430: the selector's item at that index becomes the current branch.
    void SwitchBranch(int index);

    // ---- services of the pages ----
    void UpdateCompanyLabel() override;
    // The branch selector and the company label show the branch.
    void ShowCurrentBranch(int branchId);
    void UpdateCartBadge() override;
    QWidget* Window() override { return this; }

    // ---- parts, for the pages and tests ----
    CLumTabCtrl* TabCtrl() const { return m_tabCtrl; }
    CXMLWnd* TopBar() const { return m_pTopBar; }
    CXMLWnd* LeftNav() const { return m_pLeftNav; }
    QSplitter* Splitter() const { return m_splitter; }
    bool TreeShown() const { return m_bTreeShown; }
    const std::vector<int>& BranchIds() const { return m_branchIds; }
    const QTimer& WarningTimer() const { return m_warningTimer; }

public slots:
    // Cancel (and Esc) do not close the main window.
    void reject() override {}

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CXMLWnd* CreateNavHost(const QString& skinFile);
    bool FillBranchList();
    void LayoutPanes();
    // Opens the registered page of the command: a tab, a dialog or a window.
    QWidget* OpenEntry(const PageEntry& entry, const NavRequest& request);
    QWidget* ShowWindow(const PageEntry& entry, const NavRequest& request);
    void RunLock();
    void OnShowActivate();
    bool ConfirmClose();
    // Releases the holds of every cart and ends the modal run.
    void EndSession();
    void ReleaseAllCarts();

    CLumTabCtrl* m_tabCtrl = nullptr;
    CXMLWnd* m_pLeftNav = nullptr;
    CXMLWnd* m_pTopBar = nullptr;
    QSplitter* m_splitter = nullptr;
    int m_treeWidth = -1;
    std::vector<int> m_branchIds;
    bool m_bTreeShown = true;
    bool m_bLayoutReady = false;
    bool m_bEnded = false;
    QTimer m_showTimer;
    QTimer m_warningTimer;
};
