// Login OK to the main window for a company of 50,000 members and 50,000 cards with a warm
// cache file: the program's chain (the cache file opened and checked, the splash's sync and
// load, the main window built and shown) against a raw side doing the same work by hand (one
// connection reading the branches, one prepared statement per cache table filling the same
// records, a bare window shown). Each login runs in a fresh process, as a real one does, and
// reports its peak memory (getrusage ru_maxrss) at the main window. Before them, the first
// login of a new workstation, which builds the cache file from the server.
#include "benchlogin.h"
#include "benchstores.h"
#include "pairbench.h"
#include "rawcacheload.h"

#include "admin/adminpages.h"
#include "app/tesseldlg.h"
#include "app/tesselapp.h"
#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/remotesettings.h"
#include "data/textutil.h"
#include "library/librarypages.h"
#include "members/memberspages.h"
#include "platform/appdir.h"
#include "platform/msgbox.h"
#include "platform/protect.h"
#include "platform/worker.h"
#include "school/schoolpages.h"
#include "shell/cachefiles.h"
#include "shell/pageregistry.h"
#include "support/app_globals.h"

#include <mysql.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kMembers = 50000;
constexpr int kCards = 50000;
constexpr int kCompany = 1;
constexpr int kBranch = 2;
using pairbench::Die;
// The arguments the children's application objects are made with.
int g_argc = 1;
char g_name[] = "bench_login";
char* g_argv[] = {g_name, nullptr};

void Exec(CDBRemote& s, const std::string& sql)
{
    if (s.ExecuteUtf8(sql) != 0)
        Die(s.GetLastErrorText().toStdString());
}

// The company on the server: five branches, 200 card types, the members and cards last
// edited long before the login, so that the start-up sync finds nothing new.
void FillServer(CDBRemote& s)
{
    Exec(s, "set max_recursive_iterations = 1000000");
    for (int b = 2; b <= 6; ++b)
        Exec(s, StrFormat("insert into librarys(lb_uId, lb_uCompId, lb_strName, lb_strShortName) values"
                          " (%d, %d, '分馆%d', '分%d')", b, kCompany, b, b));
    Exec(s, StrFormat("insert into MemType(mt_uCompId, mt_uLibId, mt_uId, mt_strName, mt_uYouXiaoQi, mt_tmEditDate)"
                      " with recursive n(i) as (select 1 union all select i + 1 from n where i < 200)"
                      " select %d, 2 + i %% 5, i, concat('月卡', i), 12, '2024-01-01 08:00:00' from n", kCompany));
    Exec(s, StrFormat("insert into member(mem_uId, mem_uLibId, mem_uCompId, mem_strCardId, mem_strName, mem_strJianPin,"
                      " mem_strBirth, mem_uSex, mem_strPhone, mem_strEmail, mem_dYuE, mem_strAddDate, mem_uAddOper,"
                      " mem_strAddOper, mem_strEditDate, mem_uEditOper, mem_strEditOper, strAddr, mem_strRemark)"
                      " with recursive n(i) as (select 1 union all select i + 1 from n where i < %d)"
                      " select i, 2 + i %% 5, %d, concat('HY', lpad(i, 8, '0')), concat('读者', i), concat('DZ', i),"
                      " date_add('2010-01-01', interval i %% 4000 day), i %% 2, concat('138', lpad(i, 8, '0')),"
                      " concat('r', i, '@example.com'), (i %% 1000) / 10, date_add('2020-01-01', interval i %% 1500 day),"
                      " 1 + i %% 4, concat('管理员', i %% 4),"
                      " date_add('2024-01-01 08:00:00', interval i * 37 %% 31536000 second), 1 + i %% 4,"
                      " concat('管理员', i %% 4), concat('某市某路', i, '号'), if(i %% 20 = 0, '常来', '') from n",
                      kMembers, kCompany));
    Exec(s, StrFormat("insert into memBkCards(uId, uCompId, uLibId, uMemId, strMemCId, strMemName, strJianPin, uMemSex,"
                      " strMemPhone, uTypeId, strTpName, uStatu, uLeftTimes, strAddDate, uAddOper, strAddOper,"
                      " strExpDate, strEditDate, uEditOper, strEditOper)"
                      " with recursive n(i) as (select 1 union all select i + 1 from n where i < %d)"
                      " select i, %d, 2 + i %% 5, i, concat('HY', lpad(i, 8, '0')), concat('读者', i), concat('DZ', i),"
                      " i %% 2, concat('138', lpad(i, 8, '0')), 1 + i %% 40, concat('月卡', i %% 40), i %% 7 = 0, 10,"
                      " date_add('2020-01-01', interval i %% 1500 day), 1 + i %% 4, concat('管理员', i %% 4),"
                      " if(i %% 10 = 0, '2023-06-30', date_add('2027-01-01', interval i %% 900 day)),"
                      " date_add('2024-01-01 08:00:00', interval i * 53 %% 31536000 second), 1 + i %% 4,"
                      " concat('管理员', i %% 4) from n",
                      kCards, kCompany));
}

// The state the login window leaves: the account, the company, the branch.
void LoggedIn()
{
    pairbench::LogInAsAdmin(kCompany, QStringLiteral("大公司"), kBranch);
}

// A child's program folder: the parent's (remote.ini, the protection key, the skin, init.dll).
void UseProgramFolder(const char* folder)
{
    g_appDir = QString::fromUtf8(folder);
    InitCfgIniPath();
    SetProtectKeyPath(g_appDir + QStringLiteral("protect.key"));
    SetMsgBoxHandler([](const QString& text, const QString&, int) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return IDOK;
    });
}

// The program: login OK to the main window shown.
int ProgramChild(const char* folder)
{
    UseProgramFolder(folder);
    QApplication app(g_argc, g_argv);
    RegisterAdminPages();
    RegisterMembersPages();
    RegisterLibraryPages();
    RegisterSchoolPages();
    LoggedIn();
    CTesselApp tessel;
    tessel.SetProgramFolder();
    std::unique_ptr<CTesselDlg> main;
    const double ms = pairbench::TimeMs([&] {
        if (!tessel.OpenCacheDatabase(kCompany) || !tessel.RunSplash())
            Die("the start-up failed");
        main = std::make_unique<CTesselDlg>();
        g_mainDlg = main.get();
        if (!main->OnInitDialog())
            Die("the main window failed");
        main->show();
        QCoreApplication::processEvents();
    });
    size_t members = 0, cards = 0;
    for (const auto& [id, b] : g_appCache->branches) {
        members += b->members.size();
        cards += b->cards.size();
    }
    if (members != kMembers || cards != kCards)
        Die(StrFormat("the cache holds %zu members and %zu cards", members, cards));
    const long peak = pairbench::PeakRssKb();
    WaitForWorkers();
    main.reset();
    g_mainDlg = nullptr;
    tessel.ExitInstance();
    pairbench::ReportChildRun(ms, peak);
    return 0;
}

// The raw side: the branches over one connection, the cache tables by prepared statements
// into the same records, a bare window shown.
int RawChild(const char* folder)
{
    UseProgramFolder(folder);
    QApplication app(g_argc, g_argv);
    LoggedIn();
    const RemoteSettings settings = LoadRemoteSettings();
    std::unique_ptr<QWidget> window;
    const double ms = pairbench::TimeMs([&] {
        MYSQL* c = mysql_init(nullptr);
        if (!mysql_real_connect(c, settings.host.toUtf8().constData(), settings.user.toUtf8().constData(),
                                settings.password.toUtf8().constData(), settings.database.toUtf8().constData(),
                                static_cast<unsigned>(settings.port), nullptr, 0))
            Die(mysql_error(c));
        const std::string sql = StrFormat("select * from librarys where lb_uCompId=%d", kCompany);
        if (mysql_real_query(c, sql.data(), sql.size()) != 0)
            Die(mysql_error(c));
        MYSQL_RES* res = mysql_store_result(c);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            const int id = row[0] ? std::atoi(row[0]) : 0;
            auto& b = g_appCache->branches[id];
            b = std::make_unique<BranchCache>(id);
            b->branch = std::make_unique<BranchRec>();
        }
        mysql_free_result(res);
        // The sync's questions: the server's time, then each kind changed since the last run.
        for (const char* ask : {"select now()",
                                "select * from MemType where mt_uCompId=1 and mt_tmEditDate>=now()",
                                "select * from member where mem_uCompId=1 and mem_strEditDate>=now()",
                                "select * from memBkCards where uCompId=1 and strEditDate>=now()",
                                "select * from t_teacher where uCompId=1 and editDate>=now()",
                                "select * from press where ps_tmLstEdit>=now()"}) {
            if (mysql_query(c, ask) != 0)
                Die(mysql_error(c));
            mysql_free_result(mysql_store_result(c));
        }
        mysql_close(c);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(CacheFilePath(kCompany).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            Die("cannot open the cache file");
        pairbench::RawLoad(db, *g_appCache);
        sqlite3_close(db);
        window = std::make_unique<QWidget>();
        window->resize(1280, 760);
        window->show();
        QCoreApplication::processEvents();
    });
    const long peak = pairbench::PeakRssKb();
    window.reset();
    pairbench::ReportChildRun(ms, peak);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--program") == 0)
        return ProgramChild(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--raw") == 0)
        return RawChild(argv[2]);
    int pairs = 7;
    if (argc > 1)
        pairs = std::max(1, std::atoi(argv[1]));

    testsupport::AppGlobals globals;
    pairbench::BenchStores stores;
    if (!SaveRemoteSettings(stores.db->Settings()))
        Die("cannot write remote.ini");
    const QString shipped = QStringLiteral(TESSEL_SOURCE_DIR "/resources/");
    if (!QDir().mkpath(g_appDir + "skin/default"))
        Die("cannot make the skin folder");
    for (const char* file : {"skin/default/leftTree.xml", "skin/default/top.xml", "init.dll", "main.dll", "view.dll"})
        if (QFile::exists(shipped + file) && !QFile::copy(shipped + file, g_appDir + file))
            Die(std::string("cannot copy ") + file);
    FillServer(stores.admin);

    const std::string folder = g_appDir.toStdString();
    // The first login of a workstation builds the cache file from the server.
    const pairbench::ChildRun first = pairbench::RunChild("--program " + folder);
    std::printf("first login of a workstation (cache file built): %.1f ms, peak memory %.1f MB\n", first.ms,
                first.peakKb / 1024.0);
    const pairbench::Figures login =
        pairbench::RunChildren("login OK to main window, warm cache file", pairs, "--raw " + folder, "--program " + folder);
    std::printf("login of %d members and %d cards: program median %.1f ms (goal < 600 ms)\n", kMembers, kCards,
                login.programMedianMs);
    return 0;
}
