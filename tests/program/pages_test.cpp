// Every page opens: the modules' pages on the demo company, each opened through the
// dispatcher, its loads let finish, then closed again, without a crash, a message or a
// window left behind.
#include "program_fixture.h"

#include "admin/adminpages.h"
#include "library/queries/dlgquerywarning.h"
#include "library/librarypages.h"
#include "members/memberspages.h"
#include "school/schoolpages.h"

#include "ui/filterbargrid.h"
#include "shell/session.h"

#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include <mysql.h>

#include <string>

namespace {

using namespace programtest;
using testsupport::WaitUntil;

class EveryPage : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        // The demo goes into the suite's database the way the schema went into the template.
        std::string error;
        MYSQL* conn = testsupport::ConnectAdmin(error, db->Name().c_str(), true);
        ASSERT_NE(conn, nullptr) << error;
        error = testsupport::RunSqlFile(conn, TESSEL_SOURCE_DIR "/server/demo.sql");
        mysql_close(conn);
        ASSERT_EQ(error, "");
        // The demo's administrator in its first company and branch.
        LogIn(1, QStringLiteral("Pellam演示公司"), 1, 3, QStringLiteral("admin"));
        if (HasFatalFailure())
            return;
        RegisterAdminPages();
        RegisterMembersPages();
        RegisterLibraryPages();
        RegisterSchoolPages();
    }

    static QString Describe(const testsupport::ShownMessage& m) { return m.caption + QStringLiteral(": ") + m.text; }
};

TEST_F(EveryPage, OpensAndClosesOnTheDemoData)
{
    OpenMainWindow();
    Settle();
    ASSERT_FALSE(Session().Cache().GetCurBranch()->cards.empty()); // the demo's cards are cached
    const int homeTabs = dlg->TabCtrl()->count();
    EXPECT_EQ(homeTabs, 1); // the home page
    EXPECT_EQ(recorder.Texts(), QStringList());

    int opened = 0;
    for (const PageEntry* entry : RegisteredPages()) {
        // A hidden window is built at start-up and never opened by a command.
        if (entry->kind == PageKind::Hidden)
            continue;
        SCOPED_TRACE(entry->code);
        recorder.Clear();
        const int tabsBefore = dlg->TabCtrl()->count();
        // Each dialog a command runs (the modal pages, and any a page asks on opening) is
        // closed as soon as it is up, as the user's Esc would.
        ModalDriver closer([](QWidget* modal) {
            // The reminders close only once their load has finished.
            if (auto* reminders = qobject_cast<CDlgQueryWarning*>(modal))
                WaitUntil([reminders] { return reminders->IsLoaded(); });
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        Post(entry->code);
        Settle();
        ++opened;

        switch (entry->kind) {
        case PageKind::Modal:
            EXPECT_GE(closer.Count(), 1) << "no dialog came up";
            EXPECT_EQ(dlg->TabCtrl()->count(), tabsBefore);
            break;
        case PageKind::Window: {
            QPointer<QWidget> window = dlg->OpenWindow(entry->code);
            ASSERT_FALSE(window.isNull());
            EXPECT_TRUE(window->isVisible());
            window->close();
            EXPECT_TRUE(WaitUntil([&] { return window.isNull() || !window->isVisible(); }));
            break;
        }
        case PageKind::Tab: {
            QPointer<QWidget> page = dlg->OpenWindow(entry->code);
            ASSERT_FALSE(page.isNull());
            const int index = dlg->TabCtrl()->indexOf(page);
            ASSERT_GE(index, 0);
            EXPECT_EQ(dlg->TabCtrl()->currentIndex(), index);
            EXPECT_EQ(dlg->TabCtrl()->tabText(index), QString::fromUtf8(entry->label));
            dlg->TabCtrl()->CloseTab(index);
            // The page goes and the main window forgets it.
            EXPECT_TRUE(WaitUntil([&] { return page.isNull(); }));
            EXPECT_EQ(dlg->OpenWindow(entry->code), nullptr);
            break;
        }
        case PageKind::Hidden:
            break;
        }
        Settle();
        std::vector<std::string> shown;
        for (const auto& m : recorder.Shown()) {
            // The demo sets no web API address: the roll call says so when it opens.
            if (entry->code == 1140 && m.text.contains(QStringLiteral("ApiBaseUrl")))
                continue;
            shown.push_back(Describe(m).toStdString());
        }
        EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
        EXPECT_TRUE(OtherVisibleWindows().empty());
    }
    EXPECT_GT(opened, 10);
    // The home page was re-activated and closed on its own command like any other tab.
    EXPECT_EQ(dlg->TabCtrl()->count(), 0);
}

// The columns whose texts must show whole: card numbers, phones, dates and times, numbers
// and barcodes, the texts a desk reads off or types in again.
bool IsKeyColumn(const QString& header)
{
    for (const char* key : {"卡号", "电话", "手机", "日期", "时间", "编号", "条码"})
        if (header.contains(QString::fromUtf8(key)))
            return true;
    return false;
}

// What of a page does not fit: buttons out of the page or narrower than their text, key
// columns narrower than their header or a text of theirs.
std::vector<std::string> LayoutFaults(QWidget* page)
{
    std::vector<std::string> faults;
    const QRect area = page->rect();
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
        if (!b->isVisible() || b->window() != page->window())
            continue;
        const QRect at(b->mapTo(page, QPoint(0, 0)), b->size());
        const QString name = b->text().isEmpty() ? b->objectName() : b->text();
        if (!area.contains(at))
            faults.push_back("button \"" + name.toStdString() + "\" at " + std::to_string(at.x()) + "," +
                             std::to_string(at.y()) + " " + std::to_string(at.width()) + "x" +
                             std::to_string(at.height()) + " leaves the page of " + std::to_string(area.width()) +
                             "x" + std::to_string(area.height()));
        else if (!b->text().isEmpty() && b->width() < b->fontMetrics().horizontalAdvance(b->text()) + 4)
            faults.push_back("button \"" + name.toStdString() + "\" is cut: " + std::to_string(b->width()));
    }
    for (CFilterBarGridCtrl* grid : page->findChildren<CFilterBarGridCtrl*>()) {
        if (!grid->isVisible())
            continue;
        QTableView* view = grid->View();
        const QFontMetrics cells = view->fontMetrics();
        const QFontMetrics header = view->horizontalHeader()->fontMetrics();
        for (int c = 0; c < grid->GetColumnCount(); ++c) {
            const QString name = grid->GetColumnName(c);
            if (!grid->IsColumnVisible(c) || !IsKeyColumn(name))
                continue;
            int needed = header.horizontalAdvance(name) + 4;
            for (int r = 0; r < grid->GetRowCount(); ++r)
                needed = std::max(needed, cells.horizontalAdvance(grid->GetItemText(r, c)) + 6);
            const int width = view->horizontalHeader()->sectionSize(c);
            if (width < needed)
                faults.push_back("column \"" + name.toStdString() + "\" is " + std::to_string(width) + " wide, needs " +
                                 std::to_string(needed));
        }
    }
    return faults;
}

TEST_F(EveryPage, FitsA1024By768WindowWithTheNavigationShown)
{
    OpenMainWindow();
    // The window comes up maximised on the test screen; then it gets the small screen's size.
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::processEvents();
        return dlg->isMaximized();
    }));
    dlg->showNormal();
    dlg->resize(1024, 768);
    Settle();
    ASSERT_EQ(dlg->size(), QSize(1024, 768));
    ASSERT_TRUE(dlg->TreeShown());
    int checked = 0;
    for (const PageEntry* entry : RegisteredPages()) {
        if (entry->kind != PageKind::Tab)
            continue;
        SCOPED_TRACE(entry->code);
        ModalDriver closer([](QWidget* modal) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        Post(entry->code);
        Settle();
        QPointer<QWidget> page = dlg->OpenWindow(entry->code);
        ASSERT_FALSE(page.isNull());
        Settle();
        ASSERT_TRUE(page->isVisible());
        const std::vector<std::string> faults = LayoutFaults(page);
        EXPECT_TRUE(faults.empty()) << entry->label << ": " << ::testing::PrintToString(faults);
        ++checked;
        dlg->TabCtrl()->CloseTab(dlg->TabCtrl()->indexOf(page));
        EXPECT_TRUE(WaitUntil([&] { return page.isNull(); }));
    }
    EXPECT_GT(checked, 10);
}

} // namespace
