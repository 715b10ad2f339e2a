// The sales query and the sale return against the real server: the filters, the periods to the
// minute, and a return that changes only a sale still sold and books its refund with it.
#include "query_fixture.h"

#include "data/records/records_library.h"
#include "data/records/records_teacher.h"
#include "library/desk/deskpicker.h"
#include "library/sales/dlgquerysale.h"
#include "library/sales/salequerylogic.h"
#include "support/commit_faults.h"
#include "ui/combgrid.h"

#include <QCheckBox>
#include <QDoubleSpinBox>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using querytest::QueryFixture;

class SaleQueryPage : public QueryFixture {
protected:
    void SetUp() override
    {
        QueryFixture::SetUp();
        if (HasFatalFailure())
            return;
        Run("DELETE FROM liushui");
        Run("DELETE FROM users");
        Run("DELETE FROM t_teacher");
        // The operators are staff rows; the old user table's rows of those ids name nobody.
        Run("INSERT INTO t_teacher (uTeacherId, uCompId, strName) VALUES (3, 1, '收银员'), (7, 1, '馆员'),"
            " (3, 2, '别家店员')");
        Run("INSERT INTO users (uId, uCompId, strName) VALUES (3, 1, '旧账号'), (7, 1, '旧账号')");
        Copy(1, 5, 40, 30, 0, 5);
        Copy(1, 6, 41, 30, 0, 5);
        Copy(1, 7, 42, 30, 0, 0);
        Sale(1, 5, 101, "会员1", "2026-06-30 10:15:10", 0);
        Sale(2, 6, -1, "", "2026-06-29 23:59:30", 0);
        Sale(3, 7, 102, "会员2", "2026-06-01 09:00:00", 1);
        page = static_cast<CDlgQuerySale*>(main->Open(812));
        ASSERT_NE(page, nullptr);
        page->SetReturnAsker([this](const SaleRec&, double& refund, QString& reason) {
            ++asked;
            refund = nextRefund;
            reason = QStringLiteral("破损");
            return true;
        });
    }

    void Sale(int id, int copy, int member, const std::string& name, const std::string& date, int status)
    {
        Run("INSERT INTO bkSale (bs_uId, bs_uCompId, bs_uLibId, bs_uBkId, bs_uPubId, bs_strTiaoMa, bs_strBkName,"
            " bs_uMemId, bs_strMemName, bs_strMemCId, bs_dSPrice, bs_uStatu, bs_strSaleDate, bs_uSaleOper) VALUES (" +
            std::to_string(id) + ", 1, 1, " + std::to_string(copy) + ", 40, 'T1-" + std::to_string(copy) + "', '书" +
            std::to_string(copy) + "', " + std::to_string(member) + ", '" + name + "', 'HY" + std::to_string(member) +
            "', 25.5, " + std::to_string(status) + ", '" + date + "', 3)");
    }

    // The sale ids in the grid, sorted.
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const auto& s : page->Rows())
            ids.push_back(s->bs_uId);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    void SelectSale(int id)
    {
        for (int r = 0; r < page->Grid()->GetRowCount(); ++r)
            if (page->RowSale(r)->bs_uId == id)
                page->Grid()->SelectRow(r);
    }

    CDlgQuerySale* page = nullptr;
    int asked = 0;
    double nextRefund = 12.5;
};

TEST_F(SaleQueryPage, FiltersAndPeriodsToTheMinuteTakeTheWholeLastMinute)
{
    page->OnQuery();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
    for (int r = 0; r < page->Grid()->GetRowCount(); ++r) {
        const SaleRec* s = page->RowSale(r);
        EXPECT_EQ(page->Grid()->GetRowTextColor(r).isValid(), s->bs_uStatu == kSaleReturned) << s->bs_uId;
        if (s->bs_uId == 2) {
            EXPECT_EQ(page->Grid()->GetItemText(r, 1), "<非会员>");
        }
        if (s->bs_uId == 1) {
            EXPECT_EQ(page->Grid()->GetItemText(r, 6), "收银员");
        }
    }
    page->HideReturnedBox()->click();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));

    // Chosen at 10:15:30, the week takes the sale of 10:15:10.
    page->PeriodButton()->Choose(QueryPeriod::Week);
    EXPECT_EQ(page->PeriodButton()->text(), "最近一周");
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
    // One free day takes its 23:59:30.
    AnswerRange(QDate(2026, 6, 29), QDate(2026, 6, 29));
    page->PeriodButton()->Choose(QueryPeriod::Free);
    EXPECT_EQ(page->PeriodButton()->text(), "2026-06-29到2026-06-29");
    EXPECT_EQ(Ids(), (std::vector<int>{2}));
    page->PeriodButton()->Choose(QueryPeriod::None);
    EXPECT_EQ(page->PeriodButton()->text(), "不限时间");

    // The chosen buyer's name filters; a book text matches the title.
    DeskPickerChoose(*page->Picker(), *CardOf(1));
    page->OnBuyerChosen();
    EXPECT_EQ(page->Picker()->GetText(), "会员1");
    EXPECT_EQ(Ids(), (std::vector<int>{1}));
    page->Picker()->SetText("");
    page->BookEdit()->setText("书6");
    page->OnQuery();
    EXPECT_EQ(Ids(), (std::vector<int>{2}));
    EXPECT_TRUE(recorder.Texts().isEmpty());
}

TEST_F(SaleQueryPage, AReturnPutsTheCopyBackAndBooksTheRefundOnce)
{
    page->OnQuery();
    page->OnReturn();
    EXPECT_EQ(recorder.Texts(), QStringList("请先选中你要退的货（已经购买的图书）"));
    SelectSale(3);
    page->OnReturn();
    EXPECT_EQ(recorder.Texts().value(1), "已经退货的图书不能再次退货");
    EXPECT_EQ(asked, 0);

    SelectSale(1);
    page->OnReturn();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', bs_uStatu, bs_dTuiPrice, bs_uTuiOper, bs_strMemo, bs_strTuiDate) FROM bkSale"
                     " WHERE bs_uId=1"),
              "1|12.50|7|破损|2026-06-30 10:15");
    EXPECT_EQ(Scalar("SELECT lbk_uBkStatu FROM libBook WHERE lbk_uLibId=1 AND lbk_uId=5"), "0");
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', ls_uMemId, ls_fXianJin, ls_uOperId, ls_strOperName, ls_strMemo) FROM liushui"),
              "101|-12.50|7|馆员|退书-《书5》");
    // The list was run again: the sale now shows returned, with who sold it and who took it back.
    SelectSale(1);
    const int row = page->Grid()->GetCurSelRow();
    EXPECT_EQ(page->Grid()->GetItemText(row, 6), "收银员");
    EXPECT_EQ(page->Grid()->GetItemText(row, 9), "馆员");
    page->OnReturn();
    EXPECT_EQ(recorder.Texts().value(2), "已经退货的图书不能再次退货");

    // Another desk returns sale 2 while this page still lists it as sold: nothing more is written.
    Run("UPDATE bkSale SET bs_uStatu=1 WHERE bs_uId=2");
    SelectSale(2);
    page->OnReturn();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(recorder.Texts().value(3), "销售记录已被其他操作修改，请刷新后重试");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM liushui"), "1");
    EXPECT_EQ(Scalar("SELECT lbk_uBkStatu FROM libBook WHERE lbk_uLibId=1 AND lbk_uId=6"), "5");
}

// A refund above the sale price is refused by the store too, whatever the page hands it.
TEST_F(SaleQueryPage, ARefundAboveTheSalePriceIsRefusedAndNothingIsWritten)
{
    page->OnQuery();
    SelectSale(1); // sold for 25.50
    nextRefund = 25.51;
    page->OnReturn();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(recorder.Texts(), QStringList("退回金额不能大于售出价格"));
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', bs_uStatu, bs_dTuiPrice) FROM bkSale WHERE bs_uId=1"), "0|0.00");
    EXPECT_EQ(Scalar("SELECT lbk_uBkStatu FROM libBook WHERE lbk_uLibId=1 AND lbk_uId=5"), "5");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM liushui"), "0");
    // The whole price may come back.
    nextRefund = 25.5;
    SelectSale(1);
    page->OnReturn();
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', bs_uStatu, bs_dTuiPrice) FROM bkSale WHERE bs_uId=1"), "1|25.50");
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(ls_fXianJin) FROM liushui"), "-25.50");
}

// The return dialog refuses a refund above the sale price and stays open.
TEST_F(SaleQueryPage, TheReturnDialogRefusesARefundAboveTheSalePrice)
{
    SaleRec sale;
    sale.bs_dSPrice = 30;
    CDlgReturn dlg(sale);
    dlg.show();
    dlg.RefundEdit()->setValue(40);
    dlg.accept();
    EXPECT_EQ(recorder.Texts(), QStringList("退回金额不能大于售出价格"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    dlg.RefundEdit()->setValue(30);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(recorder.Texts().size(), 1);
}

TEST_F(SaleQueryPage, AFailingQueryIsReportedAndLeavesTheListEmpty)
{
    page->OnQuery();
    ASSERT_EQ(page->Grid()->GetRowCount(), 3);
    Run("RENAME TABLE bkSale TO bkSale_away");
    page->OnQuery();
    Run("RENAME TABLE bkSale_away TO bkSale");
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].caption, "获取售书信息出错");
    EXPECT_NE(recorder.Shown()[0].text, "");
    EXPECT_EQ(page->Grid()->GetRowCount(), 0);
}

TEST(SaleReturnLogic, TheReturnedSaleCarriesTheRefundOperatorAndTime)
{
    SaleRec s;
    s.bs_uId = 4;
    TeacherRec user;
    user.uTeacherId = 9;
    user.strName = QStringLiteral("店长");
    const SaleRec r = SaleAfterReturn(s, 3.25, QStringLiteral("多买"), user, QDateTime(QDate(2026, 1, 2), QTime(8, 5, 59)));
    EXPECT_EQ(r.bs_uStatu, kSaleReturned);
    EXPECT_FLOAT_EQ(r.bs_dTuiPrice, 3.25f);
    EXPECT_EQ(r.bs_uTuiOper, 9);
    EXPECT_EQ(r.strTuiOperName, "店长");
    EXPECT_EQ(r.bs_strTuiDate, "2026-01-02 08:05");
    EXPECT_EQ(r.bs_strMemo, "多买");
    EXPECT_EQ(SaleReturnRefusal(&r), "已经退货的图书不能再次退货");
    EXPECT_EQ(SaleReturnRefusal(&s), "");
}

TEST(SaleReturnLogic, ARefundNeverExceedsTheSalePrice)
{
    const struct {
        double price, refund;
        bool refused;
    } cases[] = {{30, 0, false}, {30, 29.99, false}, {30, 30, false}, {30, 30.01, true}, {30, 40, true}, {0, 0.01, true}};
    for (const auto& c : cases)
        EXPECT_EQ(!SaleRefundRefusal(c.price, c.refund).isEmpty(), c.refused) << c.price << "/" << c.refund;
    EXPECT_EQ(SaleRefundRefusal(30, 40), "退回金额不能大于售出价格");
}

} // namespace

namespace {

// A return whose commit meets a killed connection or a cut line refunds once, and the desk is
// told it succeeded (not "图书状态错误" from a second run over its own commit).
TEST_F(SaleQueryPage, AReturnWhoseCommitIsLostOrCutRefundsOnceAndIsToldDone)
{
    auto proxy = testsupport::ProxyForStores(db->Settings());
    ASSERT_TRUE(proxy);
    testsupport::RunUnderEachCommitFault(
        *proxy, 3,
        [&](int n) {
            Copy(1, 20 + n, 40, 30, 0, 5);
            Sale(20 + n, 20 + n, 101, "会员1", "2026-06-30 10:15:10", 0);
            page->OnQuery();
            SelectSale(20 + n);
            recorder.Clear();
        },
        [&](int n) {
            page->OnReturn();
            EXPECT_EQ(recorder.Texts(), QStringList());
            EXPECT_EQ(Scalar("SELECT bs_uStatu FROM bkSale WHERE bs_uId=" + std::to_string(20 + n)), "1");
            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM liushui WHERE ls_strMemo='退书-《书" + std::to_string(20 + n) + "》'"),
                      "1");
        });
    EXPECT_EQ(proxy->Cuts(), 12);
}

} // namespace
