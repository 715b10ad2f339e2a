// The cash-flow query against the real server: totals by channel in cents, the span's
// bounds (an empty end has none), literal filter texts, a failed query, the page's export.
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "members/money/cashflowlogic.h"
#include "members/money/dlgliushui.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/payment.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"
#include "platform/filedialog.h"
#include "platform/workbook.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTest>

namespace cashflow_query_test {

namespace {

using testsupport::MsgRecorder;

constexpr int kCompany = 1;
constexpr int kBranch = 1;
constexpr int kOtherBranch = 2;
// The span lies in 2001, far from the real date, so a row dated today falls outside it. Dates are
// passed as text in this one format.
const QString kSpanFrom = QStringLiteral("2001-01-01 00:00:00");
const QString kSpanTo = QStringLiteral("2001-12-31 23:59:59");

// Builds a query for the test's branch; an empty to means no upper bound and an empty search means
// no filter.
CashFlowQuery Span(const QString& from, const QString& to, const QString& search = {})
{
    CashFlowQuery q;
    q.branchId = kBranch;
    q.from = from;
    q.to = to;
    q.search = search;
    return q;
}

// Gives each test the journal on the real server and a logged-in user with an id and a name, which
// the payments of the totals test are posted under.
class CashFlowQueryTest : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch}, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                u.uRoleId = 1;
                                u.uTeacherId = 3;
                                u.strName = QStringLiteral("王老师");
                            }});
    }
    // One journal row of the branch with a cash amount, dated as given.
    void AddRow(const QString& number, const QString& name, const QString& date, float cash,
                const QString& memo = {}, int branch = kBranch)
    {
        CashFlowRec r;
        r.ls_uCompId = kCompany;
        r.ls_uLibId = branch;
        r.ls_strMemCId = number;
        r.ls_strMemName = name;
        r.ls_strDate = date;
        r.ls_fXianJin = cash;
        r.ls_strMemo = memo;
        // A failed ASSERT leaves this helper and not the calling test, so the test goes on with
        // the row missing.
        ASSERT_EQ(CMoneyStore(*store).AddCashFlowEntry(r), 0) << store->GetLastErrorText().toStdString();
    }
    // Runs the query without the page. The names are sorted, so the expected lists follow code
    // point order and not the order of the query: "将来" stands before "期间".
    QStringList Names(const CashFlowQuery& q)
    {
        CashFlowResult result;
        EXPECT_EQ(RunCashFlowQuery(*store, q, result), 0) << store->GetLastErrorText().toStdString();
        QStringList names;
        for (const auto& r : result.rows)
            names << r->ls_strMemName;
        names.sort();
        return names;
    }
    static QString Footer(const CDlgQueryLiushui& page, const char* label)
    {
        const auto& items = page.Grid()->FooterItems();
        const auto it = items.find(QString::fromUtf8(label));
        return it == items.end() ? QStringLiteral("<none>") : it->second.value;
    }
    // Call this before OnQuery, so that the page's query covers the year in which the tests date
    // their rows.
    static void SetSpan(CDlgQueryLiushui& page)
    {
        page.FromEdit()->setDateTime(QDateTime::fromString(kSpanFrom, "yyyy-MM-dd HH:mm:ss"));
        page.ToEdit()->setDateTime(QDateTime::fromString(kSpanTo, "yyyy-MM-dd HH:mm:ss"));
    }

    MsgRecorder msgs;
};

// A day's totals in the footer at a 1024x768 screen, the page as wide as the window or as the
// tab beside the navigation: nothing is cut at the left; a value that does not fit ends in "…"
// at the right edge, and where the page is as wide as the window everything shows whole.
TEST_F(CashFlowQueryTest, TheFooterIsNeverCutAtTheLeftAndShowsWholeAt1024)
{
    // The totals are whole cents: 1234567 is shown as 12345.67. The amounts are long enough to
    // make the narrow footer short of room.
    CashFlowTotals totals;
    totals.xianJin = 1234567;
    totals.daiJinQuan = 2000;
    totals.yuE = 345600;
    totals.zfb = 98700;
    totals.wx = 123400;
    totals.xyk = 500000;
    totals.jjk = 250000;
    // The second width is 764. Only the first has to show everything whole; for the second the
    // loop merely checks that whatever is shortened is shortened properly.
    const struct {
        int width;
        bool whole;
    } cases[] = {{1024, true}, {1024 - 260, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        CDlgQueryLiushui page;
        for (const CashFlowFooterText& item : CashFlowFooter(totals))
            page.Grid()->SetFooterItem(item.label, item.value, Qt::blue, Qt::black);
        // Positions depend on the width and the font of the laid-out footer, so the page is sized,
        // shown and exposed before they are read.
        page.resize(c.width, 768 - 120);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        const QWidget* footer = page.Grid()->FooterWidget();
        ASSERT_TRUE(footer->isVisible());
        const QFontMetrics metrics = footer->fontMetrics();
        const auto placed = page.Grid()->FooterPlacements();
        ASSERT_FALSE(placed.empty());
        // The items were set with the cash first, yet the voucher item is placed first: the footer
        // does not follow the order in which items are set.
        EXPECT_EQ(placed[0].label, QStringLiteral("代金券:"));
        // An item without a placement also counts as not whole, so a footer that dropped one for
        // lack of room would fail at 1024.
        bool allWhole = placed.size() == page.Grid()->FooterItems().size();
        for (const FooterPlacement& p : placed) {
            SCOPED_TRACE(p.label.toStdString());
            const QString shown = page.Grid()->FooterShownValue(p);
            EXPECT_GE(p.labelPos.x(), 0);
            // The label has to end before its value begins, and the value as shown, after any
            // shortening, has to end inside the footer.
            EXPECT_LE(p.labelPos.x() + metrics.horizontalAdvance(p.label), p.valuePos.x());
            EXPECT_LE(p.valuePos.x() + metrics.horizontalAdvance(shown), footer->width());
            if (shown != p.value) {
                EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
                allWhole = false;
            }
        }
        if (c.whole) {
            EXPECT_TRUE(allWhole);
        }
    }
}

// First, so that the tests after it show the suite gets its table back.
TEST_F(CashFlowQueryTest, AFailedQueryIsShownAsAFailureNotAsAnEmptyList)
{
    // One good query first fills the grid and the footer, so that there is something the failed
    // query has to clear.
    AddRow("HY00001", "李雷", "2001-03-01 10:00:00", 10);
    CDlgQueryLiushui page;
    page.resize(900, 500);
    SetSpan(page);
    page.OnQuery();
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    EXPECT_EQ(Footer(page, "现金:"), "10.00");
    EXPECT_TRUE(msgs.Texts().isEmpty());

    // With the table gone the next query fails on the server, and the page has to say so instead
    // of showing an empty result.
    ASSERT_EQ(Exec("drop table liushui"), 0);
    page.OnQuery();
    const auto shown = msgs.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("获取流水失败"));
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("liushui"))) << shown[0].text.toStdString();
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
    EXPECT_EQ(Footer(page, "现金:"), ""); // no totals of the earlier query stay behind

    // The same failure without the page: a nonzero return and an error text left in the store.
    CashFlowResult result;
    EXPECT_NE(RunCashFlowQuery(*store, Span(kSpanFrom, kSpanTo), result), 0);
    EXPECT_FALSE(store->GetLastErrorText().isEmpty());
}

// Posts seventeen equal payments and compares the totals in whole cents, where a rounding error
// carried along by the sum would show.
TEST_F(CashFlowQueryTest, TotalsOfEveryChannelAreExactAndTheDebtIsNoCashFlow)
{
    MemberRec member;
    member.mem_uCompId = kCompany;
    member.mem_uLibId = kBranch;
    member.mem_strName = QStringLiteral("韩梅梅");
    member.mem_strPhone = QStringLiteral("13900000002");
    ASSERT_EQ(CMemberStore(*store).AddNewMember(member), 0) << store->GetLastErrorText().toStdString();
    // The balance is set on the server and in the record, because the payments below get the
    // record by pointer and both have to start from 500. They take 17 × 12.30 = 209.10 of it.
    ASSERT_EQ(Exec(StrFormat("update member set mem_dYuE=500 where mem_uId=%d", member.mem_uId)), 0);
    member.mem_dYuE = 500;

    // Amounts that 32-bit floats cannot hold exactly, paid seventeen times.
    constexpr int kPayments = 17;
    for (int i = 0; i < kPayments; ++i) {
        PaymentRec pay;
        pay.pMember = &member;
        pay.fYuE = Money::FromCents(1230);
        pay.fXianJin = Money::FromCents(10);
        pay.fZfb = Money::FromCents(20);
        pay.fWx = Money::FromCents(70);
        pay.fXyk = Money::FromCents(110);
        pay.fJjk = Money::FromCents(220);
        pay.fQianKuan = Money::FromCents(555);
        // The voucher is given in whole yuan, unlike the amounts in cents around it, so this 10
        // enters the total below as 1000.
        pay.uCouponValue = 10;
        // The total has to match its parts, the debt included: 3215 cents, or 32.15 for one
        // payment.
        pay.fTotal = Money::FromCents(1230 + 10 + 20 + 70 + 110 + 220 + 555 + 1000);
        pay.strMemo = QStringLiteral("办卡");
        ASSERT_EQ(RunTransaction(*store, [&] { return PostPayment(*store, pay, g_curUser); }), 0)
            << store->GetLastErrorText().toStdString();
    }
    // Two rows that must stay out, one for its branch and one for its date. Either would add
    // 1000.00 to a cash total of 1.70.
    AddRow("HY99", "别的校区", "", 1000, {}, kOtherBranch);
    AddRow("HY98", "以前", "2001-03-01 10:00:00", 1000);

    CashFlowResult result;
    // Taken from the real time and a day ahead, because the upper bound is exclusive and the
    // payments have just been posted.
    const QString tomorrow = QDateTime::currentDateTime().addDays(1).toString("yyyy-MM-dd HH:mm:ss");
    ASSERT_EQ(RunCashFlowQuery(*store, Span("2002-01-01 00:00:00", tomorrow), result), 0)
        << store->GetLastErrorText().toStdString();
    ASSERT_EQ(result.rows.size(), static_cast<size_t>(kPayments));
    const CashFlowTotals& t = result.totals;
    // For the balance this is 20910 cents, which the footer below shows as 209.10.
    EXPECT_EQ(t.yuE, 17 * 1230);
    EXPECT_EQ(t.xianJin, 17 * 10);
    EXPECT_EQ(t.zfb, 17 * 20);
    EXPECT_EQ(t.wx, 17 * 70);
    EXPECT_EQ(t.xyk, 17 * 110);
    EXPECT_EQ(t.jjk, 17 * 220);
    EXPECT_EQ(t.daiJinQuan, 17 * 1000);
    // The debt went to the arrears, not into any channel.
    EXPECT_EQ(Scalar(StrFormat("select sum(fQianKuan) from qiankuan where uMemId=%d", member.mem_uId)), "94.35");

    const std::vector<CashFlowFooterText> footer = CashFlowFooter(t);
    QStringList texts;
    for (const auto& f : footer)
        texts << f.label + f.value;
    // The two card channels share one item: 1870 and 3740 cents make the 56.10, with the parts in
    // brackets. The debt has no item.
    EXPECT_EQ(texts, QStringList({"现金:1.70", "代金券:170.00", "储值抵扣:209.10", "支付宝:3.40", "微信:11.90",
                                  "银行账号:56.10(信用卡18.70，借记卡37.40)"}));
}

// The first row lies exactly on the start, the third far in the future and the fourth in another
// branch, so each query shows which limit keeps a row out.
TEST_F(CashFlowQueryTest, BoundsAreExclusiveAndAnEmptyEndHasNone)
{
    AddRow("HY1", "在起点", kSpanFrom, 1);
    AddRow("HY2", "期间", "2001-06-01 12:00:00", 2);
    AddRow("HY3", "将来", "2099-01-01 00:00:00", 3);
    AddRow("HY4", "别的校区", "2001-06-01 12:00:00", 4, {}, kOtherBranch);

    EXPECT_EQ(Names(Span(kSpanFrom, kSpanTo)), QStringList{"期间"});
    // Without an end the row of 2099 comes in, while the row on the start stays out.
    EXPECT_EQ(Names(Span(kSpanFrom, "")), QStringList({"将来", "期间"}));
    // A span whose start is its end finds nothing, not even the row dated at that very second.
    EXPECT_TRUE(Names(Span(kSpanFrom, kSpanFrom)).isEmpty());

    // An empty span is allowed, and so is an open one; the refusal is for a start later than the
    // end.
    EXPECT_EQ(CashFlowRangeRefusal(kSpanFrom, kSpanFrom), "");
    EXPECT_EQ(CashFlowRangeRefusal(kSpanFrom, ""), "");
    EXPECT_EQ(CashFlowRangeRefusal(kSpanTo, kSpanFrom), "开始时间 大于 结束时间，请重新设置查询时间段！");
}

// Quotes, percent signs, underscores and backslashes in a search have to match themselves and not
// act as SQL or as LIKE wildcards.
TEST_F(CashFlowQueryTest, FilterTextsReachTheQueryAsTyped)
{
    // The rows come in near pairs. With % as a wildcard "100%" would also find "O'Neil 1000", and
    // with _ as one "HY_" would find all four numbers instead of HY_03.
    AddRow("HY'01", "O'Neil 100%", "2001-06-01 12:00:00", 1);
    AddRow("HY002", "O'Neil 1000", "2001-06-01 12:00:00", 1);
    AddRow("HY_03", "Li_Lei\\", "2001-06-01 12:00:00", 1);
    AddRow("HYX03", "LiXLei", "2001-06-01 12:00:00", 1);

    // The search looks in the card number as well as the name: "Y'0" occurs only in the number
    // HY'01. The last text would close an unescaped literal and match every row; taken as text it
    // matches none.
    const struct {
        const char* search;
        QStringList names;
    } cases[] = {
        {"100%", {"O'Neil 100%"}},
        {"O'Neil", {"O'Neil 100%", "O'Neil 1000"}},
        {"Y'0", {"O'Neil 100%"}},
        {"HY_", {"Li_Lei\\"}},
        {"Lei\\", {"Li_Lei\\"}},
        {"%", {"O'Neil 100%"}},
        {"' or '1'='1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(Names(Span(kSpanFrom, kSpanTo, QString::fromUtf8(c.search))),
                  c.names);
    }
}

TEST_F(CashFlowQueryTest, PageHidesDepositsExportsAndRefusesToPrintOneRow)
{
    AddRow("HY00001", "李雷", "2001-03-01 10:00:00", 100.5f, QStringLiteral("会员充值100.50 "));
    // A refund is a negative cash row, so the two rows sum to 100.50 - 50.00 = 50.50 until the box
    // hides this one.
    AddRow("HY00002", "韩梅梅", "2001-04-01 10:00:00", -50, QStringLiteral("退卡，退押金50"));
    CDlgQueryLiushui page;
    page.resize(900, 500);
    SetSpan(page);

    page.OnQuery();
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    EXPECT_EQ(Footer(page, "现金:"), "50.50");
    page.HideDepositsBox()->click(); // ticking it queries again
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    EXPECT_EQ(page.Grid()->GetItemText(0, 1), "李雷");
    EXPECT_EQ(Footer(page, "现金:"), "100.50");
    // The bank item stays in the footer at zero, with both of its parts.
    EXPECT_EQ(Footer(page, "银行账号:"), "0.00(信用卡0.00，借记卡0.00)");

    // A single row is left in the grid here, and the page answers with a message instead of
    // printing.
    page.OnPrint();
    EXPECT_EQ(msgs.Texts(), QStringList{"没有可打印数据"});

    // The directory and the exported file in it are removed when the test ends.
    QTemporaryDir dir;
    const QString path = dir.filePath("流水.xls");
    std::optional<FileDialogRequest> asked;
    // Stands in for the save dialog: it keeps the request for the checks below and answers with a
    // path in the temporary directory.
    const FileDialogHandler previousDialog = SetFileDialogHandler([&](const FileDialogRequest& r) {
        asked = r;
        return path;
    });
    // Takes the call that opens a file, so the export starts no other program.
    const OpenFileHandler previousOpen = SetOpenFileHandler([](const QString&) { return true; });
    page.OnExport();
    // Both handlers are put back right after the export and before the next ASSERT, which could
    // leave the test with them still set.
    SetFileDialogHandler(previousDialog);
    SetOpenFileHandler(previousOpen);

    ASSERT_TRUE(asked);
    EXPECT_EQ(QFileInfo(asked->defaultName).fileName(), "流水");
    Workbook book;
    QString error;
    ASSERT_TRUE(LoadWorkbook(path, book, error)) << error.toStdString();
    const WbSheet& sheet = *book.Sheet(0);
    EXPECT_EQ(sheet.Name(), "sheet1");
    // The header and one row: the refund hidden by the box is not exported.
    ASSERT_EQ(sheet.RowCount(), 2);
    const QStringList header = {"会员卡号", "会员姓名", "现金", "代金券", "账户余额", "支付宝",
                                "微信",     "信用卡",   "借记卡", "时间", "操作员",   "备注"};
    for (int c = 0; c < header.size(); ++c)
        EXPECT_EQ(sheet.Cell(0, c).text, header[c]);
    EXPECT_EQ(sheet.Cell(1, 0).text, "HY00001");
    EXPECT_EQ(sheet.Cell(1, 2).text, "100.50");
    EXPECT_EQ(sheet.Cell(1, 9).text, "2001-03-01 10:00:00");
    // The memo keeps its trailing space, as it was stored.
    EXPECT_EQ(sheet.Cell(1, 11).text, "会员充值100.50 ");
}

} // namespace

}  // namespace cashflow_query_test
