// The shared small windows: the progress window, the fading notice, the day-range picker.
#include "platform/clock.h"
#include "platform/filedialog.h"
#include "platform/msgbox.h"
#include "platform/messages.h"
#include "platform/progressinfo.h"
#include "ui/dlgfromto.h"
#include "ui/dlgprogress.h"
#include "ui/dlgremind.h"
#include "ui/qtdialogs.h"
#include "wait.h"
#include "widget_support/painted.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <memory>

namespace {


// Base fixture for the window tests. It needs a full QApplication and leaves no test clock behind.
// The body starts with no widget built, so a test can set the clock before it constructs a dialog.
class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creating a QWidget under a plain QCoreApplication aborts the process. A fatal failure in
        // SetUp() makes googletest skip the test body, so the wrong kind of application shows up
        // as a failed test.
        ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    }
    // The day-range tests hand the clock a lambda that returns a set date. Putting an empty source
    // in its place after the test keeps that date from reaching the next one.
    void TearDown() override { SetClockSource({}); }
};

// ---- UM_PROGRESS -------------------------------------------------------------------

TEST(ProgressMessage, DecodesEveryRowOfTheTable)
{
    // w and l are the message's two parameters, and l selects the meaning: above 0 it is the upper
    // end of a range that starts at w, 0 makes w a position, and -1 closes the window if w is 0.
    // So (5, 65535) is the range 5 to 65535, (7, 0) is position 7, and (5, -1) is no command at
    // all.
    struct Case {
        quintptr w;
        qintptr l;
        ProgressCommand::Kind kind;
        int first, last;
    } cases[] = {
        {0, 10, ProgressCommand::SetRange, 0, 10},
        {5, 65535, ProgressCommand::SetRange, 5, 65535},
        {7, 0, ProgressCommand::SetPosition, 7, 0},
        {0, 0, ProgressCommand::SetPosition, 0, 0},
        {0, -1, ProgressCommand::Close, 0, 0},
        {5, -1, ProgressCommand::None, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "w=" << c.w << " l=" << c.l);
        const ProgressCommand cmd = DecodeProgressMessage(c.w, c.l);
        EXPECT_EQ(cmd.kind, c.kind);
        // The numbers are compared only where the command uses them. None and Close carry none,
        // and a position has just the first, so the 0 in the last column of a SetPosition row is
        // filler.
        if (c.kind != ProgressCommand::None && c.kind != ProgressCommand::Close) {
            EXPECT_EQ(cmd.first, c.first);
            if (c.kind == ProgressCommand::SetRange) {
                EXPECT_EQ(cmd.last, c.last);
            }
        }
    }
}

// Builds a new progress window for each test but does not show it, so a test can attach its stop
// flag first and then watch what show() does.
class ProgressWindow : public WidgetTest {
protected:
    // Goes through the event queue, as a worker's report would: nothing changes in the window
    // until the test runs the event loop. The assertion leaves just this helper, so after a
    // refused post the test body carries on with the failure recorded.
    void Post(quintptr w, qintptr l) { ASSERT_TRUE(PostUm(dlg->Handle(), UM_PROGRESS, w, l)); }
    std::unique_ptr<CDlgProgress> dlg;
    void SetUp() override
    {
        WidgetTest::SetUp();
        dlg = std::make_unique<CDlgProgress>();
    }
};

// The idle state, before a range has arrived. RunsAgainFreshForTheNextJob expects the same range
// and caption after a second show(), so a change to these defaults has to be made in both tests.
TEST_F(ProgressWindow, OpensAtZeroToHundredWithOk)
{
    dlg->show();
    EXPECT_EQ(dlg->ProgressBar()->minimum(), 0);
    EXPECT_EQ(dlg->ProgressBar()->maximum(), 100);
    EXPECT_EQ(dlg->Button()->text(), "确定");
    EXPECT_FALSE(dlg->m_bStopped);
    EXPECT_EQ(dlg->palette().color(QPalette::Window), QColor(135, 206, 235));
}

// The worker's whole job as it posts it from its own thread: the bar runs 0..10 and
// the window closes without a stop request.
TEST_F(ProgressWindow, WorkerJobRunsTheBarAndClosesTheWindow)
{
    // Atomic because the window writes the flag on the interface thread while a worker would read
    // it on its own. In this test everything runs on one thread.
    std::atomic<int> stop{0};
    dlg->m_pStopFlag = &stop;
    dlg->show();
    // Set up before the first post, so a close that came too early, for instance from the (5, -1)
    // message, would already be counted.
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    std::vector<int> positions;
    // valueChanged fires when the value really changes. Connected after show(), the list holds the
    // moves made by the messages and nothing from the opening.
    QObject::connect(dlg->ProgressBar(), &QProgressBar::valueChanged, dlg.get(), [&](int v) { positions.push_back(v); });

    Post(0, 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg->ProgressBar()->minimum(), 0);
    EXPECT_EQ(dlg->ProgressBar()->maximum(), 10);
    // The caption turns from 确定 to 停止 once a range has arrived: from then on a press means
    // stopping a job, not just dismissing the window.
    EXPECT_EQ(dlg->Button()->text(), "停止");

    // Ten positions and the message that must be ignored wait in the queue together and are
    // handled by the one processEvents() below. The positions list checked at the end shows that
    // none was dropped, merged or taken out of order.
    for (int i = 1; i <= 10; ++i)
        Post(i, 0);
    Post(5, -1); // not a close: wParam is not 0
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg->ProgressBar()->value(), 10);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(finished.count(), 0);

    Post(0, -1);
    // wait() sees only signals that arrive after it starts. That holds here because the close is
    // merely queued by Post() and is handled inside the loop that wait() runs.
    ASSERT_TRUE(finished.wait(1000));
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // A job that ends by itself leaves m_bStopped false and the owner's flag at 0. This is how the
    // owner tells a finished job from one the user stopped.
    EXPECT_FALSE(dlg->m_bStopped);
    EXPECT_EQ(stop.load(), 0);
}

// Stopping also ends the dialog with Accepted, so the result does not tell a stop from anything
// else. The owner has to look at m_bStopped or at its own flag.
TEST_F(ProgressWindow, StopButtonSetsTheOwnersFlagAndEndsAsOk)
{
    std::atomic<int> stop{0};
    dlg->m_pStopFlag = &stop;
    dlg->show();
    // Called directly with the pair a message would carry, so the range 0 to 50 applies at once
    // and no event loop turn is needed before the click.
    dlg->OnProgress(0, 50);
    QTest::mouseClick(dlg->Button(), Qt::LeftButton);
    EXPECT_TRUE(dlg->m_bStopped);
    EXPECT_EQ(stop.load(), 1);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
}

// No stop flag is attached here. The click must cope with that, still record the stop in
// m_bStopped and close the window as usual.
TEST_F(ProgressWindow, ButtonWithoutAFlagOnlyEndsTheWindow)
{
    dlg->show();
    QTest::mouseClick(dlg->Button(), Qt::LeftButton);
    EXPECT_TRUE(dlg->m_bStopped);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
}

// Esc must not leave the worker running behind a closed window.
TEST_F(ProgressWindow, EscapeAsksForAStopToo)
{
    std::atomic<int> stop{0};
    dlg->m_pStopFlag = &stop;
    dlg->show();
    // QDialog answers Escape with reject() and does not press the button, so the stop request has
    // to be made on that path as well as in the button's handler.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_EQ(stop.load(), 1);
    EXPECT_FALSE(dlg->isVisible());
}

// One window object serves several jobs. What the last job left behind, the stop mark, the
// caption, the range and the value, has to be cleared by the next show().
TEST_F(ProgressWindow, RunsAgainFreshForTheNextJob)
{
    std::atomic<int> stop{0};
    dlg->m_pStopFlag = &stop;
    dlg->show();
    dlg->OnProgress(0, 20);
    // Moves the bar to its end, 20 of 20, so that a value or range carried over into the second
    // show() would be seen in the checks below.
    dlg->OnProgress(20, 0);
    QTest::mouseClick(dlg->Button(), Qt::LeftButton);
    ASSERT_TRUE(dlg->m_bStopped);

    // The flag belongs to the owner, so the test resets it by hand. The expectations that follow
    // are about the window's own state.
    stop = 0;
    dlg->show();
    EXPECT_FALSE(dlg->m_bStopped);
    EXPECT_EQ(dlg->Button()->text(), "确定");
    EXPECT_EQ(dlg->ProgressBar()->maximum(), 100);
    EXPECT_EQ(dlg->ProgressBar()->value(), 0);
}

// ---- UM_SYNC_PROGRESS --------------------------------------------------------------

class SyncProgress : public WidgetTest {
protected:
    // A receiver shaped like the splash: a bar and a caption line.
    class Receiver : public QWidget {
    public:
        // Both members are also children of this widget. They are destroyed before the QWidget
        // base and take themselves off its child list, so the base does not delete them a second
        // time.
        QProgressBar bar{this};
        QLabel caption{this};
        bool event(QEvent* e) override
        {
            // The event type is tested before the cast, since the cast is valid only for a
            // UmEvent. The message number is tested as well, because other UM messages arrive
            // under the same event type.
            if (e->type() == UmEvent::EventType() && static_cast<UmEvent*>(e)->Msg() == UM_SYNC_PROGRESS) {
                ApplySyncProgress(*static_cast<UmEvent*>(e), bar, &caption);
                return true;
            }
            return QWidget::event(e);
        }
    };
};

TEST_F(SyncProgress, RecordSetsRangeAndCaptionThenPositionsFollow)
{
    Receiver w;
    // Gives a plain widget a handle that PostUm() can address. Declared after the widget, it is
    // destroyed first, while the widget still exists.
    WindowRegistration reg(&w);
    // Starts from 4 in an old range of 0 to 5, so both the new maximum and the return to 0 are
    // visible changes.
    w.bar.setRange(0, 5);
    w.bar.setValue(4);

    ASSERT_TRUE(PostUm(reg.Handle(), UM_SYNC_PROGRESS, 0, 1, ProgressInfo{30, QStringLiteral("正在同步馆藏")}));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.bar.minimum(), 0);
    EXPECT_EQ(w.bar.maximum(), 30);
    EXPECT_EQ(w.bar.value(), 0);
    EXPECT_EQ(w.caption.text(), "正在同步馆藏");

    // Without a record wParam is the position itself: 12 in the range 0 to 30 set above.
    PostUm(reg.Handle(), UM_SYNC_PROGRESS, 12, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.bar.value(), 12);

    // wParam 0 without a record changes nothing.
    PostUm(reg.Handle(), UM_SYNC_PROGRESS, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.bar.value(), 12);
    EXPECT_EQ(w.caption.text(), "正在同步馆藏");

    // Each new range restarts the bar at 0.
    PostUm(reg.Handle(), UM_SYNC_PROGRESS, 0, 1, ProgressInfo{8, QStringLiteral("正在加载数据")});
    // The bar stood at 12, which does not fit into 0 to 8. The expected value is 0, not the new
    // maximum.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.bar.maximum(), 8);
    EXPECT_EQ(w.bar.value(), 0);
    EXPECT_EQ(w.caption.text(), "正在加载数据");
}

// The lParam is not even an argument of the decoder. With a record, wParam 9 is ignored and a new
// range begins; without one, 9 is the position; 0 without a record asks for nothing.
TEST(SyncProgressDecode, PayloadDecidesNotLParam)
{
    const ProgressInfo info{3, QStringLiteral("x")};
    EXPECT_TRUE(DecodeSyncProgress(9, &info).newRange);
    EXPECT_FALSE(DecodeSyncProgress(9, &info).setPosition);
    const SyncProgressCommand pos = DecodeSyncProgress(9, nullptr);
    EXPECT_FALSE(pos.newRange);
    EXPECT_TRUE(pos.setPosition);
    EXPECT_EQ(pos.position, 9);
    EXPECT_FALSE(DecodeSyncProgress(0, nullptr).setPosition);
}

// ---- CDlgRemind -------------------------------------------------------------------

using painted::Contrast;

TEST(WindowBackground, LightBlueWithDisabledCaptionsStillReadable)
{
    QWidget window;
    ApplyWindowBackground(&window);
    // The box sets no colours of its own. It takes its palette from the window, so the colours
    // read below are those the window's background call hands down to its captions.
    auto* box = new QCheckBox(QStringLiteral("支付宝"), &window);
    box->setEnabled(false);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(135, 206, 235));
    EXPECT_TRUE(window.autoFillBackground());
    const QColor back = box->palette().color(QPalette::Disabled, QPalette::Window);
    const QColor text = box->palette().color(QPalette::Disabled, QPalette::WindowText);
    // Disabled text tends to fade into a coloured background, so a contrast ratio of at least 3.0
    // is required. The colour's name is printed on failure.
    EXPECT_GE(Contrast(text, back), 3.0) << text.name().toStdString();
    // Still told apart from an enabled caption.
    EXPECT_NE(text, box->palette().color(QPalette::Active, QPalette::WindowText));
}

TEST_F(WidgetTest, NoticeShowsItsTextsAndEndsByItself)
{
    QWidget page;
    page.resize(600, 400);
    page.show();
    // The notice is never deleted by the test. It deletes itself after fading, and the QPointer
    // turning null is how the test sees that.
    QPointer<CDlgRemind> notice = new CDlgRemind(QStringLiteral("提示"), QStringLiteral("已加入小推车"), &page);
    // The first number is the time it stays up, the second the length of the fade, in
    // milliseconds. Both are short to keep the test quick.
    notice->SetDurations(20, 60);
    notice->show();
    notice->CenterOver(&page);
    EXPECT_EQ(notice->windowTitle(), "提示");
    ASSERT_NE(notice->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(notice->findChild<QLabel*>()->text(), "已加入小推车");
    EXPECT_EQ(notice->findChild<QLabel*>()->font().pointSize(), 15);
    EXPECT_EQ(notice->palette().color(QPalette::Window), QColor(135, 206, 235));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(notice->IsFading());

    // The pointer is tested before it is used, because the notice may vanish between two polls.
    // The assertion after the wait guards the lines that use it again.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return notice && notice->IsFading(); }));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible()); // still there while it fades
    EXPECT_TRUE(testsupport::WaitUntil([&] { return notice.isNull(); }));
}

TEST_F(WidgetTest, NoticeFadesRatherThanClosingAtOnce)
{
    QPointer<CDlgRemind> notice = new CDlgRemind(QStringLiteral("提示"), QStringLiteral("已加入小推车"));
    // With a full second of display time, the notice cannot have begun to fade by itself when it
    // is checked right after close(). The fade must come from close().
    notice->SetDurations(1000, 150);
    notice->show();
    notice->close();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->IsFading());
    EXPECT_TRUE(notice->isVisible());
    // Part way through the fade: more transparent than at the start, not yet gone.
    testsupport::WaitUntil([&] { return !notice || notice->windowOpacity() < 1.0; });
    // The wait also ends when the notice is gone, so the pointer is checked before the opacity is
    // read. That is read once, so both bounds judge the same moment.
    ASSERT_TRUE(notice);
    const double opacity = notice->windowOpacity();
    EXPECT_GT(opacity, 0.0);
    EXPECT_LT(opacity, 1.0);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return notice.isNull(); }));
}

TEST_F(WidgetTest, TwoNoticesFadeOutIndependently)
{
    QWidget page;
    page.show();
    QPointer<CDlgRemind> first = new CDlgRemind(QStringLiteral("提示"), QStringLiteral("一"), &page);
    QPointer<CDlgRemind> second = new CDlgRemind(QStringLiteral("提示"), QStringLiteral("二"), &page);
    // The first notice is gone after about 40 ms, while the second stays up for 300. When the
    // first pointer turns null, the second must not have started to fade.
    first->SetDurations(10, 30);
    second->SetDurations(300, 30);
    first->show();
    second->show();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return first.isNull(); }));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->IsFading());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return second.isNull(); }));
}

// ---- CDlgFromTo --------------------------------------------------------------------

TEST_F(WidgetTest, DayRangeOpensOnTheLastThirtyDays)
{
    // Thirty days back from 31 March is 1 March, so with both ends counted the range covers 31
    // days. The 9:15 of the clock must not show: GetRange() widens the days to 00:00:00 and
    // 23:59:59.
    SetClockSource([] { return QDateTime(QDate(2020, 3, 31), QTime(9, 15, 0)); });
    CDlgFromTo dlg;
    EXPECT_EQ(dlg.windowTitle(), "时间段选择");
    EXPECT_EQ(dlg.FromPicker()->date(), QDate(2020, 3, 1));
    EXPECT_EQ(dlg.ToPicker()->date(), QDate(2020, 3, 31));
    EXPECT_EQ(dlg.FromPicker()->displayFormat(), "yyyy-MM-dd");
    EXPECT_EQ(dlg.ToPicker()->displayFormat(), "yyyy-MM-dd");
    EXPECT_TRUE(dlg.FromPicker()->calendarPopup());
    QString from, to;
    dlg.GetRange(from, to);
    EXPECT_EQ(from, "2020-03-01 00:00:00");
    EXPECT_EQ(to, "2020-03-31 23:59:59");
}

// GetRange() answers from the stored m_tmFrom and m_tmTo, not from the pickers. Only accept()
// copies the pickers over, so after reject() the opening range is still returned.
TEST_F(WidgetTest, DayRangeOkTakesThePickersAndCancelLeavesThem)
{
    SetClockSource([] { return QDateTime(QDate(2020, 3, 31), QTime(9, 15, 0)); });
    CDlgFromTo dlg;
    dlg.FromPicker()->setDate(QDate(2021, 2, 28));
    dlg.ToPicker()->setDate(QDate(2021, 2, 28));
    dlg.reject();
    QString from, to;
    dlg.GetRange(from, to);
    EXPECT_EQ(from, "2020-03-01 00:00:00");
    EXPECT_EQ(to, "2020-03-31 23:59:59");

    // The pickers kept the dates typed before the cancel, so accepting now takes them. One day at
    // both ends gives a range of that whole day.
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_tmFrom.date(), QDate(2021, 2, 28));
    EXPECT_EQ(dlg.m_tmTo.date(), QDate(2021, 2, 28));
    dlg.GetRange(from, to);
    EXPECT_EQ(from, "2021-02-28 00:00:00");
    EXPECT_EQ(to, "2021-02-28 23:59:59");
}

TEST_F(WidgetTest, DayRangeOkButtonAcceptsThroughTheWindow)
{
    CDlgFromTo dlg;
    dlg.show();
    dlg.FromPicker()->setDate(QDate(2019, 12, 31));
    // The button is found by its caption, so the test follows what the user sees. It needs
    // changing if the caption does.
    QPushButton* ok = nullptr;
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text() == "确定")
            ok = b;
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_tmFrom.date(), QDate(2019, 12, 31));
}

} // namespace

TEST(QtTranslations, QtsOwnButtonsSpeakChinese)
{
    ASSERT_TRUE(InstallQtTranslations()) << "Qt's zh_CN translations (qt6-translations-l10n) are missing";
    // Built after the translations are installed, so that its standard captions are taken from
    // them.
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
}


// A reply's text or a typed name shows as it was written: markup in it is not drawn.
TEST(QtMessageBox, ShowsEveryTextAsPlainText)
{
    // Each setter returns the handler it replaces. All three are kept because InstallQtDialogs()
    // puts in its own, and they are put back at the end for the tests that follow.
    const MsgBoxHandler before = SetMsgBoxHandler({});
    const FileDialogHandler files = SetFileDialogHandler({});
    const OpenFileHandler opener = SetOpenFileHandler({});
    InstallQtDialogs();
    // The first two hold tags that Qt's automatic detection would render as rich text. The third
    // has a bare < and & that must come through unchanged.
    const QString texts[] = {QStringLiteral("<b>扣课成功</b><img src=\"x.png\">"), QStringLiteral("李<i>雷</i>"),
                             QStringLiteral("余额 < 0 & 欠款")};
    for (const QString& text : texts) {
        // Starts from values that fail the checks below, so a box that was never found cannot
        // pass.
        Qt::TextFormat format = Qt::AutoText;
        QString shown;
        // ShowMessageBox() blocks until the box is closed, so the inspection is scheduled
        // beforehand and runs inside the box's own event loop. Its accept() is what lets the call
        // return.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    format = box->textFormat();
                    // The box's text format is not enough: the label that really draws the text
                    // must be plain too, and must hold it unaltered.
                    for (QLabel* label : box->findChildren<QLabel*>())
                        if (label->text() == text && label->textFormat() == Qt::PlainText)
                            shown = label->text();
                    box->accept();
                }
        });
        EXPECT_EQ(ShowMessageBox(text, QStringLiteral("提示"), MB_OK), IDOK);
        EXPECT_EQ(format, Qt::PlainText) << text.toStdString();
        EXPECT_EQ(shown, text);
    }
    SetMsgBoxHandler(before);
    SetFileDialogHandler(files);
    SetOpenFileHandler(opener);
}

// Enter presses the default button: the first one, or the second where the question asks so.
TEST(QtMessageBox, EnterPressesTheDefaultButton)
{
    const MsgBoxHandler before = SetMsgBoxHandler({});
    const FileDialogHandler files = SetFileDialogHandler({});
    const OpenFileHandler opener = SetOpenFileHandler({});
    InstallQtDialogs();
    const struct {
        int type;
        int answer;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Ticks every 5 ms until the box is the active modal widget, since the blocking call below
        // leaves no other moment to press a key.
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&press] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Stopped before the key press, which closes the box, so that no later tick sends
                // a second Enter.
                press.stop();
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        press.start(5);
        EXPECT_EQ(ShowMessageBox(QStringLiteral("要续费吗？"), QStringLiteral("提示"), c.type), c.answer);
    }
    SetMsgBoxHandler(before);
    SetFileDialogHandler(files);
    SetOpenFileHandler(opener);
}
