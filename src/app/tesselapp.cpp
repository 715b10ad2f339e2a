#include "app/tesselapp.h"

#include "app/cacherepair.h"
#include "app/dlglogin.h"
#include "app/dlgsplash.h"
#include "app/startservice.h"
#include "app/tesseldlg.h"
#include "data/appcache.h"
#include "platform/msgbox.h"
#include "shell/cachefiles.h"
#include "shell/session.h"

#include "data/cfgini.h"
#include "data/sysconfig.h"
#include "data/text/textutil.h"
#include "platform/appdir.h"
#include "platform/process.h"
#include "platform/singleinstance.h"
#include "platform/worker.h"
#include "ui/contextmenus.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

QString g_initScriptPath;

CTesselApp::CTesselApp() : instanceName(g_instanceName) {}

CTesselApp::~CTesselApp() = default;

void CTesselApp::PreLoadState()
{
    RegisterDeskContextMenus();
}

bool CTesselApp::InitInstance()
{
    PreLoadState();
    if (!CheckSingleInstance())
        return false;
    if (!SetProgramFolder() || !CheckInitScript())
        return false;
    g_appCache = std::make_unique<AppCache>();
    if (!StartUpdater())
        return false;
    if (!LoadServerConfig() || !CheckMinVersion())
        return false;
    if (!CheckClock())
        return false;
    if (!RunLogin())
        return false;
    if (!OpenCacheDatabase(g_appCache->companyId))
        return false;
    if (!RunSplash())
        return false;
    return RunSession();
}

int CTesselApp::ExitInstance()
{
    // A page's loader or the login log may still read the session and the cache file; they
    // end first, their questions to the user answered meanwhile.
    FinishWorkers();
    // The main window has gone with RunSession; the cards its carts pointed at go now.
    // A run whose load or synchronisation failed leaves the file marked open, so the next start
    // reads it page by page and sets it aside when it is damaged, instead of failing the same
    // way forever.
    if (g_localStore && cacheLoaded && syncComplete)
        // A file left marked open is only checked whole at the next start.
        FailureIsHarmless(g_localStore->MarkClosedCleanly());
    g_localStore.reset();
    g_appCache.reset();
    Session().SetTypedPassword({});
    instance.reset();
    return 0;
}

bool CTesselApp::CheckSingleInstance()
{
    instance = std::make_unique<SingleInstance>(instanceName);
    switch (instance->Acquire()) {
    case SingleInstance::Result::Acquired:
        return true;
    case SingleInstance::Result::AlreadyRunningActivated:
        break;
    case SingleInstance::Result::AlreadyRunningNoWindow:
        ShowMessageBox(QStringLiteral("上次程序运行还未完全退出"), kAppName, MB_OK);
        break;
    case SingleInstance::Result::Failed:
        ShowMessageBox(QStringLiteral("创建信标对象失败，程序退出！"), kAppName, MB_OK);
        break;
    }
    instance.reset();
    return false;
}

bool CTesselApp::SetProgramFolder()
{
    if (g_appDir.isEmpty())
        InitAppDir();
    InitCfgIniPath();
    g_initScriptPath = g_appDir + QStringLiteral("init.dll");
    return true;
}

bool CTesselApp::CheckInitScript()
{
    if (QFile::exists(g_initScriptPath))
        return true;
    ShowMessageBox(QStringLiteral("缺少init.dll请重装本系统或联系厂商处理"), QStringLiteral("缺少文件"), MB_OK | MB_ICONERROR);
    return false;
}

bool CTesselApp::StartUpdater()
{
    QFile marker(g_appDir + QStringLiteral("DOWNLOD_FINISH"));
    const bool finished = marker.open(QIODevice::ReadOnly);
    marker.close();
    // Never waited for; a missing updater is not an error.
    StartProcess(g_appDir + QStringLiteral("AutoUpdate.exe"), {});
    return !finished;
}

bool CTesselApp::LoadServerConfig()
{
    const int rc = CStartService().LoadServerConfig();
    if (rc == -1)
        ShowMessageBox(QStringLiteral("连接服务器失败（可能是网速太慢）"), QStringLiteral("提示"), MB_OK);
    const bool loaded = rc == 0;
    if (!loaded)
        ShowMessageBox(QStringLiteral("读取配置信息失败，请重新启动程序"), QStringLiteral("提示"), MB_OK);
    return loaded;
}

bool CTesselApp::CheckMinVersion()
{
    if (MinVersionAccepted(g_sysConfig))
        return true;
    DeleteFolder(g_appDir + QStringLiteral("cach"));
    ShowMessageBox(QStringLiteral("请稍后重启程序，如果程序不能自动更新至可用版本，请重新安装最新版本"),
           QStringLiteral("程序版本太旧"), MB_OK);
    return false;
}

bool CTesselApp::CheckClock()
{
    const QString last = CfgLastLoginTime();
    QString now;
    NowText(0, now, 0);
    if (QString::compare(now, last, Qt::CaseSensitive) < 0) {
        ShowMessageBox(QStringLiteral("请设置好系统当前时间再启动该程序"), QStringLiteral("系统时间错误"), MB_OK | MB_ICONERROR);
        return false;
    }
    CfgWriteLastLoginTime(now);
    return true;
}

bool CTesselApp::RunLogin()
{
    CDlgLogin login;
    if (instance)
        instance->SetActivationWindow(&login);
    return login.exec() == QDialog::Accepted;
}

bool CTesselApp::OpenCacheDatabase(int companyId)
{
    QDir().mkpath(g_appDir + QStringLiteral("cach"));
    g_localStore = std::make_unique<CDBLocal>(CacheFilePath(companyId));
    // A file that cannot serve would fail every start the same way: it is set aside and rebuilt.
    if (const int opened = g_localStore->Open(); opened != -1) {
        QString reason;
        LocalFileState state = opened == 0 ? g_localStore->CheckAtStart(reason) : LocalFileState::Sound;
        if (state == LocalFileState::Unreadable || state == LocalFileState::Busy) {
            // Held by another program or unreadable now: nothing to rebuild, and nothing moved.
            ShowMessageBox(state == LocalFileState::Busy ? CacheFileHeldText(g_localStore->Path(), reason) : reason,
                           QStringLiteral("打开缓存文件失败"), MB_OK | MB_ICONERROR);
            g_localStore.reset();
            return false;
        }
        if (state == LocalFileState::Sound) {
            g_localStore->SetBusyTimeout(kCacheFileBusyMs);
            FailureIsHarmless(g_localStore->UpgradeDB());
            for (const QString& notice : g_localStore->TakeNotices())
                ShowMessageBox(notice, QStringLiteral("提示"), MB_OK);
            // Another company's file in this one's place (a restored backup, a copied folder):
            // its sync marks would have this company's rows copied from the other's times.
            state = g_localStore->CheckCompany(companyId, reason);
            if (state == LocalFileState::Sound)
                return true;
        }
        QString told;
        const bool rebuilt = RebuildCacheFile(*g_localStore, companyId, state, reason, told);
        ShowMessageBox(told, kCacheRebuiltCaption, MB_OK | (rebuilt ? MB_ICONWARNING : MB_ICONERROR));
        if (!rebuilt)
            g_localStore.reset();
        return rebuilt;
    }
    QString caption;
    if (!BuildCacheFile(*g_localStore, companyId, caption)) {
        ShowMessageBox(g_localStore->GetLastErrorText(), caption, MB_OK);
        g_localStore.reset();
        return false;
    }
    return true;
}

bool CTesselApp::RunSplash()
{
    CDlgSplash splash(g_localStore.get());
    if (instance)
        instance->SetActivationWindow(&splash);
    splash.exec();
    cacheLoaded = splash.Loaded();
    syncComplete = splash.FailedSteps() == 0;
    return cacheLoaded;
}

bool CTesselApp::RunSession()
{
    CTesselDlg mainDlg;
    g_mainDlg = &mainDlg;
    if (instance)
        instance->SetActivationWindow(&mainDlg);
    // A skin without the branch selector ends the program at once.
    if (!mainDlg.OnInitDialog())
        return false;
    mainDlg.exec();
    return true;
}
