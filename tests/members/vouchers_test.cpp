// Vouchers: the codes, the batch stored whole with its workbook, and one voucher by hand,
// against the real server.
#include "data/store/moneystore.h"
#include "members/money/couponlogic.h"
#include "members/money/dlgcouponadd.h"
#include "members/money/dlgcouponsmanage.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "platform/filedialog.h"
#include "platform/workbook.h"
#include "support/app_globals.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "ui/filterbargrid.h"
#include "widget_support/desk_session.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <set>

namespace vouchers_test {

namespace {

using testsupport::MsgRecorder;

// The log-in, the issue template and the dialogs share this company id. The SQL check in the batch
// test spells it out as co_uCompId=1, so both have to change together.
constexpr int kCompany = 1;

TEST(CouponLogic, CodesAndRefusals)
{
    EXPECT_EQ(CouponCode(QStringLiteral("A"), 0), QStringLiteral("A00000000"));
    // The number becomes eight uppercase hex digits padded with zeros after the prefix, so 0x7fff
    // (32767) gives 00007FFF and every code with the same prefix has the same length.
    EXPECT_EQ(CouponCode(QStringLiteral("A"), 0x7fff), QStringLiteral("A00007FFF"));
    // This number has its top bit set, so it also covers the upper half of the 32-bit range. An
    // empty prefix adds nothing.
    EXPECT_EQ(CouponCode(QString(), 0xabcdef12u), QStringLiteral("ABCDEF12"));
    // The secure source spans all eight digits, not the 32768 codes of a 15-bit generator.
    bool wide = false;
    // One draw above 0x7fff is enough and ends the loop. An even 32-bit source stays at or below
    // it about once in 131072 draws, so 64 such draws in a row are practically impossible, while a
    // 15-bit source could never pass.
    for (int i = 0; i < 64 && !wide; ++i)
        wide = SecureCouponNumber() > 0x7fff;
    EXPECT_TRUE(wide);

    EXPECT_EQ(CouponAddRefusal(QString(), 10), QStringLiteral("代金券编码必须填写"));
    EXPECT_EQ(CouponAddRefusal(QStringLiteral("X1"), 0), QStringLiteral("代金券面值必须大于0"));
    // An empty string means the input is accepted; any other result is the text of the refusal.
    EXPECT_EQ(CouponAddRefusal(QStringLiteral("X1"), 10), QString());
}

TEST(CouponLogic, ExpiryIsJudgedOnTheClocksDay)
{
    testsupport::AppGlobals globals;
    // One minute before midnight shows that the last day counts in full: a voucher ending on 1
    // June is still valid at 23:59 that day.
    SetClockSource([] { return QDateTime(QDate(2024, 6, 1), QTime(23, 59)); });
    EXPECT_TRUE(CouponExpiresBeforeToday(QDate(2024, 5, 31)));
    EXPECT_FALSE(CouponExpiresBeforeToday(QDate(2024, 6, 1)));
    EXPECT_FALSE(CouponExpiresBeforeToday(QDate(2024, 6, 2)));
}

TEST(CouponDialogs, TheValidityStartsAndIsCheckedOnTheClocksDay)
{
    testsupport::AppGlobals globals;
    MsgRecorder recorder;
    const QDate today(2024, 6, 1);
    // The clock is set before the dialog is built, because both validity dates are expected to
    // start on the clock's day.
    SetClockSource([today] { return QDateTime(today, QTime(8, 0)); });
    CDlgCouponAdd add;
    EXPECT_EQ(add.Issue(kCompany).firstDay, today);
    EXPECT_EQ(add.Issue(kCompany).lastDay, today);

    // A last day before the clock's day asks; No keeps the dialog open.
    add.show();
    add.CodeEdit()->setText(QStringLiteral("X1"));
    add.ValueEdit()->setText(QStringLiteral("10"));
    add.LastDayEdit()->setDate(today.addDays(-1));
    // The answer has to be queued before the click, since the question is raised and answered
    // while the click is being handled.
    recorder.Answer(IDNO);
    add.OkButton()->click();
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("代金券过期时间设置错误，还没录入就失效了？")});
    EXPECT_TRUE(add.isVisible());
}

class Vouchers : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        testsupport::LogIn({.company = kCompany,
                            .user = [&](TeacherRec& u) {
                                // The page test finds this id again in co_uPubUsrId and the name
                                // below in the grid's column 3.
                                u.uTeacherId = 3;
                                u.uRoleId = 1;
                                u.strName = QStringLiteral("王老师");
                            }});
        issue.companyId = kCompany;
        issue.value = 20;
        issue.firstDay = QDate(2026, 1, 1);
        issue.lastDay = QDate(2026, 12, 31);
        // The handler reads answer when it is called, so a test sets the path before it clicks OK.
        // Keeping the request in an optional lets a test tell whether the dialog was asked for at
        // all.
        previousDialog = SetFileDialogHandler([this](const FileDialogRequest& r) {
            request = r;
            return answer;
        });
        // The path is only noted and success reported, so no spreadsheet program is started during
        // the test.
        previousOpen = SetOpenFileHandler([this](const QString& path) {
            opened.push_back(path);
            return true;
        });
    }
    void TearDown() override
    {
        // Both handlers capture this fixture, so they must be replaced before it is destroyed.
        SetFileDialogHandler(previousDialog);
        SetOpenFileHandler(previousOpen);
    }
    // Stores a voucher directly through the store, bypassing the dialogs, so that its code is
    // already in use. The return type must be void because ASSERT_EQ returns from the function on
    // failure.
    void StoreTaken(const QString& code)
    {
        CouponRec taken = MakeCoupon(issue, code);
        ASSERT_EQ(CMoneyStore(*store).AddCoupon(taken), 0) << store->GetLastErrorText().toStdString();
    }
    // Joins the codes in id order into one string, so a single comparison checks content, count
    // and order.
    std::string Codes() { return Scalar("select group_concat(co_strSN order by co_uId) from coupons"); }
    // Hands out the listed numbers once and then repeats the last argument forever: Sequence({5},
    // 1) yields 5, 1, 1, 1 and so on. The lambda owns its copy of the queue and is mutable so that
    // it can pop from it.
    static CouponNumberSource Sequence(std::deque<quint32> numbers, quint32 then)
    {
        return [numbers, then]() mutable {
            if (numbers.empty())
                return then;
            const quint32 n = numbers.front();
            numbers.pop_front();
            return n;
        };
    }

    MsgRecorder recorder;
    CouponIssue issue;
    QTemporaryDir dir;
    QString answer;
    std::optional<FileDialogRequest> request;
    QStringList opened;
    FileDialogHandler previousDialog;
    OpenFileHandler previousOpen;
};

TEST_F(Vouchers, BatchHasUniqueCodesAndItsWorkbookReadsBack)
{
    answer = dir.filePath(QStringLiteral("batch.xls"));
    CDlgCouponCreate dlg(kCompany);
    dlg.show();
    dlg.PrefixEdit()->setText(QStringLiteral("A"));
    dlg.CountEdit()->setText(QStringLiteral("3"));
    dlg.ValueEdit()->setText(QStringLiteral("0")); // a face value of 0 is accepted
    // This one click generates and stores the batch, asks for a file name, writes the workbook and
    // opens it; the checks below follow those steps.
    dlg.OkButton()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();

    ASSERT_EQ(dlg.Batch().size(), 3u);
    const QRegularExpression form(QStringLiteral("^A[0-9A-F]{8}$"));
    std::set<QString> codes;
    for (const CouponRec& v : dlg.Batch()) {
        EXPECT_TRUE(form.match(v.co_strSN).hasMatch()) << v.co_strSN.toStdString();
        codes.insert(v.co_strSN);
    }
    EXPECT_EQ(codes.size(), 3u);
    EXPECT_EQ(Scalar("select count(distinct co_strSN) from coupons where co_uCompId=1 and co_uValue=0"), "3");

    ASSERT_TRUE(request);
    EXPECT_EQ(request->title, QStringLiteral("导出为excel文档"));
    EXPECT_EQ(QFileInfo(request->defaultName).fileName(), QStringLiteral("新生成代金券.xls"));
    EXPECT_EQ(opened, QStringList{answer});
    Workbook book;
    QString error;
    ASSERT_TRUE(LoadWorkbook(answer, book, error)) << error.toStdString();
    const WbSheet* sheet = book.Sheet(0);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->Name(), QStringLiteral("新发行代金券"));
    // One header row plus three vouchers.
    ASSERT_EQ(sheet->RowCount(), 4);
    const QStringList headers = CouponBatchHeaders();
    for (int c = 0; c < headers.size(); ++c)
        EXPECT_EQ(sheet->Cell(0, c).text, headers[c]);
    QString today;
    NowText(1, today, 0);
    // Sheet row r + 1 belongs to voucher r, because row 0 holds the headers; the rows must keep
    // the order of the batch.
    for (int r = 0; r < 3; ++r) {
        const CouponRec& v = dlg.Batch()[r];
        EXPECT_EQ(sheet->Cell(r + 1, 0).text, v.co_strSN);
        EXPECT_EQ(sheet->Cell(r + 1, 1).text, QStringLiteral("0"));
        EXPECT_EQ(sheet->Cell(r + 1, 2).text, today);
        EXPECT_EQ(sheet->Cell(r + 1, 3).text, v.co_strValDate);
    }
}

TEST_F(Vouchers, TakenCodeIsDrawnAgainAndAFailedBatchLeavesNothing)
{
    StoreTaken(QStringLiteral("T00000001"));
    // 1 is taken in the database, the second 2 within the batch.
    CouponBatchResult batch = GenerateCouponBatch(*store, issue, QStringLiteral("T"), 2, Sequence({1, 2, 2, 3}, 9));
    ASSERT_EQ(batch.rc, 0) << batch.error.toStdString();
    ASSERT_EQ(batch.vouchers.size(), 2u);
    // The draws run 1 (taken), 2 (stored), 2 (repeated), 3 (stored). The fallback 9 is never
    // needed; a T00000009 would mean a draw was wasted.
    EXPECT_EQ(batch.vouchers[0].co_strSN, QStringLiteral("T00000002"));
    EXPECT_EQ(batch.vouchers[1].co_strSN, QStringLiteral("T00000003"));
    EXPECT_EQ(Codes(), "T00000001,T00000002,T00000003");

    // The second voucher finds no free code: the first one of this batch goes too.
    batch = GenerateCouponBatch(*store, issue, QStringLiteral("T"), 2, Sequence({5}, 1));
    // 5 is free, but every later draw is 1, which is taken, so the generator has to give up after
    // a limited number of tries instead of looping forever.
    EXPECT_NE(batch.rc, 0);
    EXPECT_FALSE(batch.error.isEmpty());
    EXPECT_TRUE(batch.vouchers.empty());
    // T00000005 is absent, which shows that the voucher already accepted was undone with the rest.
    EXPECT_EQ(Codes(), "T00000001,T00000002,T00000003");
    // A transaction left open would take in later statements on the same connection.
    EXPECT_FALSE(store->InTransaction());
}

TEST_F(Vouchers, PageRefusesAUsedCodeAndAddsANewOne)
{
    StoreTaken(QStringLiteral("USED1"));
    CDlgCouponsManage page;
    page.resize(800, 400);
    page.show();
    page.OnRefresh();
    ASSERT_EQ(page.Grid()->GetRowCount(), 1);
    EXPECT_EQ(page.Grid()->GetItemText(0, 2), QStringLiteral("2026-01-01~2026-12-31"));

    // Builds the function the page runs in place of showing the add dialog to a user. It fills in
    // the fields, clicks OK and returns the dialog's result. The inner lambda copies the code
    // because it is called after typeCode has returned.
    auto typeCode = [](const QString& code) {
        return [code](CDlgCouponAdd& dlg) {
            dlg.show();
            dlg.CodeEdit()->setText(code);
            dlg.ValueEdit()->setText(QStringLiteral("50"));
            dlg.OkButton()->click();
            return dlg.result();
        };
    };
    page.SetAddRunner(typeCode(QStringLiteral("USED1")));
    page.OnAdd();
    ASSERT_EQ(recorder.Shown().size(), 1u);
    // USED1 with a value of 50 passes the field checks, so the refusal comes from the duplicate
    // code.
    EXPECT_EQ(recorder.Shown()[0].text, QStringLiteral("请检查代金券编码是否重复"));
    EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("新增失败"));
    EXPECT_EQ(page.Grid()->GetRowCount(), 1);
    EXPECT_EQ(Scalar("select count(*) from coupons"), "1");

    recorder.Clear();
    page.SetAddRunner(typeCode(QStringLiteral("NEW1")));
    page.OnAdd();
    EXPECT_TRUE(recorder.Texts().isEmpty()) << recorder.Texts().join('|').toStdString();
    // The grid shows the new voucher without another call to OnRefresh here.
    ASSERT_EQ(page.Grid()->GetRowCount(), 2);
    EXPECT_EQ(page.Grid()->GetItemText(1, 0), QStringLiteral("NEW1"));
    EXPECT_EQ(page.Grid()->GetItemText(1, 3), QStringLiteral("王老师"));
    EXPECT_EQ(Scalar("select concat(co_uValue, '|', co_uPubUsrId) from coupons where co_strSN='NEW1'"), "50|3");

    // A failed list query says so.
    ASSERT_EQ(Exec("rename table coupons to coupons_gone"), 0);
    recorder.Clear();
    page.OnRefresh();
    // The two rows listed before must disappear, so that stale data isn't shown as the current
    // list.
    EXPECT_EQ(page.Grid()->GetRowCount(), 0);
    ASSERT_EQ(recorder.Shown().size(), 1u);
    EXPECT_TRUE(recorder.Shown()[0].text.startsWith(QStringLiteral("代金券列表读取失败"))) << recorder.Shown()[0].text.toStdString();
    // Puts the table back under its own name for whatever uses the database next.
    ASSERT_EQ(Exec("rename table coupons_gone to coupons"), 0);
}

} // namespace

}  // namespace vouchers_test
