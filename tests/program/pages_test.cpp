// Every page opens: the modules' pages on the demo company, each opened through the
// dispatcher, its loads let finish, then closed again, without a crash, a message or a
// window left behind.
#include "program_fixture.h"

#include "admin/adminpages.h"
#include "library/queries/dlgquerywarning.h"
#include "library/librarypages.h"
#include "members/memberspages.h"
#include "school/schoolpages.h"

#include "library/catalogue/dlgbookinfoedit.h"
#include "library/catalogue/dlgfolio.h"
#include "ui/comboboxtree.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"
#include "shell/session.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>

#include <mysql.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

std::string Px(int n)
{
    return std::to_string(n);
}

bool ShownOn(QWidget* w, QWidget* page)
{
    return w->isVisible() && w->window() == page->window();
}

QRect RectOn(QWidget* w, QWidget* page)
{
    return QRect(w->mapTo(page, QPoint(0, 0)), w->size());
}

// The room a line edit has for its text: its contents less the text margins, the 2 pixels it
// keeps on either side and, for a typed text, its cursor's.
int TextRoom(QLineEdit* e)
{
    const int cursor = e->text().isEmpty() ? 0 : 2;
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    const QMargins m = e->textMargins();
    return e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).width() - m.left() - m.right() - 4 - cursor;
}

int TextRoom(QComboBox* c)
{
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    opt.currentText = c->currentText();
    opt.subControls = QStyle::SC_All;
    return c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).width() - 4;
}

// A text's width to the next whole pixel: a text wider by a fraction is cut too.
int TextWidth(const QWidget* w, const QString& text)
{
    const QFontMetricsF metrics(w->font());
    qreal widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return int(std::ceil(widest));
}

// What of a page does not fit: buttons out of the page or narrower than their text, key
// columns narrower than their header or a text of theirs, labels, fields, drop lists and
// filter boxes that cut their text, a value missing between the words of a footer, a grid
// footer that cuts its values, and a grid that stops short of the page's bottom edge with
// nothing under it.
std::vector<std::string> LayoutFaults(QWidget* page)
{
    std::vector<std::string> faults;
    const QRect area = page->rect();
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
        if (!ShownOn(b, page))
            continue;
        const QRect at = RectOn(b, page);
        const QString name = b->text().isEmpty() ? b->objectName() : b->text();
        if (!area.contains(at))
            faults.push_back("button \"" + name.toStdString() + "\" at " + Px(at.x()) + "," + Px(at.y()) + " " +
                             Px(at.width()) + "x" + Px(at.height()) + " leaves the page of " + Px(area.width()) +
                             "x" + Px(area.height()));
        else if (!b->text().isEmpty() && b->width() < b->fontMetrics().horizontalAdvance(b->text()) + 4)
            faults.push_back("button \"" + name.toStdString() + "\" is cut: " + Px(b->width()));
    }
    const QList<QLabel*> labels = page->findChildren<QLabel*>();
    for (QLabel* l : labels) {
        if (!ShownOn(l, page) || l->text().isEmpty() || l->wordWrap() || Qt::mightBeRichText(l->text()))
            continue;
        const int room = l->contentsRect().width() - 2 * l->margin();
        const int needed = TextWidth(l, l->text());
        if (room < needed)
            faults.push_back("label \"" + l->text().toStdString() + "\" has " + Px(room) + " of " + Px(needed));
    }
    // A value that shows nothing between two words of its line: "共  本书".
    for (QLabel* value : labels) {
        if (!ShownOn(value, page) || !value->text().isEmpty() || !value->pixmap().isNull())
            continue;
        const QRect at = RectOn(value, page);
        QLabel* before = nullptr;
        QLabel* after = nullptr;
        for (QLabel* l : labels) {
            const QRect r = RectOn(l, page);
            if (l == value || !ShownOn(l, page) || l->text().isEmpty() || std::abs(r.center().y() - at.center().y()) > 4)
                continue;
            if (r.right() <= at.left() && at.left() - r.right() < 30 &&
                (!before || r.right() > RectOn(before, page).right()))
                before = l;
            else if (r.left() >= at.right() && r.left() - at.right() < 30 &&
                     (!after || r.left() < RectOn(after, page).left()))
                after = l;
        }
        if (before && after)
            faults.push_back("nothing shown between \"" + before->text().toStdString() + "\" and \"" +
                             after->text().toStdString() + "\"");
    }
    // A field's code or number shows whole (free text such as a title may scroll), and so does
    // an empty field's hint.
    static const QRegularExpression code(QStringLiteral("^[0-9A-Za-z.:/ -]+$"));
    for (QLineEdit* e : page->findChildren<QLineEdit*>()) {
        if (!ShownOn(e, page) || (!e->text().isEmpty() && !code.match(e->displayText()).hasMatch()))
            continue;
        const QString text = e->text().isEmpty() ? e->placeholderText() : e->displayText();
        const int room = TextRoom(e);
        const int needed = TextWidth(e, text);
        if (!text.isEmpty() && room < needed)
            faults.push_back((qobject_cast<QComboBox*>(e->parentWidget()) ? "drop list \"" : "field \"") +
                             text.toStdString() + "\" has " + Px(room) + " of " + Px(needed));
    }
    for (QComboBox* c : page->findChildren<QComboBox*>()) {
        if (!ShownOn(c, page) || c->isEditable() || c->currentText().isEmpty())
            continue;
        const int room = TextRoom(c);
        const int needed = TextWidth(c, c->currentText());
        if (room < needed)
            faults.push_back("drop list \"" + c->currentText().toStdString() + "\" has " + Px(room) + " of " +
                             Px(needed));
    }
    const QList<QWidget*> all = page->findChildren<QWidget*>();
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
                faults.push_back("column \"" + name.toStdString() + "\" is " + Px(width) + " wide, needs " + Px(needed));
        }
        const std::vector<FooterPlacement> placed = grid->FooterPlacements();
        if (placed.size() != grid->FooterItems().size())
            faults.push_back("a grid footer shows " + Px(int(placed.size())) + " of its " +
                             Px(int(grid->FooterItems().size())) + " items");
        for (const FooterPlacement& p : placed)
            if (grid->FooterShownValue(p) != p.value)
                faults.push_back("a grid footer cuts \"" + p.label.toStdString() + p.value.toStdString() + "\"");
        // Nothing under the grid: its rows reach down to the page's bottom edge.
        const QRect at = RectOn(grid, page);
        const bool under = std::any_of(all.begin(), all.end(), [&](QWidget* w) {
            if (!ShownOn(w, page) || w == grid || grid->isAncestorOf(w) || w->isAncestorOf(grid))
                return false;
            const QRect r = RectOn(w, page);
            return r.top() >= at.bottom() && r.left() < at.right() && r.right() > at.left();
        });
        if (!under && area.bottom() - at.bottom() > 12)
            faults.push_back("a grid stops " + Px(area.bottom() - at.bottom()) + " px above the page's bottom edge");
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

// What of an open tree picker does not fit: an item whose text its row cuts.
std::vector<std::string> TreeFaults(QTreeWidget& tree)
{
    std::vector<std::string> faults;
    tree.expandAll();
    QCoreApplication::processEvents();
    const int margin = 2 * (tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree) + 1);
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        const QRect at = tree.visualItemRect(*it);
        const int room = std::min(at.right(), tree.viewport()->width() - 1) - at.left() + 1;
        const int needed = TextWidth(&tree, (*it)->text(0)) + margin;
        if (room < needed)
            faults.push_back("picker item \"" + (*it)->text(0).toStdString() + "\" has " + Px(room) + " of " +
                             Px(needed));
    }
    return faults;
}

// The book editor as a small screen shows it, on copies with long category and shelf names and
// a thirteen-digit ISBN: every field, drop list and label shows its text whole, and so does
// every shelf of the open shelf picker.
TEST_F(EveryPage, TheBookEditorFitsA1024By768Screen)
{
    OpenMainWindow();
    Post(800);
    Settle();
    auto* page = qobject_cast<CDlgFolio*>(dlg->OpenWindow(800));
    ASSERT_NE(page, nullptr);
    page->LoadPage();
    Settle();
    // A shelf of the longest name; a category of the longest name.
    for (const char* barcode : {"1000013", "1000038"}) {
        SCOPED_TRACE(barcode);
        int row = -1;
        for (int r = 0; r < page->Grid()->GetRowCount(); ++r)
            if (page->Grid()->GetItemText(r, 0) == QString::fromUtf8(barcode))
                row = r;
        ASSERT_GE(row, 0);
        page->Grid()->SelectRow(row);
        bool ran = false;
        page->SetEditorRunner([&](CDlgBookInfoEdit& editor) {
            ran = true;
            // The size it opens at, as the screen allows; the branch's lists arrive after.
            editor.show();
            editor.resize(editor.size().boundedTo(QSize(1024, 768 - 40)));
            Settle();
            EXPECT_EQ(editor.IsbnEdit()->text().size(), 13);
            std::vector<std::string> faults = LayoutFaults(&editor);
            auto* shelves = editor.findChild<CComboBoxTree*>();
            ASSERT_NE(shelves, nullptr);
            shelves->ShowTree();
            Settle();
            for (std::string& fault : TreeFaults(shelves->m_tree))
                faults.push_back(std::move(fault));
            shelves->HideTree();
            EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
            editor.close();
        });
        page->OnModify();
        EXPECT_TRUE(ran);
    }
}

// A message box is wide enough for its caption beside a title bar's buttons: the window
// manager cuts a caption its box is too narrow for ("解锁…误）").
TEST(MessageBoxes, ShowTheirCaptionsWhole)
{
    const std::pair<const char16_t*, const char16_t*> boxes[] = {
        {u"你还有2次机会", u"解锁失败（密码错误）"},
        {u"确认不需要填写推荐原因？", u"没有填写推荐原因"},
        {u"[红楼梦] 被 王梓涵 在2026-12-01 10:00:00 借出. \r\n是否继续操作？", u"尚未归还，不允许删除"},
        {u"请设置好系统当前时间再启动该程序", u"系统时间错误"},
        {u"好", u"提示"},
    };
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    // A title bar's icon and its three buttons, about 28 pixels each.
    constexpr int kTitleBarButtons = 4 * 28;
    for (const auto& [text, caption] : boxes) {
        const QString name = QString::fromUtf16(caption);
        std::unique_ptr<QMessageBox> box = BuildMessageBox(QString::fromUtf16(text), name, MB_OK | MB_ICONERROR);
        box->show();
        QCoreApplication::processEvents();
        EXPECT_GE(box->width(), title.horizontalAdvance(name) + kTitleBarButtons) << name.toStdString();
        box->close();
    }
}

} // namespace
