#include "platform/worker.h"

#include <QRunnable>
#include <QThreadPool>

void StartWorker(std::function<void()> job)
{
    QThreadPool::globalInstance()->start(std::move(job));
}

void WaitForWorkers()
{
    QThreadPool::globalInstance()->waitForDone();
}
