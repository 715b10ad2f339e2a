// The tessel executable.
#include "data/remotesettings.h"
#include "data/text/textutil.h"
#include "platform/appdir.h"

#include "admin/adminpages.h"
#include "members/memberspages.h"
#include "library/librarypages.h"
#include "school/schoolpages.h"
#include "app/loginflow.h"
#include "app/tesselapp.h"
#include "ui/qtdialogs.h"
#include "ui/serverwaitindicator.h"

#include <QApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {
// tessel --configure [--host H] [--port P] [--database D] [--user U]
// The password is read from standard input, so it never stands on a command line.
int Configure(const QStringList& args)
{
    // Loading first means an option left off the command line keeps its stored value; only the
    // password is always asked for again.
    RemoteSettings s = LoadRemoteSettings();
    // The bound leaves room for a value, so an option standing last without one is ignored. With
    // "--configure --host h", index 1 matches nothing and moves on by one, then index 2 takes
    // index 3 as the host.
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
        // Steps over the value just used, so it is not itself read as an option.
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
    // Handled before QApplication exists, so configuring needs no display.
    if (args.contains(QStringLiteral("--configure")))
        return Configure(args);

    // Qt requires this object before any widget; declared ahead of app, it is also destroyed after
    // it.
    QApplication qtApp(argc, argv);
    InstallQtDialogs();
    InstallServerWaitIndicator();
    InstallQtTranslations();
    InstallLoginBenchDriver();
    RegisterAdminPages();
    RegisterMembersPages();
    RegisterLibraryPages();
    RegisterSchoolPages();
    CTesselApp app;
    app.InitInstance();
    // The process exit code comes from here, not from InitInstance.
    return app.ExitInstance();
}
