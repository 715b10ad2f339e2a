// The button "单机版数据导入" of the database settings page: the start sequence, the
// progress window, and a stop asked for while the job runs.
#include "msg_recorder.h"
#include "standalone_file.h"
#include "test_server.h"

#include "admin/dbsettings.h"
#include "admin/dlgup2net.h"
#include "data/appcache.h"
#include "data/text/textutil.h"
#include "local/dblocal.h"
#include "platform/appdir.h"
#include "platform/filedialog.h"
#include "widget_support/desk_session.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace up2net_test {

namespace {

// The tests put a standalone file in a temporary folder, press the page's import button, then read
// the server tables, the recorded messages and the file's hash. The file dialog is replaced by a
// handler that returns the path in chosen, so that path must be set before the click. The answer
// to the backup question must be set by then too, because ClickImport returns only once the import
// has ended. Tests that look inside the running job do so from a timer, which fires while the
// click is still being handled.
constexpr int kBranch = 7;

class StandaloneImportButton : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        testsupport::LogIn({.company = 3, .current = kBranch});
        // The call hands back the handler that was in place, and TearDown reinstalls it. The
        // lambda holds this fixture's address, so it must not stay installed after the test.
        previous = SetFileDialogHandler([this](const FileDialogRequest& r) {
            requests.push_back(r);
            return chosen;
        });
    }
    void TearDown() override { SetFileDialogHandler(previous); }

    void WriteFile(const testsupport::StandaloneShape& shape)
    {
        chosen = dir.filePath(QStringLiteral("SYS.MDB"));
        // The figures are filled while the file is written; the import test takes its expected
        // cash row count from them.
        ASSERT_EQ(testsupport::WriteStandaloneFile(chosen, shape, figures), "");
    }

    // An empty result stands for a file that could not be opened.
    QByteArray FileHash() const
    {
        QFile f(chosen);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5) : QByteArray();
    }

    // The button is found by its text, and the page lives only for this one call. A failed
    // assertion in here leaves this function but not the calling test, which goes on to its own
    // checks.
    void ClickImport()
    {
        CDlgDBSettings page;
        for (QPushButton* b : page.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("单机版数据导入")) {
                ASSERT_TRUE(b->isEnabled());
                b->click();
                return;
            }
        FAIL() << "no import button";
    }

    // The count comes back as text, so callers compare it with "200" and not with 200. Each table
    // names its branch column differently, hence the second argument.
    std::string Count(const char* table, const char* branchColumn)
    {
        return Scalar(StrFormat("select count(*) from %s where %s=%d", table, branchColumn, kBranch));
    }

    QTemporaryDir dir;
    QString chosen;
    std::vector<FileDialogRequest> requests;
    FileDialogHandler previous;
    testsupport::StandaloneFigures figures;
    testsupport::MsgRecorder messages;
};

// The import test expects these numbers again as rows of branch 7: 400 in libBook, 200 in member
// and 600 in bkbrow.
testsupport::StandaloneShape SmallFile()
{
    testsupport::StandaloneShape shape;
    shape.books = 400;
    shape.members = 200;
    shape.borrows = 600;
    shape.openLoans = 20;
    return shape;
}

TEST_F(StandaloneImportButton, ANoToTheBackupQuestionLeavesTheFileUntouched)
{
    WriteFile(SmallFile());
    const QByteArray before = FileHash();
    messages.Answer(IDNO);
    ClickImport();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "导入单机版数据");
    EXPECT_EQ(requests[0].defaultExt, "db");
    EXPECT_EQ(requests[0].defaultName, g_appDir + "SYS.MDB");
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].caption, "确认文件已备份");
    EXPECT_TRUE(messages.Shown()[0].text.startsWith("特别注意：\r\n网络版和单机版数据格式不兼容"));
    EXPECT_EQ(FileHash(), before);
    EXPECT_EQ(Count("member", "mem_uLibId"), "0");

    // A cancelled file choice asks nothing.
    chosen.clear();
    // The first click's question is dropped here, so an empty record afterwards speaks for the
    // second click alone.
    messages.Clear();
    ClickImport();
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(StandaloneImportButton, AFileThatCannotBeOpenedIsReported)
{
    chosen = dir.filePath(QStringLiteral("missing.db"));
    messages.Answer(IDYES);
    ClickImport();
    // The first text is the backup question, the second the failure.
    ASSERT_EQ(messages.Texts().size(), 2);
    EXPECT_EQ(messages.Texts()[1], "本地数据库打开失败");
    // A failed open must not leave a new file at the chosen path.
    EXPECT_FALSE(QFile::exists(chosen));
}

TEST_F(StandaloneImportButton, AFileWhoseVersionCannotBeReadIsNotImported)
{
    WriteFile(SmallFile());
    {
        // The block ends this object's life before the import opens the same file.
        CDBLocal file(chosen);
        ASSERT_EQ(file.Open(), 0);
        ASSERT_EQ(file.ExecuteUtf8("DROP TABLE DBINFO;"), 0);
    }
    messages.Answer(IDYES);
    ClickImport();
    ASSERT_EQ(messages.Texts().size(), 2);
    EXPECT_EQ(messages.Texts()[1], "获取数据库版本失败。");
    EXPECT_EQ(Count("member", "mem_uLibId"), "0");
}

TEST_F(StandaloneImportButton, ImportsTheFileIntoTheBranchWhileTheProgressWindowRuns)
{
    WriteFile(SmallFile());
    messages.Answer(IDYES);
    QStringList captions;
    QTimer watch;
    watch.setInterval(5);
    // The progress window is modal and runs its own event loop, so these ticks arrive before
    // ClickImport returns. Each caption is noted once, however many ticks see it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dlg = qobject_cast<CDlgUp2Net*>(QApplication::activeModalWidget()))
            if (!captions.contains(dlg->TextLine()->text()))
                captions << dlg->TextLine()->text();
    });
    watch.start();
    ClickImport();
    watch.stop();
    EXPECT_EQ(Count("member", "mem_uLibId"), "200");
    EXPECT_EQ(Count("libBook", "lbk_uLibId"), "400");
    EXPECT_EQ(Count("bkbrow", "bkbor_uLibId"), "600");
    EXPECT_EQ(Count("liushui", "ls_uLibId"), std::to_string(figures.cashTaken));
    EXPECT_TRUE(captions.contains(QStringLiteral("正在转换图书信息……"))) << captions.join(',').toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Nothing was shown inside the job; at its end the user learns what arrived.
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(messages.Shown()[1].caption, "提示");
    // Only the start of the report is compared; the rest of its list is left open.
    EXPECT_TRUE(messages.Shown()[1].text.startsWith(QStringLiteral("单机版数据导入完成。\r\n已导入：书卡类型 3条，会员和会员卡 200条，")))
        << messages.Shown()[1].text.toStdString();
}

TEST_F(StandaloneImportButton, EscDuringTheBookStepStopsTheJobAndTheWindowWaitsForIt)
{
    auto shape = SmallFile();
    // With 6000 books instead of 400 the book step lasts longer, which gives the 2 ms timer more
    // chances to meet its caption.
    shape.books = 6000;
    WriteFile(shape);
    messages.Answer(IDYES);
    bool pressed = false, stayedOpen = false;
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CDlgUp2Net*>(QApplication::activeModalWidget());
        // Esc is sent once, and only under the book caption. By then the member step is done,
        // which the 200 member rows below rely on.
        if (!dlg || pressed || dlg->TextLine()->text() != QStringLiteral("正在转换图书信息……"))
            return;
        // Set before the key is sent, so that a tick arriving while the key is handled cannot send
        // a second one.
        pressed = true;
        QTest::keyClick(dlg, Qt::Key_Escape);
        stayedOpen = dlg->isVisible() && dlg->StopRequested();
    });
    watch.start();
    ClickImport();
    watch.stop();
    // Without the key press the checks below would be judging an import that ran to its end.
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(stayedOpen) << "the window ends with the job, not before";
    EXPECT_EQ(Count("member", "mem_uLibId"), "200");
    EXPECT_EQ(Count("libBook", "lbk_uLibId"), "0") << "the stopped step is rolled back";
    EXPECT_EQ(Scalar("select count(*) from pubBook"), "0");
    EXPECT_EQ(Count("yajin", "yj_uLibId"), "0") << "no step runs after the stop";
    EXPECT_EQ(Count("bkbrow", "bkbor_uLibId"), "0");
    // The user is told what arrived and what did not.
    const QString report = messages.Texts().back();
    EXPECT_TRUE(report.startsWith(QStringLiteral("单机版数据导入未全部完成。"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("会员和会员卡 200条"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("图书（失败,错误原因：已停止）"))) << report.toStdString();
    // The report tells the two cases apart: the stopped step counts as failed with its reason, a
    // later step as not imported.
    EXPECT_TRUE(report.contains(QStringLiteral("押金（未导入）"))) << report.toStdString();
}

TEST_F(StandaloneImportButton, AFileOfANewerOrUnknownVersionIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* version;
        const char* message;
    };
    const Case cases[] = {
        {"12", "该数据库文件的版本(12)比本程序新，本程序无法导入，请使用新版本的程序导入。"},
        {"11", "该文件是网络版的缓存文件，不是单机版数据库，无法导入。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        WriteFile(SmallFile());
        {
            CDBLocal file(chosen);
            ASSERT_EQ(file.Open(), 0);
            // The version is the DBINFO value under key 1; changing it makes an otherwise ordinary
            // file look like version 12 or 11.
            ASSERT_EQ(file.ExecuteUtf8(StrFormat("update DBINFO set strValue='%s' where iKey=1;", c.version)), 0);
        }
        // Taken after the version was changed, so the test's own write does not count as a
        // difference.
        const QByteArray before = FileHash();
        messages.Clear();
        messages.Answer(IDYES);
        ClickImport();
        ASSERT_EQ(messages.Texts().size(), 2);
        EXPECT_EQ(messages.Texts()[1], QString::fromUtf8(c.message));
        EXPECT_EQ(FileHash(), before) << "the file is not written to";
        EXPECT_EQ(Count("MemType", "mt_uLibId"), "0");
        EXPECT_EQ(Count("member", "mem_uLibId"), "0");
        EXPECT_EQ(Count("memBkCards", "uLibId"), "0");
        EXPECT_EQ(Count("liushui", "ls_uLibId"), "0");
    }
}

} // namespace

}  // namespace up2net_test
