// The workstation's two files damaged between two starts of the real start-up (login window,
// cache file, splash, end of the run), against the real server: what the desk is told, whether
// the file is kept or set aside, and that what the server changed meanwhile is shown.
#include "app/dlglogin.h"
#include "app/tesselapp.h"
#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/passwordhash.h"
#include "data/records/records_cards.h"
#include "data/records/records_members.h"
#include "data/text/textutil.h"
#include "msg_recorder.h"
#include "platform/appdir.h"
#include "platform/protect.h"
#include "platform/worker.h"
#include "shell/cachefiles.h"
#include "shell/session.h"
#include "test_server.h"
#include "ui/lycombox.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::MsgRecorder;

constexpr int kMembers = 300;
constexpr int kRenamed = 7;    // a member the server renames between the starts
constexpr int kLostCard = 8;   // a card the server reports lost between the starts
const QString kCompany = QStringLiteral("晨光书苑");
const QString kUser = QStringLiteral("赵敏");
const QString kPassword = QStringLiteral("pass1");

// What one start showed the desk.
struct StartSeen {
    bool loggedIn = false, loaded = false;
    QStringList offered; // the login window's remembered users
    bool passwordFilled = false;
    QStringList captions, texts;
    int members = 0;
    QString renamedName;
    int lostCardStatus[2] = {-1, -1}; // the cards reported lost in rounds 1 and 2
    bool overridesFileModes = false;  // a child that writes read-only files all the same

    QString Told() const
    {
        QStringList lines;
        for (qsizetype i = 0; i < captions.size(); ++i)
            lines << captions[i] + ": " + texts[i];
        return lines.join(" | ");
    }
};

// One start as a clerk makes it: the login window (remember ticked), the cache file, the
// splash, then the end of the run.
StartSeen RunStart(CTesselApp& app, MsgRecorder& recorder)
{
    StartSeen seen;
    recorder.Clear();
    Session().ReplaceCache(std::make_unique<AppCache>());
    {
        CDlgLogin login;
        for (int i = 0; i < login.AccountCombo()->count(); ++i)
            seen.offered << login.AccountCombo()->itemText(i);
        seen.passwordFilled = !login.PasswordEdit()->text().isEmpty();
        login.CompanyEdit()->setText(kCompany);
        login.AccountCombo()->setEditText(kUser);
        login.PasswordEdit()->setText(kPassword);
        login.RememberCheck()->setChecked(true);
        login.OnOK();
        seen.loggedIn = login.result() == QDialog::Accepted;
    }
    if (seen.loggedIn && app.OpenCacheDatabase(Session().Cache().companyId))
        seen.loaded = app.RunSplash();
    if (seen.loaded) {
        const AppCache& cache = Session().Cache();
        if (const BranchCache* branch = cache.GetCurBranch())
            seen.members = static_cast<int>(branch->members.size());
        if (const MemberRec* m = cache.FindCurBranchMember(kRenamed))
            seen.renamedName = m->mem_strName;
        for (int round = 0; round < 2; ++round)
            if (const MemberCardRec* c = cache.FindCachedCard(kLostCard + round, 2))
                seen.lostCardStatus[round] = c->uStatu;
    }
    app.ExitInstance();
    for (const auto& shown : recorder.Shown()) {
        seen.captions << shown.caption;
        seen.texts << shown.text;
    }
    return seen;
}

QByteArray Line(const QString& text)
{
    return text.toUtf8().toBase64();
}

QString Unline(const QByteArray& line)
{
    return QString::fromUtf8(QByteArray::fromBase64(line));
}

// A start in a child process: the same test program, in the program folder it is given.
// Its findings go to its output, one "SEEN" line each.
TEST(FileDamageChild, OneStart)
{
    const QString folder = qEnvironmentVariable("TESSEL_DAMAGE_CHILD");
    if (folder.isEmpty())
        GTEST_SKIP() << "a start that the damage table runs in a child process";
    testsupport::AppGlobals globals;
    g_appDir = folder;
    InitCfgIniPath();
    SetProtectKeyPath(folder + QStringLiteral("protect.key"));
    // Under a file size limit a write past it fails with EFBIG instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    CTesselApp app;
    app.SetProgramFolder();
    MsgRecorder recorder;
    const StartSeen seen = RunStart(app, recorder);
    WaitForWorkers();
    QByteArray out = "SEEN\tstart\t" + QByteArray::number(seen.loggedIn) + "\t" + QByteArray::number(seen.loaded) +
                     "\t" + QByteArray::number(seen.passwordFilled) + "\t" + QByteArray::number(seen.members) + "\t" +
                     Line(seen.renamedName) + "\t" + QByteArray::number(seen.lostCardStatus[0]) + "\t" +
                     QByteArray::number(seen.lostCardStatus[1]) + "\n";
    for (const QString& user : seen.offered)
        out += "SEEN\toffered\t" + Line(user) + "\n";
    // Bit 1 of the effective capabilities: CAP_DAC_OVERRIDE.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("CapEff:") && (line.mid(7).trimmed().toULongLong(nullptr, 16) >> CAP_DAC_OVERRIDE) & 1)
                out += "SEEN\toverride\n";
    for (qsizetype i = 0; i < seen.captions.size(); ++i)
        out += "SEEN\ttold\t" + Line(seen.captions[i]) + "\t" + Line(seen.texts[i]) + "\n";
    fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    fflush(stdout);
}

enum class Damage {
    TruncatedEmpty,
    TruncatedHalf,
    ZeroedPage,
    GarbageInTable,
    GarbageInIndex,
    GarbageOverHeader,
    OtherProgram,
    ReadOnly,
    NoRoom,
    NewerVersion,
};
enum class Target { Cache, Logins };

const char* Name(Damage d)
{
    switch (d) {
    case Damage::TruncatedEmpty: return "truncated to 0";
    case Damage::TruncatedHalf: return "truncated to half";
    case Damage::ZeroedPage: return "a zeroed page";
    case Damage::GarbageInTable: return "garbage in a table";
    case Damage::GarbageInIndex: return "garbage in an index";
    case Damage::GarbageOverHeader: return "garbage over the header";
    case Damage::OtherProgram: return "another program's file";
    case Damage::ReadOnly: return "read-only";
    case Damage::NoRoom: return "no room to write";
    case Damage::NewerVersion: return "a newer version's file";
    }
    return "";
}

// The page size and the pages of a database file, read by the engine itself.
struct FileLayout {
    int pageSize = 0;
    std::map<std::string, int> rootPage;
    std::vector<int> memberLeaves; // the member table's leaf pages, in order
};

FileLayout ReadLayout(const QString& path)
{
    FileLayout layout;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        auto each = [db](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK)
                while (sqlite3_step(stmt) == SQLITE_ROW)
                    row(stmt);
            sqlite3_finalize(stmt);
        };
        each("PRAGMA page_size;", [&](sqlite3_stmt* s) { layout.pageSize = sqlite3_column_int(s, 0); });
        each("select name, rootpage from sqlite_master where rootpage > 0;", [&](sqlite3_stmt* s) {
            layout.rootPage[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] = sqlite3_column_int(s, 1);
        });
        each("select pageno from dbstat where name='member' and pagetype='leaf' order by pageno;",
             [&](sqlite3_stmt* s) { layout.memberLeaves.push_back(sqlite3_column_int(s, 0)); });
    }
    sqlite3_close(db);
    return layout;
}

void Overwrite(const QString& path, qint64 at, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray Garbage(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 17) % 251);
    return bytes;
}

// How a start in a child process is held back.
enum class Child { None, NoOverride, FileSizeLimit };

constexpr rlim_t kFileSizeLimit = 4096;

class FileDamage : public testsupport::RemoteStoreTest {
protected:
    // Each case is made in its own state: the suite's database put back, an empty program folder
    // holding remote.ini and init.dll, and the company's rows on the server.
    void SetUp() override {}
    void PrepareCase()
    {
        RemoteStoreTest::SetUp();
        InitCfgIniPath();
        app.SetProgramFolder();
        ASSERT_TRUE(QFile::copy(TESSEL_SOURCE_DIR "/resources/init.dll", g_initScriptPath));
        for (const char* table : {"librarys", "MemType", "member", "memBkCards", "t_teacher", "press"})
            ASSERT_EQ(Exec(std::string("DELETE FROM ") + table), 0);
        ASSERT_EQ(Exec("DELETE FROM companys WHERE cmp_uCompId = 1"), 0);
        ASSERT_EQ(Exec("INSERT INTO companys (cmp_uCompId, cmp_strCompName) VALUES (1, '晨光书苑')"), 0);
        ASSERT_EQ(Exec("INSERT INTO librarys (lb_uId, lb_uCompId, lb_strName) VALUES (2, 1, '总馆')"), 0);
        ASSERT_EQ(Exec("INSERT INTO MemType (mt_uId, mt_uLibId, mt_uCompId, mt_strName) VALUES (1, 2, 1, '月卡')"), 0);
        ASSERT_EQ(Exec(StrFormat("INSERT INTO t_teacher (uCompId, uTeacherId, strName, strPwd, uRoleId, bAllowLogin,"
                                 " strLibId, uDefaultLibId) VALUES (1, 1, '赵敏', '%s', 2, 1, ',2,', 2)",
                                 HashPassword(kPassword).c_str())),
                  0);
        std::string members, cards;
        for (int i = 1; i <= kMembers; ++i) {
            members += StrFormat("%s(%d, 1, 2, '会员%03d', '%s地址很长的一段文字用来占满页面')", i > 1 ? "," : "", i,
                                 i, std::string(40, 'x').c_str());
            cards += StrFormat("%s(%d, 1, 2, %d, 0, '2999-01-01', 1)", i > 1 ? "," : "", i, i);
        }
        ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName, mem_strRemark) VALUES " +
                       members),
                  0);
        ASSERT_EQ(Exec("INSERT INTO memBkCards (uId, uCompId, uLibId, uMemId, uStatu, strExpDate, uTypeId) VALUES " +
                       cards),
                  0);
    }
    void TearDown() override
    {
        WaitForWorkers();
        g_localStore.reset();
        Session().ReplaceCache(std::make_unique<AppCache>());
    }

    QString PathOf(Target t) const
    {
        return t == Target::Cache ? CacheFilePath(1) : g_appDir + QStringLiteral("cfg.mdb");
    }
    int SetAside(Target t) const
    {
        const QFileInfo file(PathOf(t));
        QStringList aside = file.dir().entryList({file.fileName() + ".damaged-*"}, QDir::Files);
        return static_cast<int>(aside.filter(QRegularExpression("\\d$")).size());
    }

    void Damage(Target t, Damage d)
    {
        const QString path = PathOf(t);
        const FileLayout layout = ReadLayout(path);
        ASSERT_GT(layout.pageSize, 0);
        auto pageAt = [&](int page) { return qint64(page - 1) * layout.pageSize; };
        // The member key index and the card table's member index; cfg.mdb's one table and key.
        const int indexRoot = layout.rootPage.at(t == Target::Cache ? "sqlite_autoindex_member_1" : "sqlite_autoindex_loginInfo_1");
        const int cardIndexRoot = t == Target::Cache ? layout.rootPage.at("membkcards_uMemId") : indexRoot;
        const int tablePage = t == Target::Cache ? layout.memberLeaves.at(layout.memberLeaves.size() / 2)
                                                 : layout.rootPage.at("loginInfo");
        QFile file(path);
        switch (d) {
        case Damage::TruncatedEmpty:
            ASSERT_TRUE(file.resize(0));
            break;
        case Damage::TruncatedHalf:
            ASSERT_TRUE(file.resize(file.size() / 2));
            break;
        case Damage::ZeroedPage:
            Overwrite(path, pageAt(indexRoot), QByteArray(layout.pageSize, '\0'));
            break;
        case Damage::GarbageInTable:
            Overwrite(path, pageAt(tablePage) + 8, Garbage(layout.pageSize / 2));
            break;
        case Damage::GarbageInIndex:
            Overwrite(path, pageAt(cardIndexRoot), Garbage(layout.pageSize));
            break;
        case Damage::GarbageOverHeader:
            Overwrite(path, 0, Garbage(100));
            break;
        case Damage::OtherProgram: {
            ASSERT_TRUE(QFile::remove(path));
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(other, "create table notes(id integer primary key, body text);"
                                          "insert into notes(body) values('another program''s notes');",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(other);
            break;
        }
        case Damage::ReadOnly:
            ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            break;
        case Damage::NoRoom:
            break; // the start runs under a file-size limit
        case Damage::NewerVersion: {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, t == Target::Cache ? "update DBINFO set strValue='12' where iKey=1;"
                                                          : "PRAGMA user_version=3;",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
            break;
        }
        }
    }

    // The same start in a child process of this program, held back as asked. The limit is set,
    // and the capability dropped, by a tool that then starts this program; the child is
    // spawned, not forked: a fork of this process, which has threads, is a copy that
    // ThreadSanitizer cannot follow until it starts the program.
    StartSeen RunStartInChild(Child how)
    {
        std::vector<std::string> args;
        if (how == Child::FileSizeLimit)
            args = {"prlimit", "--fsize=" + std::to_string(kFileSizeLimit) + ":" + std::to_string(kFileSizeLimit), "--"};
        else // root writes a read-only file anyway; without this capability it cannot
            args = {"setpriv", "--bounding-set", "-dac_override", "--"};
        args.push_back(QCoreApplication::applicationFilePath().toStdString());
        args.push_back("--gtest_filter=FileDamageChild.OneStart");
        const std::string folder = "TESSEL_DAMAGE_CHILD=" + g_appDir.toStdString();
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (char** e = environ; *e; ++e)
            envp.push_back(*e);
        envp.push_back(const_cast<char*>(folder.c_str()));
        envp.push_back(nullptr);
        int out[2];
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        EXPECT_EQ(spawned, 0) << argv[0];
        QByteArray output;
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            output.append(buffer, n);
        }
        close(out[0]);
        int status = -1;
        if (spawned == 0) {
            EXPECT_EQ(waitpid(pid, &status, 0), pid);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        StartSeen seen;
        for (const QByteArray& line : output.split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f.size() < 2 || f[0] != "SEEN")
                continue;
            if (f[1] == "start" && f.size() == 9) {
                seen.loggedIn = f[2] == "1";
                seen.loaded = f[3] == "1";
                seen.passwordFilled = f[4] == "1";
                seen.members = f[5].toInt();
                seen.renamedName = Unline(f[6]);
                seen.lostCardStatus[0] = f[7].toInt();
                seen.lostCardStatus[1] = f[8].toInt();
            } else if (f[1] == "override") {
                seen.overridesFileModes = true;
            } else if (f[1] == "offered" && f.size() == 3) {
                seen.offered << Unline(f[2]);
            } else if (f[1] == "told" && f.size() == 4) {
                seen.captions << Unline(f[2]);
                seen.texts << Unline(f[3]);
            }
        }
        return seen;
    }

    // Round 1 before the first start after the damage, round 2 between it and the next.
    void ChangeOnServer(int round)
    {
        ASSERT_EQ(Exec(StrFormat("UPDATE member SET mem_strName='%s', mem_strEditDate=NOW() WHERE mem_uCompId=1"
                                 " AND mem_uLibId=2 AND mem_uId=%d",
                                 RenamedTo(round).toUtf8().constData(), kRenamed)),
                  0);
        ASSERT_EQ(Exec(StrFormat("UPDATE memBkCards SET uStatu=1, strEditDate=NOW() WHERE uCompId=1 AND uLibId=2"
                                 " AND uId=%d",
                                 LostCard(round))),
                  0);
    }
    static QString RenamedTo(int round) { return QStringLiteral("改名会员%1").arg(round); }
    static int LostCard(int round) { return kLostCard + round - 1; }

    CTesselApp app;
    MsgRecorder recorder;
};

const QString kRebuilt = QStringLiteral("缓存文件损坏");
const QString kNote = QStringLiteral("提示");

// Damage x file: the start after the damage (the first) and the next one (later). The server
// changes a member and a card before each. Every start logs in and loads all members; told
// is the captions of what the desk is shown, aside how many files stand aside after the start;
// a start shows every server change made before it unless it told the desk it may not.
TEST_F(FileDamage, EveryDamageOfEitherFileBetweenTwoStartsLosesNothingAndShowsTheServersChanges)
{
    struct Case {
        Target target;
        enum Damage damage;
        QStringList toldFirst;
        int asideFirst;
        bool firstShowsChanges;
        QStringList toldLater;
        int asideLater;
    };
    const QStringList none;
    const Case cases[] = {
        {Target::Cache, Damage::TruncatedEmpty, {kRebuilt}, 1, true, none, 1},
        {Target::Cache, Damage::TruncatedHalf, {kRebuilt}, 1, true, none, 1},
        {Target::Cache, Damage::ZeroedPage, {kRebuilt}, 1, true, none, 1},
        {Target::Cache, Damage::GarbageInTable, {kRebuilt}, 1, true, none, 1},
        {Target::Cache, Damage::GarbageInIndex, {kRebuilt}, 1, true, none, 1},
        {Target::Cache, Damage::GarbageOverHeader, {kRebuilt}, 1, true, none, 1},
        {Target::Cache, Damage::OtherProgram, {kRebuilt}, 1, true, none, 1},
        {Target::Cache, Damage::ReadOnly, {kRebuilt}, 1, true, none, 1},
        {Target::Cache, Damage::NoRoom, {kNote, kNote}, 0, false, none, 0},
        {Target::Cache, Damage::NewerVersion, {kRebuilt}, 1, true, none, 1},
        {Target::Logins, Damage::TruncatedEmpty, {kNote}, 1, true, none, 1},
        {Target::Logins, Damage::TruncatedHalf, {kNote}, 1, true, none, 1},
        {Target::Logins, Damage::ZeroedPage, {kNote}, 1, true, none, 1},
        {Target::Logins, Damage::GarbageInTable, {kNote}, 1, true, none, 1},
        {Target::Logins, Damage::GarbageInIndex, {kNote}, 1, true, none, 1},
        {Target::Logins, Damage::GarbageOverHeader, {kNote}, 1, true, none, 1},
        {Target::Logins, Damage::OtherProgram, {kNote}, 1, true, none, 1},
        {Target::Logins, Damage::ReadOnly, {kNote}, 0, true, none, 0},
        {Target::Logins, Damage::NoRoom, {kNote, kNote}, 0, false, none, 0},
        {Target::Logins, Damage::NewerVersion, {kNote}, 1, true, none, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.target == Target::Cache ? "cache file, " : "cfg.mdb, ") << Name(c.damage));
        PrepareCase();
        const StartSeen made = RunStart(app, recorder);
        ASSERT_TRUE(made.loaded) << made.Told().toStdString();
        ASSERT_TRUE(made.captions.isEmpty()) << made.Told().toStdString();
        Damage(c.target, c.damage);

        ChangeOnServer(1);
        const Child child = c.damage == Damage::NoRoom     ? Child::FileSizeLimit
                            : c.damage == Damage::ReadOnly ? Child::NoOverride
                                                           : Child::None;
        const StartSeen first = child == Child::None ? RunStart(app, recorder) : RunStartInChild(child);
        if (child == Child::NoOverride && first.overridesFileModes) {
            std::cout << "skipped " << Name(c.damage) << ": this process may not drop CAP_DAC_OVERRIDE, so a read-only"
                      << " file is written all the same\n";
            continue;
        }
        EXPECT_EQ(SetAside(c.target), c.asideFirst);
        QFile(PathOf(c.target)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ChangeOnServer(2);
        const StartSeen later = RunStart(app, recorder);
        EXPECT_EQ(SetAside(c.target), c.asideLater);

        for (const auto& [start, seen, told] : {std::tuple{"first", &first, &c.toldFirst},
                                                 std::tuple{"later", &later, &c.toldLater}}) {
            SCOPED_TRACE(start);
            EXPECT_TRUE(seen->loggedIn);
            EXPECT_TRUE(seen->loaded);
            EXPECT_EQ(seen->members, kMembers);
            EXPECT_EQ(seen->captions.join(",").toStdString(), told->join(",").toStdString()) << seen->Told().toStdString();
            // A file set aside is named where the desk can find it.
            for (const QString& text : seen->texts) {
                if (text.contains(".damaged-")) {
                    EXPECT_TRUE(text.contains(QFileInfo(PathOf(c.target)).dir().path())) << text.toStdString();
                }
            }
        }
        // What the server changed before a start is what the desk sees at that start.
        if (c.firstShowsChanges) {
            EXPECT_EQ(first.renamedName, RenamedTo(1));
            EXPECT_EQ(first.lostCardStatus[0], 1);
        }
        EXPECT_EQ(later.renamedName, RenamedTo(2));
        EXPECT_EQ(later.lostCardStatus[0], 1);
        EXPECT_EQ(later.lostCardStatus[1], 1);
        // The login remembered at a start is offered at the next, whatever became of the file.
        EXPECT_EQ(later.offered, QStringList{kUser});
        EXPECT_TRUE(later.passwordFilled);
        WaitForWorkers();
    }
}

} // namespace

namespace {

int UserVersion(const QString& path)
{
    int version = -1;
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "PRAGMA user_version;", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return version;
}

// A step the server fails (its table cannot be read) on a sound file: the file is kept, the
// desk is told that what it shows may be old, and the run does not mark the file closed in
// order, so the next start checks it whole before it trusts it.
TEST_F(FileDamage, AStepTheServerFailsKeepsASoundFileTellsTheDeskAndLeavesItToBeChecked)
{
    PrepareCase();
    const StartSeen made = RunStart(app, recorder);
    ASSERT_TRUE(made.loaded) << made.Told().toStdString();
    EXPECT_EQ(UserVersion(CacheFilePath(1)), 0);

    ASSERT_EQ(Exec("ALTER TABLE t_teacher DROP COLUMN editDate"), 0);
    ChangeOnServer(1);
    const StartSeen failed = RunStart(app, recorder);
    EXPECT_TRUE(failed.loaded);
    EXPECT_EQ(failed.texts, QStringList{"从服务器同步数据时有 1 项未完成，本次显示的会员、书卡等信息可能不是最新的；下次启动时会再次同步。"}) << failed.Told().toStdString();
    EXPECT_EQ(failed.renamedName, RenamedTo(1));
    EXPECT_EQ(SetAside(Target::Cache), 0);
    EXPECT_EQ(UserVersion(CacheFilePath(1)), 1);
}

} // namespace
