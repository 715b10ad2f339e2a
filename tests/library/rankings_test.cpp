// The borrowing rankings against the real server: two branches whose copies share ids, each
// kind counted in its own branch only; the page's kind and period menus.
#include "query_fixture.h"

#include "data/records/records_library.h"
#include "library/queries/dlgquerybrowrank.h"
#include "library/libraryservice.h"
#include "library/queries/rankinglogic.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using querytest::QueryFixture;

class Rankings : public QueryFixture {
protected:
    void SetUp() override
    {
        QueryFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Branch 1 and branch 2 both have copies 5 and 6, with other titles and prices.
        Copy(1, 5, 40, 30, 2);
        Copy(1, 6, 41, 20, 3);
        Copy(1, 8, 43, 15, 0);
        Copy(2, 5, 99, 1000, 4);
        Copy(2, 6, 98, 500, 0);
        int serial = 0;
        auto loans = [&](int branch, int member, int copy, int pubId, int times, const char* date = "2026-06-25 09:00:00") {
            for (int i = 0; i < times; ++i)
                Loan(branch, ++serial, member, copy, pubId, kBorrowReturned, date);
        };
        loans(1, 101, 5, 40, 2);
        loans(1, 101, 6, 41, 1);
        loans(1, 102, 6, 41, 2);
        loans(1, 0, 5, 40, 3); // no member: counts nowhere
        loans(1, 104, 8, 43, 1, "2026-01-05 09:00:00"); // before the recent periods
        loans(2, 101, 5, 99, 3);
        loans(2, 103, 5, 99, 1);
        Run("INSERT INTO memBkCards (uId, uLibId, uMemId, strMemCId, strMemName, strMemPhone, uStatu) VALUES"
            " (1, 1, 101, 'HY1', '会员1', '1301', 0), (2, 1, 102, 'HY2', '会员2', '1302', 0),"
            " (3, 1, 103, 'HY3', '会员3', '1303', 0), (4, 1, 105, 'HY5', '会员5', '1305', 9),"
            " (5, 1, 104, 'HY4', '会员4', '1304', 0), (1, 2, 102, 'HY2', '会员2', '1302', 0)");
    }

    static std::vector<QStringList> Rows(RankingKind kind, int branch, const QString& from = {})
    {
        std::vector<RankingRow> rows;
        QString error;
        EXPECT_EQ(CLibraryService().RunRanking(kind, branch, from, QString(), rows, error), 0) << error.toStdString();
        std::vector<QStringList> out;
        for (const RankingRow& r : rows) {
            QStringList texts;
            for (const QVariant& v : r)
                texts << v.toString();
            out.push_back(texts);
        }
        return out;
    }
};

TEST_F(Rankings, EachKindCountsItsOwnBranchOnlyThoughCopyIdsRepeat)
{
    using Table = std::vector<QStringList>;
    // Prices are the lending branch's own copy's: branch 2's copy 5 costs 1000.
    EXPECT_EQ(Rows(RankingKind::Members, 1),
              (Table{{"HY101", "会员101", "3", "80"}, {"HY102", "会员102", "2", "40"}, {"HY104", "会员104", "1", "15"}}));
    EXPECT_EQ(Rows(RankingKind::Members, 2), (Table{{"HY101", "会员101", "3", "3000"}, {"HY103", "会员103", "1", "1000"}}));
    EXPECT_EQ(Rows(RankingKind::Books, 1),
              (Table{{"T1-6", "ISBN41", "书41", "3", "60"}, {"T1-5", "ISBN40", "书40", "2", "60"},
                    {"T1-8", "ISBN43", "书43", "1", "15"}}));
    EXPECT_EQ(Rows(RankingKind::Books, 2), (Table{{"T2-5", "ISBN99", "书99", "4", "4000"}}));
    // Member 103 borrowed only in branch 2; the card of status 9 never shows.
    EXPECT_EQ(Rows(RankingKind::IdleCards, 1), (Table{{"HY3", "会员3", "1303"}}));
    // In the week only member 104's loan is too old.
    EXPECT_EQ(Rows(RankingKind::IdleCards, 1, "2026-06-23 10:15:30"), (Table{{"HY3", "会员3", "1303"}, {"HY4", "会员4", "1304"}}));
    EXPECT_EQ(Rows(RankingKind::NeverBorrowed, 1), (Table{{"T1-8", "书43", "作者", "2026-01-02"}}));
    EXPECT_EQ(Rows(RankingKind::NeverBorrowed, 2), (Table{{"T2-6", "书98", "作者", "2026-01-02"}}));
    EXPECT_TRUE(Rows(RankingKind::None, 1).empty());
}

TEST_F(Rankings, ThePageShowsTheChosenKindOverTheChosenPeriod)
{
    auto* page = static_cast<CDlgQueryBrowRank*>(main->Open(814));
    ASSERT_NE(page, nullptr);
    // A period before a kind: the caption changes, nothing is shown, nothing is asked.
    page->PeriodButton()->Choose(QueryPeriod::Week);
    EXPECT_EQ(page->PeriodButton()->text(), "最近一周");
    for (RankingKind k : {RankingKind::Members, RankingKind::Books, RankingKind::IdleCards, RankingKind::NeverBorrowed})
        EXPECT_TRUE(page->Grid(k)->isHidden());
    page->OnExport();
    EXPECT_EQ(recorder.Texts(), QStringList("请先查询借阅项目"));

    page->OnKind(RankingKind::Members);
    EXPECT_EQ(page->KindButton()->text(), "会员阅读排行");
    CFilterBarGridCtrl* grid = page->Grid(RankingKind::Members);
    EXPECT_FALSE(grid->isHidden());
    EXPECT_EQ(Column(*grid, 0), QStringList({"HY101", "HY102"})); // member 104 borrowed in January
    EXPECT_EQ(grid->GetItemValue(0, 2), QVariant(3));

    page->OnKind(RankingKind::NeverBorrowed);
    EXPECT_TRUE(grid->isHidden());
    EXPECT_EQ(Column(*page->Grid(RankingKind::NeverBorrowed), 0), QStringList("T1-8"));
    page->PeriodButton()->Choose(QueryPeriod::None);
    EXPECT_EQ(page->PeriodButton()->text(), "不限时间");
    EXPECT_EQ(Column(*page->Grid(RankingKind::NeverBorrowed), 0), QStringList("T1-8"));

    page->OnKind(RankingKind::IdleCards);
    EXPECT_EQ(page->KindButton()->text(), "未借阅会员");
    page->OnKind(RankingKind::None);
    EXPECT_EQ(page->KindButton()->text(), "查询项目");
    EXPECT_EQ(recorder.Texts().size(), 1);
}

} // namespace
