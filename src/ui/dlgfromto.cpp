/*
 * Builds a two-field day picker and turns its result into days or into text bounds that cover
 * whole days. The pickers hold the edits while the dialog is open, and accept() copies them into
 * m_tmFrom and m_tmTo. GetRange and AskDayRange read those members, not the pickers, so before OK
 * they still hold the opening range.
 */
#include "ui/dlgfromto.h"

#include "platform/clock.h"
#include "ui/qtdialogs.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// In seconds: 30 * 86400 = 2592000.
constexpr qint64 kThirtyDays = 2592000;

QDateEdit* MakePicker(QWidget* parent, const QDate& day)
{
    auto* picker = new QDateEdit(day, parent);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setCalendarPopup(true);
    picker->setMinimumWidth(140);
    return picker;
}
} // namespace

void DayRangeTexts(const QDate& from, const QDate& to, QString& fromText, QString& toText)
{
    // The same day at both ends still covers it whole: 2024-03-05 twice gives "2024-03-05
    // 00:00:00" and "2024-03-05 23:59:59".
    fromText = from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    toText = to.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
}

CDlgFromTo::CDlgFromTo(QWidget* parent) : QDialog(parent)
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("时间段选择"));
    // One clock reading serves both ends. Opened on 31 March, the pickers show 1 March and 31
    // March.
    m_tmTo = ClockNow();
    m_tmFrom = m_tmTo.addSecs(-kThirtyDays);

    m_fromPicker = MakePicker(this, m_tmFrom.date());
    m_toPicker = MakePicker(this, m_tmTo.date());
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("从:"), this), 0, 0);
    grid->addWidget(m_fromPicker, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("到:"), this), 1, 0);
    grid->addWidget(m_toPicker, 1, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgFromTo::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgFromTo::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 12);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(buttons);
}

void CDlgFromTo::GetRange(QString& from, QString& to) const
{
    DayRangeTexts(m_tmFrom.date(), m_tmTo.date(), from, to);
}

void CDlgFromTo::accept()
{
    // Copied before QDialog::accept() so that whoever reacts to the accepted signal already reads
    // the new days.
    m_tmFrom = QDateTime(m_fromPicker->date(), m_tmFrom.time());
    m_tmTo = QDateTime(m_toPicker->date(), m_tmTo.time());
    QDialog::accept();
}

bool AskDayRange(QWidget* parent, QDate& first, QDate& last)
{
    CDlgFromTo dlg(parent);
    // On cancel the caller's first and last keep their values.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    first = dlg.m_tmFrom.date();
    last = dlg.m_tmTo.date();
    return true;
}
