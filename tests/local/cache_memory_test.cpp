// What a company's members and cards cost once the start-up has loaded them from the cache file.
#include "local_fixture.h"

#include "data/appcache.h"
#include "local/localcache.h"

#include <malloc.h>

#include <cstdint>

namespace {

using localtest::LocalFileTest;

// The heap in use, small blocks and mapped ones.
long long HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true; // the sanitizer's allocator: malloc's figures say nothing
#else
constexpr bool kOwnAllocator = false;
#endif

// Members and their cards as a large company has them: numbers, names, initials, phones, mail
// and address of their own, dates and operators that repeat, an edit time of their own each;
// each card repeats its member's number, name, initials and phone.
void FillCompany(CDBLocal& cache, int count)
{
    const std::string members =
        "insert into member(mem_uId, mem_uLibId, mem_uCompId, mem_strCardId, mem_strName, mem_strJianPin,"
        " mem_strBirth, mem_uSex, mem_strPhone, mem_strEmail, mem_dYuE, mem_strAddDate, mem_uAddOper,"
        " mem_strAddOper, mem_strEditDate, mem_uEditOper, mem_strEditOper, strAddr, mem_strRemark, uAsync)"
        " with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(count) + ")"
        " select i, 2 + i % 5, 1, printf('HY%08d', i), '读者' || i, 'DZ' || i,"
        " date('2010-01-01', '+' || (i % 4000) || ' days'), i % 2, printf('138%08d', i),"
        " 'r' || i || '@example.com', (i % 1000) / 10.0, date('2020-01-01', '+' || (i % 1500) || ' days'),"
        " 1 + i % 4, '管理员' || (i % 4), datetime('2024-01-01 08:00:00', '+' || (i * 37 % 31536000) || ' seconds'),"
        " 1 + i % 4, '管理员' || (i % 4), '某市某路' || i || '号', case when i % 20 = 0 then '常来' else '' end, 1"
        " from n";
    const std::string cards =
        "insert into membkcards(uId, uCompId, uLibId, uMemId, strMemCId, strMemName, strJianPin, uMemSex,"
        " strMemPhone, uTypeId, strTpName, uStatu, uLeftTimes, strAddDate, uAddOper, strAddOper, strExpDate,"
        " strEditDate, uEditOper, strEditOper, Async)"
        " select mem_uId, 1, mem_uLibId, mem_uId, mem_strCardId, mem_strName, mem_strJianPin, mem_uSex,"
        " mem_strPhone, 1 + mem_uId % 40, '月卡' || (mem_uId % 40), mem_uId % 7 = 0, 10, mem_strAddDate,"
        " mem_uAddOper, mem_strAddOper, date('2027-01-01', '+' || (mem_uId % 900) || ' days'),"
        " datetime('2024-01-01 08:00:00', '+' || (mem_uId * 53 % 31536000) || ' seconds'), mem_uEditOper,"
        " mem_strEditOper, 1 from member";
    ASSERT_EQ(cache.ExecuteUtf8(members), 0) << cache.GetLastErrorText().toStdString();
    ASSERT_EQ(cache.ExecuteUtf8(cards), 0) << cache.GetLastErrorText().toStdString();
}

TEST(CacheMemory, ARecordTakesItsFieldsNotAQStringEach)
{
    // Every text of the two records a handle, not a QString of three words.
    EXPECT_LE(sizeof(MemberRec), 176u);
    EXPECT_LE(sizeof(MemberCardRec), 160u);
}

class CacheMemoryLoad : public LocalFileTest {};

TEST_F(CacheMemoryLoad, AMemberAndACardTakeAFewHundredBytesEachOnceLoaded)
{
    if (kOwnAllocator)
        GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
    constexpr int kCount = 20000;
    std::unique_ptr<CDBLocal> cache = NewCacheFile();
    FillCompany(*cache, kCount);
    ASSERT_EQ(cache->Close(), 0);
    ASSERT_EQ(cache->Open(), 0);
    AppCache app;
    app.companyId = 1;
    app.curBranchId = 2;

    const long long before = HeapBytes();
    ASSERT_EQ(LoadLocalMembers(*cache, app, false), 0);
    ASSERT_EQ(LoadLocalCards(*cache, app), 0);
    const long long perRecord = (HeapBytes() - before) / (2 * kCount);
    RecordProperty("bytes_a_record", static_cast<int>(perRecord));
    // The records, their texts (a member's ASCII ones one byte a character) and the maps'
    // nodes: some 320 bytes; two bytes a character, some 370; with a QString a text, well over 500.
    EXPECT_LT(perRecord, 340) << perRecord << " bytes a record";

    // What was loaded reads back whole, and a card shares its member's texts.
    size_t members = 0, cards = 0;
    for (const auto& [id, branch] : app.branches) {
        members += branch->members.size();
        cards += branch->cards.size();
    }
    EXPECT_EQ(members, static_cast<size_t>(kCount));
    EXPECT_EQ(cards, static_cast<size_t>(kCount));
    for (int id : {1, 777, kCount}) {
        SCOPED_TRACE(id);
        const MemberRec* m = app.FindCachedMember(id);
        const MemberCardRec* c = app.FindCachedCard(id, 2 + id % 5);
        ASSERT_TRUE(m && c);
        EXPECT_EQ(m->mem_strCardId, QStringLiteral("HY%1").arg(id, 8, 10, QLatin1Char('0')));
        EXPECT_EQ(m->mem_strName, QStringLiteral("读者%1").arg(id));
        EXPECT_EQ(m->strAddr, QStringLiteral("某市某路%1号").arg(id));
        EXPECT_EQ(m->mem_strRemark, id % 20 == 0 ? QStringLiteral("常来") : QString());
        EXPECT_EQ(c->strMemName, m->mem_strName);
        EXPECT_EQ(QString(c->strMemName).constData(), QString(m->mem_strName).constData());
        EXPECT_EQ(c->strTpName, QStringLiteral("月卡%1").arg(id % 40));
        EXPECT_EQ(c->strEditDate.size(), 19);
    }
}

} // namespace
