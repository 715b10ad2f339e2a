// The items register against the real server: classes, items and the summary.
#include "admin/objcls.h"
#include "admin/objsmanage.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "platform/worker.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <optional>

namespace items_test {

namespace {

using testsupport::MsgRecorder;

// Every class and item that the helpers insert carries this company id, and the clean-up, Count
// and most of the queries filter on it, so rows of other companies in objs and objCls are neither
// deleted nor counted.
constexpr int kCompany = 81;

// Waiting for the workers comes first, so that what they posted is already queued when the event
// loop runs; the second pass gives a turn to anything the first leaves behind. Tests call it
// before they read a list or grid that is filled in the background.
void DeliverLoads()
{
    WaitForWorkers();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

class ItemsFixture : public testsupport::RemoteStoreTest {
protected:
    // The class cache lives outside the pages, so it is emptied along with the tables; otherwise
    // classes loaded by one test could show up in the next. An ASSERT that fails here makes gtest
    // skip the test body.
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany});
        ResetCachedAssetClasses();
        ASSERT_EQ(Exec(StrFormat("DELETE FROM objs WHERE uCompId=%d", kCompany)), 0);
        ASSERT_EQ(Exec(StrFormat("DELETE FROM objCls WHERE uCompId=%d", kCompany)), 0);
    }
    void TearDown() override
    {
        // No background load may still be running when the cache is emptied for the next test.
        WaitForWorkers();
        ResetCachedAssetClasses();
    }
    int Count(const char* table)
    {
        // count(*) yields one row even for an empty table, so stoi gets "0" and not an empty text,
        // on which it would throw. The table named must have a uCompId column.
        return std::stoi(Scalar(StrFormat("SELECT count(*) FROM %s WHERE uCompId=%d", table, kCompany)));
    }
    void AddClass(int id, const char* name)
    {
        // The name goes between the quotes as it is, so it must hold no apostrophe. A failed
        // ASSERT ends only this helper: the failure is recorded and the calling test runs on.
        ASSERT_EQ(Exec(StrFormat("INSERT INTO objCls (uId, uCompId, clsName) VALUES (%d, %d, '%s')", id, kCompany, name)), 0);
    }
    void AddItem(int id, int cls, const char* clsName, const char* lib)
    {
        // The item keeps its own copy of the class name beside clsId, so no matching objCls row is
        // needed. uLibId is not given and reads back as 0, which the change test relies on.
        ASSERT_EQ(Exec(StrFormat("INSERT INTO objs (uId, uCompId, clsId, strClsName, strLib, objName) VALUES (%d, %d, %d,"
                                 " '%s', '%s', '物')",
                                 id, kCompany, cls, clsName, lib)),
                  0);
    }

    MsgRecorder recorder;
};

using ItemClasses = ItemsFixture;

TEST_F(ItemClasses, NameFormTrimsAndRefusesAnEmptyName)
{
    CDlgObjClsEdit form(QStringLiteral("添加类别"), QString());
    // The form is shown first because visibility is what tells a refused accept from a completed
    // one; a form never shown would count as closed in both cases.
    form.show();
    auto* edit = form.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("   "));
    form.accept();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("类别名不能为空")});
    edit->setText(QStringLiteral(" 桌椅 "));
    form.accept();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Name(), "桌椅");
}

TEST_F(ItemClasses, AddRenameAndDeleteThroughTheDialog)
{
    AddClass(1, "电器");
    CDlgObjCls dlg;
    DeliverLoads();
    ASSERT_EQ(dlg.List()->count(), 1);
    QString typed = QStringLiteral("桌椅");
    // This takes the place of the name form and returns true as if it had been accepted. typed is
    // captured by reference, so assigning it before OnModify changes the next answer.
    dlg.SetNameRunner([&typed](const QString&, QString& name, QWidget*) {
        name = typed;
        return true;
    });
    dlg.OnAdd();
    ASSERT_EQ(dlg.List()->count(), 2);
    EXPECT_EQ(dlg.List()->item(1)->text(), "桌椅");
    EXPECT_EQ(Count("objCls"), 2);

    // The item stores the old name 电器, so the rename is right only if it rewrites this copy in
    // objs as well as the class row.
    AddItem(1, 1, "电器", "总馆");
    dlg.List()->setCurrentRow(0);
    typed = QStringLiteral("家电");
    dlg.OnModify();
    EXPECT_EQ(dlg.List()->currentRow(), 0);
    EXPECT_EQ(dlg.List()->item(0)->text(), "家电");
    EXPECT_EQ(Scalar(StrFormat("SELECT strClsName FROM objs WHERE uCompId=%d AND uId=1", kCompany)), "家电");

    // A class in use stays.
    dlg.List()->setCurrentRow(0);
    dlg.OnDelete();
    // The question comes first and the refusal second: the recorder's answer confirms the
    // deletion, and only then does the class prove to be in use.
    ASSERT_EQ(recorder.Shown().size(), 2u);
    EXPECT_EQ(recorder.Shown()[0].text, "是否真的删除【家电】");
    EXPECT_EQ(recorder.Shown()[1].text, "要删除的类别下已有物品");
    EXPECT_EQ(recorder.Shown()[1].caption, "添加物品分类出错");
    EXPECT_EQ(dlg.Classes().size(), 2u);

    // Row 1 is 桌椅, which has no items, so the same call now goes through and one class is left.
    dlg.List()->setCurrentRow(1);
    dlg.OnDelete();
    EXPECT_EQ(dlg.Classes().size(), 1u);
    EXPECT_EQ(Count("objCls"), 1);
}

TEST_F(ItemClasses, SelectionIsNeededToChangeOrDelete)
{
    CDlgObjCls dlg;
    DeliverLoads();
    dlg.OnModify();
    dlg.OnDelete();
    EXPECT_EQ(recorder.Texts(), (QStringList{QStringLiteral("请选中您要修改的类别"), QStringLiteral("请选中您要删除的类别")}));
}

TEST_F(ItemClasses, ClearIsRefusedWhileItemsExist)
{
    AddClass(1, "电器");
    AddClass(2, "桌椅");
    AddItem(1, 1, "电器", "总馆");
    CDlgObjCls dlg;
    DeliverLoads();
    dlg.OnClear();
    ASSERT_EQ(recorder.Shown().size(), 2u);
    EXPECT_EQ(recorder.Shown()[0].caption, "危险操作");
    EXPECT_EQ(recorder.Shown()[1].text, "物品类别已启用，不允许清空");
    EXPECT_EQ(recorder.Shown()[1].caption, "清空物品分类出错");
    EXPECT_EQ(Count("objCls"), 2);

    // The items are removed behind the dialog's back and it is not reloaded. The clear that
    // succeeds below therefore cannot rest on an item count taken when the dialog was opened.
    ASSERT_EQ(Exec(StrFormat("DELETE FROM objs WHERE uCompId=%d", kCompany)), 0);
    // The No serves for one question only: the first OnClear leaves both classes, and the next
    // one, with no new answer set, empties the table.
    recorder.Answer(IDNO);
    dlg.OnClear();
    EXPECT_EQ(Count("objCls"), 2);
    dlg.OnClear();
    EXPECT_EQ(Count("objCls"), 0);
    EXPECT_EQ(dlg.List()->count(), 0);
    EXPECT_TRUE(dlg.Classes().empty());
}

class ItemsPage : public ItemsFixture {
protected:
    // Rows a test wants to see must be inserted before this call, since its DeliverLoads is what
    // brings them into the page.
    void Open()
    {
        page = std::make_unique<CDlgObjsManage>();
        // The runner reads edit and accept at each run, so tests may set them after Open. The edit
        // is applied even when accept is false, which lets a test cancel a form that has already
        // been changed.
        page->SetFormRunner([this](AssetForm& form, bool, QWidget*) {
            ++formRuns;
            // An empty std::function throws when called, so tests that set no edit need this
            // check.
            if (edit)
                edit(form);
            return accept;
        });
        DeliverLoads();
    }
    void TearDown() override
    {
        // The page goes first, while the session and the fixture its runner points to still exist;
        // the base then waits for the workers and empties the cache.
        page.reset();
        ItemsFixture::TearDown();
    }

    std::unique_ptr<CDlgObjsManage> page;
    std::function<void(AssetForm&)> edit;
    bool accept = true;
    // Shows whether the form was opened at all, which tells a refusal before the form from a
    // cancelled one.
    int formRuns = 0;
};

TEST_F(ItemsPage, AddingThreeWithoutCodeGivesConsecutiveIdsAndCodes)
{
    Open();
    edit = [](AssetForm& f) {
        f.name = QStringLiteral("椅子");
        f.quantity = 3;
    };
    page->OnAdd();
    EXPECT_TRUE(recorder.Shown().empty()) << recorder.Texts().join("|").toStdString();
    ASSERT_EQ(page->Assets().size(), 3u);
    // The first id is read and not assumed; only the steps from it are fixed.
    const int first = page->Assets()[0]->uId;
    for (int i = 0; i < 3; ++i) {
        const AssetRec& r = *page->Assets()[i];
        EXPECT_EQ(r.uId, first + i);
        // The code is built from the item's own id, padded to six digits: id 12 gives OBJ-000012.
        EXPECT_EQ(r.strId, QString::asprintf("OBJ-%06d", r.uId));
        EXPECT_EQ(page->DetailGrid()->GetItemText(i, 2), r.strId);
    }
    // No branch or class picked: stored as 0 with empty names.
    EXPECT_EQ(Scalar(StrFormat("SELECT concat(uLibId, '/', clsId, '/', strLib, strClsName) FROM objs WHERE uCompId=%d"
                               " AND uId=%d",
                               kCompany, first)),
              "0/0/");
    EXPECT_EQ(Count("objs"), 3);
}

TEST_F(ItemsPage, ATypedCodeGoesToEveryNewItem)
{
    Open();
    // With autoCode off the typed code is stored as it stands in both rows, so strId need not be
    // unique within a company.
    edit = [](AssetForm& f) {
        f.name = QStringLiteral("桌子");
        f.code = QStringLiteral("ZZ-1");
        f.autoCode = false;
        f.quantity = 2;
    };
    page->OnAdd();
    EXPECT_EQ(Scalar(StrFormat("SELECT count(*) FROM objs WHERE uCompId=%d AND strId='ZZ-1'", kCompany)), "2");
}

TEST_F(ItemsPage, AFailedAddKeepsNothing)
{
    Open();
    edit = [](AssetForm& f) {
        f.name = QStringLiteral("柜子");
        f.color = QString(60, QLatin1Char('x')); // longer than the column
        f.quantity = 2;
    };
    page->OnAdd();
    // The wording of the message is left open; it only has to be there. What counts is that
    // neither of the two items stays, in the table, in Assets or in the grid.
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_TRUE(recorder.Shown()[0].caption.isEmpty());
    EXPECT_FALSE(recorder.Shown()[0].text.isEmpty());
    EXPECT_EQ(Count("objs"), 0);
    EXPECT_TRUE(page->Assets().empty());
    EXPECT_EQ(page->DetailGrid()->GetRowCount(), 0);
}

TEST_F(ItemsPage, ChangeCancelledWritesNothingAndAcceptedWritesTheForm)
{
    AddItem(1, 0, "", "总馆");
    Open();
    ASSERT_EQ(page->DetailGrid()->GetRowCount(), 1);
    page->DetailGrid()->SelectRow(0);
    edit = [](AssetForm& f) {
        f.branchId = 9;
        f.branchName = QStringLiteral("分馆");
        f.name = QStringLiteral("改名");
    };
    accept = false;
    page->OnModify();
    // The joined text reads as branch id 0, branch name 总馆, item name 物. The form was edited
    // before the cancel, so its changes must stay apart from the record until it is accepted.
    EXPECT_EQ(Scalar(StrFormat("SELECT concat(uLibId, strLib, objName) FROM objs WHERE uCompId=%d", kCompany)), "0总馆物");
    EXPECT_EQ(page->Assets()[0]->objName, "物");

    accept = true;
    page->OnModify();
    EXPECT_EQ(Scalar(StrFormat("SELECT concat(uLibId, strLib, objName) FROM objs WHERE uCompId=%d", kCompany)), "9分馆改名");
    EXPECT_EQ(page->DetailGrid()->GetItemText(0, 0), "分馆");
    EXPECT_EQ(page->DetailGrid()->GetItemText(0, 3), "改名");
}

TEST_F(ItemsPage, DeleteNeedsARowAndRemovesIt)
{
    AddItem(1, 0, "", "总馆");
    AddItem(2, 0, "", "总馆");
    Open();
    page->OnModify();
    page->OnDelete();
    EXPECT_EQ(recorder.Texts(), (QStringList{QStringLiteral("请先选中要修改的物品"), QStringLiteral("请选中你要删除的物品")}));
    EXPECT_EQ(formRuns, 0);
    page->DetailGrid()->SelectRow(0);
    page->OnDelete();
    EXPECT_EQ(Count("objs"), 1);
    ASSERT_EQ(page->Assets().size(), 1u);
    EXPECT_EQ(page->Assets()[0]->uId, 2);
    EXPECT_EQ(page->DetailGrid()->GetRowCount(), 1);
}

TEST_F(ItemsPage, SummaryCountsPerClassAndBranchAndLocksTheEditing)
{
    AddClass(1, "电器");
    AddItem(1, 1, "电器", "总馆");
    AddItem(2, 1, "电器", "总馆");
    AddItem(3, 1, "电器", "分馆");
    Open();
    ASSERT_EQ(CachedAssetClasses().size(), 1u);
    CFilterBarGridCtrl* summary = page->SummaryGrid();
    // One column for the item class plus one for each of the two branches; the three items share
    // one class and so make one row.
    ASSERT_EQ(summary->GetColumnCount(), 3);
    EXPECT_EQ(summary->GetColumnName(0), "物品");
    ASSERT_EQ(summary->GetRowCount(), 1);
    // The expected count is chosen by column name because the order of the branches is not fixed:
    // 总馆 has two items, 分馆 one.
    for (int c = 1; c < 3; ++c) {
        const QString expected = summary->GetColumnName(c) == QStringLiteral("总馆") ? "2" : "1";
        EXPECT_EQ(summary->GetItemText(0, c), expected) << summary->GetColumnName(c).toStdString();
    }

    page->OnToggleSummary();
    EXPECT_TRUE(page->SummaryShown());
    EXPECT_EQ(page->SummaryButton()->text(), "查看详单");
    for (QPushButton* b : {page->AddButton(), page->ModifyButton(), page->DeleteButton()})
        EXPECT_FALSE(b->isEnabled());
    // Calling the handler directly goes past the disabled button, so the summary view has to be
    // checked in OnAdd itself.
    page->OnAdd();
    EXPECT_EQ(formRuns, 0);
    page->OnToggleSummary();
    EXPECT_EQ(page->SummaryButton()->text(), "查看汇总");
    EXPECT_TRUE(page->AddButton()->isEnabled());

    // A refresh rebuilds both views without doubling anything.
    page->OnRefresh();
    DeliverLoads();
    EXPECT_EQ(page->DetailGrid()->GetRowCount(), 3);
    EXPECT_EQ(page->SummaryGrid()->GetColumnCount(), 3);
    EXPECT_EQ(page->SummaryGrid()->GetRowCount(), 1);
}

} // namespace

TEST(ItemForm, APriceThatIsNotANumberIsRefusedAndTheTextsHoldNoMoreThanTheirColumns)
{
    MsgRecorder recorder;
    CDlgObjEdit dlg(NewAssetForm(), false);
    // The edits are picked by child order, 0 for the name and 3 for the price, so a line edit
    // inserted before them shifts the indexes. Direct children only, which leaves out edits nested
    // in other widgets, such as the one inside a spin box.
    const QList<QLineEdit*> edits = dlg.findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
    ASSERT_GE(edits.size(), 4);
    QLineEdit* name = edits[0];
    QLineEdit* price = edits[3];
    EXPECT_EQ(name->maxLength(), 200);
    name->setText(QStringLiteral("投影仪"));
    // Starts with a valid number, so the whole text has to be a number for the price to pass.
    price->setText(QStringLiteral("12元"));
    dlg.show();
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_EQ(recorder.Shown()[0].text, "请输入一个数字。");
    price->setText(QStringLiteral("12.50"));
    dlg.accept();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FLOAT_EQ(dlg.Form().price, 12.5f);
}

}  // namespace items_test
