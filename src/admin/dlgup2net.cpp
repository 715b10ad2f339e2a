/*
 * Shows the progress of a running job and keeps its window open until that job reports its end.
 * Progress and end arrive as UmEvents in event(); a user's wish to close only sets the shared stop
 * flag. m_jobEnded separates the two phases and turns closing back to normal.
 */
#include "admin/dlgup2net.h"

#include "local/datatransfer.h"
#include "ui/dlgprogress.h"
#include "ui/qtdialogs.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

CDlgUp2Net::CDlgUp2Net(std::shared_ptr<std::atomic<bool>> stop, QWidget* parent)
    : QDialog(parent), m_stop(std::move(stop))
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("同步数据……"));
    m_progress = new QProgressBar(this);
    m_progress->setMinimumWidth(360);
    m_text = new QLabel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_progress);
    layout->addWidget(m_text);
}

void CDlgUp2Net::showEvent(QShowEvent* e)
{
    if (!e->spontaneous())
        m_text->clear();
    QDialog::showEvent(e);
}

bool CDlgUp2Net::event(QEvent* e)
{
    if (e->type() == UmEvent::EventType()) {
        const auto* um = static_cast<UmEvent*>(e);
        if (um->Msg() == UM_SYNC_PROGRESS) {
            ApplySyncProgress(*um, *m_progress, m_text);
            return true;
        }
        if (um->Msg() == UM_IMPORT_CLOSE) {
            m_jobEnded = true;
            // The base done() is called directly because accept() is overridden to do nothing.
            QDialog::done(QDialog::Accepted);
            return true;
        }
    }
    return QDialog::event(e);
}

void CDlgUp2Net::reject()
{
    if (m_jobEnded) {
        QDialog::reject();
        return;
    }
    if (m_stop)
        m_stop->store(true);
    m_text->setText(QStringLiteral("正在停止……"));
}

void CDlgUp2Net::closeEvent(QCloseEvent* e)
{
    if (m_jobEnded) {
        QDialog::closeEvent(e);
        return;
    }
    // Closing by the title bar takes the same path as Esc: the window stays and the stop is
    // requested.
    e->ignore();
    reject();
}
