#pragma once
// The progress window of the stand-alone import ("同步数据……"): a bar and a text line,
// driven by the UM_SYNC_PROGRESS messages of the import thread, closed by its end message.

#include "platform/messages.h"

#include <QDialog>

#include <atomic>
#include <memory>

class QLabel;
class QProgressBar;

class CDlgUp2Net : public QDialog {
    Q_OBJECT

public:
    // stop: the flag the import reads between rows; set when the user asks to cancel.
    explicit CDlgUp2Net(std::shared_ptr<std::atomic<bool>> stop, QWidget* parent = nullptr);

    WindowHandle Handle() const { return m_registration.Handle(); }
    QProgressBar* ProgressBar() const { return m_progress; }
    QLabel* TextLine() const { return m_text; }
    // The user asked to stop; the window waits for the job's end.
    bool StopRequested() const { return m_stop && m_stop->load(); }

    // Enter does nothing.
    void accept() override {}
    // Esc asks the job to stop; the window stays until the job has ended, since the job
    // works on stores its owner frees once the window is gone.
    void reject() override;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    std::shared_ptr<std::atomic<bool>> m_stop;
    QProgressBar* m_progress = nullptr;
    QLabel* m_text = nullptr;
    bool m_jobEnded = false;
    WindowRegistration m_registration{this};
};
