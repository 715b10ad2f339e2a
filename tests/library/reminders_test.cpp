// The current reminders against the real server with the clock set to the end of a year: the
// five lists with cfg.ini's thresholds, birthdays on both sides of the new year, and the window
// that closes only after its load.
#include "query_fixture.h"

#include "data/store/birthdaywindow.h"
#include "data/cfgini.h"
#include "data/records/records_library.h"
#include "library/queries/dlgquerywarning.h"
#include "library/queries/reminderlogic.h"
#include "platform/filedialog.h"
#include "platform/worker.h"
#include "shell/pageregistry.h"
#include "ui/lumtabctrl.h"

#include <QFileInfo>
#include <QApplication>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using querytest::QueryFixture;
using testsupport::WaitUntil;

class Reminders : public QueryFixture {
protected:
    void SetUp() override
    {
        QueryFixture::SetUp();
        if (HasFatalFailure())
            return;
        now = QDateTime(QDate(2026, 12, 30), QTime(10, 0, 0));
        SetNow(now);
        for (const char* table : {"member", "memBkCards", "memType", "t_clsmem", "t_class"})
            Run(std::string("DELETE FROM ") + table);
    }

    // The first column of a tab's rows, sorted.
    QStringList Firsts(int tab, const ReminderThresholds& t, std::vector<bool>* red = nullptr)
    {
        ReminderList list;
        EXPECT_EQ(LoadReminderList(*store, tab, 1, t, now, list), 0) << store->GetLastErrorText().toStdString();
        QStringList out;
        for (const auto& row : list.rows)
            out << row.at(0).toString();
        if (red)
            *red = list.red;
        return out;
    }

    QDateTime now;
};

TEST_F(Reminders, BirthdaysAcrossTheNewYearAreFoundOnBothSides)
{
    const char* births[][3] = {
        {"1", "1990-12-29", "1"}, {"2", "1985-12-30", "1"}, {"3", "2000-12-31", "1"}, {"4", "1999-01-01", "1"},
        {"5", "2001-01-02", "1"}, {"6", "2002-01-03", "1"}, {"7", "2000-12-31", "2"}, {"8", "", "1"},
    };
    for (const auto& b : births)
        Run(std::string("INSERT INTO member (mem_uId, mem_uCompId, mem_uLibId, mem_strCardId, mem_strName, mem_strBirth)"
                        " VALUES (") + b[0] + ", 1, " + b[2] + ", 'M" + b[0] + "', '会员', '" + b[1] + "')");
    struct Case {
        int days;
        QStringList members;
    };
    const Case cases[] = {
        {0, {"M2"}},
        {1, {"M2", "M3"}}, // the default: today and tomorrow
        {3, {"M2", "M3", "M4", "M5"}},
        {-1, {}},
        {400, {"M1", "M2", "M3", "M4", "M5", "M6"}},
    };
    for (const Case& c : cases) {
        ReminderThresholds t;
        t.birth = c.days;
        QStringList got = Firsts(2, t);
        got.sort();
        EXPECT_EQ(got, c.members) << c.days;
    }
    // Within one year the window is a plain range.
    EXPECT_EQ(BirthdayWindowCondition(QDate(2026, 3, 1), 2), "DATE_FORMAT(mem_strBirth,'%m-%d') between '03-01' and '03-03'");
}

TEST_F(Reminders, OverdueLoansCardsStockAndHoursFollowTheThresholds)
{
    // Loans still out, due yesterday, today and tomorrow; a returned one.
    Loan(1, 1, 101, 5, 40, kBorrowLent, "2026-12-01 09:00:00", "2026-12-29");
    Loan(1, 2, 102, 6, 41, kBorrowReturnAnnounced, "2026-12-01 09:00:00", "2026-12-30");
    Loan(1, 3, 103, 7, 42, kBorrowLent, "2026-12-01 09:00:00", "2026-12-31");
    Loan(1, 4, 101, 8, 43, kBorrowReturned, "2026-11-01 09:00:00", "2026-11-29");
    Loan(2, 5, 101, 5, 44, kBorrowLent, "2026-11-01 09:00:00", "2026-11-29"); // another branch
    Run("INSERT INTO memBkCards (uId, uLibId, uMemId, strMemCId, strMemPhone, uTypeId, uStatu, uLeftTimes, strExpDate)"
        " VALUES (1, 1, 101, 'HY101', '1301', 1, 0, 9, '2026-12-31'), (2, 1, 102, 'HY102', '1302', 2, 0, 1, '2027-06-01'),"
        " (3, 1, 103, 'HY103', '1303', 1, 3, 0, '2026-12-01'), (4, 1, 104, 'HY104', '1304', 1, 9, 0, '2026-12-01'),"
        " (5, 1, 105, 'HY105', '1305', 1, 0, 0, '2027-01-01'), (1, 2, 106, 'HY106', '1306', 1, 0, 0, '2026-12-01')");
    Run("INSERT INTO memType (mt_uId, mt_uLibId, mt_strName, mt_uShouFeiMode) VALUES (1, 1, '年卡', 0), (2, 1, '次卡', 1),"
        " (2, 2, '别馆', 0)");

    ReminderThresholds t; // every key missing
    std::vector<bool> red;
    EXPECT_EQ(Firsts(0, t, &red), QStringList("HY101"));
    EXPECT_EQ(red, std::vector<bool>({true}));
    t.book = -2; // also what falls due within two days, black until its due day
    EXPECT_EQ(Firsts(0, t, &red), QStringList({"HY101", "HY102", "HY103"}));
    EXPECT_EQ(red, std::vector<bool>({true, true, false}));
    ReminderList loans;
    ASSERT_EQ(LoadReminderList(*store, 0, 1, t, now, loans), 0);
    EXPECT_EQ(loans.rows[0].at(2).toString(), "1301"); // the phone of the member's card
    EXPECT_EQ(loans.rows[0].at(7), QVariant(1));        // a day overdue

    // Expiring today or tomorrow or already (status 3 too, never 9); a counted card low on uses.
    EXPECT_EQ(Firsts(1, t), QStringList({"HY103", "HY101"}));
    t.ciKa = 2;
    EXPECT_EQ(Firsts(1, t), QStringList({"HY103", "HY101", "HY102"}));

    // A title with copies only sold counts none on hand.
    Copy(1, 5, 40, 12.5, 0, 0);
    Copy(1, 6, 41, 20, 0, 5);
    Copy(1, 7, 41, 20, 0, 5);
    Copy(2, 6, 41, 20, 0, 0); // branch 2's copy does not count here
    ReminderList stock;
    ASSERT_EQ(LoadReminderList(*store, 3, 1, t, now, stock), 0) << store->GetLastErrorText().toStdString();
    ASSERT_EQ(stock.rows.size(), 1u);
    EXPECT_EQ(stock.rows[0].at(0).toString(), "书41");
    EXPECT_EQ(stock.rows[0].at(2).toString(), "20.00"); // the price in yuan and cents
    EXPECT_EQ(stock.rows[0].at(4), QVariant(0));
    t.kuCun = 2;
    EXPECT_EQ(Firsts(3, t).size(), 2);

    Run("INSERT INTO t_class (uClassId, uLibId, strClsName, strTeacher) VALUES (1, 1, '一班', '王老师')");
    Run("INSERT INTO t_clsmem (uId, uLibId, uClsId, strClsName, uMemId, strMemCId, strMemName, uTotalKeShi, uCostTimes,"
        " uStatu) VALUES (1, 1, 1, '一班', 101, 'HY101', '会员1', 20, 16, 0), (2, 1, 1, '一班', 102, 'HY102', '会员2', 20, 10, 0),"
        " (3, 1, 1, '一班', 103, 'HY103', '会员3', 20, 19, 6)");
    for (int threshold : {5, 0, -3, 101}) {
        t.keShiLeft = threshold;
        EXPECT_EQ(Firsts(4, t), QStringList("HY101")) << threshold;
    }
}

TEST_F(Reminders, TheWindowClosesOnlyOnceLoadedAndExportsTheActiveTab)
{
    ASSERT_TRUE(CfgWriteWarningBook(QStringLiteral("-2")));
    Loan(1, 1, 101, 5, 40, kBorrowLent, "2026-12-01 09:00:00", "2026-12-29");
    Loan(1, 2, 102, 6, 41, kBorrowLent, "2026-12-01 09:00:00", "2026-12-31");
    CDlgQueryWarning dlg(main.get());
    dlg.SetStartTab(2);
    dlg.show();
    EXPECT_EQ(dlg.ActiveTab(), 2);
    dlg.done(QDialog::Accepted); // the load's end has not been handled yet
    EXPECT_EQ(recorder.Texts(), QStringList("数据加载完毕才能退出"));
    EXPECT_TRUE(dlg.isVisible());

    ASSERT_TRUE(WaitUntil([&] { return dlg.IsLoaded(); }));
    CFilterBarGridCtrl* overdue = dlg.Grid(0);
    ASSERT_NE(overdue, nullptr);
    ASSERT_EQ(overdue->GetRowCount(), 2);
    EXPECT_EQ(overdue->GetRowTextColor(0), QColor(255, 0, 0));
    EXPECT_FALSE(overdue->GetRowTextColor(1).isValid()); // due tomorrow

    // With the first tab closed, the export takes the tab now in front.
    dlg.Tabs()->setCurrentIndex(0);
    dlg.Tabs()->CloseTab(0);
    ASSERT_TRUE(WaitUntil([&] { return dlg.Grid(0) == nullptr; }));
    const int active = dlg.ActiveTab();
    ASSERT_GE(active, 1);
    QString asked;
    const QString path = globals.Path("export.xls");
    FileDialogHandler previous = SetFileDialogHandler([&](const FileDialogRequest& r) {
        asked = QFileInfo(r.defaultName).fileName();
        return path;
    });
    OpenFileHandler previousOpen = SetOpenFileHandler([](const QString&) { return true; });
    dlg.OnExport();
    SetFileDialogHandler(previous);
    SetOpenFileHandler(previousOpen);
    EXPECT_EQ(asked, ReminderExportTitle(active));
    EXPECT_TRUE(QFile::exists(path));

    dlg.done(QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(recorder.Texts().size(), 1);
}

// The tabs whose lists cannot be read show empty, and the load names them in one message.
TEST_F(Reminders, TabsThatCannotBeReadAreToldOnce)
{
    ASSERT_EQ(Exec("rename table bkbrow to bkbrow_gone"), 0);
    ASSERT_EQ(Exec("rename table membkcards to membkcards_gone"), 0);
    CDlgQueryWarning dlg(main.get());
    dlg.show();
    ASSERT_TRUE(WaitUntil([&] { return dlg.IsLoaded(); }));
    ASSERT_EQ(recorder.Shown().size(), 1u) << recorder.Texts().join('|').toStdString();
    const QString told = recorder.Shown()[0].text;
    EXPECT_TRUE(told.contains(QStringLiteral("读取失败，列表显示为空并不表示没有记录：\r\n"))) << told.toStdString();
    EXPECT_TRUE(told.startsWith(ReminderTabLabel(0))) << told.toStdString();
    EXPECT_TRUE(told.contains(ReminderTabLabel(1))) << told.toStdString();
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("错误"));
    EXPECT_EQ(dlg.Grid(0)->GetRowCount(), 0);
}

TEST_F(Reminders, TheCommandRunsTheWindowOnTheTileTab)
{
    const PageEntry* entry = FindPage(kWarningsCode);
    ASSERT_TRUE(entry && entry->run);
    EXPECT_EQ(entry->kind, PageKind::Modal);
    int shownTab = -2;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CDlgQueryWarning*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        shownTab = dlg->ActiveTab();
        WaitUntil([&] { return dlg->IsLoaded(); });
        dlg->reject();
    });
    entry->run(main.get(), {kWarningsCode, 3, 0});
    EXPECT_EQ(shownTab, 3);
    EXPECT_TRUE(recorder.Texts().isEmpty());
}

} // namespace
