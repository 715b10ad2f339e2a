#pragma once
// A store's wait for the server, seen by the thread it holds: the window thread keeps its
// windows drawn meanwhile and says what it waits for (ui/serverwaitindicator.h).

#include <chrono>

class ServerWaitObserver {
public:
    virtual ~ServerWaitObserver() = default;
    // Called again and again while a store on this thread waits; waited: since the wait began.
    virtual void Waiting(std::chrono::milliseconds waited) = 0;
    // The wait that Waiting was told of has ended, either way.
    virtual void Done() = 0;
};

// Sets the observer of the calling thread's waits (null: none); returns the one before.
ServerWaitObserver* SetServerWaitObserver(ServerWaitObserver* observer);

// One wait for the server while it lives. Waits within it (a connect inside a wait for a node)
// are the same wait to the observer.
class ServerWait {
public:
    ServerWait();
    ~ServerWait();
    ServerWait(const ServerWait&) = delete;
    ServerWait& operator=(const ServerWait&) = delete;
    // Sleeps for pause, telling the thread's observer as it goes.
    void Pause(std::chrono::milliseconds pause);
};
