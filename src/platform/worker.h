#pragma once
// Worker threads of the pages: a job runs on a pool thread with its own store and its
// own copies, and hands results back only by a posted message (PostUm).

#include "platform/messages.h"

#include <QString>

#include <functional>

// Called on the worker thread when a job ended by an error it did not handle (memory ran
// out, say), with a readable reason.
using WorkerFailure = std::function<void(const QString& reason)>;

// Starts the job on a pool thread; never waits for it. A job that fails does not end the
// program: onFailure is told, or without one the user is.
void StartWorker(std::function<void()> job, WorkerFailure onFailure = {});
// Tells or asks the user from a worker without waiting for the answer: the box (as for
// ShowMessageBox) is shown on the window's thread, and there the answer goes on to onAnswer.
// False when the window has gone: nothing is shown.
bool PostMessageBox(WindowHandle window, const QString& text, const QString& caption, int type,
                    std::function<void(int answer)> onAnswer = {});

// Waits until every started job has ended (tests).
void WaitForWorkers();
// The program's end: waits until every started job has ended. On the window thread its events
// go on meanwhile, so that a job waiting there (a message box asks it) gets its answer and ends.
void FinishWorkers();
