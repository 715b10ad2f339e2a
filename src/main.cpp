// The tessel executable.
#include "data/remotesettings.h"
#include "data/textutil.h"
#include "platform/appdir.h"

#include "admin/libmanage.h"
#include "admin/loginlog.h"
#include "admin/mainpreview.h"
#include "admin/modifypwd.h"
#include "admin/objcls.h"
#include "admin/objsmanage.h"
#include "admin/syssettings.h"
#include "admin/usrsettings.h"
#include "app/dispatcher.h"
#include "app/tesseldlg.h"
#include "app/tesselapp.h"
#include "ui/qtdialogs.h"

#include <QApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {
// The pages and dialogs of the administration, opened by the main window's dispatcher.
void RegisterAdminPages()
{
    RegisterPage(PageSlot::Home, {.create = [](const NavRequest&) { return CreateHomePage(g_mainDlg, nullptr); }});
    RegisterPage(PageSlot::Branch, {.create = [](const NavRequest&) { return CreateBranchesPage(nullptr); }});
    RegisterPage(PageSlot::LoginLog, {.create = [](const NavRequest&) { return CreateLoginLogPage(nullptr); }});
    RegisterPage(PageSlot::Objs, {.create = [](const NavRequest&) { return CreateObjsManagePage(nullptr); }});
    RegisterModal(900, [](QWidget* parent, const NavRequest&) { RunUsrSettingsDialog(parent); });
    RegisterModal(930, [](QWidget* parent, const NavRequest&) { RunModifyPwdDialog(parent); });
    RegisterModal(980, [](QWidget* parent, const NavRequest&) {
        RunSysSettingsDialog(parent, [] {
            if (g_mainDlg)
                g_mainDlg->UpdateCompanyLabel();
        });
    });
    RegisterModal(1276, [](QWidget* parent, const NavRequest&) { RunObjClsDialog(parent); });
}

// tessel --configure [--host H] [--port P] [--database D] [--user U]
// The password is read from standard input, so it never stands on a command line.
int Configure(const QStringList& args)
{
    RemoteSettings s = LoadRemoteSettings();
    for (int i = 1; i + 1 < args.size(); ++i) {
        const QString& a = args[i];
        const QString& v = args[i + 1];
        if (a == QLatin1String("--host"))
            s.host = v;
        else if (a == QLatin1String("--port"))
            s.port = StrictAtoiW(v);
        else if (a == QLatin1String("--database"))
            s.database = v;
        else if (a == QLatin1String("--user"))
            s.user = v;
        else
            continue;
        ++i;
    }
    std::fprintf(stderr, "password for %s@%s: ", s.user.toUtf8().constData(), s.host.toUtf8().constData());
    std::string password;
    std::getline(std::cin, password);
    std::fprintf(stderr, "\n");
    s.password = QString::fromStdString(password);
    if (!SaveRemoteSettings(s)) {
        std::fprintf(stderr, "cannot write %s\n", RemoteSettingsPath().toUtf8().constData());
        return 1;
    }
    std::fprintf(stderr, "written %s\n", RemoteSettingsPath().toUtf8().constData());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    InitAppDir();
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QStringLiteral("--configure")))
        return Configure(args);

    QApplication qtApp(argc, argv);
    InstallQtDialogs();
    InstallQtTranslations();
    RegisterAdminPages();
    CTesselApp app;
    app.InitInstance();
    return app.ExitInstance();
}
