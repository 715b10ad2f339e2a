#pragma once
// Worker threads of the pages: a job runs on a pool thread with its own store and its
// own copies, and hands results back only by a posted message (PostUm).

#include <functional>

// Starts the job on a pool thread; never waits for it.
void StartWorker(std::function<void()> job);
// Waits until every started job has ended (shutdown and tests).
void WaitForWorkers();
