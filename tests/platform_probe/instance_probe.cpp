// Acts as one start of the program for the single-instance tests.
//   instance_probe first <name>          holds the instance with an activation window
//   instance_probe first-nowindow <name> holds it without a window
//   instance_probe first-hung <name>     holds it and never runs its event loop
//   instance_probe second <name>         one start: prints the result and ends
// The runtime folder comes from TESSEL_RUNTIME_DIR, set by the test.

#include "platform/messages.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace {

class ActivationWindow : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == UmEvent::EventType()) {
            const auto* um = static_cast<UmEvent*>(e);
            if (um->Msg() == UM_SHOW_ACTIVATE) {
                std::printf("activated %llu %lld\n", static_cast<unsigned long long>(um->WParam()),
                            static_cast<long long>(um->LParam()));
                std::fflush(stdout);
            }
            return true;
        }
        return QObject::event(e);
    }
};

const char* ResultName(SingleInstance::Result result)
{
    switch (result) {
    case SingleInstance::Result::Acquired:
        return "Acquired";
    case SingleInstance::Result::AlreadyRunningActivated:
        return "AlreadyRunningActivated";
    case SingleInstance::Result::AlreadyRunningNoWindow:
        return "AlreadyRunningNoWindow";
    case SingleInstance::Result::Failed:
        return "Failed";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: instance_probe first|first-nowindow|first-hung|second <name>\n");
        return 2;
    }
    const QByteArray mode = argv[1];
    SingleInstance instance(QString::fromUtf8(argv[2]));
    const SingleInstance::Result result = instance.Acquire();
    if (mode == "second") {
        std::printf("%s\n", ResultName(result));
        return 0;
    }
    if (result != SingleInstance::Result::Acquired) {
        std::printf("%s %s\n", ResultName(result), qPrintable(instance.ErrorText()));
        return 1;
    }
    ActivationWindow window;
    if (mode == "first")
        instance.SetActivationWindow(&window);
    std::printf("ready\n");
    std::fflush(stdout);
    if (mode == "first-hung") {
        QThread::sleep(60);
        return 0;
    }
    return app.exec();
}
