/*
 * Keeps a modal prompt open until the supplied check approves the typed text or the tries run out.
 * The OK button ends in accept(), which closes only on success or with LockedOut; Cancel ends in
 * reject(), which minimises and leaves exec() running.
 */
#include "app/dlgunlock.h"

#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "ui/qtdialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgUnlock::CDlgUnlock(PasswordCheck check, QWidget* parent) : QDialog(parent), m_check(std::move(check))
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("系统解锁"));

    m_pwdEdit = new QLineEdit(this);
    m_pwdEdit->setEchoMode(QLineEdit::Password);
    m_pwdEdit->setMinimumWidth(200);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("密码:"), this));
    row->addWidget(m_pwdEdit, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgUnlock::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgUnlock::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 12);
    layout->addLayout(row);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    m_pwdEdit->setFocus();
}

// A missing check counts as a wrong password. Wrong tries one and two report 2 and 1 chances left;
// the third reports 0 and then ends with LockedOut, a value distinct from QDialog's Accepted and
// Rejected.
void CDlgUnlock::accept()
{
    // The typed password lives only in the edit; it is wiped after every try.
    const bool right = m_check && m_check(m_pwdEdit->text());
    m_pwdEdit->clear();
    if (right) {
        QDialog::accept();
        return;
    }
    ++m_failCount;
    ShowMessageBox(QStringLiteral("你还有%1次机会").arg(kMaxTries - m_failCount), QStringLiteral("解锁失败（密码错误）"),
           MB_OK | MB_ICONERROR);
    if (m_failCount >= kMaxTries)
        done(LockedOut);
    else
        m_pwdEdit->setFocus();
}

// The base reject() is deliberately not called, as it would end exec() and lift the lock. QDialog
// also sends the window's close button through here.
void CDlgUnlock::reject()
{
    // The lock stays: the program goes to the task bar and comes back locked.
    if (m_minimise)
        m_minimise();
    else if (parentWidget())
        parentWidget()->window()->showMinimized();
    else
        showMinimized();
}
