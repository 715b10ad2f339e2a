// A worker hands the window's thread one value before it posts and writes another after it;
// the window's thread reads both where the post is delivered. The thread checker's tests run it:
// the second value is a race the checker must report, the first a hand-off it must not, nor what
// an application event filter reads of the message before the window does.
//   handoff_probe message   read in the window's handler of a posted message (PostUm)
//   handoff_probe call      read in a call posted to the window's thread (PostToWindowThread)
//   handoff_probe invoke    read in Qt's own queued call (QMetaObject::invokeMethod)

#include "platform/messages.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdio>
#include <thread>

int g_handedOver = 0;
int g_plantedRace = 0;

__attribute__((noinline)) void WriteBeforePost()
{
    g_handedOver = 1;
}

__attribute__((noinline)) void WriteAfterPost()
{
    g_plantedRace = 1;
}

__attribute__((noinline)) void ReadOnWindowThread()
{
    std::printf("read %d %d\n", g_handedOver, g_plantedRace);
    std::fflush(stdout);
    QCoreApplication::quit();
}

namespace {

class Window : public QObject {
public:
    WindowHandle Handle() const { return registration_.Handle(); }

    bool event(QEvent* e) override
    {
        if (e->type() != UmEvent::EventType())
            return QObject::event(e);
        ReadOnWindowThread();
        return true;
    }

private:
    WindowRegistration registration_{this};
};

// Looks at every posted message before its window does, as a test's watcher of the messages does.
class Watcher : public QObject {
public:
    int seen = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == UmEvent::EventType() && static_cast<UmEvent*>(e)->Msg() == UM_LOAD_DONE)
            ++seen;
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc == 2 ? argv[1] : "";
    if (mode != "message" && mode != "call" && mode != "invoke") {
        std::fprintf(stderr, "usage: handoff_probe message|call|invoke\n");
        return 2;
    }
    // As in the program, the message's type is known before a worker posts one: the first use of
    // a static would order the worker's post before the window's read by itself.
    UmEvent::EventType();
    Watcher watcher;
    app.installEventFilter(&watcher);
    Window window;
    std::thread worker([&] {
        WriteBeforePost();
        if (mode == "message")
            PostUm(window.Handle(), UM_LOAD_DONE, 0, 0);
        else if (mode == "call")
            PostToWindowThread(window.Handle(), [] { ReadOnWindowThread(); });
        else
            QMetaObject::invokeMethod(&window, [] { ReadOnWindowThread(); }, Qt::QueuedConnection);
        WriteAfterPost();
    });
    const int result = app.exec();
    worker.join();
    return result;
}
