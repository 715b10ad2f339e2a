// A worker job that fails is reported, and the program goes on; a worker tells and asks the user
// through the window's thread without waiting.
#include "platform/worker.h"

#include "platform/messages.h"
#include "support/msg_recorder.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>

namespace {

TEST(Worker, AJobThatFailsIsReportedInsteadOfEndingTheProgram)
{
    struct Case {
        std::function<void()> job;
        const char* reason;
    };
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, "内存不足"},
        {[] { throw std::runtime_error("disk gone"); }, "disk gone"},
        {[] { throw 42; }, "未知错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::mutex mutex;
        QStringList reasons;
        StartWorker(c.job, [&](const QString& reason) {
            std::lock_guard<std::mutex> lock(mutex);
            reasons << reason;
        });
        WaitForWorkers();
        EXPECT_EQ(reasons, QStringList{QString::fromUtf8(c.reason)});
    }

    // Without a handler of its own the user is told.
    testsupport::MsgRecorder recorder;
    StartWorker([] { throw std::bad_alloc(); });
    WaitForWorkers();
    EXPECT_EQ(recorder.Texts(), QStringList{QStringLiteral("后台任务失败,错误原因：\r\n内存不足")});

    // A job that ends well reports nothing.
    bool ran = false;
    StartWorker([&] { ran = true; }, [&](const QString&) { ran = false; });
    WaitForWorkers();
    EXPECT_TRUE(ran);
}

TEST(Worker, AQuestionIsAskedOnTheWindowThreadAndTheWorkerGoesOnMeanwhile)
{
    // The window thread's event loop, for this test only.
    int argc = 1;
    char name[] = "test_platform";
    char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    testsupport::MsgRecorder recorder;
    struct Case {
        int type;
        int answer;
    };
    const Case cases[] = {{MB_YESNO | MB_ICONQUESTION, IDNO}, {MB_YESNO | MB_ICONQUESTION, IDYES}, {MB_OK, IDOK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        recorder.Clear();
        recorder.Answer(c.answer);
        QObject window;
        WindowRegistration reg(&window);
        std::atomic<bool> posted{false};
        std::atomic<int> shownWhileWorking{-1};
        int answer = 0;
        QThread* answeredOn = nullptr;
        StartWorker([&, handle = reg.Handle()] {
            posted = PostMessageBox(handle, QStringLiteral("是否继续？"), QStringLiteral("提示"), c.type, [&](int a) {
                answer = a;
                answeredOn = QThread::currentThread();
            });
            // A worker that waited for the answer would find the box shown here.
            shownWhileWorking = static_cast<int>(recorder.Shown().size());
        });
        WaitForWorkers();
        EXPECT_TRUE(posted);
        EXPECT_EQ(shownWhileWorking, 0);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return answer != 0; }));
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(answeredOn, window.thread());
        ASSERT_EQ(recorder.Shown().size(), 1u);
        EXPECT_EQ(recorder.Shown()[0].text, QStringLiteral("是否继续？"));
        EXPECT_EQ(recorder.Shown()[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(recorder.Shown()[0].type, c.type);
    }

    // A window that has gone gets no box: not when it went before the post, nor between the
    // post and its delivery.
    recorder.Clear();
    bool answered = false;
    WindowHandle before;
    {
        QObject window;
        before = RegisterWindow(&window);
    }
    EXPECT_FALSE(PostMessageBox(before, QStringLiteral("早已关闭"), QStringLiteral("提示"), MB_OK));
    auto window = std::make_unique<QObject>();
    const WindowHandle between = RegisterWindow(window.get());
    StartWorker([&] {
        PostMessageBox(between, QStringLiteral("刚刚关闭"), QStringLiteral("提示"), MB_OK, [&](int) { answered = true; });
    });
    WaitForWorkers();
    window.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.Shown().empty());
    EXPECT_FALSE(answered);
}

} // namespace
