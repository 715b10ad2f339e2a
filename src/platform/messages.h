#pragma once
// Posted window messages (UM_*): the codes and wParam/lParam of the system, carried by a
// Qt event that is delivered on the receiving window's thread.

#include <QEvent>
#include <QtGlobal>

#include <any>
#include <functional>

class QObject;

enum : int {
    WM_USER = 0x0400,
    UM_GRID_CLICK = WM_USER + 10,
    UM_GRID_DBLCLK = WM_USER + 20,
    UM_SYNC_PROGRESS = WM_USER + 23,
    UM_GRID_RCLICK = WM_USER + 50,
    UM_TREE_SELECT = WM_USER + 102,
    UM_RELOAD = WM_USER + 210,
    UM_LOOKUP_END = WM_USER + 212,
    UM_LOAD_DONE = WM_USER + 220,
    UM_LOOKUP_RESULT = WM_USER + 244,
    UM_FOCUS_BARCODE = WM_USER + 303,
    UM_SHOW_ACTIVATE = WM_USER + 999,
    UM_PROGRESS = WM_USER + 1015,
    UM_NAV_COMMAND = WM_USER + 1022,
    UM_COMBO_DELETE_ITEM = WM_USER + 1311,
    UM_OPEN_SETTINGS = WM_USER + 1344,
};

// One posted message. The payload owns whatever the sender handed over (a value or a
// shared_ptr; std::any needs copyable types) and is freed with the event, also when the
// event is never delivered because its window went away.
class UmEvent : public QEvent {
public:
    UmEvent(int msg, quintptr wParam, qintptr lParam, std::any payload = {});
    ~UmEvent() override;

    // The event type of every UmEvent, registered once per process.
    static QEvent::Type EventType();

    int Msg() const { return msg_; }
    quintptr WParam() const { return wParam_; }
    qintptr LParam() const { return lParam_; }
    const std::any& Payload() const { return payload_; }
    // The payload as T, or null when there is none or it holds another type.
    template <class T>
    const T* PayloadAs() const { return std::any_cast<T>(&payload_); }

private:
    int msg_;
    quintptr wParam_;
    qintptr lParam_;
    std::any payload_;
};

// A window as worker threads see it: a number that is never reused, so a handle to a
// destroyed window can never reach another one.
enum class WindowHandle : quint64 { None = 0 };

// Registers the window for posts from any thread. The registration also ends by itself
// when the window is destroyed.
WindowHandle RegisterWindow(QObject* window);
// Ends the registration; later posts to the handle return false. Safe to call twice.
void UnregisterWindow(WindowHandle handle);

// Keeps a window registered for the life of the member (declare it in the window class).
class WindowRegistration {
public:
    explicit WindowRegistration(QObject* window) : handle_(RegisterWindow(window)) {}
    ~WindowRegistration() { UnregisterWindow(handle_); }
    WindowRegistration(const WindowRegistration&) = delete;
    WindowRegistration& operator=(const WindowRegistration&) = delete;

    WindowHandle Handle() const { return handle_; }

private:
    WindowHandle handle_;
};

// Posts from any thread; false when the window is no longer registered (the payload is
// then freed at once).
bool PostUm(WindowHandle window, int msg, quintptr wParam, qintptr lParam, std::any payload = {});
// Runs call later on the window's thread, unless the window has gone by then; false when the
// window is no longer registered (call is then dropped).
bool PostToWindowThread(WindowHandle window, std::function<void()> call);
// Runs call later on the application's thread; false without an application object.
bool PostToAppThread(std::function<void()> call);
// Runs call on the application's thread and returns once it has run (at once on that thread), so
// call may use the caller's stack; returns without running it when the application went first.
void RunOnAppThread(const std::function<void()>& call);
// Posts from the window's own thread, where the pointer is known to be alive; false for null.
bool PostUm(QObject* window, int msg, quintptr wParam, qintptr lParam, std::any payload = {});
// Sends on the window's own thread: the window has handled the message when this returns,
// so lParam may point at the sender's stack. False for null.
bool SendUm(QObject* window, int msg, quintptr wParam, qintptr lParam, std::any payload = {});
