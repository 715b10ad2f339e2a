// The cache file's copies of server rows: writers, loaders into the application cache,
// the member removal and the card write-back.
#include "local_fixture.h"

#include "data/appcache.h"
#include "data/dbbase.h"
#include "data/text/pinyin.h"
#include "local/localcache.h"
#include "platform/clock.h"

#include <QDate>
#include <QFile>
#include <QStringList>

#include <cstdint>

namespace {

using localtest::LocalFileTest;
using localtest::Scalar;

MemberRec Member(int id, int branch, const QString& name)
{
    MemberRec m;
    m.mem_uId = id;
    m.mem_uLibId = branch;
    m.mem_uCompId = 1;
    m.mem_strCardId = QStringLiteral("HY%1").arg(id, 8, 10, QLatin1Char('0'));
    m.mem_strName = name;
    m.mem_strJianPin = PinyinInitials(name);
    m.mem_strPhone = QStringLiteral("1380000%1").arg(id, 4, 10, QLatin1Char('0'));
    m.mem_uSex = 1;
    m.mem_uStatu = 2;
    m.mem_dYuE = 12.5f;
    m.EditRare().mem_strPwd = QStringLiteral("$2b$10$abcdefghijklmnopqrstuuZ4bVbC3nlG5Ugm4hXJrK0uLZ5O9Cp7a");
    m.mem_strRemark = QStringLiteral("it's 备注");
    m.mem_strEditDate = QStringLiteral("2025-03-01 08:00:00");
    return m;
}

MemberCardRec Card(int id, int branch, int memberId, std::uint8_t status)
{
    MemberCardRec c;
    c.uId = id;
    c.uLibId = branch;
    c.uCompId = 1;
    c.uMemId = memberId;
    c.strMemCId = QStringLiteral("C%1").arg(id);
    c.strMemName = QStringLiteral("读者'%1").arg(memberId);
    c.uTypeId = 3;
    c.strTpName = QStringLiteral("月卡");
    c.uStatu = status;
    c.uLeftTimes = 7;
    c.strExpDate = QStringLiteral("2999-12-31");
    c.strEditDate = QStringLiteral("2025-03-01 08:00:00");
    return c;
}

CardTypeRec CardType(int id, int branch)
{
    CardTypeRec t;
    t.mt_uId = id;
    t.mt_uLibId = branch;
    t.mt_uCompId = 1;
    t.mt_strName = QStringLiteral("年卡%1").arg(id);
    t.mt_uYouXiaoQi = 12;
    t.mt_dFeiYong = 1.25f;
    t.mt_fZheKou = 0.856f;
    t.mt_uChiShuCount = 5;
    t.mt_uHoliday = 1;
    return t;
}

class CacheRows : public LocalFileTest {
protected:
    void SetUp() override
    {
        LocalFileTest::SetUp();
        cache = NewCacheFile();
        app.companyId = 1;
        app.curBranchId = 2;
    }
    std::unique_ptr<CDBLocal> cache;
    AppCache app;
};

TEST_F(CacheRows, MembersRoundTripWithoutTheirPassword)
{
    ASSERT_EQ(ReplaceMember(*cache, Member(10, 2, QStringLiteral("张三"))), 0);
    // The same key again replaces the row.
    ASSERT_EQ(ReplaceMember(*cache, Member(10, 2, QStringLiteral("张三丰"))), 0);
    ASSERT_EQ(ReplaceMember(*cache, Member(11, 5, QStringLiteral("李四"))), 0);
    EXPECT_EQ(Scalar(*cache, "select count(*) from member"), "2");
    EXPECT_EQ(Scalar(*cache, "select count(*) from member where mem_strPwd<>''"), "0");
    EXPECT_EQ(Scalar(*cache, "select uAsync from member where mem_uId=10"), "1");

    ASSERT_EQ(LoadLocalMembers(*cache, app, false), 0);
    EXPECT_EQ(app.membersLoaded, 1);
    // Branch 5 was not in the cache: its holder is made for it.
    ASSERT_TRUE(app.FindBranch(5));
    const MemberRec* m = app.FindCachedMember(10);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->mem_uLibId, 2);
    EXPECT_EQ(m->mem_strName, QStringLiteral("张三丰"));
    EXPECT_EQ(m->mem_strRemark, QStringLiteral("it's 备注"));
    EXPECT_EQ(m->mem_uSex, 1);
    EXPECT_EQ(m->strSex, QStringLiteral("女"));
    EXPECT_EQ(m->mem_uStatu, 2);
    EXPECT_FLOAT_EQ(m->mem_dYuE, 12.5f);
    EXPECT_TRUE(m->Rare().mem_strPwd.isEmpty());
    // Fields the cache has no column for keep their defaults rather than the "absent" value.
    EXPECT_EQ(m->fZengSong, 0.0f);
    EXPECT_EQ(m->mem_uLeftTimes, 0);
}

// A text is bound and read with its length: a NUL inside it cuts nothing, on the way
// in through every writer nor on the way out through the loaders.
TEST_F(CacheRows, ATextWithANulByteArrivesWhole)
{
    const QString name = QStringLiteral("张") + QChar(u'\0') + QStringLiteral("三'x");
    const QString remark = QStringLiteral("前") + QChar(u'\0') + QStringLiteral("后");
    MemberRec m = Member(10, 2, name);
    m.mem_strRemark = remark;
    ASSERT_EQ(ReplaceMember(*cache, m), 0);
    MemberCardRec c = Card(1, 2, 10, 0);
    c.strMemName = name;
    ASSERT_EQ(ReplaceCard(*cache, c), 0);
    CardTypeRec t = CardType(1, 2);
    t.mt_strName = remark;
    ASSERT_EQ(ReplaceCardType(*cache, t), 0);
    EXPECT_EQ(Scalar(*cache, "select length(cast(mem_strName as blob)) from member"), "9");

    ASSERT_EQ(LoadLocalMembers(*cache, app, false), 0);
    ASSERT_TRUE(app.FindCachedMember(10));
    EXPECT_EQ(app.FindCachedMember(10)->mem_strName, name);
    EXPECT_EQ(app.FindCachedMember(10)->mem_strRemark, remark);
    ASSERT_EQ(LoadLocalCards(*cache, app), 0);
    ASSERT_TRUE(app.FindCachedCard(1, 2));
    EXPECT_EQ(app.FindCachedCard(1, 2)->strMemName, name);
    auto types = cache->QueryTable("select mt_strName from memtype");
    ASSERT_TRUE(types);
    EXPECT_EQ(types->GetRow(1)->GetString("mt_strName"), remark);
}

TEST_F(CacheRows, TheMemberFlagMakesTheSecondLoadANoOp)
{
    ASSERT_EQ(ReplaceMember(*cache, Member(10, 2, QStringLiteral("甲"))), 0);
    ASSERT_EQ(ReplaceMember(*cache, Member(11, 5, QStringLiteral("乙"))), 0);
    ASSERT_EQ(LoadLocalMembers(*cache, app, true), 0);
    EXPECT_TRUE(app.FindCachedMember(10));
    EXPECT_FALSE(app.FindCachedMember(11));
    ASSERT_EQ(LoadLocalMembers(*cache, app, false), 0);
    EXPECT_FALSE(app.FindCachedMember(11));
}

TEST_F(CacheRows, AFailedLoadLeavesItsFlagUnsetSoALaterCallRetries)
{
    ASSERT_EQ(ReplaceCardType(*cache, CardType(3, 2)), 0);
    ASSERT_EQ(cache->ExecuteUtf8("alter table memtype rename to memtype_away"), 0);
    EXPECT_EQ(LoadLocalCardTypes(*cache, app), 1);
    EXPECT_EQ(app.cardTypesLoaded, 0);
    ASSERT_EQ(cache->ExecuteUtf8("alter table memtype_away rename to memtype"), 0);
    EXPECT_EQ(LoadLocalCardTypes(*cache, app), 0);
    EXPECT_EQ(app.cardTypesLoaded, 1);
    const CardTypeRec* t = app.FindCurBranchCardType(3);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->mt_strName, QStringLiteral("年卡3"));
    EXPECT_EQ(t->mt_uCompId, 1);
    EXPECT_EQ(t->mt_uHoliday, 1);
    EXPECT_EQ(t->mt_uChiShuXz, 0);
    EXPECT_FLOAT_EQ(t->mt_fZheKou, 0.86f); // written with two decimals
    EXPECT_FLOAT_EQ(t->mt_dFeiYong, 1.25f);
}

TEST_F(CacheRows, CardsOfStatusNineAreNeverLoadedAndUnknownBranchesGetAHolder)
{
    ASSERT_EQ(ReplaceCard(*cache, Card(1, 2, 10, kCardNormal)), 0);
    ASSERT_EQ(ReplaceCard(*cache, Card(2, 2, 11, kCardClosed)), 0);
    ASSERT_EQ(ReplaceCard(*cache, Card(3, 7, 12, kCardLost)), 0);
    ASSERT_EQ(LoadLocalCards(*cache, app), 0);
    EXPECT_TRUE(app.FindCachedCard(1, 2));
    EXPECT_FALSE(app.FindCachedCard(2, 2));
    const MemberCardRec* lost = app.FindCachedCard(3, 7);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->uStatu, kCardLost);
    EXPECT_EQ(lost->strMemName, QStringLiteral("读者'12"));
    // The loader leaves the flag to the start-up load; while it is set nothing loads.
    EXPECT_EQ(app.cardsLoaded, 0);
    app.cardsLoaded = 1;
    ASSERT_EQ(ReplaceCard(*cache, Card(4, 2, 13, kCardNormal)), 0);
    EXPECT_EQ(LoadLocalCards(*cache, app), 0);
    EXPECT_FALSE(app.FindCachedCard(4, 2));
}

// Cached cards keep the status they were stored with, whatever the day (the expiry rule
// belongs to server rows). A card keeps its own texts where they differ from its member's.
TEST_F(CacheRows, LoadedCardsKeepTheirStoredStatus)
{
    SetClockSource([] { return QDateTime(QDate(2024, 6, 1), QTime(9, 30)); });
    struct Case {
        int id;
        const char* expiry;
        std::uint8_t status;
        std::uint8_t loaded;
    } const cases[] = {
        {1, "2024-05-31", kCardNormal, kCardNormal},
        {2, "2024-06-01", kCardNormal, kCardNormal},
        {3, "2024-06-02", kCardNormal, kCardNormal},
        {4, "2024-05-31", kCardSuspended, kCardSuspended},
    };
    MemberRec member = Member(10, 2, QStringLiteral("读者'10"));
    ASSERT_EQ(ReplaceMember(*cache, member), 0);
    for (const Case& c : cases) {
        MemberCardRec card = Card(c.id, 2, 10, c.status);
        card.strExpDate = QString::fromLatin1(c.expiry);
        ASSERT_EQ(ReplaceCard(*cache, card), 0);
    }
    ASSERT_EQ(LoadLocalMembers(*cache, app, false), 0);
    ASSERT_EQ(LoadLocalCards(*cache, app), 0);
    SetClockSource({});
    for (const Case& c : cases) {
        const MemberCardRec* card = app.FindCachedCard(c.id, 2);
        ASSERT_TRUE(card) << c.id;
        EXPECT_EQ(card->uStatu, c.loaded) << c.id;
        EXPECT_EQ(card->strMemName, QStringLiteral("读者'10"));
        EXPECT_EQ(card->strMemCId, QStringLiteral("C%1").arg(c.id)); // not the member's number
    }
}

// A large load stays lean. Its cards' own texts cost no heap block each: beyond the first rows,
// whose values the reader keeps to see whether they repeat, a text that one card alone holds
// lies in the run's arena (a text without a block of its own), and a change to a copy leaves
// the cached card as it was. Its read leaves no full page cache behind, and the connection's
// cache size as it was.
TEST_F(CacheRows, ALargeCardLoadTakesNoBlockPerTextAndNoFullPageCache)
{
    constexpr int kCards = 10000;
    auto editTime = [](int id) { return QStringLiteral("2024-03-01 08:%1").arg(id, 5, 10, QLatin1Char('0')); };
    std::vector<MemberCardRec> cards;
    for (int id = 1; id <= kCards; ++id) {
        MemberCardRec card = Card(id, 2, 10, kCardNormal);
        card.strEditDate = editTime(id);
        cards.push_back(std::move(card));
    }
    ASSERT_EQ(SaveCardsToLocal(*cache, cards), 0);
    // Reopened, so that the cache holds no page the writes left.
    ASSERT_EQ(cache->Close(), 0);
    ASSERT_EQ(cache->Open(), 0);
    auto cacheSize = [&] {
        QString size;
        EXPECT_EQ(cache->ReadRows("PRAGMA cache_size", [&](const dbRow& row) { size = row.GetString("cache_size"); }), 0);
        return size;
    };
    const QString sizeBefore = cacheSize();
    ASSERT_EQ(LoadLocalCards(*cache, app), 0);
    EXPECT_LT(cache->PageCacheBytes(), 512 * 1024);
    EXPECT_EQ(cacheSize(), sizeBefore);
    int withoutBlock = 0;
    for (int id = 1; id <= kCards; ++id) {
        const MemberCardRec* card = app.FindCachedCard(id, 2);
        ASSERT_TRUE(card) << id;
        ASSERT_EQ(card->strEditDate, editTime(id));
        ASSERT_EQ(card->strMemCId, QStringLiteral("C%1").arg(id));
        QString copy = card->strEditDate; // a copy shares the card's text
        withoutBlock += copy.data_ptr().d_ptr() == nullptr;
        copy[0] = QLatin1Char('X');
        ASSERT_EQ(card->strEditDate, editTime(id));
    }
    EXPECT_GE(withoutBlock, kCards / 2);
}

TEST_F(CacheRows, PublishersAndStaffAreTrimmedWithFreshInitialsAndNoPassword)
{
    PublisherRec p;
    p.ps_uId = 4;
    p.ps_strName = QStringLiteral("  清华大学出版社 ");
    p.ps_strJianPin = QStringLiteral("WRONG");
    ASSERT_EQ(ReplacePress(*cache, p), 0);
    EXPECT_EQ(p.ps_strName, QStringLiteral("清华大学出版社"));
    EXPECT_EQ(Scalar(*cache, "select ps_strName from press where ps_uId=4"), "清华大学出版社");
    EXPECT_EQ(Scalar(*cache, "select ps_strJianPin from press where ps_uId=4"), "QHDXCBS");

    TeacherRec t;
    t.uTeacherId = 3;
    t.uCompId = 1;
    t.strName = QStringLiteral("  王老师 ");
    t.strCardId = QStringLiteral(" JG003  ");
    t.strPwd = QStringLiteral("$2b$10$abcdefghijklmnopqrstuuZ4bVbC3nlG5Ugm4hXJrK0uLZ5O9Cp7a");
    t.strRoleValue = QStringLiteral("1101");
    ASSERT_EQ(ReplaceTeacher(*cache, t), 0);
    EXPECT_EQ(Scalar(*cache, "select strName from t_teacher"), "王老师 ");
    EXPECT_EQ(Scalar(*cache, "select strCardId from t_teacher"), " JG003");
    EXPECT_EQ(Scalar(*cache, "select strJianPin from t_teacher"), "WLS ");
    EXPECT_EQ(Scalar(*cache, "select strPwd from t_teacher"), "");
    EXPECT_EQ(Scalar(*cache, "select strRoleValue from t_teacher"), "1101");
}

TEST_F(CacheRows, WritersOpenAClosedStoreForTheirStatementAndReportAMissingFile)
{
    ASSERT_EQ(cache->Close(), 0);
    EXPECT_EQ(ReplaceCardType(*cache, CardType(3, 2)), 0);
    EXPECT_EQ(ReplaceMember(*cache, Member(10, 2, QStringLiteral("甲"))), 0);
    EXPECT_FALSE(cache->IsOpen());
    ASSERT_EQ(cache->Open(), 0);
    EXPECT_EQ(Scalar(*cache, "select count(*) from memtype"), "1");
    EXPECT_EQ(Scalar(*cache, "select count(*) from member"), "1");

    CDBLocal missing(Path("none.cach"));
    EXPECT_EQ(ReplaceCardType(missing, CardType(3, 2)), 1);
    EXPECT_EQ(ReplaceMember(missing, Member(10, 2, QStringLiteral("甲"))), 5);
}

TEST_F(CacheRows, ACachedCardKeepsItsStoredStatusPastItsExpiry)
{
    // Only server rows read as expired; the cache keeps what the server last said.
    MemberCardRec old = Card(1, 2, 10, kCardNormal);
    old.strExpDate = QStringLiteral("2001-01-01");
    ASSERT_EQ(ReplaceCard(*cache, old), 0);
    ASSERT_EQ(LoadLocalCards(*cache, app), 0);
    const MemberCardRec* card = app.FindCachedCard(1, 2);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->uStatu, kCardNormal);
    EXPECT_EQ(card->strExpDate, QStringLiteral("2001-01-01"));
}

TEST_F(CacheRows, DeletingAMemberTakesItsCardsAllOrNothing)
{
    ASSERT_EQ(ReplaceMember(*cache, Member(10, 2, QStringLiteral("甲"))), 0);
    ASSERT_EQ(ReplaceMember(*cache, Member(11, 2, QStringLiteral("乙"))), 0);
    ASSERT_EQ(ReplaceCard(*cache, Card(1, 2, 10, kCardNormal)), 0);
    ASSERT_EQ(ReplaceCard(*cache, Card(2, 2, 11, kCardNormal)), 0);

    // No cards: only the member row goes.
    MemberRec lone = Member(12, 2, QStringLiteral("丙"));
    ASSERT_EQ(ReplaceMember(*cache, lone), 0);
    EXPECT_EQ(DeleteLocalMember(*cache, lone), 0);
    EXPECT_EQ(Scalar(*cache, "select count(*) from member where mem_uId=12"), "0");

    EXPECT_EQ(DeleteLocalMember(*cache, Member(10, 2, QString())), 0);
    EXPECT_EQ(Scalar(*cache, "select count(*) from member"), "1");
    EXPECT_EQ(Scalar(*cache, "select count(*) from membkcards where uMemId=10"), "0");
    EXPECT_EQ(Scalar(*cache, "select count(*) from membkcards"), "1");

    // The card delete fails: the member row stays too.
    ASSERT_EQ(cache->ExecuteUtf8("create trigger keep_cards before delete on membkcards"
                                 " begin select raise(abort, 'kept'); end;"),
              0);
    EXPECT_NE(DeleteLocalMember(*cache, Member(11, 2, QString())), 0);
    EXPECT_EQ(Scalar(*cache, "select count(*) from member where mem_uId=11"), "1");
    EXPECT_EQ(Scalar(*cache, "select count(*) from membkcards where uMemId=11"), "1");
}

TEST_F(CacheRows, CardWriteBackReplacesTheTableOrLeavesItAsItWas)
{
    ASSERT_EQ(ReplaceCard(*cache, Card(9, 2, 10, kCardNormal)), 0);
    // Nothing in memory: the table ends empty.
    EXPECT_EQ(SaveCachedCardsToLocal(*cache, app), 0);
    EXPECT_EQ(Scalar(*cache, "select count(*) from membkcards"), "0");

    for (int branch : {3, 2}) {
        auto holder = std::make_unique<BranchCache>(branch);
        for (int id : {2, 1})
            holder->cards[id] = std::make_unique<MemberCardRec>(Card(id, branch, 10 + id, kCardNormal));
        app.branches[branch] = std::move(holder);
    }
    EXPECT_EQ(SaveCachedCardsToLocal(*cache, app), 0);
    EXPECT_EQ(Scalar(*cache, "select group_concat(uLibId || ':' || uId, ',') from (select * from membkcards"
                             " order by rowid)"),
              "2:1,2:2,3:1,3:2");

    // The last card cannot be written: every earlier change is undone.
    ASSERT_EQ(cache->ExecuteUtf8("create trigger no_card before insert on membkcards when new.uLibId=3 and new.uId=2"
                                 " begin select raise(abort, 'refused'); end;"),
              0);
    app.branches[2]->cards.erase(1);
    EXPECT_NE(SaveCachedCardsToLocal(*cache, app), 0);
    EXPECT_EQ(Scalar(*cache, "select count(*) from membkcards"), "4");
}

// A text that repeats only after the first few hundred rows (dates in order) is still
// converted once and shared by every member that holds it.
TEST_F(CacheRows, ADateThatRepeatsOnlyLateIsSharedByEveryMemberHoldingIt)
{
    constexpr int kDates = 600;
    ASSERT_EQ(cache->ExecuteUtf8("begin;"), 0);
    for (int id = 1; id <= 2 * kDates; ++id) {
        MemberRec m = Member(id, 2, QStringLiteral("会员%1").arg(id));
        m.mem_strAddDate = QDate(2020, 1, 1).addDays(id % kDates).toString(QStringLiteral("yyyy-MM-dd"));
        ASSERT_EQ(ReplaceMember(*cache, m), 0);
    }
    ASSERT_EQ(cache->ExecuteUtf8("commit;"), 0);
    ASSERT_EQ(LoadLocalMembers(*cache, app, false), 0);
    for (int id = 1; id <= kDates; ++id) {
        const MemberRec* first = app.FindCachedMember(id);
        const MemberRec* again = app.FindCachedMember(id + kDates);
        ASSERT_TRUE(first && again);
        ASSERT_EQ(first->mem_strAddDate, again->mem_strAddDate);
        EXPECT_EQ(first->mem_strAddDate.constData(), again->mem_strAddDate.constData()) << id;
        // Names do not repeat: each keeps its own.
        EXPECT_NE(first->mem_strName, again->mem_strName);
    }
}

// A company of many members and as many cards, one card a member, written in one transaction.
// Every seventh member has a name that is not ASCII; ids 300 to 4,999 were deleted, so the row
// ids do not run evenly from the first to the last.
class LargeCacheRows : public CacheRows {
protected:
    static constexpr int kMembers = 20000;
    static QString Name(int id) { return id % 7 ? QStringLiteral("reader%1").arg(id) : QStringLiteral("读者%1").arg(id); }
    static bool Deleted(int id) { return id >= 300 && id < 5000; }

    void Fill()
    {
        ASSERT_EQ(cache->Begin(), 0);
        for (int id = 1; id <= kMembers; ++id) {
            ASSERT_EQ(ReplaceMember(*cache, Member(id, 2 + id % 5, Name(id))), 0);
            MemberCardRec card = Card(id, 2 + id % 5, id, kCardNormal);
            card.strMemName = Name(id);
            ASSERT_EQ(ReplaceCard(*cache, card), 0);
        }
        ASSERT_EQ(cache->ExecuteUtf8("delete from member where mem_uId between 300 and 4999"), 0);
        ASSERT_EQ(cache->ExecuteUtf8("delete from membkcards where uId between 300 and 4999"), 0);
        ASSERT_EQ(cache->Commit(), 0);
    }

    // Every member and card once, with its own texts, and nothing deleted.
    void ExpectEveryRow() const
    {
        size_t members = 0, cards = 0;
        for (const auto& [branchId, branch] : app.branches) {
            members += branch->members.size();
            cards += branch->cards.size();
        }
        const size_t rows = kMembers - (5000 - 300);
        EXPECT_EQ(members, rows);
        EXPECT_EQ(cards, rows);
        for (int id = 1; id <= kMembers; ++id) {
            const MemberRec* m = app.FindCachedMember(id);
            const MemberCardRec* c = app.FindCachedCard(id, 2 + id % 5);
            if (Deleted(id)) {
                ASSERT_FALSE(m || c) << id;
                continue;
            }
            ASSERT_TRUE(m && c) << id;
            ASSERT_EQ(m->mem_strName, Name(id));
            ASSERT_EQ(m->mem_uLibId, 2 + id % 5);
            ASSERT_EQ(c->strMemName, Name(id));
            ASSERT_EQ(c->uMemId, id);
        }
    }
};

TEST_F(LargeCacheRows, EveryRowOfALargeTableIsLoadedOnce)
{
    Fill();
    ASSERT_EQ(LoadLocalMembers(*cache, app, false), 0);
    ASSERT_EQ(LoadLocalCards(*cache, app), 0);
    ExpectEveryRow();
}

// Inside a transaction of the caller's, the load reads what the caller wrote and has not
// committed; no other connection sees that yet.
TEST_F(LargeCacheRows, ALoadInsideTheCallersTransactionSeesItsUncommittedRows)
{
    Fill();
    ASSERT_EQ(cache->Begin(), 0);
    ASSERT_EQ(cache->ExecuteUtf8("update member set mem_strName='改名'||mem_uId"), 0);
    ASSERT_EQ(cache->ExecuteUtf8("delete from membkcards where uId>15000"), 0);
    ASSERT_EQ(LoadLocalMembers(*cache, app, false), 0);
    ASSERT_EQ(LoadLocalCards(*cache, app), 0);
    ASSERT_EQ(cache->Rollback(), 0);
    for (int id : {1, 7, 6000, 12000, 20000}) {
        ASSERT_TRUE(app.FindCachedMember(id)) << id;
        EXPECT_EQ(app.FindCachedMember(id)->mem_strName, QStringLiteral("改名%1").arg(id));
    }
    EXPECT_TRUE(app.FindCachedCard(15000, 2 + 15000 % 5));
    EXPECT_FALSE(app.FindCachedCard(15001, 2 + 15001 % 5));
}

// The file is renamed while the store holds it open: another connection can no longer reach
// it by its name, and the store's own connection reads the whole table.
TEST_F(LargeCacheRows, AFileOtherConnectionsCannotOpenIsReadWholeOnTheStoresConnection)
{
    Fill();
    ASSERT_TRUE(QFile::rename(cache->Path(), Path(QStringLiteral("moved.cach"))));
    ASSERT_EQ(LoadLocalMembers(*cache, app, false), 0);
    ASSERT_EQ(LoadLocalCards(*cache, app), 0);
    ExpectEveryRow();
}

// The copy of the cards a slice at a time gives what the copy at once gives, whatever the
// slice, and takes a card added to a part it has not reached yet; a branch gone between
// slices is left out.
TEST(CachedCardCopySteps, SlicesGiveTheCopyAtOnceAndFollowTheCacheBetweenThem)
{
    auto fill = [](AppCache& app) {
        for (int branch : {2, 3, 5}) {
            auto holder = std::make_unique<BranchCache>(branch);
            for (int id : {1, 2, 4, 7})
                holder->cards[id] = std::make_unique<MemberCardRec>(Card(id, branch, 10 + id, kCardNormal));
            app.branches[branch] = std::move(holder);
        }
        app.branches[4] = std::make_unique<BranchCache>(4); // a branch without cards
        app.branches[6] = nullptr;
    };
    auto keys = [](const std::vector<MemberCardRec>& cards) {
        QStringList out;
        for (const MemberCardRec& c : cards)
            out << QStringLiteral("%1:%2").arg(c.uLibId).arg(c.uId);
        return out.join(QLatin1Char(','));
    };
    AppCache whole;
    fill(whole);
    const QString expected = keys(CachedCardsInOrder(whole));
    EXPECT_EQ(expected, QStringLiteral("2:1,2:2,2:4,2:7,3:1,3:2,3:4,3:7,5:1,5:2,5:4,5:7"));
    for (std::size_t slice : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, std::size_t{5}, SIZE_MAX}) {
        AppCache app;
        fill(app);
        CachedCardCopy copy;
        int steps = 0;
        while (!copy.Step(app, slice))
            ASSERT_LT(++steps, 100) << slice;
        EXPECT_EQ(keys(copy.Cards()), expected) << slice;
    }
    // Between slices: a card added ahead of the copy, one added behind it, a branch removed.
    AppCache app;
    fill(app);
    CachedCardCopy copy;
    ASSERT_FALSE(copy.Step(app, 3));
    app.branches[2]->cards[5] = std::make_unique<MemberCardRec>(Card(5, 2, 15, kCardNormal));
    app.branches[2]->cards[3] = std::make_unique<MemberCardRec>(Card(3, 2, 13, kCardNormal));
    app.branches.erase(3);
    while (!copy.Step(app, 2)) {
    }
    EXPECT_EQ(keys(copy.Cards()), QStringLiteral("2:1,2:2,2:4,2:5,2:7,5:1,5:2,5:4,5:7"));
}

} // namespace
