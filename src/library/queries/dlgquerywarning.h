#pragma once
// The modal window "当前提醒": what the front desk of the current branch must see to today, on
// five tabs loaded by a worker; the window closes only once the worker has finished.

#include "platform/messages.h"

#include <QDialog>
#include <QPointer>

#include <array>

class CFilterBarGridCtrl;
class CLumTabCtrl;
class QPushButton;
struct ReminderList;

class CDlgQueryWarning : public QDialog {
    Q_OBJECT

public:
    explicit CDlgQueryWarning(QWidget* parent = nullptr);
    ~CDlgQueryWarning() override;

    // The tab shown first (0 to 4); set before the window runs.
    void SetStartTab(int tab) { m_startTab = tab; }
    bool IsLoaded() const { return m_loaded; }

    void OnExport();
    void OnPrint();

    CLumTabCtrl* Tabs() const { return m_tabs; }
    // The grid of a tab (0 to 4), null once its tab was closed.
    CFilterBarGridCtrl* Grid(int tab) const;
    // The tab (0 to 4) shown in front, or -1 when every tab is closed.
    int ActiveTab() const;

    void done(int result) override;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void StartLoad();
    void OnLoadDone(int stage, const ReminderList* list);
    bool MayClose();

    int m_branchId = 0;
    int m_startTab = 0;
    bool m_loaded = false;
    bool m_started = false;
    CLumTabCtrl* m_tabs;
    QPushButton* m_btnOk;
    QPushButton* m_btnExport;
    QPushButton* m_btnPrint;
    std::array<QPointer<CFilterBarGridCtrl>, 5> m_grids;
    WindowRegistration m_registration{this};
};
