/*
 * Turns progress messages into changes of a bar. In CDlgProgress, event() hands UM_PROGRESS to
 * OnProgress, which decodes it and applies the result; ApplySyncProgress does the like for a bar
 * that belongs to someone else. The dialog's result tells its two ends apart: the button and Esc
 * give Accepted through OnButton, the worker's close message gives Rejected.
 */
#include "ui/dlgprogress.h"

#include "platform/progressinfo.h"
#include "ui/qtdialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>

#include <limits>

namespace {
int ToInt(quintptr v)
{
    // Clamped because a bare cast could wrap: 3000000000 would come out negative in a 32-bit int,
    // here it becomes 2147483647.
    return v > static_cast<quintptr>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                       : static_cast<int>(v);
}

int ToInt(qintptr v)
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

const QString kOkText = QStringLiteral("确定");
const QString kStopText = QStringLiteral("停止");
} // namespace

ProgressCommand DecodeProgressMessage(quintptr wParam, qintptr lParam)
{
    if (lParam > 0)
        return {ProgressCommand::SetRange, ToInt(wParam), ToInt(lParam)};
    if (lParam == 0)
        return {ProgressCommand::SetPosition, ToInt(wParam), 0};
    return {wParam == 0 ? ProgressCommand::Close : ProgressCommand::None, 0, 0};
}

SyncProgressCommand DecodeSyncProgress(quintptr wParam, const ProgressInfo* info)
{
    SyncProgressCommand cmd;
    // The record wins over wParam, which is ignored beside it. Without a record a wParam of 0
    // changes nothing, so going back to 0 takes a new record.
    if (info) {
        cmd.newRange = true;
        cmd.count = info->nCount;
        cmd.text = info->strText;
    } else if (wParam != 0) {
        cmd.setPosition = true;
        cmd.position = ToInt(wParam);
    }
    return cmd;
}

void ApplySyncProgress(const UmEvent& event, QProgressBar& bar, QLabel* caption)
{
    const SyncProgressCommand cmd = DecodeSyncProgress(event.WParam(), event.PayloadAs<ProgressInfo>());
    if (cmd.newRange) {
        // A count of 0 makes the range 0..0, which QProgressBar shows as a busy indicator.
        bar.setRange(0, cmd.count);
        if (caption)
            caption->setText(cmd.text);
        // setRange keeps an old value that still fits the new range, so the bar is put back
        // explicitly.
        bar.setValue(0);
        if (QWidget* top = bar.window())
            top->update();
    } else if (cmd.setPosition) {
        bar.setValue(cmd.position);
    }
}

CDlgProgress::CDlgProgress(QWidget* parent) : QDialog(parent)
{
    ApplyWindowBackground(this);
    setWindowTitle(QString());
    m_button = new QPushButton(kOkText, this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(m_nRangeMin, m_nRangeMax);
    m_progress->setValue(m_nRangeMin);
    m_progress->setMinimumWidth(320);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_progress, 1);
    layout->addWidget(m_button);
    m_button->setDefault(true);
    connect(m_button, &QPushButton::clicked, this, &CDlgProgress::OnButton);
}

void CDlgProgress::showEvent(QShowEvent* e)
{
    // Each run starts afresh; the job's first message sets its own range.
    if (!e->spontaneous()) {
        // Spontaneous show events come from the window system, for example on restoring a
        // minimised window, and must not wipe a running job's progress.
        m_bStopped = false;
        m_button->setText(kOkText);
        m_progress->setRange(m_nRangeMin, m_nRangeMax);
        m_progress->setValue(m_nRangeMin);
    }
    QDialog::showEvent(e);
}

bool CDlgProgress::event(QEvent* e)
{
    if (e->type() == UmEvent::EventType()) {
        const auto* um = static_cast<UmEvent*>(e);
        if (um->Msg() == UM_PROGRESS) {
            OnProgress(um->WParam(), um->LParam());
            return true;
        }
    }
    return QDialog::event(e);
}

void CDlgProgress::OnProgress(quintptr wParam, qintptr lParam)
{
    const ProgressCommand cmd = DecodeProgressMessage(wParam, lParam);
    switch (cmd.kind) {
    case ProgressCommand::SetRange:
        m_progress->setRange(cmd.first, cmd.last);
        m_button->setText(kStopText);
        break;
    case ProgressCommand::SetPosition:
        m_progress->setValue(cmd.first);
        break;
    // Calls QDialog::done directly because reject() is overridden here to ask for a stop. Being
    // queued, it runs after this handler has returned.
    case ProgressCommand::Close:
        // The worker's end: closes without a stop request.
        QMetaObject::invokeMethod(this, [this] { QDialog::done(QDialog::Rejected); }, Qt::QueuedConnection);
        break;
    case ProgressCommand::None:
        break;
    }
}

void CDlgProgress::OnButton()
{
    // The flag is set before the dialog ends, so code that runs after exec() already sees the
    // stop. This class does not set it back to 0.
    m_bStopped = true;
    if (m_pStopFlag)
        m_pStopFlag->store(1);
    QDialog::done(QDialog::Accepted);
}

void CDlgProgress::reject()
{
    // QDialog::reject() is not called, so Esc also ends with Accepted.
    OnButton();
}
