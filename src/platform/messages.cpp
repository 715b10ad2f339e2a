#include "platform/messages.h"

#include "platform/handoff.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

UmEvent::UmEvent(int msg, quintptr wParam, qintptr lParam, std::any payload)
    : QEvent(EventType()), msg_(msg), wParam_(wParam), lParam_(lParam), payload_(std::move(payload))
{
}

// An event dropped undelivered (its window went first) is freed on the window's thread.
UmEvent::~UmEvent()
{
    HandOffAcquire(this);
}

QEvent::Type UmEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

namespace {

// A call for the receiver's thread. Ours rather than Qt's queued call, so that its post and its
// delivery can be told to the sanitizer (handoff.h).
class CallEvent : public QEvent {
public:
    // after runs when the event goes: once the call ran, or when its receiver went first.
    explicit CallEvent(std::function<void()> call, std::function<void()> after = {})
        : QEvent(Type()), call_(std::move(call)), after_(std::move(after))
    {
    }
    ~CallEvent() override
    {
        HandOffAcquire(this);
        if (after_)
            after_();
    }

    static QEvent::Type Type()
    {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    void Run()
    {
        if (call_)
            std::exchange(call_, {})();
    }

private:
    std::function<void()> call_;
    std::function<void()> after_;
};

// Runs the calls posted to the application's thread.
class DeliveryFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != CallEvent::Type())
            return QObject::eventFilter(receiver, event);
        static_cast<CallEvent*>(event)->Run();
        return true;
    }
};

#if defined(TESSEL_TSAN)
// Qt's hook at the start of every delivery, on any thread, ahead of every event filter: there the
// receiving thread takes what the poster handed over.
bool AcquireDelivered(void** delivery)
{
    HandOffAcquire(delivery[1]);
    return false;
}
#endif

void InstallDeliveryFilter()
{
    // Registered here, on the application's thread, rather than by the first worker that posts.
    UmEvent::EventType();
    CallEvent::Type();
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new DeliveryFilter(app));
#if defined(TESSEL_TSAN)
    static const bool hooked = QInternal::registerCallback(QInternal::EventNotifyCallback, AcquireDelivered);
    (void)hooked;
#endif
}

} // namespace

// Every application object, from its construction on.
Q_COREAPP_STARTUP_FUNCTION(InstallDeliveryFilter)

namespace {

// The event is whole when it is posted: what its receiver reads of it, and what the poster
// wrote before, comes after the post.
void PostMade(QObject* receiver, QEvent* event)
{
    HandOffRelease(event);
    QCoreApplication::postEvent(receiver, event);
}

struct Registered {
    QObject* window;
    QMetaObject::Connection onDestroyed;
};

// Posting happens under the lock, so a window that unregisters (at the latest from its
// QObject destructor, before Qt drops its pending events) never gets a post afterwards.
class WindowRegistry {
public:
    WindowHandle Add(QObject* window)
    {
        std::lock_guard lock(mutex_);
        const WindowHandle handle{++lastId_};
        // Direct connection: runs in ~QObject while the object is still a valid target.
        auto connection = QObject::connect(window, &QObject::destroyed, [handle] { UnregisterWindow(handle); });
        windows_.emplace(handle, Registered{window, connection});
        return handle;
    }

    void Remove(WindowHandle handle)
    {
        QMetaObject::Connection connection;
        {
            std::lock_guard lock(mutex_);
            auto it = windows_.find(handle);
            if (it == windows_.end())
                return;
            connection = it->second.onDestroyed;
            windows_.erase(it);
        }
        QObject::disconnect(connection);
    }

    bool Post(WindowHandle handle, std::unique_ptr<UmEvent>& event)
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(handle);
        if (it == windows_.end())
            return false;
        PostMade(it->second.window, event.release());
        return true;
    }

    bool Call(WindowHandle handle, std::function<void()>& call)
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(handle);
        if (it == windows_.end())
            return false;
        // Posted to the window: Qt drops the call when the window goes first.
        PostMade(it->second.window, new CallEvent(std::move(call)));
        return true;
    }

private:
    std::mutex mutex_;
    quint64 lastId_ = 0;
    std::unordered_map<WindowHandle, Registered> windows_;
};

WindowRegistry& Registry()
{
    static WindowRegistry registry;
    return registry;
}

} // namespace

WindowHandle RegisterWindow(QObject* window)
{
    return window ? Registry().Add(window) : WindowHandle::None;
}

void UnregisterWindow(WindowHandle handle)
{
    if (handle != WindowHandle::None)
        Registry().Remove(handle);
}

bool PostUm(WindowHandle window, int msg, quintptr wParam, qintptr lParam, std::any payload)
{
    if (window == WindowHandle::None)
        return false;
    auto event = std::make_unique<UmEvent>(msg, wParam, lParam, std::move(payload));
    // On failure the event (and its payload) is freed here, outside the registry lock.
    return Registry().Post(window, event);
}

bool PostToWindowThread(WindowHandle window, std::function<void()> call)
{
    if (window == WindowHandle::None || !call)
        return false;
    return Registry().Call(window, call);
}

bool PostUm(QObject* window, int msg, quintptr wParam, qintptr lParam, std::any payload)
{
    if (!window)
        return false;
    PostMade(window, std::make_unique<UmEvent>(msg, wParam, lParam, std::move(payload)).release());
    return true;
}

bool PostToAppThread(std::function<void()> call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    PostMade(app, new CallEvent(std::move(call)));
    return true;
}

void RunOnAppThread(const std::function<void()>& call)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable told;
        bool gone = false;
    };
    auto done = std::make_shared<Done>();
    PostMade(app, new CallEvent([&call] { call(); }, [done] {
                 {
                     std::lock_guard lock(done->mutex);
                     done->gone = true;
                 }
                 done->told.notify_all();
             }));
    std::unique_lock lock(done->mutex);
    done->told.wait(lock, [&] { return done->gone; });
}

bool SendUm(QObject* window, int msg, quintptr wParam, qintptr lParam, std::any payload)
{
    if (!window)
        return false;
    UmEvent event(msg, wParam, lParam, std::move(payload));
    QCoreApplication::sendEvent(window, &event);
    return true;
}
