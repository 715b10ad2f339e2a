// Login OK to the main window for a company of 50,000 members and 50,000 cards (or the count
// given) with a warm cache file, timed in the real tessel executable: it runs in a program
// folder of its own with a remembered login, presses OK itself (TESSEL_BENCH_LOGIN) and stamps
// the press and the main window's first paint. Against it, a raw side doing the same work by
// hand in a process of its own: the staff row over the raw C API and its bcrypt check, the
// branches and the sync's questions, one prepared statement per cache table filling the same
// records, a bare window painted. Each peak of memory is read from outside (wait4's
// ru_maxrss). Before them, the first login of a new workstation, which builds the cache file.
#include "benchlogin.h"
#include "benchstores.h"
#include "pairbench.h"
#include "rawcacheload.h"

#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/remotesettings.h"
#include "data/passwordhash.h"
#include "data/records/records_staff.h"
#include "data/text/textutil.h"
#include "local/dblocal.h"
#include "platform/appdir.h"
#include "platform/msgbox.h"
#include "platform/protect.h"
#include "shell/cachefiles.h"
#include "support/app_globals.h"

#include <mysql.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <crypt.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Members, and as many cards: 50,000 unless the command line gives another count.
int g_members = 50000;
constexpr int kCompany = 1;
constexpr const char* kCompanyName = "大公司";
constexpr const char* kUser = "admin";
constexpr const char* kPassword = "bench-login-1";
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

// The company on the server: its row and settings, the administrator whose login the
// workstation remembers, five branches, 200 card types, the members and cards last
// edited long before the login, so that the start-up sync finds nothing new.
void FillServer(CDBRemote& s)
{
    Exec(s, "set max_recursive_iterations = 10000000");
    Exec(s, "replace into sysconfig(name, value) values('minVer', '2.97N')");
    Exec(s, StrFormat("insert into companys(cmp_uCompId, cmp_strCompName) values(%d, '%s')", kCompany, kCompanyName));
    Exec(s, StrFormat("insert into t_teacher(uTeacherId, uCompId, strCardId, strName, strPwd, uStatu, bAllowLogin,"
                      " strLibId, uDefaultLibId, uRoleId, strRoleName, strRoleValue) values(1, %d, 'JG001', '%s',"
                      " '%s', 0, 1, '', %d, 1, '超级用户', repeat('1', 200))",
                      kCompany, kUser, HashPassword(QString::fromUtf8(kPassword)).c_str(), kBranch));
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
                      g_members, kCompany));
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
                      g_members, kCompany));
}

// The state the login window leaves, for the raw side's records.
void LoggedIn()
{
    pairbench::LogInAsAdmin(kCompany, QString::fromUtf8(kCompanyName), kBranch);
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

// A window that stamps its first painted frame and ends the event loop.
class PaintedWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent* e) override
    {
        QWidget::paintEvent(e);
        if (painted)
            return;
        painted = true;
        QTimer::singleShot(0, this, [] {
            pairbench::PrintStamp("painted");
            QCoreApplication::quit();
        });
    }

private:
    bool painted = false;
};

// The raw side: the staff row and its hash by the raw C API and crypt_rn, the branches and the
// sync's questions over the same connection, the cache tables by prepared statements into the
// same records, a bare window painted.
int RawChild(const char* folder)
{
    UseProgramFolder(folder);
    QApplication app(g_argc, g_argv);
    LoggedIn();
    const RemoteSettings settings = LoadRemoteSettings();
    PaintedWindow window;
    pairbench::PrintStamp("pressed");
    MYSQL* c = mysql_init(nullptr);
    if (!mysql_real_connect(c, settings.host.toUtf8().constData(), settings.user.toUtf8().constData(),
                            settings.password.toUtf8().constData(), settings.database.toUtf8().constData(),
                            static_cast<unsigned>(settings.port), nullptr, 0))
        Die(mysql_error(c));
    auto query = [c](const std::string& sql) {
        if (mysql_real_query(c, sql.data(), sql.size()) != 0)
            Die(mysql_error(c));
        return mysql_store_result(c);
    };
    MYSQL_RES* staff = query(StrFormat("select * from t_teacher where strName='%s' and uCompId in (SELECT cmp_uCompId"
                                       " from companys where cmp_strCompName='%s')", kUser, kCompanyName));
    std::string hash;
    const unsigned pwdColumn = [&] {
        for (unsigned i = 0; i < mysql_num_fields(staff); ++i)
            if (std::strcmp(mysql_fetch_field_direct(staff, i)->name, "strPwd") == 0)
                return i;
        Die("no strPwd column");
    }();
    if (MYSQL_ROW row = mysql_fetch_row(staff); row && row[pwdColumn])
        hash = row[pwdColumn];
    mysql_free_result(staff);
    auto work = std::make_unique<crypt_data>();
    const char* out = crypt_rn(kPassword, hash.c_str(), work.get(), sizeof(crypt_data));
    if (!out || hash != out)
        Die("the raw side's password check failed");
    MYSQL_RES* res = query(StrFormat("select * from librarys where lb_uCompId=%d", kCompany));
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
                            "select * from press where ps_tmLstEdit>=now()"})
        mysql_free_result(query(ask));
    mysql_close(c);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(CacheFilePath(kCompany).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        Die("cannot open the cache file");
    pairbench::RawLoad(db, *g_appCache);
    sqlite3_close(db);
    size_t members = 0, cards = 0;
    for (const auto& [id, b] : g_appCache->branches) {
        members += b->members.size();
        cards += b->cards.size();
    }
    if (members != static_cast<size_t>(g_members) || cards != static_cast<size_t>(g_members))
        Die(StrFormat("the raw side holds %zu members and %zu cards", members, cards));
    window.resize(1280, 760);
    window.show();
    return app.exec();
}

// The remembered login the login window fills in: company, account and password.
void RememberLogin(const QString& folder)
{
    CDBLocal saved(folder + QStringLiteral("cfg.mdb"));
    if (saved.Create() != 0 || saved.CreateLoginInfoTable() != 0)
        Die("cannot make cfg.mdb");
    SavedLoginRec rec;
    rec.uUsrId = 1;
    rec.uCompId = kCompany;
    rec.strCompName = QString::fromUtf8(kCompanyName);
    rec.strUsrName = QString::fromUtf8(kUser);
    rec.strPwd = QString::fromUtf8(kPassword);
    rec.bRember = 1;
    NowText(0, rec.strLogTime, 0);
    if (saved.SaveLoginInfo(rec) != 0)
        Die("cannot remember the login");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "--raw") == 0) {
        g_members = std::atoi(argv[3]);
        return RawChild(argv[2]);
    }
    int pairs = 7;
    if (argc > 1)
        pairs = std::max(1, std::atoi(argv[1]));
    if (argc > 2)
        g_members = std::max(1, std::atoi(argv[2]));

    testsupport::AppGlobals globals;
    pairbench::BenchStores stores;
    if (!SaveRemoteSettings(stores.db->Settings()))
        Die("cannot write remote.ini");
    const QString shipped = QStringLiteral(TESSEL_SOURCE_DIR "/resources/");
    if (!QDir().mkpath(g_appDir + "skin/default/images") || !QDir().mkpath(g_appDir + "run"))
        Die("cannot make the program folder");
    QFile::setPermissions(g_appDir + "run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char* file : {"skin/default/leftTree.xml", "skin/default/top.xml", "init.dll", "main.dll", "view.dll"})
        if (QFile::exists(shipped + file) && !QFile::copy(shipped + file, g_appDir + file))
            Die(std::string("cannot copy ") + file);
    // The executable runs from the program folder: it takes the folder it lies in for its own.
    const QString exe = g_appDir + QStringLiteral("tessel");
    if (!QFile::copy(QStringLiteral(TESSEL_BINARY_DIR "/tessel"), exe))
        Die("cannot copy the tessel executable");
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FillServer(stores.admin);
    RememberLogin(g_appDir);

    const std::string folder = g_appDir.toStdString();
    const std::vector<std::string> childEnv = {
        "TESSEL_BENCH_LOGIN=1", "QT_QPA_PLATFORM=offscreen", "TESSEL_KEY_FILE=" + folder + "protect.key",
        "TESSEL_RUNTIME_DIR=" + folder + "run", "XDG_RUNTIME_DIR=" + folder + "run"};
    std::printf("load before: %s\n", pairbench::LoadNow().c_str());
    // The first login of a workstation builds the cache file from the server.
    const pairbench::ChildRun first = pairbench::RunStamped({exe.toStdString()}, childEnv);
    std::printf("first login of a workstation (cache file built): %.1f ms, peak memory %.1f MB  load %s\n",
                first.ms, first.peakKb / 1024.0, pairbench::LoadNow().c_str());
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        Die("cannot find the bench's own executable");
    self[n] = 0;
    const std::string name = StrFormat("login OK to main window painted, %d+%d", g_members, g_members);
    const pairbench::Figures login = pairbench::RunStampedPairs(name, pairs, {self, "--raw", folder, std::to_string(g_members)},
                                                                {exe.toStdString()}, childEnv);
    std::printf("program median %.1f ms (goal < 600 ms)\n", login.programMedianMs);
    std::printf("load after: %s\n", pairbench::LoadNow().c_str());
    return 0;
}
