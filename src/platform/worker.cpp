#include "platform/worker.h"

#include "platform/debugout.h"
#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

namespace {
// The jobs started and not yet ended. Its lock also orders each job after the code that
// started it and every waiter after the jobs, where the sanitizer can see it: the pool's own
// locks are out of its sight in Debian's Qt.
class RunningJobs {
public:
    void Started()
    {
        std::lock_guard lock(mutex);
        ++running;
    }
    void Begun() { std::lock_guard lock(mutex); }
    void Ended()
    {
        {
            std::lock_guard lock(mutex);
            --running;
        }
        idle.notify_all();
    }
    void WaitUntilNone()
    {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return running == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

RunningJobs& Jobs()
{
    // Never destroyed: Qt's pool may be made before it and so outlive it, and a job still ending
    // at exit would wake a wait that is gone.
    static RunningJobs& jobs = *new RunningJobs;
    return jobs;
}

void RunJob(const std::function<void()>& job, const WorkerFailure& onFailure)
{
    QString reason;
    // The edge of the thread: nothing may leave it, or the program ends.
    try {
        job();
        return;
    } catch (const std::bad_alloc&) {
        reason = QStringLiteral("内存不足");
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
        reason = QStringLiteral("未知错误");
    }
    OutputDebugText(QStringLiteral("worker failed: ") + reason);
    if (onFailure)
        onFailure(reason);
    else
        ShowMessageBox(QStringLiteral("后台任务失败,错误原因：\r\n%1").arg(reason), QStringLiteral("提示"), MB_OK);
}
} // namespace

void StartWorker(std::function<void()> job, WorkerFailure onFailure)
{
    std::function<void()> run = [job = std::move(job), onFailure = std::move(onFailure)]() mutable {
        Jobs().Begun();
        {
            // The job's copies go before the job counts as ended.
            const std::function<void()> ownJob = std::move(job);
            const WorkerFailure ownFailure = std::move(onFailure);
            RunJob(ownJob, ownFailure);
        }
        Jobs().Ended();
    };
    // Counted once the job is made, so that its start orders all of it.
    Jobs().Started();
    QThreadPool::globalInstance()->start(std::move(run));
}

bool PostMessageBox(WindowHandle window, const QString& text, const QString& caption, int type,
                    std::function<void(int answer)> onAnswer)
{
    return PostToWindowThread(window, [text, caption, type, onAnswer = std::move(onAnswer)] {
        const int answer = ShowMessageBox(text, caption, type);
        if (onAnswer)
            onAnswer(answer);
    });
}

void WaitForWorkers()
{
    Jobs().WaitUntilNone();
}

void FinishWorkers()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        WaitForWorkers();
        return;
    }
    std::atomic<bool> done = false;
    std::thread waiter([&done, app] {
        WaitForWorkers();
        done = true;
        // Wakes the window thread's wait for events.
        PostToAppThread({});
    });
    // Not an event loop of its own: one that the end of the application quits would return early.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    waiter.join();
}
