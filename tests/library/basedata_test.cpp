// The catalogue base data against the real server: the tree stores with their root and
// in-use refusals, and the window with its preload and its four pages offscreen.
#include "data/dbremote.h"
#include "data/store/catalogstore.h"
#include "data/text/textutil.h"
#include "library/catalogue/dlgbasebkcls.h"
#include "library/catalogue/dlgbaseothers.h"
#include "library/catalogue/dlgbasepublisher.h"
#include "library/catalogue/dlgbasesettings.h"
#include "library/catalogue/dlgbaseshujia.h"
#include "library/catalogue/publisherimport.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "support/app_globals.h"
#include "platform/workbook.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "ui/filterbargrid.h"
#include "ui/lumtabctrl.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <atomic>
#include <functional>
#include <thread>

namespace basedata_test {

namespace {

using testsupport::MsgRecorder;
using testsupport::WaitUntil;

// The tests act as branch 1. Branch 2 is seeded with the same codes and ids, so a statement that
// leaves out its branch condition shows up as a changed row or a wrong count. Much of the SQL
// below spells these numbers out as 1 and 2, so changing a constant here means changing those
// statements too.
constexpr int kBranch = 1;
constexpr int kOtherBranch = 2;

// Shared ground for the store, window and import tests. Rows are seeded and read back with plain
// SQL rather than through CCatalogStore or the pages, so an expectation does not depend on the
// code under test. The row helpers turn a branch's table into one string, which lets a test
// compare the whole state before and after an action.
class BaseData : public testsupport::RemoteStoreTest {
protected:
    // The base SetUp comes first because the deletes below already go through its store.
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        // A failed delete leaves this SetUp at once, with no session logged in. A derived fixture
        // therefore has to check for a fatal failure before it goes on.
        for (const char* table : {"bkShelf", "bkCls", "press", "variants", "libBook"})
            ASSERT_EQ(store->ExecuteUtf8(std::string("DELETE FROM ") + table), 0) << table;
        testsupport::LogIn({.company = 1, .current = kBranch});
        for (int id : {kBranch, kOtherBranch})
            testsupport::LogIn({.branches = std::vector<int>{id}});
    }

    // Dereferences the cache entry without a check, so use it only for a branch the session
    // already has. The reference leads into the live cache, and counts read through it reflect
    // what the pages have changed since.
    BranchCache& Branch(int id = kBranch) { return *g_appCache->branches[id]; }

    // The root category has the code "-" and an empty parent; categories directly below it carry
    // "-" as their parent. A failed insert ends only this helper: the failure is recorded, but the
    // calling test runs on.
    void AddCategory(int branch, const char* code, const char* parent, const char* name)
    {
        ASSERT_EQ(Exec(StrFormat("INSERT INTO bkCls (bkCls_strId, bkCls_strPId, bkCls_strName, bkCls_uLibId) VALUES"
                                 " ('%s', '%s', '%s', %d)",
                                 code, parent, name, branch)),
                  0);
    }
    // A parent of 0 puts the shelf at the top level. Shelf ids count per branch, so shelf 3 of
    // branch 1 and shelf 3 of branch 2 are two different rows.
    void AddShelf(int branch, int id, int parent, const char* name)
    {
        ASSERT_EQ(Exec(StrFormat("INSERT INTO bkShelf (uId, uLibId, uCompId, strName, uPId) VALUES (%d, %d, 1, '%s', %d)",
                                 id, branch, name, parent)),
                  0);
    }
    // Copy ids also count per branch. Tests that look only at shelves pass an empty category, and
    // those that look only at categories pass shelf 0.
    void AddCopy(int branch, int id, int shelf, const char* category)
    {
        ASSERT_EQ(Exec(StrFormat("INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_uShuJiaId, lbk_strBkClsId)"
                                 " VALUES (%d, 1, %d, %d, '%s')",
                                 id, branch, shelf, category)),
                  0);
    }
    // Every category of the branch as "code:parent", by code.
    std::string CategoryRows(int branch = kBranch)
    {
        // GROUP_CONCAT gives NULL when no row matches, so IFNULL turns a branch without categories
        // into an empty string. The ORDER BY inside makes the text independent of the order in
        // which rows were written.
        return Scalar(StrFormat("SELECT IFNULL(GROUP_CONCAT(CONCAT(bkCls_strId, ':', bkCls_strPId) ORDER BY bkCls_strId),"
                                " '') FROM bkCls WHERE bkCls_uLibId=%d",
                                branch));
    }
    // Every shelf of the branch as "id>parent", by id.
    std::string ShelfRows(int branch = kBranch)
    {
        return Scalar(StrFormat("SELECT IFNULL(GROUP_CONCAT(CONCAT(uId, '>', uPId) ORDER BY uId), '') FROM bkShelf"
                                " WHERE uLibId=%d",
                                branch));
    }
    // The demo-like tree of both branches: root, A (A1, A2 under it, A11 under A1), B.
    void SeedCategories()
    {
        for (int branch : {kBranch, kOtherBranch}) {
            // Codes do not decide the nesting, the parent column does: A11 hangs under A1 only
            // because its parent is "A1". This gives three levels below the root, enough to tell a
            // moved child from a moved grandchild.
            AddCategory(branch, "-", "", "所有分类");
            AddCategory(branch, "A", "-", "甲");
            AddCategory(branch, "A1", "A", "甲一");
            AddCategory(branch, "A11", "A1", "甲一一");
            AddCategory(branch, "A2", "A", "甲二");
            AddCategory(branch, "B", "-", "乙");
        }
    }
    // Shelf 1 (2 and 3 under it, 4 under 3) and shelf 5 at the top, in both branches.
    void SeedShelves()
    {
        for (int branch : {kBranch, kOtherBranch}) {
            // Two shelves stand at the top level, but only shelf 1 counts as the root that must
            // stay. Shelf 5 has the same parent 0 and can still be deleted, which the clearing
            // tests rely on.
            AddShelf(branch, 1, 0, "一楼");
            AddShelf(branch, 2, 1, "A架");
            AddShelf(branch, 3, 1, "B架");
            AddShelf(branch, 4, 3, "B上层");
            AddShelf(branch, 5, 0, "二楼");
        }
    }
};

// ---- the stores ----

TEST_F(BaseData, TheRootCategoryAndCategoriesInUseAreNeverDeleted)
{
    SeedCategories();
    AddCopy(kBranch, 1, 0, "A1");
    AddCopy(kOtherBranch, 1, 0, "B"); // another branch's copy does not hold this branch's "B"
    // Taken after the copies are in, as the state that both refused deletes must leave untouched.
    const std::string before = CategoryRows();
    struct Case {
        const char* code;
        const char* parent;
        const char* error;
    } refused[] = {
        {"-", "", "【所有分类】这个根不能删除"},
        {"A1", "A", "这个分类下还有1本图书，不能删除，请先修改这些图书的分类"},
    };
    // A refusal has to be complete: an error code, the text for the user, unchanged rows and no
    // transaction left open. An open one would carry over into the next case, since both use the
    // same store.
    for (const Case& c : refused) {
        BookClsRec r;
        r.bkCls_strId = c.code;
        r.bkCls_strPId = c.parent;
        r.bkCls_uLibId = kBranch;
        EXPECT_NE(CCatalogStore(*store).DeleteCategory(r), 0) << c.code;
        EXPECT_EQ(store->GetLastErrorText(), QString::fromUtf8(c.error));
        EXPECT_EQ(CategoryRows(), before) << c.code;
        EXPECT_FALSE(store->InTransaction());
    }
    // B has no children and its only copy is in branch 2, so the delete must go through.
    // Afterwards "B:-" is missing from branch 1 alone.
    BookClsRec b;
    b.bkCls_strId = "B";
    b.bkCls_strPId = "-";
    b.bkCls_uLibId = kBranch;
    ASSERT_EQ(CCatalogStore(*store).DeleteCategory(b), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(CategoryRows(), "-:,A:-,A1:A,A11:A1,A2:A");
    EXPECT_EQ(CategoryRows(kOtherBranch), "-:,A:-,A1:A,A11:A1,A2:A,B:-");
}

TEST_F(BaseData, DeletingAShelfMovesItsSubShelvesUpAndRefusesTheRootAndShelvesInUse)
{
    SeedShelves();
    // The copy stands on shelf 4, below shelf 3. It blocks the delete of shelf 4 itself but not
    // that of shelf 3 further down, because only copies directly on the deleted shelf count; shelf
    // 4 survives with its copy.
    AddCopy(kBranch, 1, 4, "");
    const std::string before = ShelfRows();
    // The first element names std::pair so that the list's type can be deduced; the second can
    // then be written with plain braces.
    for (const auto& [id, error] : {std::pair{1, "根书架不允许删除"},
                                    {4, "这个书架上还有1本图书，不能删除，请先把图书移到别的书架"}}) {
        EXPECT_NE(CCatalogStore(*store).DeleteShelf(kBranch, id), 0) << id;
        EXPECT_EQ(store->GetLastErrorText(), QString::fromUtf8(error));
        EXPECT_EQ(ShelfRows(), before);
    }
    // Shelf 3's sub-shelf 4 moves up to shelf 1; the other branch keeps its shelf 3.
    ASSERT_EQ(CCatalogStore(*store).DeleteShelf(kBranch, 3), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(ShelfRows(), "1>0,2>1,4>1,5>0");
    EXPECT_EQ(ShelfRows(kOtherBranch), "1>0,2>1,3>1,4>3,5>0");
    EXPECT_FALSE(store->InTransaction());
}

TEST_F(BaseData, ClearingTheShelvesKeepsTheRootAndWaitsUntilNoCopyStandsOnThem)
{
    SeedShelves();
    AddCopy(kBranch, 1, 1, "");    // on the root: no obstacle
    AddCopy(kBranch, 2, 5, "");    // on shelf 5
    AddCopy(kOtherBranch, 1, 2, ""); // the other branch's copies do not count
    EXPECT_NE(CCatalogStore(*store).ClearShelvesOfBranch(kBranch), 0);
    // Three copies exist, yet the message counts one: the copy on root shelf 1 and the one in
    // branch 2 are both left out. A total of 2 or 3 here would point to the condition that was
    // lost.
    EXPECT_EQ(store->GetLastErrorText(), QStringLiteral("书架上还有1本图书，不能删除所有书架，请先把图书移到根书架"));
    EXPECT_EQ(ShelfRows(), "1>0,2>1,3>1,4>3,5>0");

    // Does what the message asks, moving the copy from shelf 5 to the root. Both copies of branch
    // 1 now stand on shelf 1, so shelves 2 to 5 can go.
    ASSERT_EQ(Exec("UPDATE libBook SET lbk_uShuJiaId=1 WHERE lbk_uLibId=1 AND lbk_uId=2"), 0);
    ASSERT_EQ(CCatalogStore(*store).ClearShelvesOfBranch(kBranch), 0) << store->GetLastErrorText().toStdString();
    EXPECT_EQ(ShelfRows(), "1>0");
    EXPECT_EQ(ShelfRows(kOtherBranch), "1>0,2>1,3>1,4>3,5>0");
    EXPECT_FALSE(store->InTransaction());
}

// A copy put on the shelf or category by another workstation while the delete runs: the
// delete waits for that transaction and then refuses, never leaving a copy on a deleted row.
TEST_F(BaseData, ADeleteWaitsForACopyBeingPutOnTheShelfOrCategoryAndThenRefuses)
{
    SeedShelves();
    SeedCategories();
    struct Case {
        const char* name;
        const char* copyColumns; // shelf, category of the copy being added
        // Runs on the second connection and in another thread, so it takes its store as a
        // parameter and must not touch the fixture's own store.
        std::function<int(CDBRemote&)> erase;
        const char* statement; // the deleting store's statement that waits
        std::function<std::string()> rows;
    } cases[] = {
        {"shelf", "3, ''", [](CDBRemote& s) { return CCatalogStore(s).DeleteShelf(kBranch, 3); }, "select count(*) from libBook",
         [this] { return ShelfRows(); }},
        {"category", "0, 'A2'",
         [](CDBRemote& s) {
             BookClsRec c;
             c.bkCls_strId = "A2";
             c.bkCls_uLibId = kBranch;
             return CCatalogStore(s).DeleteCategory(c);
         },
         "select count(*) from libBook", [this] { return CategoryRows(); }},
        {"all shelves", "5, ''", [](CDBRemote& s) { return CCatalogStore(s).ClearShelvesOfBranch(kBranch); },
         "select count(*) from libBook", [this] { return ShelfRows(); }},
    };
    // Each round ends in a refusal and leaves the shelves and categories as they were, so the same
    // race can be repeated to catch an unlucky timing.
    constexpr int kRounds = 5;
    for (const Case& c : cases) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            // The copy committed in the round before must go first. Otherwise the delete would
            // find it straight away and refuse without ever having to wait, and the round would
            // prove nothing.
            ASSERT_EQ(Exec("DELETE FROM libBook"), 0);
            const std::string before = c.rows();
            auto a = Connect();
            auto b = Connect();
            ASSERT_TRUE(a && b);
            // Read before the thread starts, because from then on connection b belongs to that
            // thread until the join.
            const unsigned long idOfB = testsupport::ConnectionId(*b);
            // Connection a plays the other workstation. Its insert stays uncommitted while b
            // starts deleting, so a plain read by b would not see the copy and would count zero.
            ASSERT_EQ(a->Begin(), 0);
            ASSERT_EQ(a->ExecuteUtf8(StrFormat("INSERT INTO libBook (lbk_uId, lbk_uCompId, lbk_uLibId, lbk_uShuJiaId,"
                                               " lbk_strBkClsId) VALUES (%d, 1, 1, %s)",
                                               round + 1, c.copyColumns)),
                      0);
            // The main thread polls doneB while the other one runs, so it has to be atomic. rcB
            // can be a plain int because it is read only after join, which orders the write before
            // the read.
            std::atomic<bool> doneB{false};
            int rcB = 0;
            std::thread other([&] {
                rcB = c.erase(*b);
                doneB = true;
            });
            // Commits only once b is seen waiting at the given statement; committing sooner would
            // let b find a finished copy and skip the race. doneB is passed along so that the wait
            // can also end when the delete has returned without waiting.
            testsupport::WaitUntilWaitingOnLock(idOfB, c.statement, [&] { return doneB.load(); });
            ASSERT_EQ(a->Commit(), 0);
            other.join();
            // After the commit b gets its turn, counts the new copy and must refuse. A result of 0
            // would mean it decided on the count from before the commit.
            EXPECT_NE(rcB, 0);
            EXPECT_EQ(c.rows(), before);
            EXPECT_FALSE(b->InTransaction());
        }
    }
}

// ---- the window ----

class BaseDataWindow : public BaseData {
protected:
    // Adds the rows that the pages list: both trees for the two branches, two publishers, which
    // belong to no branch, and dictionary values.
    void SetUp() override
    {
        BaseData::SetUp();
        // An ASSERT inside BaseData::SetUp returns only from that function, so without this check
        // the seeding would go on against tables that may not be empty.
        if (HasFatalFailure())
            return;
        SeedCategories();
        SeedShelves();
        ASSERT_EQ(Exec("INSERT INTO press (ps_uId, ps_strName, ps_strJianPin, ps_strIsbn, ps_strCity) VALUES"
                       " (1, '人民文学出版社', 'RMWXCBS', '02', '北京'), (2, '译林出版社', 'YLCBS', '5447', '南京')"),
                  0);
        // var_uClsId is the kind, which is also the index of the grid on the dictionaries page.
        // Branch 1 has two values of kind 2 and one of kind 3, while other kinds stay empty. Value
        // ids run per branch, so id 1 occurs in both.
        ASSERT_EQ(Exec("INSERT INTO variants (var_uId, var_uLibId, var_strName, var_uClsId) VALUES"
                       " (1, 1, '中文', 2), (2, 1, '英文', 2), (3, 1, '光盘', 3), (1, 2, '别馆', 2)"),
                  0);
    }

    // Opens the window on the tab and waits until every page has its lists.
    std::unique_ptr<CDlgBaseSettings> Open(int tab = 0)
    {
        auto window = std::make_unique<CDlgBaseSettings>(tab);
        // No event loop is running in the test, so the condition has to process events itself;
        // results queued for this thread would otherwise never be delivered and the wait would
        // time out.
        const bool loaded = WaitUntil([&] {
            QCoreApplication::processEvents();
            const CDlgBaseSettings& w = *window;
            bool all = w.CategoriesPage()->Loaded() && w.ShelvesPage()->Loaded() && w.PublishersPage()->Loaded();
            for (int kind = 0; kind < CDlgBaseOthers::kKinds; ++kind)
                all = all && w.DictionariesPage()->Loaded(kind);
            return all;
        });
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. After a timeout the caller still gets the window and fails on its own checks.
        EXPECT_TRUE(loaded);
        return window;
    }

    // The tree as "text(children...)" from the top.
    static std::string TreeText(const QTreeWidget& tree)
    {
        // A std::function, so that the lambda can call itself by name for the children. Items are
        // written in their order in the tree, so a comparison also checks the order of siblings:
        // A1 with the child A11 gives "A1-甲一(A11-甲一一)", and an item without children gets no
        // brackets.
        std::function<std::string(const QTreeWidgetItem*)> item = [&](const QTreeWidgetItem* i) {
            std::string out = i->text(0).toStdString();
            if (i->childCount() > 0) {
                out += "(";
                for (int c = 0; c < i->childCount(); ++c)
                    out += (c ? " " : "") + item(i->child(c));
                out += ")";
            }
            return out;
        };
        std::string out;
        for (int t = 0; t < tree.topLevelItemCount(); ++t)
            out += (t ? " " : "") + item(tree.topLevelItem(t));
        return out;
    }
    // Searches all levels for the exact text of the first column. Category items read code, dash,
    // name, while shelf items read only the name. Returns null when nothing matches, and the first
    // match when there are several.
    static QTreeWidgetItem* Find(QTreeWidget& tree, const QString& text)
    {
        const auto found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // Passing null leaves nothing selected. As Find also returns null, a mistyped text makes the
    // page act as if the user had selected nothing.
    static void Select(QTreeWidget& tree, QTreeWidgetItem* item)
    {
        tree.clearSelection();
        if (item)
            item->setSelected(true);
    }
};

TEST_F(BaseDataWindow, ThePreloadFillsEveryPageOnceAndALaterOpeningReadsNothingAgain)
{
    MsgRecorder msgs;
    {
        // The inner block destroys the first window before the second one opens, so what the
        // second shows can only come from the cache, which outlives both.
        auto window = Open(2);
        EXPECT_EQ(window->Tabs()->currentWidget(), window->PublishersPage());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("基本参数设置"));
        QStringList tabs;
        for (int i = 0; i < window->Tabs()->count(); ++i)
            tabs << window->Tabs()->tabText(i);
        EXPECT_EQ(tabs, (QStringList{"图书分类", "书架管理", "出版单位", "其他信息"}));

        EXPECT_EQ(TreeText(*window->CategoriesPage()->Tree()), "所有分类(A-甲(A1-甲一(A11-甲一一) A2-甲二) B-乙)");
        EXPECT_EQ(TreeText(*window->ShelvesPage()->Tree()), "一楼(A架 B架(B上层)) 二楼");
        CFilterBarGridCtrl& presses = *window->PublishersPage()->Grid();
        ASSERT_EQ(presses.GetRowCount(), 2);
        EXPECT_EQ(presses.GetItemText(1, 0), QStringLiteral("译林出版社"));
        EXPECT_EQ(presses.GetItemText(1, 2), QStringLiteral("5447"));
        EXPECT_EQ(window->DictionariesPage()->Grid(2)->GetRowCount(), 2);
        EXPECT_EQ(window->DictionariesPage()->Grid(3)->GetRowCount(), 1);
        EXPECT_EQ(window->DictionariesPage()->Grid(0)->GetRowCount(), 0);
    }
    EXPECT_EQ(Branch().categories.size(), 6u);
    EXPECT_EQ(Branch().shelves.size(), 5u);
    EXPECT_TRUE(Branch(kOtherBranch).categories.empty());
    // Kept only to compare addresses later: a second load that replaced the records would hold
    // different objects even if their contents were equal.
    const PublisherRec* firstPress = g_appCache->publishers.front().get();

    // What the cache holds is what the pages show: rows written since are not read again.
    ASSERT_EQ(Exec("INSERT INTO press (ps_strName) VALUES ('新出版社')"), 0);
    // Written by SQL behind the back of the cache. The new shelf and publisher exist on the server
    // but must not appear below, which shows that the second opening did not read them.
    AddShelf(kBranch, 6, 0, "三楼");
    auto again = Open(0);
    EXPECT_EQ(again->Tabs()->currentWidget(), again->CategoriesPage());
    EXPECT_EQ(again->PublishersPage()->Grid()->GetRowCount(), 2);
    EXPECT_EQ(g_appCache->publishers.front().get(), firstPress);
    EXPECT_EQ(TreeText(*again->ShelvesPage()->Tree()), "一楼(A架 B架(B上层)) 二楼");
    // The recorder was created before both windows, so this covers the two openings together.
    EXPECT_EQ(msgs.Texts(), QStringList());
}

TEST_F(BaseDataWindow, ABranchNotLoadedYetGetsItsListsThoughThePublishersAreCached)
{
    { auto first = Open(); }
    // Publishers are shared by the branches, so the first opening has filled them for good. This
    // makes sure the second opening really starts with cached publishers and missing branch lists.
    ASSERT_FALSE(g_appCache->publishers.empty());
    testsupport::LogIn({.current = kOtherBranch}); // the user switched branches
    auto window = Open(3);
    EXPECT_EQ(TreeText(*window->CategoriesPage()->Tree()), "所有分类(A-甲(A1-甲一(A11-甲一一) A2-甲二) B-乙)");
    // Both branches are seeded with the same category tree, so the check above would also pass
    // with branch 1's list. The value 别馆 exists only in branch 2 and shows that the right branch
    // was read.
    EXPECT_EQ(window->DictionariesPage()->Grid(2)->GetItemText(0, 0), QStringLiteral("别馆"));
    EXPECT_EQ(Branch(kOtherBranch).shelves.size(), 5u);
}

TEST_F(BaseDataWindow, CategoriesAreAddedUnderTheRootCheckedModifiedAndDeletedWithTheirChildrenMovedUp)
{
    MsgRecorder msgs;
    auto window = Open();
    CDlgBaseBkCls& page = *window->CategoriesPage();
    QTreeWidget& tree = *page.Tree();
    EXPECT_FALSE(page.ClearButton()->isEnabled());

    // The editor as the user fills it: the code, the name and the rent, then Save.
    QString code, name = QStringLiteral("丙"), rent = "1.5";
    // Takes the place of running the dialog and tells the page whether it was accepted. Code, name
    // and rent are captured by reference, so assigning them later changes what the next call
    // types. The code field is disabled when a category is modified, hence the check.
    page.SetEditorRunner([&](CDlgBookClsModify& dlg) {
        if (dlg.CodeEdit()->isEnabled())
            dlg.CodeEdit()->setText(code);
        dlg.NameEdit()->setText(name);
        dlg.RentEdit()->setText(rent);
        dlg.accept();
        return dlg.result() == QDialog::Accepted;
    });
    // A taken code: the dialog says so and nothing is written.
    code = "A";
    page.OnAdd();
    EXPECT_EQ(msgs.Texts(), QStringList{"分类ID已经存在(甲)"});
    EXPECT_EQ(CategoryRows(), "-:,A:-,A1:A,A11:A1,A2:A,B:-");

    code = "C";
    Select(tree, nullptr);
    page.OnAdd(); // nothing selected: under the root
    EXPECT_EQ(Scalar("SELECT CONCAT(bkCls_strPId, '|', bkCls_strName, '|', bkCls_dZuJin) FROM bkCls WHERE"
                     " bkCls_uLibId=1 AND bkCls_strId='C'"),
              "-|丙|1.5");
    EXPECT_EQ(TreeText(tree), "所有分类(A-甲(A1-甲一(A11-甲一一) A2-甲二) B-乙 C-丙)");
    // The page adds the saved record to the cache itself, at the end of the list, so the new
    // category is found without another load.
    EXPECT_EQ(Branch().categories.back()->bkCls_strId, "C");

    // The root cannot be changed or deleted.
    msgs.Clear();
    // The root is the only top-level item. Both actions are refused with one message each, and the
    // delete does not ask for confirmation first.
    Select(tree, tree.topLevelItem(0));
    page.OnModify();
    page.OnDelete();
    EXPECT_EQ(msgs.Texts(), (QStringList{" '所有分类'  不可更改", "【所有分类】这个根不能删除"}));

    // Modified: the name and rent reach the server, the item and the cache.
    Select(tree, Find(tree, QStringLiteral("B-乙")));
    name = QStringLiteral("乙类");
    rent = "2";
    // The variable code still holds "C" here. As the code field is disabled for a modification, it
    // is not typed in and the row keeps the code B.
    page.OnModify();
    EXPECT_EQ(Scalar("SELECT CONCAT(bkCls_strName, '|', bkCls_dZuJin) FROM bkCls WHERE bkCls_uLibId=1 AND"
                     " bkCls_strId='B'"),
              "乙类|2");
    EXPECT_NE(Find(tree, QStringLiteral("B-乙类")), nullptr);

    // A category copies use stays, on the server, in the cache and in the tree.
    AddCopy(kBranch, 1, 0, "A2");
    msgs.Clear();
    Select(tree, Find(tree, QStringLiteral("A2-甲二")));
    // The recorder answers the question so that the delete goes ahead; no test here sets that
    // answer.
    page.OnDelete();
    EXPECT_EQ(msgs.Texts(), (QStringList{"确认要删除'甲二'这个分类么",
                                         "这个分类下还有1本图书，不能删除，请先修改这些图书的分类"}));
    EXPECT_EQ(msgs.Shown().back().caption, QStringLiteral("删除图书分类出错"));
    EXPECT_NE(Find(tree, QStringLiteral("A2-甲二")), nullptr);
    // Six seeded categories and the added C: the refused delete took nothing out.
    EXPECT_EQ(Branch().categories.size(), 7u);

    // Deleting A moves A1 and A2 up to the root, on the server and in the tree.
    msgs.Clear();
    Select(tree, Find(tree, QStringLiteral("A-甲")));
    page.OnDelete();
    EXPECT_EQ(msgs.Texts().back(), QStringLiteral("恭喜你删除成功！"));
    // Only the direct children A1 and A2 get the parent "-"; A11 keeps A1 and moves along with it.
    // In the tree below, the moved items stand between B and C, while this string is sorted by
    // code.
    EXPECT_EQ(CategoryRows(), "-:,A1:-,A11:A1,A2:-,B:-,C:-");
    EXPECT_EQ(TreeText(tree), "所有分类(B-乙类 A1-甲一(A11-甲一一) A2-甲二 C-丙)");
    EXPECT_EQ(Branch().categories.size(), 6u);
}

// A change the server refuses (a name longer than its column) leaves the record, the item
// and the row as the server still has them.
TEST_F(BaseDataWindow, AChangeTheServerRefusesLeavesTheCacheAsTheServerHasIt)
{
    MsgRecorder msgs;
    auto window = Open();
    const QString tooLong(120, QChar(u'长'));

    CDlgBaseBkCls& categories = *window->CategoriesPage();
    categories.SetEditorRunner([&](CDlgBookClsModify& dlg) {
        dlg.NameEdit()->setText(tooLong);
        dlg.accept();
        return dlg.result() == QDialog::Accepted;
    });
    QTreeWidgetItem* b = Find(*categories.Tree(), QStringLiteral("B-乙"));
    Select(*categories.Tree(), b);
    categories.OnModify();
    // DataOf gives an untyped pointer to the record behind the item, so the cast must fit the
    // page: BookClsRec for categories and ShelfRec for shelves. The record must still hold the old
    // name, not just the visible text.
    EXPECT_EQ(static_cast<BookClsRec*>(CBaseTreePage::DataOf(b))->bkCls_strName, QStringLiteral("乙"));
    EXPECT_EQ(b->text(0), QStringLiteral("B-乙"));

    CDlgBaseShuJia& shelves = *window->ShelvesPage();
    shelves.SetEditorRunner([&](CDlgShuJiaModify& dlg) {
        dlg.NameEdit()->setText(tooLong);
        dlg.accept();
        return true;
    });
    QTreeWidgetItem* second = Find(*shelves.Tree(), QStringLiteral("二楼"));
    Select(*shelves.Tree(), second);
    shelves.OnModify();
    EXPECT_EQ(static_cast<ShelfRec*>(CBaseTreePage::DataOf(second))->strName, QStringLiteral("二楼"));
    EXPECT_EQ(second->text(0), QStringLiteral("二楼"));
    EXPECT_EQ(Branch().shelves.size(), 5u);

    CDlgBaseOthers& others = *window->DictionariesPage();
    // OnModify and OnAdd work on the current kind, so it has to be set before the row is selected
    // and the handlers are called.
    others.SetCurrentKind(2);
    others.SetNameRunner([&](int, bool, QString& name) {
        name = tooLong;
        return true;
    });
    others.Grid(2)->SelectRow(0);
    others.OnModify();
    EXPECT_EQ(Branch().variants[2].front()->var_strName, QStringLiteral("中文"));
    EXPECT_EQ(others.Grid(2)->GetItemText(0, 0), QStringLiteral("中文"));
    // The same overlong name again, this time as a new value: neither the cache nor the grid may
    // keep an entry that the server did not take.
    others.OnAdd();
    EXPECT_EQ(Branch().variants[2].size(), 2u);
    EXPECT_EQ(others.Grid(2)->GetRowCount(), 2);

    // One message for each refused change, in the order category, shelf, dictionary modification,
    // dictionary insertion. The indexes 2 and 3 below depend on that order and on the total.
    ASSERT_EQ(msgs.Shown().size(), 4u);
    EXPECT_EQ(msgs.Shown()[2].caption, QStringLiteral("修改粗错了哦"));
    EXPECT_EQ(msgs.Shown()[3].caption, QStringLiteral("插入失败"));
    EXPECT_EQ(CategoryRows(), "-:,A:-,A1:A,A11:A1,A2:A,B:-");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM variants WHERE var_uLibId=1"), "3");
}

TEST_F(BaseDataWindow, ShelvesAreAddedDeletedWithTheirSubShelvesMovedUpAndClearedDownToTheRoot)
{
    MsgRecorder msgs;
    auto window = Open(1);
    CDlgBaseShuJia& page = *window->ShelvesPage();
    QTreeWidget& tree = *page.Tree();
    QString name = QStringLiteral("三楼");
    page.SetEditorRunner([&](CDlgShuJiaModify& dlg) {
        dlg.NameEdit()->setText(name);
        dlg.DescEdit()->setPlainText(QStringLiteral("顶层"));
        EXPECT_TRUE(dlg.SaveButton()->isEnabled());
        dlg.accept();
        return dlg.result() == QDialog::Accepted;
    });
    // Without a selection a new shelf gets the parent 0, unlike a category, which goes under the
    // root item. The highest number in the branch is 5, so the new shelf becomes 6.
    Select(tree, nullptr);
    page.OnAdd(); // a top-level shelf, the branch's next number
    EXPECT_EQ(Scalar("SELECT CONCAT(uId, '|', uPId, '|', strName, '|', strDesc) FROM bkShelf WHERE uLibId=1 AND"
                     " strName='三楼'"),
              "6|0|三楼|顶层");
    EXPECT_EQ(TreeText(tree), "一楼(A架 B架(B上层)) 二楼 三楼");

    Select(tree, Find(tree, QStringLiteral("一楼")));
    page.OnDelete();
    EXPECT_EQ(msgs.Texts(), QStringList{"根书架不允许删除"});

    // Shelf B's sub-shelf moves up to shelf 1 and stays in view.
    msgs.Clear();
    Select(tree, Find(tree, QStringLiteral("B架")));
    page.OnDelete();
    EXPECT_EQ(msgs.Texts(), (QStringList{"确认要删除'B架'这个书架么", "删除成功"}));
    EXPECT_EQ(ShelfRows(), "1>0,2>1,4>1,5>0,6>0");
    EXPECT_EQ(TreeText(tree), "一楼(A架 B上层) 二楼 三楼");

    // A copy on shelf 5 holds the clearing back; moved to the root, the clearing keeps only it.
    AddCopy(kBranch, 1, 5, "");
    msgs.Clear();
    // Expects two messages, the question and the failure. Only the start of the failure text is
    // compared, and afterwards the tree and the cache must still hold all five shelves.
    page.OnClearAll();
    ASSERT_EQ(msgs.Texts().size(), 2);
    EXPECT_TRUE(msgs.Texts().back().startsWith(QStringLiteral("删除所有书架失败")));
    EXPECT_EQ(TreeText(tree), "一楼(A架 B上层) 二楼 三楼");
    EXPECT_EQ(Branch().shelves.size(), 5u);
    ASSERT_EQ(Exec("UPDATE libBook SET lbk_uShuJiaId=1"), 0);
    msgs.Clear();
    page.OnClearAll();
    EXPECT_EQ(msgs.Texts().back(), QStringLiteral("删除所有书架成功"));
    EXPECT_EQ(ShelfRows(), "1>0");
    EXPECT_EQ(TreeText(tree), "一楼");
    EXPECT_EQ(ShelfRows(kOtherBranch), "1>0,2>1,3>1,4>3,5>0");
}

TEST_F(BaseDataWindow, PublishersAreAddedAndModifiedWithTheirInitials)
{
    MsgRecorder msgs;
    auto window = Open(2);
    CDlgBasePublisher& page = *window->PublishersPage();
    // Only blanks: the name is trimmed before the check for an empty one, so this must be refused
    // just like no name at all.
    QString name = QStringLiteral("  ");
    page.SetEditorRunner([&](CDlgPublish& dlg) {
        dlg.NameEdit()->setText(name);
        dlg.CodeEdit()->setText("7020");
        dlg.CityEdit()->setText(QStringLiteral("上海"));
        dlg.accept();
        return dlg.result() == QDialog::Accepted;
    });
    page.OnAdd();
    EXPECT_EQ(msgs.Texts(), QStringList{"出版社名字必须填写"});
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM press"), "2");

    name = QStringLiteral(" 上海译文出版社 ");
    page.OnAdd();
    // The name is stored without its outer blanks. The initials take the first pinyin letter of
    // each character: 上海译文出版社 gives S, H, Y, W, C, B, S.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', ps_strName, ps_strJianPin, ps_strIsbn, ps_strCity) FROM press WHERE"
                     " ps_strIsbn='7020'"),
              "上海译文出版社|SHYWCBS|7020|上海");
    ASSERT_EQ(page.Grid()->GetRowCount(), 3);
    EXPECT_EQ(g_appCache->publishers.size(), 3u);

    msgs.Clear();
    // Row -1 clears the selection, so that OnModify has to ask for a publisher first.
    page.Grid()->SelectRow(-1);
    page.OnModify();
    EXPECT_EQ(msgs.Texts(), QStringList{"请先选中要修改的出版社"});
    page.Grid()->SelectRow(0);
    name = "Penguin";
    page.OnModify();
    // Looked up by id, because the editor also typed the code 7020 here and the two publishers now
    // share it. Latin letters are all kept and put in upper case, so Penguin gives PENGUIN rather
    // than one initial.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', ps_strName, ps_strJianPin) FROM press WHERE ps_uId=1"), "Penguin|PENGUIN");
    EXPECT_EQ(page.Grid()->GetItemText(0, 1), QStringLiteral("PENGUIN"));
}

TEST_F(BaseDataWindow, AnOpenPublishersPageShowsPublishersAddedAndChangedElsewhereAndKeepsItsSelection)
{
    MsgRecorder msgs;
    auto window = Open(2);
    // Two windows over the same cache: one is only watched, the other does the editing. The checks
    // follow each handler directly, so the watched page must be up to date by the time the handler
    // returns.
    auto other = Open(2);
    CFilterBarGridCtrl& shown = *window->PublishersPage()->Grid();
    shown.SelectRow(1);
    ASSERT_EQ(shown.GetItemText(1, 0), QStringLiteral("译林出版社"));

    // Another page adds one and renames one.
    CDlgBasePublisher& editor = *other->PublishersPage();
    QString name = QStringLiteral("上海译文出版社");
    editor.SetEditorRunner([&](CDlgPublish& dlg) {
        dlg.NameEdit()->setText(name);
        dlg.accept();
        return dlg.result() == QDialog::Accepted;
    });
    // The grid gains a row at the end, which must leave the watched page's selection on row 1.
    editor.OnAdd();
    ASSERT_EQ(shown.GetRowCount(), 3);
    EXPECT_EQ(shown.GetItemText(2, 0), QStringLiteral("上海译文出版社"));
    EXPECT_EQ(shown.GetItemText(2, 1), QStringLiteral("SHYWCBS"));
    EXPECT_EQ(shown.GetCurSelRow(), 1);

    editor.Grid()->SelectRow(1);
    name = QStringLiteral("译林");
    editor.OnModify();
    EXPECT_EQ(Scalar("SELECT ps_strName FROM press WHERE ps_uId=2"), "译林");
    EXPECT_EQ(shown.GetItemText(1, 0), QStringLiteral("译林"));
    EXPECT_EQ(shown.GetItemText(1, 1), QStringLiteral("YL"));
    EXPECT_EQ(shown.GetCurSelRow(), 1);
    // The editing page's own rows follow the same notice, once each.
    EXPECT_EQ(editor.Grid()->GetRowCount(), 3);
    EXPECT_EQ(editor.Grid()->GetItemText(1, 0), QStringLiteral("译林"));

    // A publisher the book editor's save adds joins the session the same way.
    PublisherRec fromBookEditor;
    fromBookEditor.ps_uId = 99;
    fromBookEditor.ps_strName = QStringLiteral("中华书局");
    // This record is not written to the server and no page saves it, so the fourth row can come
    // only from the session's notice.
    Session().AddPublisher(fromBookEditor);
    ASSERT_EQ(shown.GetRowCount(), 4);
    EXPECT_EQ(shown.GetItemText(3, 0), QStringLiteral("中华书局"));
    EXPECT_EQ(shown.GetCurSelRow(), 1);
    EXPECT_EQ(msgs.Texts(), QStringList());
}

TEST_F(BaseDataWindow, AnOpenCategoriesPageShowsCategoriesChangedElsewhereAndKeepsItsSelectionAndOpenItems)
{
    MsgRecorder msgs;
    auto window = Open(0);
    auto other = Open(0);
    QTreeWidget& shown = *window->CategoriesPage()->Tree();
    QTreeWidgetItem* a1 = Find(shown, QStringLiteral("A1-甲一"));
    ASSERT_NE(a1, nullptr);
    // A is opened and A1 selected on the watched page, because rebuilding the tree would lose
    // both. The changes that follow touch the levels around them.
    a1->parent()->setExpanded(true);
    Select(shown, a1);

    // Another page adds one under B, renames A2 and deletes B's new child again.
    CDlgBaseBkCls& editor = *other->CategoriesPage();
    QTreeWidget& edited = *editor.Tree();
    QString code = "B1", name = QStringLiteral("乙一");
    editor.SetEditorRunner([&](CDlgBookClsModify& dlg) {
        if (dlg.CodeEdit()->isEnabled())
            dlg.CodeEdit()->setText(code);
        dlg.NameEdit()->setText(name);
        dlg.accept();
        return dlg.result() == QDialog::Accepted;
    });
    Select(edited, Find(edited, QStringLiteral("B-乙")));
    editor.OnAdd();
    EXPECT_EQ(TreeText(shown), "所有分类(A-甲(A1-甲一(A11-甲一一) A2-甲二) B-乙(B1-乙一))");
    Select(edited, Find(edited, QStringLiteral("A2-甲二")));
    name = QStringLiteral("甲贰");
    editor.OnModify();
    EXPECT_EQ(TreeText(shown), "所有分类(A-甲(A1-甲一(A11-甲一一) A2-甲贰) B-乙(B1-乙一))");
    Select(edited, Find(edited, QStringLiteral("B1-乙一")));
    editor.OnDelete();
    EXPECT_EQ(TreeText(shown), "所有分类(A-甲(A1-甲一(A11-甲一一) A2-甲贰) B-乙)");

    // The selected item is the same one, and what was open stays open.
    ASSERT_EQ(shown.selectedItems().size(), 1);
    // Compares the item pointers, not just the texts: the page must update its tree in place and
    // keep the existing items.
    EXPECT_EQ(shown.selectedItems().front(), a1);
    EXPECT_EQ(a1->text(0), QStringLiteral("A1-甲一"));
    EXPECT_TRUE(a1->parent()->isExpanded());
    // The editing page's own tree follows the same notice.
    EXPECT_EQ(TreeText(edited), TreeText(shown));
}

TEST_F(BaseDataWindow, AnOpenShelvesPageShowsShelvesChangedElsewhereAndKeepsItsSelection)
{
    MsgRecorder msgs;
    auto window = Open(1);
    auto other = Open(1);
    QTreeWidget& shown = *window->ShelvesPage()->Tree();
    QTreeWidgetItem* upper = Find(shown, QStringLiteral("B上层"));
    ASSERT_NE(upper, nullptr);
    Select(shown, upper);

    CDlgBaseShuJia& editor = *other->ShelvesPage();
    QTreeWidget& edited = *editor.Tree();
    QString name = QStringLiteral("三楼");
    editor.SetEditorRunner([&](CDlgShuJiaModify& dlg) {
        dlg.NameEdit()->setText(name);
        dlg.accept();
        return dlg.result() == QDialog::Accepted;
    });
    Select(edited, nullptr);
    editor.OnAdd();
    EXPECT_EQ(TreeText(shown), "一楼(A架 B架(B上层)) 二楼 三楼");
    Select(edited, Find(edited, QStringLiteral("二楼")));
    name = QStringLiteral("二层");
    editor.OnModify();
    EXPECT_EQ(TreeText(shown), "一楼(A架 B架(B上层)) 二层 三楼");
    // B's sub-shelf moves up when B goes: the item moves with it, still selected.
    Select(edited, Find(edited, QStringLiteral("B架")));
    editor.OnDelete();
    EXPECT_EQ(TreeText(shown), "一楼(A架 B上层) 二层 三楼");
    ASSERT_EQ(shown.selectedItems().size(), 1);
    // Taking an item out of a QTreeWidget drops its selection, so the page has to select it again
    // after moving it from the deleted shelf to its parent.
    EXPECT_EQ(shown.selectedItems().front(), upper);
    EXPECT_EQ(TreeText(edited), TreeText(shown));
}

TEST_F(BaseDataWindow, AnOpenDictionariesPageShowsValuesChangedElsewhereAndKeepsItsSelection)
{
    MsgRecorder msgs;
    auto window = Open(3);
    auto other = Open(3);
    CFilterBarGridCtrl& shown = *window->DictionariesPage()->Grid(2);
    window->DictionariesPage()->SetCurrentKind(2);
    shown.SelectRow(1);
    ASSERT_EQ(shown.GetItemText(1, 0), QStringLiteral("英文"));

    CDlgBaseOthers& editor = *other->DictionariesPage();
    editor.SetCurrentKind(2);
    QString name = QStringLiteral("法文");
    editor.SetNameRunner([&](int, bool, QString& n) {
        n = name;
        return true;
    });
    editor.OnAdd();
    ASSERT_EQ(shown.GetRowCount(), 3);
    EXPECT_EQ(shown.GetItemText(2, 0), QStringLiteral("法文"));
    EXPECT_EQ(shown.GetCurSelRow(), 1);

    // The value above the selected one is renamed, then deleted: the selection stays on 英文.
    editor.Grid(2)->SelectRow(0);
    name = QStringLiteral("汉语");
    editor.OnModify();
    EXPECT_EQ(shown.GetItemText(0, 0), QStringLiteral("汉语"));
    editor.Grid(2)->SelectRow(0);
    editor.OnDelete();
    ASSERT_EQ(shown.GetRowCount(), 2);
    EXPECT_EQ(shown.GetItemText(0, 0), QStringLiteral("英文"));
    // The selection follows the value, not the row number: 英文 was on row 1 and moves to row 0 when
    // the value above it goes. A page that kept the number would now have 法文 selected.
    EXPECT_EQ(shown.GetCurSelRow(), 0);
    EXPECT_EQ(editor.Grid(2)->GetRowCount(), 2);
    // Id 1 is deleted and id 3 belongs to kind 3, so ids 2 and 4 remain, in that order.
    EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(var_strName ORDER BY var_uId) FROM variants WHERE var_uLibId=1 AND var_uClsId=2"),
              "英文,法文");
}

TEST_F(BaseDataWindow, ADictionaryValueIsAddedRenamedAndDeletedAndNumbersRunOverEveryKind)
{
    MsgRecorder msgs;
    auto window = Open(3);
    CDlgBaseOthers& page = *window->DictionariesPage();
    // Kind 4 has no seeded values, so the page starts empty and its modify button is disabled.
    page.SetCurrentKind(4);
    EXPECT_EQ(page.CurrentKind(), 4);
    EXPECT_FALSE(page.ModifyButton()->isEnabled());
    QString typed = QStringLiteral("平装");
    page.SetNameRunner([&](int kind, bool, QString& name) {
        EXPECT_EQ(kind, 4);
        name = typed;
        return true;
    });
    page.OnAdd();
    EXPECT_EQ(Scalar("SELECT CONCAT(var_uId, '|', var_uClsId, '|', var_strName) FROM variants WHERE var_uLibId=1 AND"
                     " var_uClsId=4"),
              "4|4|平装"); // after 1..3 of the kinds 2 and 3
    ASSERT_EQ(page.Grid(4)->GetRowCount(), 1);

    // Calls the handler directly, past the disabled button, so its own check for a selection has
    // to answer.
    page.OnModify(); // nothing selected
    EXPECT_EQ(msgs.Shown().back().caption, QStringLiteral("主人，俺不知道修改谁啊"));
    page.Grid(4)->SelectRow(0);
    typed = QStringLiteral("精装");
    page.OnModify();
    EXPECT_EQ(Scalar("SELECT var_strName FROM variants WHERE var_uLibId=1 AND var_uId=4"), "精装");
    EXPECT_EQ(page.Grid(4)->GetItemText(0, 0), QStringLiteral("精装"));
    EXPECT_EQ(msgs.Texts().back(), QStringLiteral("恭喜你，修改成功！"));

    page.Grid(4)->SelectRow(0);
    page.OnDelete();
    EXPECT_EQ(msgs.Texts().back(), QStringLiteral("恭喜你，删除成功！"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM variants WHERE var_uLibId=1 AND var_uClsId=4"), "0");
    EXPECT_EQ(page.Grid(4)->GetRowCount(), 0);
    EXPECT_TRUE(Branch().variants[4].empty());
    // The add and delete were meant for kind 4 alone, so the values of kind 2 must still be in the
    // cache.
    EXPECT_EQ(Branch().variants[2].size(), 2u);
}

TEST_F(BaseData, ImportedPublishersAreAddedOnceEachWithTheirInitials)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("presses.xlsx"));
    QString error;
    // One row for each outcome: a good name with outer blanks, a missing name, a name already on
    // the server, and a repeat of the first row without the blanks.
    ASSERT_TRUE(WriteTableAs(WbFormat::Xlsx, path, QStringLiteral("Sheet1"), {"名称", "出版社代码", "城市"},
                             {{" 中华书局 ", "101", "北京"}, {"", "1", "x"}, {"译林出版社", "5447", "南京"},
                              {"中华书局", "101", "北京"}},
                             false, error))
        << error.toStdString();
    // Stored with a name only. The third row is still refused although it brings a code and a
    // city, because publishers are matched by name.
    ASSERT_EQ(Exec("INSERT INTO press (ps_strName) VALUES ('译林出版社')"), 0);
    PublisherImporter importer;
    const WorkbookImportResult result = ImportWorkbook(path, importer);
    ASSERT_EQ(result.status, WorkbookImportResult::Imported) << result.error.toStdString();
    Workbook book;
    ASSERT_TRUE(LoadWorkbook(path, book, error)) << error.toStdString();
    QStringList results;
    // Row 0 holds the headings, so data starts at row 1. The import writes its result into column
    // 3, right after the three data columns, and saves it in the same workbook, which is why the
    // file is loaded again.
    for (int row = 1; row <= 4; ++row)
        results << book.Sheet(0)->Cell(row, 3).text;
    // The last row finds the publisher that the first row has just stored, and it matches because
    // the first name was trimmed from " 中华书局 " to 中华书局.
    EXPECT_EQ(results, (QStringList{"导入成功", "出版社名字必须填写", "出版社已经存在", "出版社已经存在"}));
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', ps_strName, ps_strJianPin, ps_strIsbn, ps_strCity) FROM press WHERE"
                     " ps_strIsbn='101'"),
              "中华书局|ZHSJ|101|北京");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM press"), "2");
    ASSERT_EQ(importer.Stored().size(), 1u);
    // Finish hands the stored publishers to the session. The cache then holds one, not two,
    // because no page has loaded the list here and 译林出版社 was never part of the import.
    importer.Finish();
    ASSERT_EQ(g_appCache->publishers.size(), 1u);
    EXPECT_EQ(g_appCache->publishers.front()->ps_strName, QStringLiteral("中华书局"));
}

TEST_F(BaseData, ImportedPublishersWithTextsLongerThanTheirColumnsAreRefusedInWords)
{
    PublisherImporter importer;
    QString error;
    // Begin has to succeed before rows are passed in one by one, and End closes the run; here the
    // test makes these calls itself instead of going through ImportWorkbook.
    ASSERT_TRUE(importer.Begin(error)) << error.toStdString();
    WbImportRow row;
    row.row = 1;
    // The limit is 100, so 101 characters is the smallest length that must be refused.
    row.texts = {{QStringLiteral("名称"), QString(101, QChar(u'社'))}, {QStringLiteral("城市"), QStringLiteral("北京")}};
    EXPECT_EQ(importer.ImportRow(row), QStringLiteral("名称的长度不能超过100个字"));
    // The name is valid now, while the code (31 of 30) and the city (51 of 50) are each one too
    // long. Both are reported in one text, code first, although the row gives the city first.
    row.texts = {{QStringLiteral("名称"), QStringLiteral("长城出版社")}, {QStringLiteral("城市"), QString(51, QChar(u'城'))},
                 {QStringLiteral("出版社代码"), QString(31, QChar(u'1'))}};
    EXPECT_EQ(importer.ImportRow(row), QStringLiteral("出版社代码的长度不能超过30个字；城市的长度不能超过50个字"));
    importer.End();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM press"), "0");
}

TEST(BaseDataNoServer, TheWindowOpensQuietlyWithTheCachedShelvesAndChangesNothing)
{
    // Declared first so that it outlives the window, which uses the cache these globals provide.
    testsupport::AppGlobals globals; // no connection settings: no server
    MsgRecorder msgs;
    testsupport::LogIn({.current = kBranch});
    // Puts a single shelf into the cache by hand, so the shelves page has something to show while
    // the other lists have nothing to come from.
    auto branch = std::make_unique<BranchCache>(kBranch);
    auto shelf = std::make_unique<ShelfRec>();
    shelf->uId = 1;
    shelf->strName = QStringLiteral("一楼");
    branch->shelves.push_back(std::move(shelf));
    testsupport::CacheBranch(std::move(branch));

    CDlgBaseSettings window(1);
    // The order matters: waiting for the workers before the preload has started could return at
    // once with nothing done. Once they have finished, the events they queued still have to be
    // processed before the pages are checked.
    ASSERT_TRUE(WaitUntil([&] { return window.PreloadStarted(); }));
    WaitForWorkers();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.ShelvesPage()->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(window.CategoriesPage()->Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(window.PublishersPage()->Grid()->GetRowCount(), 0);
    // Nothing changes a list that never came in.
    EXPECT_FALSE(window.ShelvesPage()->AddButton()->isEnabled());
    EXPECT_FALSE(window.PublishersPage()->AddButton()->isEnabled());
    EXPECT_FALSE(window.DictionariesPage()->AddButton()->isEnabled());
    // Calls the handler past its disabled button; it must leave the cached list alone and, as the
    // last check shows, bring up no message.
    window.ShelvesPage()->OnAdd();
    EXPECT_EQ(g_appCache->branches[kBranch]->shelves.size(), 1u);
    EXPECT_EQ(msgs.Texts(), QStringList());
}

} // namespace

}  // namespace basedata_test
