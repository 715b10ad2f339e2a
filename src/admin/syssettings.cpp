/*
 * Builds a dialog with two tab pages and runs it modally. The tab pages belong to Qt's parent
 * chain, while the database page has no parent and lives in a unique_ptr.
 */
#include "admin/syssettings.h"

#include "admin/basewarnings.h"
#include "admin/dbsettings.h"
#include "ui/lumtabctrl.h"
#include "ui/qtdialogs.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CDlgSysSettings::CDlgSysSettings(QWidget* parent, BranchChangedHook branchChanged)
    : QDialog(parent), m_dbSettings(std::make_unique<CDlgDBSettings>())
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("系统设置"));

    m_tabs = new CLumTabCtrl(this, false);
    m_warnings = new CDlgBaseWarnings(m_tabs);
    m_companyInfo = new CDlgSysCompanyInfo(m_tabs, std::move(branchChanged));
    m_tabs->addTab(m_warnings, QStringLiteral("提醒设置"));
    m_tabs->addTab(m_companyInfo, QStringLiteral("系统参数"));
    m_tabs->setCurrentIndex(0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(QuitRow(this));
    resize(560, 460);
}

// Defined here, where CDlgDBSettings is complete, because the unique_ptr needs the full type to
// delete it.
CDlgSysSettings::~CDlgSysSettings() = default;

// exec() blocks until the window closes.
void RunSysSettingsDialog(QWidget* parent, BranchChangedHook branchChanged)
{
    CDlgSysSettings dlg(parent, std::move(branchChanged));
    dlg.exec();
}
