// The borrowing query page against the real server: each period of the menu, the desks'
// filter, the "不显示已还" box, the member picker.
#include "query_fixture.h"

#include "data/records/records_library.h"
#include "library/queries/borrowquerylogic.h"
#include "library/desk/deskcart.h"
#include "library/desk/deskpicker.h"
#include "library/queries/dlgquerybrow.h"
#include "platform/filedialog.h"
#include "shell/pageregistry.h"
#include "ui/combgrid.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using querytest::QueryFixture;
// Index of the borrow time in a grid row; the return date is at index 9 of the same row.
constexpr int kDateColumn = 7;

// Opens the page through the main window on six loans. They differ in age, status, member and
// branch, so that each filter leaves a different set of rows.
class BorrowQueryPage : public QueryFixture {
protected:
    void SetUp() override
    {
        QueryFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the rows below would be written on a half-built fixture.
        if (HasFatalFailure())
            return;
        Copy(1, 5, 40, 10);
        Copy(1, 6, 41, 10);
        Copy(1, 7, 42, 10);
        Copy(2, 5, 99, 10);
        // The loans of branch 1 grow older so that each longer period takes in exactly one more.
        // Loan 6 shares member 101 and copy id 5 with loan 1: a query that ignored the branch
        // would show it as a sixth row.
        Loan(1, 1, 101, 5, 40, kBorrowLent, "2026-06-28 09:00:00");
        Loan(1, 2, 101, 6, 41, kBorrowReturned, "2026-06-20 09:00:00");
        Loan(1, 3, 102, 5, 40, kBorrowReturned, "2026-06-05 09:00:00");
        Loan(1, 4, 102, 7, 42, kBorrowReturnAnnounced, "2026-04-15 09:00:00");
        Loan(1, 5, 101, 7, 42, kBorrowReturned, "2026-01-10 09:00:00");
        Loan(2, 6, 101, 5, 99, kBorrowLent, "2026-06-29 09:00:00"); // another branch, same copy id
        page = static_cast<CDlgQueryBrow*>(main->Open(kBorrowQueryCode));
        ASSERT_NE(page, nullptr);
    }

    // In the grid's own order. Tests expecting several rows sort them first, which for this date
    // format is also the order in time.
    QStringList Dates() const { return Column(*page->Grid(), kDateColumn); }

    CDlgQueryBrow* page = nullptr;
};

TEST_F(BorrowQueryPage, EachPeriodOfTheMenuBoundsTheBorrowTime)
{
    EXPECT_EQ(page->Grid()->GetRowCount(), 0); // nothing until asked
    EXPECT_TRUE(page->HideReturnedBox()->isChecked());
    // Three of the five loans are returned; with the box checked, only d1 and d4 could ever
    // appear.
    page->HideReturnedBox()->click(); // every loan, returned or not
    ASSERT_FALSE(page->HideReturnedBox()->isChecked());

    const QString d1 = "2026-06-28 09:00:00", d2 = "2026-06-20 09:00:00", d3 = "2026-06-05 09:00:00",
                  d4 = "2026-04-15 09:00:00", d5 = "2026-01-10 09:00:00";
    struct Case {
        QueryPeriod period;
        QString caption;
        QStringList dates;
    };
    // From narrow to wide, with no limit last, so that the last step also has to remove the lower
    // bound the three months had set.
    const Case cases[] = {
        {QueryPeriod::Week, "最近一周", {d1}},
        {QueryPeriod::HalfMonth, "最近半月", {d1, d2}},
        {QueryPeriod::Month, "最近一月", {d1, d2, d3}},
        {QueryPeriod::ThreeMonths, "最近仨月", {d1, d2, d3, d4}},
        {QueryPeriod::None, "不限时间", {d1, d2, d3, d4, d5}},
    };
    for (const Case& c : cases) {
        // Choosing a period runs the query by itself; OnQuery is not called here.
        page->PeriodButton()->Choose(c.period);
        EXPECT_EQ(page->PeriodButton()->text(), c.caption);
        QStringList dates = Dates();
        dates.sort();
        QStringList expected = c.dates;
        expected.sort();
        EXPECT_EQ(dates, expected) << c.caption.toStdString();
    }
    EXPECT_EQ(page->Filter().strFrom, QString());

    // A free range covers its whole days; "不做限制" afterwards removes both bounds.
    AnswerRange(QDate(2026, 6, 5), QDate(2026, 6, 20));
    page->PeriodButton()->Choose(QueryPeriod::Free);
    EXPECT_EQ(page->PeriodButton()->text(), "2026-06-05到2026-06-20");
    EXPECT_EQ(page->Filter().strFrom, "2026-06-05 00:00:00");
    EXPECT_EQ(page->Filter().strTo, "2026-06-20 23:59:59");
    QStringList dates = Dates();
    dates.sort();
    // Both loans lie on the range's outer days. The one of 09:00 on the 20th is found only because
    // the upper bound is the end of that day, not its midnight.
    EXPECT_EQ(dates, QStringList({d3, d2}));
    page->PeriodButton()->Choose(QueryPeriod::None);
    EXPECT_TRUE(page->Filter().strTo.isEmpty());
    EXPECT_EQ(Dates().size(), 5);

    // A cancelled free range changes nothing.
    SetPeriodRangeAsker([](QWidget*, QDate&, QDate&) { return false; });
    page->PeriodButton()->Choose(QueryPeriod::Free);
    EXPECT_EQ(page->PeriodButton()->text(), "不限时间");
    EXPECT_EQ(Dates().size(), 5);
    EXPECT_TRUE(recorder.Texts().isEmpty());
}

TEST_F(BorrowQueryPage, TheDesksFilterListsThatCopysLoansStillOutAtOnce)
{
    const PageEntry* entry = FindPage(kBorrowQueryCode);
    ASSERT_TRUE(entry && entry->runFilter);
    // Copy 5 comes last because the cell checks after the loop read the row it leaves in the grid.
    // Each copy also has a returned loan in this branch, which must stay hidden.
    for (int copy : {7, 5}) {
        SCOPED_TRACE(copy);
        // The filter the desks' "查看持书会员" hands over.
        LibBookRec held;
        held.lbk_uId = copy;
        held.lbk_uLibId = 1;
        DeskShowHolders(held);
        ASSERT_FALSE(main->queries.empty());
        // The page takes over the filter. The moved-from entry stays in the list, hence the clear,
        // so that the next round's emptiness check proves a new filter arrived.
        entry->runFilter(*page, std::move(main->queries.back()));
        main->queries.clear();
        // Copy 7: the loan whose return was only announced online; copy 5: the loan still out in
        // this branch, not branch 2's loan of its own copy 5.
        EXPECT_EQ(Dates(), QStringList(copy == 7 ? "2026-04-15 09:00:00" : "2026-06-28 09:00:00"));
        EXPECT_TRUE(page->HideReturnedBox()->isChecked());
    }
    EXPECT_EQ(page->Grid()->GetItemText(0, 2), "T1-5");
    EXPECT_EQ(page->Grid()->GetItemText(0, 4), "作者");
    EXPECT_EQ(page->Grid()->GetItemText(0, 9), ""); // not returned yet

    // Shown again, then hidden again: the loans still out include the announced return.
    page->HideReturnedBox()->click();
    page->HideReturnedBox()->click();
    EXPECT_EQ(page->Filter().nStatus, kBorrowReturnAnnounced);
    // A copy of the page's own filter with only the copy id changed, so the status under test is
    // the one the two clicks left behind.
    auto seven = std::make_unique<BorrowQueryFilterRec>(page->Filter());
    seven->uBkId = 7;
    entry->runFilter(*page, std::move(seven));
    EXPECT_EQ(Dates(), QStringList("2026-04-15 09:00:00"));
}

TEST_F(BorrowQueryPage, AChosenMemberNarrowsTheListUntilThePickerIsCleared)
{
    // Member 102 has one returned loan and one announced return; both can show only with the box
    // off.
    page->HideReturnedBox()->click();
    DeskPickerChoose(*page->Picker(), *CardOf(2)); // member 102
    page->OnMemberChosen();
    EXPECT_EQ(page->Picker()->GetText(), "HY2");
    QStringList dates = Dates();
    dates.sort();
    EXPECT_EQ(dates, QStringList({"2026-04-15 09:00:00", "2026-06-05 09:00:00"}));

    // Adds to the member's filter: book 40 was lent to 101 and 102, and only the loan of 102
    // remains.
    page->BookEdit()->setText("书40");
    page->OnQuery();
    EXPECT_EQ(Dates(), QStringList("2026-06-05 09:00:00"));

    // Emptying the text is enough to drop the member at the next query. The book's name still
    // holds, so both loans of book 40 appear, whoever borrowed them.
    page->Picker()->SetText("");
    page->OnQuery();
    dates = Dates();
    dates.sort();
    EXPECT_EQ(dates, QStringList({"2026-06-05 09:00:00", "2026-06-28 09:00:00"}));

    // A choice with no card behind it changes nothing.
    page->Picker()->m_pSelData = nullptr;
    page->OnMemberChosen();
    EXPECT_EQ(recorder.Texts(), QStringList("书卡信息错误"));
    EXPECT_EQ(Dates().size(), 2);
}

TEST_F(BorrowQueryPage, TheListIsExportedAsBorrowRecordsAndPrinted)
{
    page->OnQuery();
    // With the box at its default, the lent loan and the announced return are listed.
    ASSERT_EQ(page->Grid()->GetRowCount(), 2);
    QString asked;
    const QString xls = globals.Path("loans.xls"), pdf = globals.Path("loans.pdf");
    // The handler refers to locals of this test, so it must not outlive it.
    FileDialogHandler previousDialog = SetFileDialogHandler([&](const FileDialogRequest& r) {
        asked = QFileInfo(r.defaultName).fileName();
        return xls;
    });
    OpenFileHandler previousOpen = SetOpenFileHandler([](const QString&) { return true; });
    // Printing goes to a PDF file, so the test needs no printer and can read the result.
    PrinterChooser previousPrinter = SetPrinterChooser([pdf](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    page->OnExport();
    page->OnPrint();
    // Restored before the checks below: a failing ASSERT leaves the test at once and would leave
    // these handlers to later tests.
    SetFileDialogHandler(previousDialog);
    SetOpenFileHandler(previousOpen);
    SetPrinterChooser(previousPrinter);
    EXPECT_EQ(asked, "借阅记录");
    EXPECT_GT(QFileInfo(xls).size(), 0);
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(printed.readAll().startsWith("%PDF"));
    EXPECT_TRUE(recorder.Texts().isEmpty());
}

TEST(BorrowQueryTexts, AReturnDateOfNullShowsEmpty)
{
    BorrowRec b;
    b.bkbor_strRetDate = "NULL";
    EXPECT_EQ(BorrowGridTexts(b).value(9), "");
    b.bkbor_strRetDate = "2026-01-01 10:00:00";
    // Also proves that the row has an index 9: value() gives an empty string past the end, so the
    // empty result above could come from a short list as well.
    EXPECT_EQ(BorrowGridTexts(b).value(9), "2026-01-01 10:00:00");
}

} // namespace
