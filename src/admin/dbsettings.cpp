/*
 * Shows the backup folder and the automatic-backup flag of cfg.ini and writes a change as soon as
 * it is made, so there is no save step. The settings are read when the page is first shown, not
 * when it is constructed. After that m_strPath and m_bAutoBk hold the current values, and the
 * widgets mirror them.
 */
#include "admin/dbsettings.h"

#include "admin/standaloneimportflow.h"
#include "data/cfgini.h"
#include "platform/appdir.h"
#include "platform/filedialog.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

CDlgDBSettings::CDlgDBSettings(QWidget* parent) : QWidget(parent)
{
    ApplyWindowBackground(this);
    // getExistingDirectory returns an empty string on cancel, which ChooseFolder takes as "no
    // change".
    m_chooseFolder = [](QWidget* owner, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, title, start);
    };

    m_path = new QLineEdit(this);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    m_autoBk = new QCheckBox(QStringLiteral("每天首次启动自动备份"), this);
    m_autoBk->setEnabled(false);
    auto* backup = new QPushButton(QStringLiteral("备份"), this);
    auto* restore = new QPushButton(QStringLiteral("恢复"), this);
    auto* import = new QPushButton(QStringLiteral("单机版数据导入"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("数据库备份路径:"), this), 0, 0);
    grid->addWidget(m_path, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(m_autoBk, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(backup);
    buttons->addWidget(restore);
    buttons->addWidget(import);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(browse, &QPushButton::clicked, this, &CDlgDBSettings::ChooseFolder);
    connect(m_autoBk, &QCheckBox::clicked, this, &CDlgDBSettings::OnAutoBackupClicked);
    connect(restore, &QPushButton::clicked, this, &CDlgDBSettings::OnRestore);
    connect(import, &QPushButton::clicked, this, &CDlgDBSettings::OnImportStandalone);
}

void CDlgDBSettings::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored, and do not count as opening the page. m_loaded limits the automatic load to the
    // first real show.
    if (!m_loaded && !event->spontaneous())
        LoadSettings();
    QWidget::showEvent(event);
}

void CDlgDBSettings::LoadSettings()
{
    m_strPath = CfgDbBackupPath();
    // With no path configured the folder "backup" under the program directory is shown, but not
    // written to cfg.ini here. No separator is added, so g_appDir must end with one: "C:/app/"
    // gives "C:/app/backup".
    if (m_strPath.isEmpty())
        m_strPath = g_appDir + QStringLiteral("backup");
    m_bAutoBk = CfgDbAutoBackup() ? 1 : 0;
    m_path->setText(m_strPath);
    // setChecked does not emit clicked, so loading the flag does not run OnAutoBackupClicked and
    // write it back.
    m_autoBk->setChecked(m_bAutoBk != 0);
    m_loaded = true;
}

void CDlgDBSettings::ChooseFolder()
{
    const QString folder = m_chooseFolder ? m_chooseFolder(this, QStringLiteral("请选择数据库备份目录"), m_strPath) : QString();
    if (folder.isEmpty())
        return;
    m_strPath = folder;
    CfgWriteDbBackupPath(m_strPath);
    m_path->setText(m_strPath);
}

void CDlgDBSettings::OnAutoBackupClicked()
{
    m_bAutoBk = m_autoBk->isChecked() ? 1 : 0;
    CfgWriteDbAutoBackup(m_bAutoBk != 0);
}

void CDlgDBSettings::OnRestore()
{
    FileDialogRequest request;
    RunFileDialog(request);
}

void CDlgDBSettings::OnImportStandalone()
{
    RunStandaloneImport(this);
}
