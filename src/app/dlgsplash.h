#pragma once
// The splash between the login and the main window: it brings the company's cache file up to
// date (the start-up synchronisation), then loads the application cache from it, both on
// worker threads, shows their progress and closes when the cache is loaded. It cannot be
// cancelled; a load that cannot finish is reported and ends the start-up. A failed step or load
// has the file checked: a damaged one is set aside and rebuilt from the server at once, and the
// desk is told either way.

#include "platform/messages.h"

#include <QDialog>

#include <memory>

class CDBLocal;
class CDBRemote;
class QLabel;
class QProgressBar;

class CDlgSplash : public QDialog {
    Q_OBJECT

public:
    // The company's cache file (not owned); null makes the load report it missing.
    explicit CDlgSplash(CDBLocal* local, QWidget* parent = nullptr);
    ~CDlgSplash() override;

    // True once the cache load has reached its end; false when the start-up must end.
    bool Loaded() const { return m_loaded; }
    // The steps of the last synchronisation that kept their old time (read or write failed).
    int FailedSteps() const { return m_failedSteps; }

    WindowHandle Handle() const { return m_registration.Handle(); }
    QLabel* Caption() const { return m_caption; }
    QProgressBar* ProgressBar() const { return m_progress; }

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // Esc does nothing: the splash has no way out but the end of the load.
    void reject() override {}

private:
    void OnInitDialog();
    void StartSync();
    // A cache file that failed a step or the load is looked at, once a start: Rebuilt when it
    // was set aside and made anew, and the synchronisation started again on the new file; Lost
    // when no new file could stand (the desk was told why).
    enum class AfterFailure { Kept, Rebuilt, Lost };
    AfterFailure LookAtFileAfterFailure();
    void OnLoadDone(const UmEvent& e);
    void ReportLoadFailure(const UmEvent& e);
    void Finish(bool loaded);

    CDBLocal* m_local;
    // Shared with the synchronisation's engine, so that a splash closed early never frees
    // the connection under the running job.
    std::shared_ptr<CDBRemote> m_remote;
    bool m_started = false;
    // One rebuild a start: a new file that fails again is the server's or the disk's doing.
    bool m_rebuilt = false;
    int m_failedSteps = 0;
    bool m_loaded = false;
    bool m_finished = false;
    QLabel* m_picture = nullptr;
    QLabel* m_caption = nullptr;
    QProgressBar* m_progress = nullptr;
    WindowRegistration m_registration{this};
};
