/*
 * Lets the logged-in user change their own password in a modal form. accept() passes the three
 * typed texts through ChangeOwnPassword to CAdminService and closes the form only when that
 * returns true; otherwise it moves the cursor to a field. CheckPasswordChange decides the outcome
 * from the texts and a stored hash alone, and writes nothing itself.
 */
#include "admin/modifypwd.h"

#include "data/appcache.h"
#include "admin/adminservice.h"
#include "data/passwordhash.h"
#include "data/text/textutil.h"
#include "shell/session.h"
#include "ui/qtdialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

PwdChangeStep CheckPasswordChange(const QString& oldPwd, const QString& newPwd, const QString& confirm,
                                  const std::string& storedHash)
{
    // The order decides which result wins: an empty new password is a Mismatch even when the old
    // one is wrong, and a new password equal to a wrong old one gives WrongOld, not Unchanged.
    if (newPwd.isEmpty() || newPwd != confirm)
        return PwdChangeStep::Mismatch;
    if (!VerifyPassword(oldPwd, storedHash))
        return PwdChangeStep::WrongOld;
    if (newPwd == oldPwd)
        return PwdChangeStep::Unchanged;
    return PwdChangeStep::Write;
}

bool ChangeOwnPassword(const QString& oldPwd, const QString& newPwd, const QString& confirm, int* focus)
{
    return CAdminService().ChangeOwnPassword(oldPwd, newPwd, confirm, focus);
}

CDlgModifyPwd::CDlgModifyPwd(QWidget* parent)
    : QDialog(parent), m_user(new QLabel(Session().User().strName, this)), m_old(new QLineEdit(this)),
      m_new(new QLineEdit(this)), m_confirm(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("当前用户密码修改"));
    ApplyWindowBackground(this);
    for (QLineEdit* e : {m_old, m_new, m_confirm})
        e->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("当前用户:"), m_user);
    form->addRow(QStringLiteral("原始密码:"), m_old);
    form->addRow(QStringLiteral("新密码:"), m_new);
    form->addRow(QStringLiteral("确认新密码:"), m_confirm);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgModifyPwd::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgModifyPwd::reject);
    form->addRow(buttons);
}

void CDlgModifyPwd::accept()
{
    // Only 1 selects the old password's field; 3 and the untouched 0 both lead to the
    // confirmation.
    int focus = 0;
    if (ChangeOwnPassword(m_old->text(), m_new->text(), m_confirm->text(), &focus)) {
        QDialog::accept();
        return;
    }
    (focus == 1 ? m_old : m_confirm)->setFocus();
}

void RunModifyPwdDialog(QWidget* parent)
{
    CDlgModifyPwd dlg(parent);
    dlg.exec();
}
