// The home page's counts and the items register against the real server.
#include "data/dbremote.h"
#include "data/records/records_home.h"
#include "data/store/homestore.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "test_server.h"

#include <gtest/gtest.h>

namespace {

class HomeStore : public testsupport::RemoteStoreTest {};

TEST_F(HomeStore, ItemClassesAndItems)
{
    AssetClassRec a;
    a.uCompId = 4;
    a.clsName = "电脑";
    ASSERT_EQ(CHomeStore(*store).AddAssetClass(a), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(a.uId, 1);
    AssetClassRec b;
    b.uCompId = 4;
    b.clsName = "桌椅";
    ASSERT_EQ(CHomeStore(*store).AddAssetClass(b), 0);
    EXPECT_EQ(b.uId, 2);

    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO objs (uId, uCompId, objName) VALUES (6, 4, 'old')"), 0);
    AssetRec item;
    item.uCompId = 4;
    item.uLibId = 1;
    item.strLib = "城东`馆";
    item.clsId = a.uId;
    item.strClsName = a.clsName;
    item.objName = "联想台式机";
    item.price = 3999.5f;
    ASSERT_EQ(CHomeStore(*store).AddAsset(item), 0);
    EXPECT_EQ(item.uId, 7);
    EXPECT_EQ(item.strId, "OBJ-000007");
    AssetRec given = item;
    given.strId = "PC-01";
    given.strLib = "城西";
    ASSERT_EQ(CHomeStore(*store).AddAsset(given), 0);
    EXPECT_EQ(given.strId, "PC-01");

    // A class in use is kept; a rename reaches its items in one go.
    EXPECT_NE(CHomeStore(*store).DeleteAssetClass(a), 0);
    EXPECT_EQ(store->GetLastErrorText(), "要删除的类别下已有物品");
    a.clsName = "计算机";
    ASSERT_EQ(CHomeStore(*store).RenameAssetClass(a), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM objs WHERE strClsName='计算机'"), "2");
    ASSERT_EQ(CHomeStore(*store).DeleteAssetClass(b), 0);
    std::vector<std::unique_ptr<AssetClassRec>> classes;
    ASSERT_EQ(CHomeStore(*store).ListAssetClasses(classes, 4), 0);
    ASSERT_EQ(classes.size(), 1u);

    // The pivot: one column per branch name that has items, the name quoted as an identifier.
    auto pivot = CHomeStore(*store).QueryAssetCountsByBranch(4);
    ASSERT_TRUE(pivot) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(pivot->nFields, 4); // 物品, '' (the old item), 城东`馆, 城西
    bool found = false;
    while (auto row = pivot->FetchRow()) {
        if (row->GetString("物品") == "计算机") {
            found = true;
            EXPECT_EQ(row->GetInt("城东`馆"), 1);
            EXPECT_EQ(row->GetInt("城西"), 1);
        }
    }
    EXPECT_TRUE(found);

    // The same as texts, with the column names the result does not give.
    AssetSummary summary;
    ASSERT_EQ(CHomeStore(*store).ReadAssetSummary(4, summary), 0);
    ASSERT_EQ(summary.columns.size(), 4);
    EXPECT_EQ(summary.columns[0], "物品");
    for (const char* branch : {"", "城东`馆", "城西"})
        EXPECT_TRUE(summary.columns.contains(QString::fromUtf8(branch))) << branch;
    ASSERT_EQ(summary.rows.size(), 2u);

    // Classes in use cannot be cleared; without items they all go, another company's stay.
    AssetClassRec other;
    other.uCompId = 5;
    other.clsName = "别家";
    ASSERT_EQ(CHomeStore(*store).AddAssetClass(other), 0);
    EXPECT_NE(CHomeStore(*store).ClearAssetClasses(4), 0);
    EXPECT_EQ(store->GetLastErrorText(), "物品类别已启用，不允许清空");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM objCls WHERE uCompId=4"), "1");
    ASSERT_EQ(store->ExecuteUtf8("DELETE FROM objs WHERE uCompId=4"), 0);
    ASSERT_EQ(CHomeStore(*store).ClearAssetClasses(4), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM objCls WHERE uCompId=4"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM objCls WHERE uCompId=5"), "1");
}

TEST_F(HomeStore, CardCountsAroundToday)
{
    ASSERT_EQ(store->ExecuteUtf8(
                  "INSERT INTO memBkCards (uId, uLibId, uCompId, uMemId, uStatu, strExpDate, strAddDate) VALUES"
                  " (1, 3, 1, 1, 0, CURDATE(), DATE_SUB(CURDATE(), INTERVAL 30 DAY)),"
                  " (2, 3, 1, 2, 0, DATE_ADD(CURDATE(), INTERVAL 2 DAY), CURDATE()),"
                  " (3, 3, 1, 3, 0, DATE_SUB(CURDATE(), INTERVAL 1 DAY), CURDATE()),"
                  " (4, 3, 1, 4, 2, DATE_ADD(CURDATE(), INTERVAL 90 DAY), CURDATE())"),
              0)
        << store->GetLastErrorText().toStdString();
    int valid = -1, today = -1, expired = -1, expiring = -1;
    ASSERT_EQ(CHomeStore(*store).CountValidCards(3, valid, today), 0);
    EXPECT_EQ(valid, 1);  // card 2 only: card 1 expires today
    EXPECT_EQ(today, 2);  // cards 2 and 3, status 0
    ASSERT_EQ(CHomeStore(*store).CountExpiredCards(3, 5, expired, expiring), 0);
    EXPECT_EQ(expired, 1);   // card 3
    EXPECT_EQ(expiring, 2);  // cards 1 (today) and 2
}

// The home page's birthday counts follow the clock's day; a window across the new year counts
// the birthdays on both sides of it.
TEST_F(HomeStore, BirthdayCountsAcrossNewYear)
{
    ASSERT_EQ(store->ExecuteUtf8(
                  "INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strName, mem_strBirth) VALUES"
                  " (1, 1, 3, 'a', '1990-12-30'), (2, 1, 3, 'b', '1985-12-31'), (3, 1, 3, 'c', '2000-01-02'),"
                  " (4, 1, 3, 'd', '1999-01-10'), (5, 1, 3, 'e', '1999-12-29')"),
              0)
        << store->GetLastErrorText().toStdString();
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO memBkCards (uId, uLibId, uCompId, uMemId, uStatu, strExpDate) SELECT"
                                 " mem_uId, 3, 1, mem_uId, 0, DATE_ADD(CURDATE(), INTERVAL 400 DAY) FROM member"),
              0)
        << store->GetLastErrorText().toStdString();
    struct Case {
        QDate today;
        int days, expectToday, expectComing;
    } const cases[] = {
        {{2026, 12, 30}, 7, 1, 2}, // 12-31 and 01-02; 01-10 lies beyond, 12-29 has passed
        {{2026, 12, 30}, 0, 1, 0},
        {{2026, 12, 28}, 3, 0, 3}, // 12-29 .. 12-31
        {{2027, 1, 1}, 10, 0, 2},  // 01-02 and 01-10
    };
    for (const Case& c : cases) {
        SetClockSource([d = c.today] { return QDateTime(d, QTime(10, 0)); });
        int today = -1, coming = -1;
        ASSERT_EQ(CHomeStore(*store).CountBirthdays(3, c.days, today, coming), 0) << store->GetLastErrorText().toStdString();
        EXPECT_EQ(today, c.expectToday) << c.today.toString().toStdString() << " +" << c.days;
        EXPECT_EQ(coming, c.expectComing) << c.today.toString().toStdString() << " +" << c.days;
    }
    SetClockSource({});
}

} // namespace

#include "data/records/records_school.h"

namespace {
TEST_F(HomeStore, OperationLogAndRechargeCount)
{
    OpHistoryRec op;
    op.uCompId = 4;
    op.uLibId = 1;
    op.uOperId = 3;
    op.strOper = "admin";
    op.uOperType = 2;
    op.strOperCon = "删除打卡记录 'x'";
    ASSERT_EQ(CSchoolStore(*store).AddOperationHistory(op), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(Scalar("SELECT strOperCon FROM ophis WHERE uCompId=4"), "删除打卡记录 'x'");

    // Only rows whose memo says 充值 count, and only their cash part.
    ASSERT_EQ(store->ExecuteUtf8("INSERT INTO liushui (ls_uLibId, ls_uCompId, ls_strDate, ls_fXianJin, ls_strMemo)"
                                 " VALUES (1, 4, NOW(), 100, '会员充值'), (1, 4, NOW(), 30, '办卡'),"
                                 " (1, 4, NOW(), 20.5, '充值')"),
              0)
        << store->GetLastErrorText().toStdString();
    int count = -1, cash = -1;
    ASSERT_EQ(CHomeStore(*store).CountTodayRecharges(1, count, cash), 0);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(cash == 120 || cash == 121) << cash; // the server rounds the sum to an integer
}
} // namespace
