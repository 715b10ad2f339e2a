// The lock screen and the About box.
#include "app/aboutdlg.h"
#include "app/dlgunlock.h"
#include "msg_recorder.h"
#include "platform/appdir.h"
#include "platform/clock.h"
#include "app_globals.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using testsupport::MsgRecorder;


// QTest::keyClicks breaks on Chinese text in this Qt: one key event carrying the text.
void TypeText(QWidget* w, const QString& text)
{
    // The key code is 0, so the widget has only the event's text to go by. sendEvent delivers
    // before it returns, which is why the event can live on the stack and the text is in the field
    // right after the call.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
}

// Compares the whole button text and returns the first match among all descendants of the window.
// Null means no such button, which the tests also use to check that a button exists.
QPushButton* ButtonByText(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Made before any widget member of a fixture.
struct WithApp {
    WithApp() = default;
};

class Unlock : public ::testing::Test, protected WithApp {
protected:
    void SetUp() override
    {
        // The cast gives null both for a missing application and for a plain QCoreApplication,
        // which cannot carry widgets. The assertion ends SetUp before a dialog is made.
        ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
        // The callback decides which password is right; here it is an exact comparison, so a
        // change of case or a missing character fails.
        dlg = std::make_unique<CDlgUnlock>([](const QString& typed) { return typed == QStringLiteral("图书Ab1"); }, &main);
        dlg->SetMinimiseHandler([this] { ++minimised; });
        dlg->show();
    }
    void Try(const QString& password)
    {
        // Text left from an earlier try has to go first, or the new text would be added to it.
        // With an empty password the field stays empty when the button is clicked.
        dlg->PasswordEdit()->clear();
        TypeText(dlg->PasswordEdit(), password);
        QTest::mouseClick(ButtonByText(dlg.get(), "确定"), Qt::LeftButton);
    }
    QWidget main;
    // Declared after main and therefore destroyed before it, so the dialog has left its parent's
    // child list by the time the parent deletes its children.
    std::unique_ptr<CDlgUnlock> dlg;
    MsgRecorder recorder;
    int minimised = 0;
};

TEST_F(Unlock, LooksAsTheShellGivesIt)
{
    EXPECT_EQ(dlg->windowTitle(), "系统解锁");
    EXPECT_EQ(dlg->palette().color(QPalette::Window), QColor(135, 206, 235));
    EXPECT_EQ(dlg->PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dlg->PasswordEdit()->text().isEmpty());
    EXPECT_EQ(dlg->m_failCount, 0);
    EXPECT_NE(ButtonByText(dlg.get(), "取消"), nullptr);
    bool hasLabel = false;
    for (QLabel* l : dlg->findChildren<QLabel*>())
        hasLabel = hasLabel || l->text() == "密码:";
    EXPECT_TRUE(hasLabel);
}

TEST_F(Unlock, RightPasswordUnlocksWithoutAMessage)
{
    Try(QStringLiteral("图书Ab1"));
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(recorder.Shown().empty());
    EXPECT_TRUE(dlg->PasswordEdit()->text().isEmpty()); // not kept in the window
}

TEST_F(Unlock, WrongTriesCountDownAndTheThirdLocksOut)
{
    Try(QStringLiteral("图书ab1")); // the check is case-sensitive
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->m_failCount, 1);
    // An empty field counts as a wrong try like any other: the counter goes from 1 to 2.
    Try(QString());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->m_failCount, 2);
    Try(QStringLiteral("图书Ab"));
    // The third failure closes the dialog with a result code of its own, so a caller can tell a
    // lockout from an accepted password.
    EXPECT_EQ(dlg->m_failCount, 3);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), CDlgUnlock::LockedOut);

    const auto shown = recorder.Shown();
    // An assertion because the lines below index three entries. Each text states 3 minus the
    // failures so far: 2, 1, 0.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "你还有2次机会");
    EXPECT_EQ(shown[1].text, "你还有1次机会");
    EXPECT_EQ(shown[2].text, "你还有0次机会");
    for (const auto& m : shown)
        EXPECT_EQ(m.caption, "解锁失败（密码错误）");
}

TEST_F(Unlock, RightPasswordAfterAWrongOneStillUnlocks)
{
    Try(QStringLiteral("x"));
    Try(QStringLiteral("图书Ab1"));
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(recorder.Texts(), QStringList{"你还有2次机会"});
}

TEST_F(Unlock, CancelAndEscapeMinimiseButKeepTheLock)
{
    // The button, Escape and closing the window must each reach the handler once, hence 3, and
    // none of them may end the dialog.
    QTest::mouseClick(ButtonByText(dlg.get(), "取消"), Qt::LeftButton);
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    dlg->close();
    EXPECT_EQ(minimised, 3);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(recorder.Shown().empty());
}

TEST_F(Unlock, WithoutAHandlerCancelMinimisesTheMainWindow)
{
    main.show();
    // No handler is set on this dialog, so cancelling falls back to the parent window passed here.
    CDlgUnlock plain([](const QString&) { return false; }, &main);
    plain.show();
    QTest::mouseClick(ButtonByText(&plain, "取消"), Qt::LeftButton);
    EXPECT_TRUE(main.isMinimized());
    EXPECT_TRUE(plain.isVisible());
}

// ---- About box ----------------------------------------------------------------------

class About : public testsupport::AppGlobalsTest {
protected:
    // A fixed clock makes the year in the notice line predictable; it has to be set before a test
    // constructs the dialog.
    void SetUp() override { SetClockSource([] { return QDateTime(QDate(2031, 6, 1), QTime(8, 0)); }); }
};

TEST_F(About, ShowsBrandVersionAndTheCurrentYear)
{
    CAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "关于Pellam教育系统");
    EXPECT_EQ(dlg.ProductLine()->text(), "Pellam教育系统 2.97N");
    EXPECT_TRUE(dlg.NoticeLine()->text().endsWith("2031"));
    EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(135, 206, 235));
    EXPECT_TRUE(dlg.Picture()->pixmap().isNull());
}

TEST_F(About, DrawsTheImageOfWxDll)
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // The format is named because QImage would otherwise derive it from the suffix, and dll is no
    // image suffix.
    ASSERT_TRUE(image.save(g_appDir + "wx.dll", "PNG"));
    CAboutDlg dlg;
    EXPECT_FALSE(dlg.Picture()->pixmap().isNull());
}

TEST_F(About, NoImageInWxDllLeavesTheAreaEmpty)
{
    QFile f(g_appDir + "wx.dll");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("MZ not a picture");
    // Closing writes the buffered bytes to disk before the dialog reads the file.
    f.close();
    CAboutDlg dlg;
    EXPECT_TRUE(dlg.Picture()->pixmap().isNull());
}

} // namespace
