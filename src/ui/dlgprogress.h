#pragma once
// The progress window of long jobs (workbook imports, login): a bar and one button,
// driven by the UM_PROGRESS messages that the job's worker posts to it.

#include "platform/messages.h"

#include <QDialog>
#include <QString>

#include <atomic>

class QLabel;
class QProgressBar;
class QPushButton;
struct ProgressInfo;

// What one UM_PROGRESS message asks of the window.
struct ProgressCommand {
    enum Kind { None, SetRange, SetPosition, Close };
    Kind kind = None;
    int first = 0; // the lower bound, or the position
    int last = 0;  // the upper bound
};
// lParam > 0: range wParam..lParam; lParam 0: position wParam; lParam < 0 with
// wParam 0: close; lParam < 0 otherwise: nothing.
ProgressCommand DecodeProgressMessage(quintptr wParam, qintptr lParam);

// What one UM_SYNC_PROGRESS message asks of a progress bar with a caption line.
struct SyncProgressCommand {
    bool newRange = false; // range 0..count, caption text, position 0
    int count = 0;
    QString text;
    bool setPosition = false;
    int position = 0;
};
// With a record: a new range and caption. Without one a non-zero wParam is the position.
SyncProgressCommand DecodeSyncProgress(quintptr wParam, const ProgressInfo* info);
// Applies a UM_SYNC_PROGRESS event to a bar and, when given, its caption line.
void ApplySyncProgress(const UmEvent& event, QProgressBar& bar, QLabel* caption);

class CDlgProgress : public QDialog {
    Q_OBJECT

public:
    explicit CDlgProgress(QWidget* parent = nullptr);

    // The owner's stop flag, read by its worker between steps; not owned; null = none.
    std::atomic<int>* m_pStopFlag = nullptr;
    int m_nRangeMin = 0; // the bar's range each time the window opens
    int m_nRangeMax = 100;
    bool m_bStopped = false; // the user pressed the button during this run

    // Where the worker posts UM_PROGRESS.
    WindowHandle Handle() const { return m_registration.Handle(); }
    QProgressBar* ProgressBar() const { return m_progress; }
    QPushButton* Button() const { return m_button; }

    // Applies one UM_PROGRESS message; a close is posted to the window.
    void OnProgress(quintptr wParam, qintptr lParam);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    // Esc and the window's close button ask for a stop like the button: the window must
    // not end silently while the worker goes on.
    void reject() override;

private:
    void OnButton();

    QPushButton* m_button = nullptr;
    QProgressBar* m_progress = nullptr;
    WindowRegistration m_registration{this};
};
