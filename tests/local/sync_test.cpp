// The start-up synchronisation and the start-up cache load, against the real server and
// temporary cache files.
#include "data/store/cardstore.h"
#include "data/store/memberstore.h"
#include "local_fixture.h"
#include "msg_recorder.h"
#include "test_server.h"

#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/records/records_cards.h"
#include "data/records/records_members.h"
#include "local/datatransfer.h"
#include "local/localcache.h"
#include "data/remotesettings.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "platform/inifile.h"
#include "platform/messages.h"
#include "shell/session.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

namespace {

const char* const kOld = "2024-05-01 10:00:00";

// Company 1 with branches 2 and 3; company 9 is someone else's. Edit times are old or NULL,
// so that only the tests' own changes are new.
const char* const kSeed[] = {
    "INSERT INTO librarys (lb_uId, lb_uCompId, lb_strName) VALUES (2, 1, '总馆'), (3, 1, '分馆'), (4, 9, '他馆')",
    "INSERT INTO MemType (mt_uId, mt_uLibId, mt_uCompId, mt_strName, mt_fZheKou, mt_tmEditDate) VALUES"
    " (1, 2, 1, '月卡', 0.8, '2024-05-01 10:00:00'), (2, 3, 1, '年卡', 1, NULL), (1, 4, 9, '外卡', 1, NULL)",
    "INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName, mem_strPwd, mem_strEditDate) VALUES"
    " (101, 1, 2, '张三', '$2b$10$abcdefghijklmnopqrstuuZ4bVbC3nlG5Ugm4hXJrK0uLZ5O9Cp7a', '2024-05-01 10:00:00'),"
    " (102, 1, 3, '李四', '', NULL), (103, 9, 4, '外人', '', NULL)",
    "INSERT INTO memBkCards (uId, uCompId, uLibId, uMemId, strMemName, uStatu, uLeftTimes, strExpDate, strEditDate)"
    " VALUES (1, 1, 2, 101, '张三', 0, 5, '2999-01-01', '2024-05-01 10:00:00'),"
    " (2, 1, 2, 101, '张三', 9, 0, '2999-01-01', '2024-05-01 10:00:00'),"
    " (1, 1, 3, 102, '李四', 1, 3, '2999-01-01', NULL), (1, 9, 4, 103, '外人', 0, 1, '2999-01-01', NULL)",
    "INSERT INTO t_teacher (uTeacherId, uCompId, strName, strPhone, strPwd, strRoleValue, editDate) VALUES"
    " (1, 1, '王老师', '13900000001', '$2b$10$abcdefghijklmnopqrstuuZ4bVbC3nlG5Ugm4hXJrK0uLZ5O9Cp7a', '111',"
    " '2024-05-01 10:00:00'), (1, 9, '外师', '13900000009', 'x', '', NULL)",
    "INSERT INTO press (ps_uId, ps_strName, ps_strJianPin, ps_tmLstEdit) VALUES"
    " (1, '  人民出版社 ', 'x', '2024-05-01 10:00:00'), (2, '作家出版社', '', NULL)",
};

// Checks the shape alone, not the ranges: a month of 99 would pass. An empty text or an error text
// from Scalar fails, which is what the callers need in order to tell a stored time from none.
bool IsTime(const std::string& text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    return form.match(QString::fromStdString(text)).hasMatch();
}

// Pairs a seeded server with a fresh cache file for each test. Exec and Scalar talk to the server,
// Local reads the cache, and Sync carries the rows from the one to the other. A test typically
// syncs once for a baseline, changes the server, syncs again and compares both sides.
class StartupSync : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the Exec calls below need the server
        // connection. The tables are then emptied before seeding, so rows from an earlier test
        // cannot alter the expected counts.
        RemoteStoreTest::SetUp();
        for (const char* table : {"librarys", "MemType", "member", "memBkCards", "t_teacher", "press"})
            ASSERT_EQ(Exec(std::string("DELETE FROM ") + table), 0) << table;
        for (const char* sql : kSeed)
            ASSERT_EQ(Exec(sql), 0) << sql;
        ASSERT_TRUE(dir.isValid());
        cache = std::make_unique<CDBLocal>(dir.filePath("comp1.cach"));
        ASSERT_EQ(cache->Create(), 0);
        ASSERT_EQ(cache->RunScript(localtest::InitScriptPath()), 0);
        // Gives the cache the version 11 under key 1. It is the one row in DBINFO before the first
        // sync, and the row counts in the tests include it.
        ASSERT_EQ(cache->ExecuteUtf8("replace into DBINFO(iKey,strValue)values(1,11)"), 0);
    }
    std::unique_ptr<CDataTransfer> Engine()
    {
        // Each engine gets a connection of its own but borrows the fixture's cache, so it must not
        // outlive the fixture. The numbers 1 and 2 match the seed's company 1 and its branch 2.
        return std::make_unique<CDataTransfer>(std::shared_ptr<CDBRemote>(Connect()), cache.get(), 1, 2,
                                               WindowHandle::None);
    }
    // Runs one synchronisation and returns the row counts, indexed by the kSync keys. The hook is
    // called with a kind's key after that kind's rows have been read, which lets a test change the
    // server at an exact point of the run.
    std::array<int, 10> Sync(std::function<void(int)> afterRead = {})
    {
        auto engine = Engine();
        engine->afterRead = std::move(afterRead);
        // EXPECT_EQ rather than ASSERT_EQ, because GoogleTest's ASSERT macros return without a
        // value and this function has to return one.
        EXPECT_EQ(engine->SyncCache(), 0);
        return engine->copied;
    }
    std::string Local(const std::string& sql) { return localtest::Scalar(*cache, sql); }

    // Declared before the cache so that it is destroyed after it: the database is closed before
    // its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<CDBLocal> cache;
};

// The seed has rows of company 9 among the card types, members, cards and teachers, so the counts
// below would be higher if the company filter were lost. Presses have no company column, and both
// of them come.
TEST_F(StartupSync, AFirstSyncCopiesTheCompanysRowsAndStoresEveryWatermark)
{
    const std::array<int, 10> copied = Sync();
    EXPECT_EQ(copied[kSyncCardTypes], 2);
    EXPECT_EQ(copied[kSyncMembers], 2);
    EXPECT_EQ(copied[kSyncCards], 3); // two written, the cancelled one only removed
    EXPECT_EQ(copied[kSyncTeachers], 1);
    EXPECT_EQ(copied[kSyncPresses], 2);

    // Rows without an edit time come too; the other company's never.
    EXPECT_EQ(Local("select group_concat(mt_uLibId || ':' || mt_strName) from (select * from memtype order by mt_uLibId)"),
              "2:月卡,3:年卡");
    EXPECT_EQ(Local("select group_concat(mem_uId) from (select * from member order by mem_uId)"), "101,102");
    EXPECT_EQ(Local("select group_concat(uLibId || ':' || uId) from (select * from membkcards order by uLibId)"),
              "2:1,3:1");
    EXPECT_EQ(Local("select strName from t_teacher"), "王老师");
    // The server's name has spaces around it and its short code is 'x'. The cache must hold the
    // trimmed name and a code made from the pinyin initials of its five characters, RMCBS, not the
    // server's code.
    EXPECT_EQ(Local("select ps_strName || '/' || ps_strJianPin from press where ps_uId=1"), "人民出版社/RMCBS");
    EXPECT_EQ(Local("select count(*) from press"), "2");

    // No password, not even a hash, reaches the cache file.
    EXPECT_EQ(Local("select count(*) from t_teacher where strPwd<>''"), "0");
    EXPECT_EQ(Local("select count(*) from member where mem_strPwd<>''"), "0");

    // Six rows are the version under key 1 and one time for each of the five kinds, under keys 2
    // to 6.
    EXPECT_EQ(Local("select count(*) from DBINFO"), "6");
    for (int key : {2, 3, 4, 5, 6})
        EXPECT_TRUE(IsTime(Local("select strValue from DBINFO where iKey=" + std::to_string(key)))) << key;
    EXPECT_EQ(Local("select strValue from DBINFO where iKey=1"), "11");
    // The time of the card types is also kept in the ini file. The spelling of the entry name is
    // part of the stored format, so it has to be the same wherever it is read or written.
    EXPECT_EQ(GetPrivateProfileText("async", "memtpye", "", 30, g_cfgIniPath).toStdString(),
              Local("select strValue from DBINFO where iKey=2"));
}

// Guards two separate ways of writing a cache row against drifting apart: the synchronisation's
// own copy, and the cache writers fed with records read from the server. A column added to one of
// them has to be added to the other.
TEST_F(StartupSync, TheSyncWritesTheSameRowsAsTheCacheWriters)
{
    // Fills many columns, mostly with differing values, so that a swapped or forgotten one shows
    // up. The doubled quotes store a single quote in the text, which makes both writers prove that
    // they handle quotes in data.
    ASSERT_EQ(Exec("update member set mem_strCardId='HY00000101', mem_strNickName='小张', mem_strBirth='2015-06-01',"
                   " mem_uSex=1, mem_strShenFenz='1101', mem_strPhone='138', mem_strEmail='a@b.c', mem_uStatu=2,"
                   " mem_uReadBkCount=4, mem_dYuE=12.34, uReferrer=7, strInfoFrom='朋友', strReferrer='李',"
                   " mem_strAddDate='2024-01-02 03:04:05', mem_uAddOper=3, mem_strAddOper='管''理',"
                   " mem_uEditOper=5, mem_strEditOper='x', strAddr='某路', mem_strRemark='it''s' where mem_uId=101"),
              0);
    ASSERT_EQ(Exec("update memBkCards set strMemCId='HY1', strJianPin='ZS', uMemSex=1, strMemPhone='138', uTypeId=1,"
                   " strTpName='月卡', strAddDate='2024-01-01', uAddOper=2, strAddOper='甲', uSaleTeacher=3,"
                   " uRenewTeacher=4, strRenewDate='2024-02-01', uEditOper=5, strEditOper='乙', strRemark='r''1'"
                   " where uLibId=2 and uId=1"),
              0);
    ASSERT_EQ(Exec("update MemType set mt_uYouXiaoQi=12, mt_uYajin=100, mt_uHuifei=20, mt_uPower=3, mt_uShouFeiMode=1,"
                   " mt_dFeiYong=0.35, mt_uTimes=30, mt_dChaoQiJs=0.1, mt_uChiShuCount=5, mt_uRenewTimes=2,"
                   " mt_uChiShuDay=21, mt_dLostBei=1.5, mt_fZheKou=0.856, mt_uHoliday=1 where mt_uId=1"),
              0);
    Sync();

    // The same server rows through their records and the cache writers, into another file.
    auto byWriters = std::make_unique<CDBLocal>(dir.filePath("writers.cach"));
    ASSERT_EQ(byWriters->Create(), 0);
    ASSERT_EQ(byWriters->RunScript(localtest::InitScriptPath()), 0);
    std::vector<std::unique_ptr<MemberRec>> members;
    std::vector<std::unique_ptr<MemberCardRec>> cards;
    std::vector<std::unique_ptr<CardTypeRec>> types;
    ASSERT_EQ(CMemberStore(*store).ListMembersBySql(members, std::string("select ") + kMemberColumns + " from member where mem_uCompId=1"), 0);
    // The cancelled cards, status 9, are left out here because the synchronisation does not write
    // them either; without the condition the row counts would differ by one.
    ASSERT_EQ(CCardStore(*store).ListCardsBySql(cards, "select * from membkcards where uCompId=1 and uStatu<9"), 0);
    ASSERT_EQ(CMemberStore(*store).ListCardTypesBySql(types, "select * from memtype where mt_uCompId=1"), 0);
    for (const auto& m : members)
        ASSERT_EQ(ReplaceMember(*byWriters, *m), 0);
    for (const auto& c : cards)
        ASSERT_EQ(ReplaceCard(*byWriters, *c), 0);
    for (const auto& t : types)
        ASSERT_EQ(ReplaceCardType(*byWriters, *t), 0);

    // The order by clauses pair up the rows of the two files, whose insertion orders may differ.
    for (const char* table : {"member order by mem_uId", "membkcards order by uLibId, uId", "memtype order by mt_uLibId"}) {
        SCOPED_TRACE(table);
        auto synced = cache->QueryTable(std::string("select * from ") + table);
        auto written = byWriters->QueryTable(std::string("select * from ") + table);
        ASSERT_TRUE(synced && written);
        ASSERT_EQ(synced->nRow, written->nRow);
        // Two empty tables would agree in every cell, so at least one row is required before the
        // comparison means anything.
        ASSERT_GT(synced->nRow, 0);
        // Rows are numbered from 1 and columns from 0.
        for (int r = 1; r <= synced->nRow; ++r)
            for (int c = 0; c < synced->nCol; ++c)
                EXPECT_EQ(synced->GetRow(r)->GetStringAt(c), written->GetRow(r)->GetStringAt(c)) << "row " << r << " column " << c;
    }
}

// The file change counter of the cache file's header: it moves with every committed write.
quint32 ChangeCounter(const QString& path)
{
    QFile file(path);
    // Returns 0 for a file that cannot be opened or is too short, which is why the caller checks
    // that its first reading is not 0 before it compares two of them.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(28);
    if (header.size() < 28)
        return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(header.constData()) + 24;
    // The four bytes at offset 24 are stored with the highest first: 0, 0, 1, 2 gives 1 * 256 + 2
    // = 258. Each byte is widened to quint32 before the shift, since a first byte of 128 or more
    // would overflow an int.
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// An idle run has to leave the file alone entirely. Equal marks would not prove that, since
// rewriting the same values leaves them equal too; the unchanged counter shows that no write was
// committed at all.
TEST_F(StartupSync, ASecondSyncWithNothingChangedCopiesAndWritesNothing)
{
    Sync();
    const std::string marks = Local("select group_concat(iKey || '=' || strValue) from DBINFO");
    const quint32 counter = ChangeCounter(cache->Path());
    ASSERT_NE(counter, 0u);
    // A card cancelled and a member deleted before the first run are long gone from the cache.
    const std::array<int, 10> copied = Sync();
    for (int key : {2, 3, 4, 5, 6})
        EXPECT_EQ(copied[key], 0) << key;
    EXPECT_EQ(Local("select group_concat(iKey || '=' || strValue) from DBINFO"), marks);
    EXPECT_EQ(ChangeCounter(cache->Path()), counter);
    EXPECT_EQ(Local("select count(*) from member"), "2");
    EXPECT_EQ(Local("select count(*) from membkcards"), "2");
}

TEST_F(StartupSync, EveryStatementOfTheSyncPassesTheStatementWatch)
{
    std::mutex lock;
    std::vector<std::string> seen;
    // The callback refers to the local list and mutex, so it has to be removed before the test
    // returns, which the last statement does. The text is put into lower case so that the searches
    // do not depend on how a statement spells its table names.
    CDBRemote::SetStatementWatch([&](CDBRemote&, const std::string& sql) {
        std::lock_guard<std::mutex> hold(lock);
        seen.push_back(QString::fromStdString(sql).toLower().toStdString());
    });
    // Counts the statements that contain both texts. The default for the second is empty, and find
    // returns position 0 for an empty text, so with one argument only the first has to match.
    auto seenOf = [&](const std::string& what, const std::string& also = {}) {
        std::lock_guard<std::mutex> hold(lock);
        return std::count_if(seen.begin(), seen.end(), [&](const std::string& sql) {
            return sql.find(what) != std::string::npos && sql.find(also) != std::string::npos;
        });
    };
    // The first copy counts and streams each kind; the second asks once per kind, for its
    // changes and its keys gone together.
    for (const bool first : {true, false}) {
        seen.clear();
        Sync();
        for (const char* table : {"from memtype where", "from member where", "from membkcards where"}) {
            // On the first run the two statements are the count and the read. Later a single one
            // has to serve, and the next check shows that this one also asks deletedrows for the
            // keys that are gone.
            EXPECT_EQ(seenOf(table), first ? 2 : 1) << table << (first ? " (first)" : " (unchanged)");
            EXPECT_EQ(seenOf(table, "from deletedrows"), first ? 0 : 1) << table;
        }
        // The three are one each for card types, members and cards. Teachers and presses do not
        // consult deletedrows.
        EXPECT_EQ(seenOf("from deletedrows"), first ? 0 : 3);
    }
    CDBRemote::SetStatementWatch({});
}

// For each kind, a change is made in the gap between reading the rows and storing the time. If the
// stored time were taken after the read, the change could lie before it and be skipped for good.
TEST_F(StartupSync, ARowChangedWhileItsStepRunsIsCopiedByTheNextSync)
{
    struct Case {
        int key;
        const char* change;
        const char* cached;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {kSyncCardTypes, "update MemType set mt_strName='改卡', mt_tmEditDate=now() where mt_uLibId=2 and mt_uId=1",
         "select mt_strName from memtype where mt_uLibId=2 and mt_uId=1", "月卡", "改卡"},
        {kSyncMembers, "update member set mem_strName='改名', mem_strEditDate=now() where mem_uId=101",
         "select mem_strName from member where mem_uId=101", "张三", "改名"},
        {kSyncCards, "update memBkCards set uLeftTimes=42, strEditDate=now() where uLibId=2 and uId=1",
         "select uLeftTimes from membkcards where uLibId=2 and uId=1", "5", "42"},
        {kSyncTeachers, "update t_teacher set strName='改师', editDate=now() where uCompId=1 and uTeacherId=1",
         "select strName from t_teacher where uTeacherId=1", "王老师", "改师"},
        {kSyncPresses, "update press set ps_strName='改社', ps_tmLstEdit=now() where ps_uId=1",
         "select ps_strName from press where ps_uId=1", "人民出版社", "改社"},
    };
    Sync();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The change lands after the step has read its rows, before it stores its time.
        Sync([&](int key) {
            // The hook is called for the other kinds as well, so the key picks the one step under
            // test.
            if (key == c.key) {
                ASSERT_EQ(Exec(c.change), 0);
            }
        });
        // The run that was under way still caches the old value, for instance 5 remaining uses on
        // the card, and the next one brings 42. This shows that the change really fell after the
        // read.
        EXPECT_EQ(Local(c.cached), c.before);
        const std::array<int, 10> copied = Sync();
        EXPECT_EQ(Local(c.cached), c.after);
        EXPECT_GE(copied[c.key], 1);
    }
}

// A change whose edit time lies before a run's start but whose transaction commits only after
// that run has read (a slow commit, or a cluster node that applies it late) is read next time.
TEST_F(StartupSync, AChangeCommittedAfterARunThatStartedLaterIsCopiedByTheNextSync)
{
    // Builds a time reader that reports a fixed time and returns 0 for success. With it the three
    // runs happen at seconds 0, 5 and 9, whatever the real server time is.
    auto at = [](const char* time) {
        return [time](QString& now) {
            now = QString::fromLatin1(time);
            return 0;
        };
    };
    auto engine = Engine();
    engine->readServerTime = at("2030-01-01 00:00:00");
    ASSERT_EQ(engine->SyncCache(), 0);
    std::unique_ptr<CDBRemote> writer = Connect();
    ASSERT_TRUE(writer);
    // The change stays in an open transaction on a second connection. Its edit time is second 2,
    // but the run at second 5 cannot see it yet.
    ASSERT_EQ(writer->Begin(), 0);
    ASSERT_EQ(writer->ExecuteUtf8("update member set mem_strName='慢改', mem_strEditDate='2030-01-01 00:00:02'"
                                  " where mem_uId=101"),
              0);
    // Another change, committed, so that this run moves the members' mark.
    ASSERT_EQ(Exec("update member set mem_strName='快改', mem_strEditDate='2030-01-01 00:00:03' where mem_uId=102"), 0);
    engine = Engine();
    engine->readServerTime = at("2030-01-01 00:00:05");
    ASSERT_EQ(engine->SyncCache(), 0);
    EXPECT_EQ(Local("select mem_strName from member where mem_uId=101"), "张三");
    EXPECT_EQ(Local("select mem_strName from member where mem_uId=102"), "快改");
    ASSERT_EQ(writer->Commit(), 0);
    engine = Engine();
    engine->readServerTime = at("2030-01-01 00:00:09");
    ASSERT_EQ(engine->SyncCache(), 0);
    // If the run at second 5 stored 5 as its mark, a plain search for later edits would miss
    // second 2. The next read therefore has to reach back before the mark, here by at least three
    // seconds.
    EXPECT_EQ(Local("select mem_strName from member where mem_uId=101"), "慢改");
}

// Reading changed rows by edit time cannot reveal a row that no longer exists, so each way of
// leaving the live set is tried: a cancelled card, a deleted card, a deleted member, a deleted
// card type and a member that changed branch.
TEST_F(StartupSync, CancelledDeletedAndMovedRowsDoNotLingerInTheCache)
{
    Sync();
    ASSERT_EQ(Exec("update memBkCards set uStatu=9, strEditDate=now() where uLibId=2 and uId=1"), 0);
    ASSERT_EQ(Exec("delete from memBkCards where uLibId=3 and uId=1"), 0);
    ASSERT_EQ(Exec("delete from member where mem_uId=102"), 0);
    ASSERT_EQ(Exec("delete from MemType where mt_uLibId=3 and mt_uId=2"), 0);
    // A member that moved to another branch is kept under its new branch only.
    ASSERT_EQ(Exec("update member set mem_uLibId=3, mem_strEditDate=now() where mem_uId=101"), 0);
    Sync();
    EXPECT_EQ(Local("select count(*) from membkcards"), "0");
    EXPECT_EQ(Local("select group_concat(mem_uLibId || ':' || mem_uId) from member"), "3:101");
    EXPECT_EQ(Local("select group_concat(mt_uLibId || ':' || mt_uId) from memtype"), "2:1");

    // Checks the effect one level up as well: an application cache loaded from this file must not
    // find card 1 of branch 2, the cancelled one.
    AppCache app;
    app.companyId = 1;
    ASSERT_EQ(LoadLocalCards(*cache, app), 0);
    EXPECT_FALSE(app.FindCachedCard(1, 2));
}

TEST_F(StartupSync, KeysThatGoWhileTheSyncRunsLeaveTheCacheNextTime)
{
    struct Case {
        int key;
        const char* change;
        const char* cached;
    };
    const Case cases[] = {
        {kSyncMembers, "delete from member where mem_uId=102", "select count(*) from member where mem_uId=102"},
        // Cancelled without a new edit time: only the server's record of it tells.
        {kSyncCards, "update memBkCards set uStatu=9 where uLibId=3 and uId=1",
         "select count(*) from membkcards where uLibId=3 and uId=1"},
        {kSyncCardTypes, "delete from MemType where mt_uLibId=3 and mt_uId=2",
         "select count(*) from memtype where mt_uLibId=3 and mt_uId=2"},
    };
    Sync();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The key goes after its step has read the server's rows.
        Sync([&](int key) {
            if (key == c.key) {
                ASSERT_EQ(Exec(c.change), 0);
            }
        });
        EXPECT_EQ(Local(c.cached), "1");
        const std::array<int, 10> copied = Sync();
        EXPECT_EQ(Local(c.cached), "0");
        // A removal counts as a copied row, so the number is 1 although nothing was written for
        // the key.
        EXPECT_EQ(copied[c.key], 1);
    }

    // A key deleted and added again is live: its copy stays, even when the new row carries
    // an old edit time.
    ASSERT_EQ(Exec("delete from member where mem_uId=101"), 0);
    ASSERT_EQ(Exec("insert into member (mem_uId, mem_uCompId, mem_uLibId, mem_strName, mem_strEditDate)"
                   " values (101, 1, 2, '张三', '2024-05-01 10:00:00')"),
              0);
    Sync();
    // Only 101 is expected, because the first case above deleted member 102.
    EXPECT_EQ(Local("select group_concat(mem_uLibId || ':' || mem_uId) from member"), "2:101");
}

// A second connection deletes, adds back, moves and cancels while the synchronisation runs
// again and again; once it stops, one more run leaves the cache holding exactly the
// server's live keys.
TEST_F(StartupSync, DeletionsRacingTheSyncNeverLingerInTheCache)
{
    constexpr int kMembersInPlay = 40;
    constexpr int kRounds = 25;
    ASSERT_EQ(Exec("SET SESSION max_recursive_iterations = 1000"), 0);
    // The recursion counts from 0 to 39 and makes members 1000 to 1039. The 39 has to stay one
    // below kMembersInPlay, or the thread would pick members that were never created.
    ASSERT_EQ(Exec("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName, mem_strEditDate)"
                   " WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39)"
                   " SELECT 1000 + i, 1, 2, CONCAT('读者', i), now() FROM n"),
              0);
    // Gives each of these members one card, numbered 900 below the member: member 1007 gets card
    // 107. The thread uses the same offset.
    ASSERT_EQ(Exec("INSERT INTO memBkCards (uId, uCompId, uLibId, uMemId, strMemName, uStatu, strExpDate, strEditDate)"
                   " SELECT mem_uId - 900, 1, 2, mem_uId, mem_strName, 0, '2999-01-01', now() FROM member"
                   " WHERE mem_uId >= 1000"),
              0);
    Sync();
    std::unique_ptr<CDBRemote> writer = Connect();
    // The server and cache queries produce the same text, branch:id pairs in key order, so that
    // plain strings can be compared. Cancelled cards are excluded on the server side because the
    // cache must not hold them.
    const char* const serverKeys[] = {
        "select group_concat(mem_uLibId, ':', mem_uId order by mem_uLibId, mem_uId) from member where mem_uCompId=1",
        "select group_concat(uLibId, ':', uId order by uLibId, uId) from memBkCards where uCompId=1 and uStatu<9"};
    const char* const cacheKeys[] = {
        "select group_concat(k) from (select mem_uLibId || ':' || mem_uId as k from member order by mem_uLibId, mem_uId)",
        "select group_concat(k) from (select uLibId || ':' || uId as k from membkcards order by uLibId, uId)"};
    int failures = 0, syncs = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Both values are shared between the writing thread and this one, hence the atomics.
        // `done` ends the loop of synchronisations, and the errors are counted rather than
        // asserted inside the thread.
        std::atomic<bool> done{false};
        std::atomic<int> writeErrors{0};
        std::thread changes([&, round] {
            // Seeded with the round number, so each round repeats the same sequence of changes
            // from one test run to the next; only the timing against the synchronisation varies.
            std::mt19937 rng(static_cast<unsigned>(round));
            for (int op = 0; op < 60; ++op) {
                const int member = 1000 + static_cast<int>(rng() % kMembersInPlay), card = member - 900;
                std::string sql;
                switch (rng() % 5) {
                case 0:
                    sql = StrFormat("delete from member where mem_uId=%d", member);
                    break;
                // The member may be present already, and `ignore` keeps that from counting as a
                // write error.
                case 1:
                    sql = StrFormat("insert ignore into member (mem_uId, mem_uCompId, mem_uLibId, mem_strName,"
                                    " mem_strEditDate) values (%d, 1, 2, '回来', now())",
                                    member);
                    break;
                case 2:
                    // 5 - mem_uLibId swaps the branches: 2 becomes 3 and 3 becomes 2. `ignore` is
                    // needed because the same member number may already stand in the target
                    // branch.
                    sql = StrFormat("update ignore member set mem_uLibId=5-mem_uLibId, mem_strEditDate=now() where mem_uId=%d",
                                    member);
                    break;
                case 3:
                    // No new edit time is set, so a cancelled card does not show up as a recent
                    // edit and has to be recognised in another way.
                    sql = StrFormat("update memBkCards set uStatu=9 where uLibId=2 and uId=%d", card);
                    break;
                default:
                    sql = StrFormat("delete from memBkCards where uLibId=2 and uId=%d", card);
                    // The delete runs here and the insert after the switch, as two separate
                    // statements. A synchronisation can therefore read the server between them,
                    // while the card is gone.
                    if (writer->ExecuteUtf8(sql) != 0)
                        ++writeErrors;
                    sql = StrFormat("insert into memBkCards (uId, uCompId, uLibId, uMemId, uStatu, strExpDate,"
                                    " strEditDate) values (%d, 1, 2, %d, 0, '2999-01-01', now())",
                                    card, member);
                    break;
                }
                if (writer->ExecuteUtf8(sql) != 0)
                    ++writeErrors;
            }
            done = true;
        });
        // Runs at least twice per round, and goes on until the thread has finished its changes.
        for (int run = 0; run < 2 || !done; ++run, ++syncs)
            Sync();
        // Joined before the next ASSERT, because leaving the function with a joinable std::thread
        // would terminate the process.
        changes.join();
        ASSERT_EQ(writeErrors, 0);
        // During the race the two sides may differ for a moment. This run starts after the last
        // change, so from here on the keys have to agree exactly.
        Sync();
        for (int kind = 0; kind < 2; ++kind)
            if (Scalar(serverKeys[kind]) != Local(cacheKeys[kind])) {
                ++failures;
                ADD_FAILURE() << "round " << round << ": server " << Scalar(serverKeys[kind]) << " cache "
                              << Local(cacheKeys[kind]);
            }
    }
    EXPECT_EQ(failures, 0);
    std::printf("deletions racing the sync: %d rounds, %d syncs, %d failures\n", kRounds, syncs, failures);
}

// One kind's failure must neither stop the later kinds nor move its own time. Had the time been
// stored, the next run would look for newer edits and never fetch the seed's two members.
TEST_F(StartupSync, AFailedReadKeepsThatKindsTimeSoNothingIsSkipped)
{
    const std::array<int, 10> copied = Sync([&](int key) {
        // The members step, next after the card types, finds no table.
        if (key == kSyncCardTypes) {
            ASSERT_EQ(Exec("rename table member to member_away"), 0);
        }
    });
    ASSERT_EQ(Exec("rename table member_away to member"), 0);
    EXPECT_EQ(copied[kSyncMembers], 0);
    EXPECT_EQ(Local("select count(*) from DBINFO where iKey=4"), "0");
    // Five rows are the version and the times of the four kinds that were read.
    EXPECT_EQ(Local("select count(*) from DBINFO"), "5");
    Sync();
    EXPECT_EQ(Local("select count(*) from member"), "2");
}

TEST_F(StartupSync, AnUnreadableServerTimeFailsTheStepInsteadOfTakingTheWorkstationClock)
{
    // A workstation clock far ahead would store a mark past every later change.
    SetClockSource([] { return QDateTime(QDate(2099, 1, 1), QTime(0, 0)); });
    auto engine = Engine();
    // The reader below needs the engine's own connection. The raw pointer is good for as long as
    // the engine lives, and the engine also holds the reader.
    CDBRemote* remote = engine->remote.get();
    int calls = 0;
    engine->readServerTime = [remote, &calls](QString& now) {
        // The run asks once and asks again while the time is unread: the card types and the
        // members steps fail, the later ones go on.
        return ++calls <= 2 ? 1 : remote->GetServerTime(now);
    };
    // The run still returns 0 although two steps failed, so a caller learns of such a failure from
    // the counts and the stored times, not from this result.
    EXPECT_EQ(engine->SyncCache(), 0);
    SetClockSource({});
    EXPECT_EQ(engine->copied[kSyncMembers], 0);
    EXPECT_EQ(Local("select count(*) from DBINFO where iKey=4"), "0");
    // No mark may carry the year of the altered clock, neither for the failed kinds nor for those
    // that went on.
    EXPECT_EQ(Local("select count(*) from DBINFO where strValue like '2099%'"), "0");
    EXPECT_EQ(Local("select count(*) from member"), "0");
    EXPECT_EQ(Local("select count(*) from t_teacher"), "1"); // the other steps went on

    ASSERT_EQ(Exec("update member set mem_strName='新名', mem_strEditDate=now() where mem_uId=101"), 0);
    Sync();
    EXPECT_EQ(Local("select mem_strName from member where mem_uId=101"), "新名");
}

// Wherever a text is handled as a plain C string it ends at the null byte, and the name would
// shrink to its first character. Reading, binding and reading back therefore all have to carry the
// length.
TEST_F(StartupSync, AServerTextWithANulByteReachesTheCacheAndComesBackWhole)
{
    ASSERT_EQ(Exec("update member set mem_strName=concat('张', char(0), '三') where mem_uId=101"), 0);
    ASSERT_EQ(Exec("update t_teacher set strName=concat('王', char(0), '老师') where uTeacherId=1 and uCompId=1"), 0);
    Sync();
    auto members = cache->QueryTable("select mem_strName from member where mem_uId=101");
    ASSERT_TRUE(members);
    EXPECT_EQ(members->GetRow(1)->GetString("mem_strName"), QStringLiteral("张") + QChar(u'\0') + QStringLiteral("三"));
    auto teachers = cache->QueryTable("select strName from t_teacher");
    ASSERT_TRUE(teachers);
    EXPECT_EQ(teachers->GetRow(1)->GetString("strName"), QStringLiteral("王") + QChar(u'\0') + QStringLiteral("老师"));
}

TEST_F(StartupSync, AWatermarkThatIsNoTimeIsNeverSplicedIntoAStatement)
{
    Sync();
    // Without a new edit time this change is invisible to a search for newer rows, so the new name
    // appears in the cache only if all members are read again.
    ASSERT_EQ(Exec("update member set mem_strName='新名' where mem_uId=101"), 0); // no new edit time
    // The doubled quotes store single ones, so the mark starts like a time and continues with a
    // quote. Put into a statement as it is, it would end the literal there and turn the rest into
    // a condition.
    ASSERT_EQ(cache->ExecuteUtf8("replace into DBINFO(iKey,strValue) values(4, '2099-01-01 00:00:00'' or ''1''=''1')"), 0);
    const std::array<int, 10> copied = Sync();
    // Read as never synchronised: every member again, and a proper time afterwards.
    EXPECT_EQ(copied[kSyncMembers], 2);
    EXPECT_EQ(Local("select mem_strName from member where mem_uId=101"), "新名");
    // The bad mark must also be replaced, otherwise every later run would read all members again.
    EXPECT_TRUE(IsTime(Local("select strValue from DBINFO where iKey=4")));
}

// Without a connection the run still counts as finished and returns 0. DBINFO keeps just its
// version row: a time stored here would make the next real run skip rows it never copied.
TEST_F(StartupSync, WithoutAServerTheJobOnlyReportsItsEnd)
{
    CDataTransfer engine(nullptr, cache.get(), 1, 2, WindowHandle::None);
    EXPECT_EQ(engine.SyncCache(), 0);
    EXPECT_EQ(Local("select count(*) from DBINFO"), "1");
    EXPECT_EQ(Local("select count(*) from member"), "0");
}

// What the workers hand to their window: the cache of their own that UM_LOAD_DONE 2 carries.
class LoadReceiver : public QObject {
public:
    // Takes the handed-over cache out of the posted messages, or null.
    std::shared_ptr<AppCache> Take()
    {
        // Delivers the queued messages at once on this thread, so no event loop has to run. The
        // exchange then empties `loaded`, and a further Take without a new message gives null.
        QCoreApplication::sendPostedEvents(this, UmEvent::EventType());
        return std::exchange(loaded, nullptr);
    }
    bool event(QEvent* e) override
    {
        if (e->type() != UmEvent::EventType())
            return QObject::event(e);
        const auto* um = static_cast<UmEvent*>(e);
        // Other window messages are taken and dropped. PayloadAs gives null when the payload is of
        // another type, so `loaded` changes only for a real handover.
        if (um->Msg() == UM_LOAD_DONE && um->WParam() == 2)
            if (const auto* p = um->PayloadAs<std::shared_ptr<AppCache>>())
                loaded = *p;
        return true;
    }
    std::shared_ptr<AppCache> loaded;
    // Declared last, so it is destroyed first and the registration ends while the rest of the
    // receiver still exists.
    WindowRegistration reg{this};
};

TEST_F(StartupSync, TheStartupLoadAndTheBranchReloadFillTheApplicationCache)
{
    Sync();
    // QCoreApplication keeps a reference to argc, so the variable is declared before the
    // application and outlives it. An application object is made only if the process has none yet.
    int argc = 0;
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, nullptr);
    LoadReceiver receiver;
    Session().SetCompany(1, QString());
    Session().SetCurrentBranch(2);
    // Called directly rather than on a thread of its own, so its message is already queued when
    // the call returns and Take can fetch it without waiting.
    LoadCacheThread(receiver.reg.Handle(), cache.get(), 1, 2);
    // The worker wrote only its own copy; the window adopts it.
    EXPECT_TRUE(Session().Cache().branches.empty());
    std::shared_ptr<AppCache> loaded = receiver.Take();
    ASSERT_TRUE(loaded);
    // Moves the content out of the handed-over cache, so `loaded` must not be read again until the
    // next Take.
    Session().AdoptLoad(std::move(*loaded));
    EXPECT_EQ(Session().Cache().cardsLoaded, 1);
    EXPECT_EQ(Session().Cache().membersLoaded, 1);
    EXPECT_EQ(Session().Cache().cardTypesLoaded, 1);
    ASSERT_EQ(Session().Cache().branches.size(), 2u);
    ASSERT_TRUE(Session().Cache().FindBranch(3) && Session().Cache().FindBranch(3)->branch);
    EXPECT_EQ(Session().Cache().FindBranch(3)->branch->lb_strName, QStringLiteral("分馆"));
    EXPECT_TRUE(Session().Cache().FindCurBranchMember(101));
    EXPECT_TRUE(Session().Cache().FindCachedCard(1, 3));
    // Card 2 of branch 2 is the cancelled one from the seed, which the synchronisation kept out of
    // the file.
    EXPECT_FALSE(Session().Cache().FindCachedCard(2, 2));
    EXPECT_TRUE(Session().Cache().FindCurBranchCardType(1));

    // The branches page's reload brings the branch records back and keeps what the
    // branches hold: the same member and card objects.
    MemberRec* member = Session().Cache().FindCurBranchMember(101);
    MemberCardRec* card = Session().Cache().FindCachedCard(1, 3);
    const BranchRec* record = Session().Cache().FindBranch(2)->branch.get();
    LoadBranchesThread(receiver.reg.Handle(), 1);
    loaded = receiver.Take();
    ASSERT_TRUE(loaded);
    Session().AdoptBranches(std::move(loaded->branches));
    ASSERT_EQ(Session().Cache().branches.size(), 2u);
    EXPECT_EQ(Session().Cache().FindBranch(2)->branch.get(), record);
    EXPECT_EQ(Session().Cache().FindCurBranchMember(101), member);
    EXPECT_EQ(Session().Cache().FindCachedCard(1, 3), card);
    {
        testsupport::MsgRecorder recorder;
        RemoteSettings closed = db->Settings();
        // With port 1 the connection is expected to fail. The settings have to be saved, because
        // the loader is given no connection or settings as arguments; the working ones are saved
        // back before the checks.
        closed.port = 1;
        ASSERT_TRUE(SaveRemoteSettings(closed));
        const QString error = LoadBranchesThread(receiver.reg.Handle(), 1);
        ASSERT_TRUE(SaveRemoteSettings(db->Settings()));
        // A failed load posts no cache, so the window has nothing to adopt and keeps its two
        // branches. The error comes back as the return value instead.
        EXPECT_FALSE(receiver.Take());
        EXPECT_EQ(Session().Cache().branches.size(), 2u);
        // The loader shows nothing itself: the page tells the user.
        EXPECT_TRUE(recorder.Shown().empty());
        EXPECT_EQ(error, QStringLiteral("连接服务器失败（可能是网速太慢）"));
    }

    // Without a cache file nothing is loaded and nothing breaks.
    Session().ReplaceCache(std::make_unique<AppCache>());
    LoadCacheThread(receiver.reg.Handle(), nullptr, 1, 2);
    EXPECT_FALSE(receiver.Take());
    EXPECT_EQ(Session().Cache().cardsLoaded, 0);
    EXPECT_TRUE(Session().Cache().branches.empty());
}

} // namespace
