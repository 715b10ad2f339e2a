#pragma once
// The system settings window: the reminder settings and the system parameters pages as tabs.

#include "admin/syscompanyinfo.h"

#include <QDialog>

#include <memory>

class CLumTabCtrl;
class CDlgBaseWarnings;
class CDlgDBSettings;

class CDlgSysSettings : public QDialog {
    Q_OBJECT

public:
    // branchChanged runs after the current branch's record was saved (the main window
    // refreshes its company caption).
    explicit CDlgSysSettings(QWidget* parent = nullptr, BranchChangedHook branchChanged = {});
    ~CDlgSysSettings() override;

    CLumTabCtrl* Tabs() const { return m_tabs; }
    CDlgBaseWarnings* WarningsPage() const { return m_warnings; }
    CDlgSysCompanyInfo* CompanyInfoPage() const { return m_companyInfo; }
    // Kept with the window but never shown.
    CDlgDBSettings* DbSettingsPage() const { return m_dbSettings.get(); }

private:
    CLumTabCtrl* m_tabs = nullptr;
    CDlgBaseWarnings* m_warnings = nullptr;
    CDlgSysCompanyInfo* m_companyInfo = nullptr;
    std::unique_ptr<CDlgDBSettings> m_dbSettings;
};

// Command 980 "btnSettings" and UM_OPEN_SETTINGS, both after the caller's test of right 84:
// runs the window modally.
void RunSysSettingsDialog(QWidget* parent, BranchChangedHook branchChanged = {});
