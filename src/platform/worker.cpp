#include "platform/worker.h"

#include "platform/debugout.h"
#include "platform/msgbox.h"

#include <QRunnable>
#include <QThreadPool>

#include <exception>
#include <new>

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
