/*
 * Lets the user correct a deposit, a fee and an expiry date that the caller proposes. The public
 * members carry the values both ways: showEvent copies them into the editors, and accept copies
 * them back on OK. After a cancel they still hold what the caller set.
 */
#include "members/cards/dlgchangecard.h"

#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "ui/qtdialogs.h"
#include "ui/fieldlimits.h"

#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace {

// Both amounts share this range; without it QSpinBox would cut a value above 99 down to 99.
QSpinBox* AmountEdit(QWidget* parent)
{
    auto* edit = new QSpinBox(parent);
    edit->setRange(0, std::numeric_limits<int>::max());
    LimitToMoney(edit);
    return edit;
}

} // namespace

CDlgChangeCard::CDlgChangeCard(QWidget* parent)
    : QDialog(parent), m_editYaJin(AmountEdit(this)), m_editHuiFei(AmountEdit(this)), m_dateExp(new QDateEdit(this)),
      m_ok(new QPushButton(QStringLiteral("确定"), this))
{
    setWindowTitle(QStringLiteral("费用补交"));
    ApplyWindowBackground(this);
    m_dateExp->setDisplayFormat(kDayFormat);
    m_dateExp->setCalendarPopup(true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("补交押金:"), m_editYaJin);
    form->addRow(QStringLiteral("补交会费:"), m_editHuiFei);
    form->addRow(QStringLiteral("过期日期:"), m_dateExp);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(OkCancelRow(this, m_ok));
}

void CDlgChangeCard::showEvent(QShowEvent* event)
{
    // The caller's values, set after construction.
    m_editYaJin->setValue(static_cast<int>(m_uYaJin));
    m_editHuiFei->setValue(static_cast<int>(m_uHuiFei));
    // Only the first ten characters are parsed, so a time behind the day is dropped. Text that is
    // no valid day leaves the editor's own date.
    const QDate expiry = QDate::fromString(m_strExpDate.left(10), kDayFormat);
    if (expiry.isValid())
        m_dateExp->setDate(expiry);
    QDialog::showEvent(event);
}

int CDlgChangeCard::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgChangeCard::accept()
{
    // The editors start at 0, so the cast to unsigned cannot turn a negative number into a huge
    // one.
    m_uYaJin = static_cast<unsigned int>(m_editYaJin->value());
    m_uHuiFei = static_cast<unsigned int>(m_editHuiFei->value());
    m_strExpDate = m_dateExp->date().toString(kDayFormat);
    QDialog::accept();
}
