#include "platform/worker.h"

#include "platform/debugout.h"
#include "platform/msgbox.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <exception>
#include <new>
#include <thread>

void StartWorker(std::function<void()> job, WorkerFailure onFailure)
{
    QThreadPool::globalInstance()->start([job = std::move(job), onFailure = std::move(onFailure)] {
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
    });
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
    QThreadPool::globalInstance()->waitForDone();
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
        QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
    });
    // Not an event loop of its own: one that the end of the application quits would return early.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    waiter.join();
}
