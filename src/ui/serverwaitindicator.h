#pragma once
// What the window thread shows while a store on it waits for the server (a connect refused, a
// node turning statements away): its windows stay drawn, and after a moment a note on the
// active window says what it waits for. Nothing else runs meanwhile: no input is taken and no
// posted message is delivered, so no page acts in the middle of its own store call.

#include "data/serverwait.h"

#include <QPointer>
#include <QString>

class QLabel;

class CServerWaitIndicator : public ServerWaitObserver {
public:
    // A wait shorter than this shows nothing.
    static constexpr std::chrono::milliseconds kMoment{400};
    // How often the windows are drawn again during a wait.
    static constexpr std::chrono::milliseconds kRepaintEvery{100};
    static QString Text();

    // Observes the calling thread (the window thread) while it lives.
    CServerWaitIndicator();
    ~CServerWaitIndicator() override;
    CServerWaitIndicator(const CServerWaitIndicator&) = delete;
    CServerWaitIndicator& operator=(const CServerWaitIndicator&) = delete;

    void Waiting(std::chrono::milliseconds waited) override;
    void Done() override;

private:
    void Paint(std::chrono::milliseconds waited);

    ServerWaitObserver* before = nullptr;
    bool painting = false;
    QPointer<QLabel> note;
    std::chrono::milliseconds drawnAt{-1};
};

// The window thread's indicator for the program's life; called once by start-up, after the
// QApplication exists.
void InstallServerWaitIndicator();
