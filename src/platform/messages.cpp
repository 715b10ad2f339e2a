#include "platform/messages.h"

#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

UmEvent::UmEvent(int msg, quintptr wParam, qintptr lParam, std::any payload)
    : QEvent(EventType()), msg_(msg), wParam_(wParam), lParam_(lParam), payload_(std::move(payload))
{
}

UmEvent::~UmEvent() = default;

QEvent::Type UmEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

namespace {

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
        QCoreApplication::postEvent(it->second.window, event.release());
        return true;
    }

    bool Call(WindowHandle handle, std::function<void()>& call)
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(handle);
        if (it == windows_.end())
            return false;
        // The window is the call's context: Qt drops the call when the window goes first.
        QMetaObject::invokeMethod(it->second.window, std::move(call), Qt::QueuedConnection);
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
    QCoreApplication::postEvent(window, std::make_unique<UmEvent>(msg, wParam, lParam, std::move(payload)).release());
    return true;
}

bool SendUm(QObject* window, int msg, quintptr wParam, qintptr lParam, std::any payload)
{
    if (!window)
        return false;
    UmEvent event(msg, wParam, lParam, std::move(payload));
    QCoreApplication::sendEvent(window, &event);
    return true;
}
