// A worker job that fails is reported, and the program goes on.
#include "platform/worker.h"

#include "support/msg_recorder.h"

#include <gtest/gtest.h>

#include <mutex>
#include <new>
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

} // namespace
