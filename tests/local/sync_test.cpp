// The start-up synchronisation and the start-up cache load, against the real server and
// temporary cache files.
#include "local_fixture.h"
#include "msg_recorder.h"
#include "test_server.h"

#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/records_cards.h"
#include "data/records_members.h"
#include "local/datatransfer.h"
#include "local/localcache.h"
#include "data/remotesettings.h"
#include "platform/inifile.h"

#include <QRegularExpression>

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

bool IsTime(const std::string& text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    return form.match(QString::fromStdString(text)).hasMatch();
}

class StartupSync : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        for (const char* table : {"librarys", "MemType", "member", "memBkCards", "t_teacher", "press"})
            ASSERT_EQ(Exec(std::string("DELETE FROM ") + table), 0) << table;
        for (const char* sql : kSeed)
            ASSERT_EQ(Exec(sql), 0) << sql;
        ASSERT_TRUE(dir.isValid());
        savedCfg = g_cfgIniPath;
        g_cfgIniPath = dir.filePath("cfg.ini");
        cache = std::make_unique<CDBLocal>(dir.filePath("comp1.cach"));
        ASSERT_EQ(cache->Create(), 0);
        ASSERT_EQ(cache->RunScript(localtest::InitScriptPath()), 0);
        ASSERT_EQ(cache->ExecuteUtf8("replace into DBINFO(iKey,strValue)values(1,11)"), 0);
    }
    void TearDown() override
    {
        g_cfgIniPath = savedCfg;
        g_appCache.reset();
    }

    std::unique_ptr<CDataTransfer> Engine()
    {
        return std::make_unique<CDataTransfer>(std::shared_ptr<CDBRemote>(Connect()), cache.get(), 1, 2,
                                               WindowHandle::None);
    }
    std::array<int, 10> Sync(std::function<void(int)> afterRead = {})
    {
        auto engine = Engine();
        engine->afterRead = std::move(afterRead);
        EXPECT_EQ(engine->SyncCache(), 0);
        return engine->copied;
    }
    std::string Local(const std::string& sql) { return localtest::Scalar(*cache, sql); }

    QTemporaryDir dir;
    QString savedCfg;
    std::unique_ptr<CDBLocal> cache;
};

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
    EXPECT_EQ(Local("select ps_strName || '/' || ps_strJianPin from press where ps_uId=1"), "人民出版社/RMCBS");
    EXPECT_EQ(Local("select count(*) from press"), "2");

    // No password, not even a hash, reaches the cache file.
    EXPECT_EQ(Local("select count(*) from t_teacher where strPwd<>''"), "0");
    EXPECT_EQ(Local("select count(*) from member where mem_strPwd<>''"), "0");

    EXPECT_EQ(Local("select count(*) from DBINFO"), "6");
    for (int key : {2, 3, 4, 5, 6})
        EXPECT_TRUE(IsTime(Local("select strValue from DBINFO where iKey=" + std::to_string(key)))) << key;
    EXPECT_EQ(Local("select strValue from DBINFO where iKey=1"), "11");
    EXPECT_EQ(GetPrivateProfileText("async", "memtpye", "", 30, g_cfgIniPath).toStdString(),
              Local("select strValue from DBINFO where iKey=2"));
}

TEST_F(StartupSync, TheSyncWritesTheSameRowsAsTheCacheWriters)
{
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
    ASSERT_EQ(store->ListMembersBySql(members, std::string("select ") + kMemberColumns + " from member where mem_uCompId=1"), 0);
    ASSERT_EQ(store->ListCardsBySql(cards, "select * from membkcards where uCompId=1 and uStatu<9"), 0);
    ASSERT_EQ(store->ListCardTypesBySql(types, "select * from memtype where mt_uCompId=1"), 0);
    for (const auto& m : members)
        ASSERT_EQ(ReplaceMember(*byWriters, *m), 0);
    for (const auto& c : cards)
        ASSERT_EQ(ReplaceCard(*byWriters, *c), 0);
    for (const auto& t : types)
        ASSERT_EQ(ReplaceCardType(*byWriters, *t), 0);

    for (const char* table : {"member order by mem_uId", "membkcards order by uLibId, uId", "memtype order by mt_uLibId"}) {
        SCOPED_TRACE(table);
        auto synced = cache->QueryTable(std::string("select * from ") + table);
        auto written = byWriters->QueryTable(std::string("select * from ") + table);
        ASSERT_TRUE(synced && written);
        ASSERT_EQ(synced->nRow, written->nRow);
        ASSERT_GT(synced->nRow, 0);
        for (int r = 1; r <= synced->nRow; ++r)
            for (int c = 0; c < synced->nCol; ++c)
                EXPECT_EQ(synced->GetRow(r)->GetStringAt(c), written->GetRow(r)->GetStringAt(c)) << "row " << r << " column " << c;
    }
}

TEST_F(StartupSync, ASecondSyncWithNothingChangedCopiesNothingButMovesTheWatermarks)
{
    Sync();
    const std::string first = Local("select strValue from DBINFO where iKey=4");
    const std::array<int, 10> copied = Sync();
    for (int key : {2, 3, 4, 5, 6})
        EXPECT_EQ(copied[key], 0) << key;
    EXPECT_GE(Local("select strValue from DBINFO where iKey=4"), first);
    EXPECT_EQ(Local("select count(*) from member"), "2");
    EXPECT_EQ(Local("select count(*) from membkcards"), "2");
}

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
            if (key == c.key) {
                ASSERT_EQ(Exec(c.change), 0);
            }
        });
        EXPECT_EQ(Local(c.cached), c.before);
        const std::array<int, 10> copied = Sync();
        EXPECT_EQ(Local(c.cached), c.after);
        EXPECT_GE(copied[c.key], 1);
    }
}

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

    AppCache app;
    app.companyId = 1;
    ASSERT_EQ(LoadLocalCards(*cache, app), 0);
    EXPECT_FALSE(app.FindCachedCard(1, 2));
}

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
    EXPECT_EQ(Local("select count(*) from DBINFO"), "5");
    Sync();
    EXPECT_EQ(Local("select count(*) from member"), "2");
}

TEST_F(StartupSync, AWatermarkThatIsNoTimeIsNeverSplicedIntoAStatement)
{
    Sync();
    ASSERT_EQ(Exec("update member set mem_strName='新名' where mem_uId=101"), 0); // no new edit time
    ASSERT_EQ(cache->ExecuteUtf8("replace into DBINFO(iKey,strValue) values(4, '2099-01-01 00:00:00'' or ''1''=''1')"), 0);
    const std::array<int, 10> copied = Sync();
    // Read as never synchronised: every member again, and a proper time afterwards.
    EXPECT_EQ(copied[kSyncMembers], 2);
    EXPECT_EQ(Local("select mem_strName from member where mem_uId=101"), "新名");
    EXPECT_TRUE(IsTime(Local("select strValue from DBINFO where iKey=4")));
}

TEST_F(StartupSync, WithoutAServerTheJobOnlyReportsItsEnd)
{
    CDataTransfer engine(nullptr, cache.get(), 1, 2, WindowHandle::None);
    EXPECT_EQ(engine.SyncCache(), 0);
    EXPECT_EQ(Local("select count(*) from DBINFO"), "1");
    EXPECT_EQ(Local("select count(*) from member"), "0");
}

TEST_F(StartupSync, TheStartupLoadAndTheBranchReloadFillTheApplicationCache)
{
    Sync();
    g_appCache = std::make_unique<AppCache>();
    g_appCache->companyId = 1;
    g_appCache->curBranchId = 2;
    LoadCacheThread(WindowHandle::None, cache.get());
    EXPECT_EQ(g_appCache->cardsLoaded, 1);
    EXPECT_EQ(g_appCache->membersLoaded, 1);
    EXPECT_EQ(g_appCache->cardTypesLoaded, 1);
    ASSERT_EQ(g_appCache->branches.size(), 2u);
    ASSERT_TRUE(g_appCache->FindBranch(3) && g_appCache->FindBranch(3)->branch);
    EXPECT_EQ(g_appCache->FindBranch(3)->branch->lb_strName, QStringLiteral("分馆"));
    EXPECT_TRUE(g_appCache->FindCurBranchMember(101));
    EXPECT_TRUE(g_appCache->FindCachedCard(1, 3));
    EXPECT_FALSE(g_appCache->FindCachedCard(2, 2));
    EXPECT_TRUE(g_appCache->FindCurBranchCardType(1));

    // The branches page's reload brings the branch records back into new, empty holders.
    g_appCache->branches.clear();
    LoadBranchesThread(WindowHandle::None);
    ASSERT_EQ(g_appCache->branches.size(), 2u);
    ASSERT_TRUE(g_appCache->FindBranch(2)->branch);
    EXPECT_TRUE(g_appCache->FindBranch(2)->members.empty());
    {
        testsupport::MsgRecorder recorder;
        RemoteSettings closed = db->Settings();
        closed.port = 1;
        ASSERT_TRUE(SaveRemoteSettings(closed));
        g_appCache->branches.clear();
        LoadBranchesThread(WindowHandle::None);
        ASSERT_TRUE(SaveRemoteSettings(db->Settings()));
        EXPECT_TRUE(g_appCache->branches.empty());
        ASSERT_EQ(recorder.Shown().size(), 1u);
        EXPECT_EQ(recorder.Shown()[0].text, QStringLiteral("连接服务器失败（可能是网速太慢）"));
        EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("错误"));
    }

    // Without a cache file nothing is loaded and nothing breaks.
    g_appCache = std::make_unique<AppCache>();
    LoadCacheThread(WindowHandle::None, nullptr);
    EXPECT_EQ(g_appCache->cardsLoaded, 0);
    EXPECT_TRUE(g_appCache->branches.empty());
}

} // namespace
