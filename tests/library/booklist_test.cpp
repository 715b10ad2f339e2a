// The book list page against the real server: paging and search, deletion under its right
// and the lent-copy question, recommendation.
#include "data/store/bookstore.h"
#include "library/catalogue/dlgbookinfoedit.h"
#include "library/catalogue/dlgfolio.h"
#include "library/catalogue/foliologic.h"

#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/dbremote.h"
#include "data/text/textutil.h"
#include "platform/worker.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

namespace booklist_test {

namespace {

using testsupport::MsgRecorder;

// Used for the rows and the login alike: kCompany goes into lbk_uCompId and kBranch into
// lbk_uLibId. The two differ, so a query that mixed up the columns would miss the seeded copies.
constexpr int kCompany = 3;
constexpr int kBranch = 5;

TEST(BookListPaging, PagesOffsetsAndAPageIndexPastTheEnd)
{
    // The first line holds the arguments of ComputeFolioPaging, the second what it must return.
    // effectiveSize is the page size really used, which differs from size when size is zero or
    // negative.
    struct Case {
        int total, size, index;
        int pages, pageIndex, offset, effectiveSize;
    };
    // 120 copies at 50 a page make 3 pages, and index 2 starts at offset 100. Index 3 is past the
    // end and falls back to page 0, as does index 2 when 100 copies fill exactly 2 pages. No
    // copies give 0 pages but still index and offset 0. Sizes 0 and -3 become 20, so 45 copies
    // make 3 pages and index 1 starts at 20.
    const Case cases[] = {
        {120, 50, 2, 3, 2, 100, 50}, {120, 50, 3, 3, 0, 0, 50}, {100, 50, 2, 2, 0, 0, 50},
        {0, 50, 0, 0, 0, 0, 50},     {45, 0, 1, 3, 1, 20, 20},  {45, -3, 0, 3, 0, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << "/" << c.size << "@" << c.index);
        const FolioPaging p = ComputeFolioPaging(c.total, c.size, c.index);
        EXPECT_EQ(p.pages, c.pages);
        EXPECT_EQ(p.pageIndex, c.pageIndex);
        EXPECT_EQ(p.offset, c.offset);
        EXPECT_EQ(p.pageSize, c.effectiveSize);
    }
}

// Fixture for the page tests: logs in to one branch and fills it with 120 copies whose ids,
// barcodes, titles and initials follow a fixed pattern, so that each test can work out its counts
// by hand.
class BookList : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany, .branches = std::vector<int>{kBranch}, .current = kBranch,
                            .user = [&](TeacherRec& u) {
                                u.uRoleId = 1;
                            }});
        // 120 copies: 1..100 titled 甲, 101..120 titled 乙.
        std::string values;
        // Builds one multi-row insert; only the first tuple goes without a leading comma. Id 7
        // becomes ,(7,5,3,'T007','甲书','JS'). The barcode is padded to three digits, so a search
        // for T007 meets one copy and T00 meets nine.
        for (int id = 1; id <= 120; ++id)
            values += StrFormat("%s(%d,%d,%d,'T%03d','%s','%s')", id == 1 ? "" : ",", id, kBranch, kCompany, id,
                                id <= 100 ? "甲书" : "乙书", id <= 100 ? "JS" : "YS");
        // A fatal failure here makes gtest skip the test body, so no test runs against a
        // half-filled table.
        ASSERT_EQ(Exec("insert into libBook(lbk_uId, lbk_uLibId, lbk_uCompId, lbk_strTiaoma, bk_strName, bk_strJianPin)"
                       " values" + values + ";"),
                  0);
    }

    // An editor's preload may still be reading the program folder's settings.
    void TearDown() override { WaitForWorkers(); }

    // The barcodes of the grid, top row first.
    std::vector<QString> Barcodes(const CDlgFolio& page)
    {
        // Column 0 of the grid holds the barcode.
        std::vector<QString> out;
        for (int r = 0; r < page.Grid()->GetRowCount(); ++r)
            out.push_back(page.Grid()->GetItemText(r, 0));
        return out;
    }

    // Selects several rows as a user would with Ctrl held. SelectRow sets the starting row; the
    // later calls pass Select without Clear, so each one adds its row to the selection. The list
    // must not be empty, because its first element is read unconditionally.
    void SelectRows(CDlgFolio& page, std::initializer_list<int> rows)
    {
        QTableView* view = page.Grid()->View();
        page.Grid()->SelectRow(*rows.begin());
        for (const int r : rows)
            view->selectionModel()->select(view->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Collects the message boxes and replies to them from the answers queued beforehand, in order.
    // gtest builds a new fixture for each test, so nothing carries over from another one.
    MsgRecorder recorder;
};

// Walks one page object through a series of loads. The state left by one load, above all the
// chosen page index, is the input of the next, so the order of the steps matters.
TEST_F(BookList, PagesShowTheServersRowsReversedAndANewSearchKeepsAPageThatStillExists)
{
    // A stored size of 0 is not shown as it is: the field opens with the default of 20.
    CfgWriteSearchPageSize(0);
    CDlgFolio page(false);
    EXPECT_EQ(page.PageSizeEdit()->text(), QStringLiteral("20"));
    page.PageSizeEdit()->setText(QStringLiteral("50"));
    page.LoadPage();
    EXPECT_EQ(page.TotalLabel()->text(), QStringLiteral("120"));
    EXPECT_EQ(page.PagesLabel()->text(), QStringLiteral("3"));
    ASSERT_EQ(page.PageList()->count(), 3);
    EXPECT_EQ(page.PageList()->itemText(2), QStringLiteral("第3页"));
    // Loading also stores the size typed, so the setting went from 0 to 50.
    EXPECT_EQ(CfgSearchPageSize(), 50);

    page.PageList()->setCurrentIndex(2);
    page.LoadPage();
    std::vector<std::unique_ptr<LibBookRec>> server;
    // Asks the store directly for the same slice as page 3: offset 2 * 50 = 100, size 50, which
    // leaves 20 of the 120 copies. The expectation is thus built from the server's own order and
    // only reversed here.
    ASSERT_EQ(CBookStore(*store).PageCopies(server, kBranch, 0, QString(), 100, 50), 0);
    ASSERT_EQ(server.size(), 20u);
    std::vector<QString> expected;
    for (auto it = server.rbegin(); it != server.rend(); ++it)
        expected.push_back((*it)->lbk_strTiaoma);
    EXPECT_EQ(Barcodes(page), expected);
    EXPECT_EQ(page.ShownLabel()->text(), QStringLiteral("20"));
    // The footer counts the rows of this page, 20, and not the 120 of the whole list.
    EXPECT_EQ(page.Grid()->FooterItems().at(QStringLiteral("本页显示:")).value, QStringLiteral("20"));

    // 甲 matches 100 copies: page 3 lies past the end, so page 1 shows.
    page.SearchEdit()->setText(QStringLiteral("甲"));
    page.LoadPage();
    EXPECT_EQ(page.TotalLabel()->text(), QStringLiteral("100"));
    // The list stood at index 2, but 100 copies at 50 a page leave only indexes 0 and 1.
    EXPECT_EQ(page.PageList()->currentIndex(), 0);
    EXPECT_EQ(page.Grid()->GetRowCount(), 50);
    // Page 2 of the search still exists when searching by the initials.
    page.PageList()->setCurrentIndex(1);
    // JS is stored as the initials of the same 100 copies, so there are 2 pages again and index 1
    // remains valid; the load must not jump back to the first page.
    page.SearchEdit()->setText(QStringLiteral("JS"));
    page.LoadPage();
    EXPECT_EQ(page.PageList()->currentIndex(), 1);
    EXPECT_EQ(page.Grid()->GetRowCount(), 50);
    // A text with a wildcard matches itself only.
    page.SearchEdit()->setText(QStringLiteral("%"));
    page.LoadPage();
    EXPECT_EQ(page.TotalLabel()->text(), QStringLiteral("0"));
    EXPECT_TRUE(recorder.Shown().empty()) << recorder.Texts().join(u'|').toStdString();
}

// Covers three outcomes of a delete on one page: refused for lack of the right, carried out around
// a lent copy, and stopped because nothing is selected.
TEST_F(BookList, DeleteNeedsItsRightAsksOnceForALentCopyAndKeepsIt)
{
    // Copy 119 is marked lent in both places: the status in libBook and an entry in bkbrow. The
    // borrower and the date quoted in the question below come from the bkbrow entry.
    ASSERT_EQ(Exec(StrFormat("update libBook set lbk_uBkStatu=3 where lbk_uLibId=%d and lbk_uId=119", kBranch)), 0);
    ASSERT_EQ(Exec(StrFormat("insert into bkbrow(bkbor_uLibId, bkbor_uCompId, bkbor_uBkId, bkbor_strMemName,"
                             " bkbor_strBrowDate, bkbor_uBkStau) values(%d,%d,119,'李雷','2026-01-02 10:00:00',3)",
                             kBranch, kCompany)),
              0);
    CDlgFolio page(false);
    page.SearchEdit()->setText(QStringLiteral("乙"));
    page.LoadPage();
    ASSERT_EQ(page.Grid()->GetRowCount(), 20);
    // Rows show the server's order reversed: find the rows of copies 118, 119, 120.
    std::map<QString, int> rowOf;
    // The rows are looked up by barcode, so the test does not depend on where the server's order
    // puts the three copies.
    for (int r = 0; r < page.Grid()->GetRowCount(); ++r)
        rowOf[page.Grid()->GetItemText(r, 0)] = r;

    // The user changes while the page is already open, so the refusal shows that the right is
    // looked up when OnDelete runs and not when the page is built. The two rights strings used in
    // this test differ in their third character only.
    testsupport::LogIn({.user = [&](TeacherRec& u) { u.uRoleId = 0; u.strRoleValue = QStringLiteral("0101"); }});
    SelectRows(page, {rowOf[QStringLiteral("T118")], rowOf[QStringLiteral("T119")], rowOf[QStringLiteral("T120")]});
    page.OnDelete();
    // One message and no question: the right is checked before anything is asked, and all 120
    // copies are still there.
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("你没有权限进行此操作")});
    EXPECT_EQ(Scalar(StrFormat("select count(*) from libBook where lbk_uLibId=%d", kBranch)), "120");

    testsupport::LogIn({.user = [&](TeacherRec& u) { u.strRoleValue = QStringLiteral("0111"); }});
    recorder.Clear();
    recorder.Answer(IDYES); // delete?
    recorder.Answer(IDYES); // pass over the lent copy and go on
    page.OnDelete();
    const auto shown = recorder.Shown();
    // Must be fatal, since shown[1] is read next. Three copies are selected but only the lent one
    // brings up a question of its own.
    ASSERT_EQ(shown.size(), 2u) << recorder.Texts().join(u'|').toStdString();
    EXPECT_EQ(shown[1].text, QStringLiteral("[乙书] 被 李雷 在2026-01-02 10:00:00 借出. \r\n是否继续操作？"));
    EXPECT_EQ(shown[1].caption, QStringLiteral("尚未归还，不允许删除"));
    // Of 118, 119 and 120 only the lent 119 is left. Yes to the second question means going on
    // without that copy, not deleting it as well; the other two move to bkRecycle.
    EXPECT_EQ(Scalar(StrFormat("select group_concat(lbk_uId order by lbk_uId) from libBook where lbk_uLibId=%d and"
                               " lbk_uId>=118", kBranch)),
              "119");
    EXPECT_EQ(Scalar("select group_concat(lbk_uId order by lbk_uId) from bkRecycle"), "118,120");
    EXPECT_EQ(page.Grid()->GetRowCount(), 18);

    // Nothing selected.
    recorder.Clear();
    page.Grid()->View()->clearSelection();
    // In Qt clearSelection leaves the current index in place, so it is cleared separately;
    // otherwise the page could still find a row to act on.
    page.Grid()->View()->selectionModel()->clearCurrentIndex();
    page.OnDelete();
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("请选中你要删除的图书")});
}

// The lent state has to come from the server at the time of the delete, because what the grid
// loaded earlier may be out of date.
TEST_F(BookList, ALentCopyStaysWhenTheAnswerIsNoAndTheGridStatusIsOld)
{
    CDlgFolio page(false);
    page.SearchEdit()->setText(QStringLiteral("T120"));
    page.LoadPage();
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    // Lent after the page loaded: the grid still says on the shelf.
    ASSERT_EQ(Exec(StrFormat("insert into bkbrow(bkbor_uLibId, bkbor_uCompId, bkbor_uBkId, bkbor_strMemName,"
                             " bkbor_uBkStau) values(%d,%d,120,'韩梅梅',4)",
                             kBranch, kCompany)),
              0);
    page.Grid()->SelectRow(0);
    recorder.Answer(IDYES);
    // No to the question about the lent copy ends the delete: the copy stays in the table and its
    // row stays in the grid.
    recorder.Answer(IDNO);
    page.OnDelete();
    EXPECT_EQ(recorder.Shown().size(), 2u);
    EXPECT_EQ(Scalar(StrFormat("select count(*) from libBook where lbk_uLibId=%d and lbk_uId=120", kBranch)), "1");
    EXPECT_EQ(page.Grid()->GetRowCount(), 1);
}

TEST_F(BookList, RecommendWritesFlagAndReasonAndCancelKeepsTheReason)
{
    CDlgFolio page(false);
    // Takes the place of the reason dialog, so no window waits for input. Returning true stands
    // for a confirmed dialog, and the reason is handed back through the reference.
    page.SetRecommendRunner([](const LibBookRec&, QString& reason, QWidget*) {
        reason = QStringLiteral("适合低年级");
        return true;
    });
    page.SearchEdit()->setText(QStringLiteral("T007"));
    page.LoadPage();
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    page.Grid()->SelectRow(0);
    page.OnRecommend();
    // Column 8 is the recommendation mark; the row is updated in place, with no new load between
    // the call and this check.
    EXPECT_EQ(page.Grid()->GetItemText(0, 8), QStringLiteral("√"));
    const std::string where = StrFormat(" from libBook where lbk_uLibId=%d and lbk_uId=7", kBranch);
    EXPECT_EQ(Scalar("select concat(lbk_uTuiJian,'|',lbk_strTuiJianReason)" + where), "1|适合低年级");
    page.OnUnrecommend();
    EXPECT_EQ(page.Grid()->GetItemText(0, 8), QString());
    // Only the flag goes back to 0. The reason stays in the table after the recommendation is
    // withdrawn.
    EXPECT_EQ(Scalar("select concat(lbk_uTuiJian,'|',lbk_strTuiJianReason)" + where), "0|适合低年级");
    // The search for T007 still applies and that copy is no longer recommended, so the filtered
    // list is empty.
    page.RecommendedOnlyBox()->setChecked(true); // loads at once
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
    EXPECT_TRUE(recorder.Shown().empty()) << recorder.Texts().join(u'|').toStdString();
}

TEST_F(BookList, TheEditorAddsANewTopRowAndRefreshesAChangedOne)
{
    CDlgFolio page(false);
    page.SearchEdit()->setText(QStringLiteral("T007"));
    page.LoadPage();
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    QString title;
    // Runs in place of the modal editor and saves by itself. It captures title by reference, so
    // this one runner serves both the add and the modify below with whatever title holds at that
    // moment.
    page.SetEditorRunner([&title](CDlgBookInfoEdit& editor) {
        editor.CloseAfterSaveBox()->setChecked(false);
        editor.TitleEdit()->setText(title);
        editor.OnSave();
    });
    title = QStringLiteral("新书");
    page.OnAdd();
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    EXPECT_EQ(page.Grid()->GetItemText(0, 1), QStringLiteral("新书"));
    // The seed used ids 1 to 120, so the new copy gets 121. Rows() follows the grid: its front
    // belongs to row 0.
    EXPECT_EQ(page.Rows().front()->lbk_uId, 121);

    // The added copy took row 0 and pushed T007 down to row 1.
    page.Grid()->SelectRow(1);
    title = QStringLiteral("改过的书");
    page.OnModify();
    EXPECT_EQ(page.Grid()->GetItemText(1, 1), QStringLiteral("改过的书"));
    EXPECT_EQ(Scalar(StrFormat("select bk_strName from libBook where lbk_uLibId=%d and lbk_uId=7", kBranch)),
              "改过的书");
    EXPECT_TRUE(recorder.Shown().empty()) << recorder.Texts().join(u'|').toStdString();
}

// The footer's row count follows the rows an add or a delete leaves, as "当前显示" does.
TEST_F(BookList, TheFooterCountFollowsAnAddAndADelete)
{
    CDlgFolio page(false);
    // T00 matches T001 to T009, nine copies; T010 and T100 do not contain it.
    page.SearchEdit()->setText(QStringLiteral("T00"));
    page.LoadPage();
    ASSERT_EQ(page.Grid()->GetRowCount(), 9);
    // Reads the footer anew on each call, so the same helper serves before and after each change.
    auto footer = [&page] { return page.Grid()->FooterItems().at(QStringLiteral("本页显示:")).value; };
    EXPECT_EQ(footer(), QStringLiteral("9"));
    page.SetEditorRunner([](CDlgBookInfoEdit& editor) {
        editor.CloseAfterSaveBox()->setChecked(false);
        editor.TitleEdit()->setText(QStringLiteral("新书"));
        editor.OnSave();
    });
    page.OnAdd();
    ASSERT_EQ(page.Grid()->GetRowCount(), 10);
    EXPECT_EQ(footer(), QStringLiteral("10"));
    EXPECT_EQ(page.ShownLabel()->text(), QStringLiteral("10"));
    // Rows 1 and 2 are seeded copies below the added one. Neither is lent, so the single queued
    // answer is enough and 10 - 2 = 8 rows remain.
    SelectRows(page, {1, 2});
    recorder.Answer(IDYES);
    page.OnDelete();
    ASSERT_EQ(page.Grid()->GetRowCount(), 8);
    EXPECT_EQ(footer(), QStringLiteral("8"));
    EXPECT_EQ(page.ShownLabel()->text(), QStringLiteral("8"));
    EXPECT_EQ(recorder.Shown().size(), 1u) << recorder.Texts().join(u'|').toStdString();
}

// The total and the pages are not counted before a load; after one they follow the copies an
// add or a delete leaves.
TEST_F(BookList, TheTotalsStayUncountedBeforeALoadAndFollowAddsAfterOne)
{
    CDlgFolio page(false);
    // With 9 copies to a page the nine matches for T00 fill exactly one page, so a single add or
    // delete is enough to change the page count.
    page.PageSizeEdit()->setText(QStringLiteral("9"));
    page.SetEditorRunner([](CDlgBookInfoEdit& editor) {
        editor.CloseAfterSaveBox()->setChecked(false);
        editor.TitleEdit()->setText(QStringLiteral("新书"));
        editor.OnSave();
    });
    // Joins total, pages and shown rows into one text; a label without a count leaves its place
    // empty.
    auto totals = [&page] {
        return page.TotalLabel()->text() + '|' + page.PagesLabel()->text() + '|' + page.ShownLabel()->text();
    };
    page.OnAdd();
    page.OnAdd();
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    // Two books were added without a load: the shown rows are counted, but the total and the pages
    // stay blank rather than claiming that the library holds 2.
    EXPECT_EQ(totals(), QStringLiteral("||2"));
    // Nor are their words shown ("共  本书").
    EXPECT_TRUE(page.TotalLabel()->isHidden());
    EXPECT_TRUE(page.PagesLabel()->isHidden());

    page.SearchEdit()->setText(QStringLiteral("T00"));
    page.LoadPage();
    ASSERT_EQ(page.Grid()->GetRowCount(), 9);
    EXPECT_EQ(totals(), QStringLiteral("9|1|9"));
    EXPECT_FALSE(page.TotalLabel()->isHidden());
    EXPECT_FALSE(page.PagesLabel()->isHidden());
    page.OnAdd();
    // The added row joins the page even beyond its size of 9: 10 rows show, and 10 copies at 9 a
    // page make 2 pages.
    EXPECT_EQ(totals(), QStringLiteral("10|2|10"));
    SelectRows(page, {1, 2});
    recorder.Answer(IDYES);
    page.OnDelete();
    // Two copies fewer leave 8, which fit on one page again.
    EXPECT_EQ(totals(), QStringLiteral("8|1|8"));
    EXPECT_EQ(recorder.Shown().size(), 1u) << recorder.Texts().join(u'|').toStdString();
}

TEST_F(BookList, CopiesMissingACoverOrASummary)
{
    // Leaves copies 1, 2 and 3 without a cover, and the next statement leaves only copy 2 without
    // a summary.
    ASSERT_EQ(Exec(StrFormat("update libBook set lbk_hasPic=1 where lbk_uLibId=%d and lbk_uId>3", kBranch)), 0);
    ASSERT_EQ(Exec(StrFormat("update libBook set bk_strJianJie='有' where lbk_uLibId=%d and lbk_uId<>2", kBranch)), 0);
    CDlgFolio page(false);
    struct Case {
        int kind;
        int rows;
    };
    // Kind 1 finds the three copies without a cover, kind 2 the one without a summary. Kind 3
    // wants both missing: only copy 2 fits, whereas either one missing would give 3 rows.
    for (const Case c : {Case{1, 3}, Case{2, 1}, Case{3, 1}}) {
        SCOPED_TRACE(c.kind);
        page.ListMissingInfo(c.kind);
        EXPECT_EQ(page.Grid()->GetRowCount(), c.rows);
        EXPECT_EQ(page.TotalLabel()->text(), QString::number(c.rows));
        // This list has its own footer entry, under another label than the normal list's.
        EXPECT_EQ(page.Grid()->FooterItems().at(QStringLiteral("行数：")).value, QString::number(c.rows));
    }
    EXPECT_EQ(page.Grid()->GetItemText(0, 0), QStringLiteral("T002"));
    // The normal list comes back with the next load.
    page.LoadPage();
    EXPECT_EQ(page.TotalLabel()->text(), QStringLiteral("120"));
    EXPECT_TRUE(recorder.Shown().empty()) << recorder.Texts().join(u'|').toStdString();
}

TEST_F(BookList, AnEmptyReasonMustBeConfirmed)
{
    LibBookRec copy;
    copy.bk_strName = QStringLiteral("甲书");
    CDlgBookTuiJian dlg(copy);
    // Opened with show and not exec, so the test keeps control and can call accept itself.
    dlg.show();
    recorder.Answer(IDNO);
    dlg.accept();
    // No keeps the dialog open for a reason to be typed; Yes to the same question lets the empty
    // reason through.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("确认不需要填写推荐原因？")});
    recorder.Answer(IDYES);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

} // namespace

}  // namespace booklist_test
