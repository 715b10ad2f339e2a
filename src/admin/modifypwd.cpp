#include "admin/modifypwd.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/passwordhash.h"
#include "data/textutil.h"
#include "shell/session.h"
#include "ui/qtdialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

const QString kCaption = QStringLiteral("提示");

// The account's hash as the server holds it now; false when it cannot be read.
bool ReadStoredHash(CDBRemote& store, const TeacherRec& user, std::string& hash)
{
    QString text;
    if (store.ReadTeacherPasswordHash(user.uCompId, user.uTeacherId, text) != 0)
        return false;
    hash = text.toStdString();
    return true;
}

} // namespace

PwdChangeStep CheckPasswordChange(const QString& oldPwd, const QString& newPwd, const QString& confirm,
                                  const std::string& storedHash)
{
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
    if (newPwd.isEmpty() || newPwd != confirm) {
        MsgBox(QStringLiteral("新密码两次输入的不一致,或者密码为空，请重新输入！"), kCaption, MB_OK);
        if (focus)
            *focus = 3;
        return false;
    }
    auto store = OpenRemoteStore();
    if (!store) {
        // Closing without a word would look like a change.
        MsgBox(QStringLiteral("连接服务器失败（可能是网速太慢）"), kCaption, MB_OK);
        return true;
    }
    const QString failed = QStringLiteral("修改失败，原因：");
    std::string hash;
    if (!ReadStoredHash(*store, Session().User(), hash)) {
        MsgBox(failed + store->GetLastErrorText(), kCaption, MB_OK);
        return true;
    }
    switch (CheckPasswordChange(oldPwd, newPwd, confirm, hash)) {
    case PwdChangeStep::Mismatch:
        break; // handled above
    case PwdChangeStep::WrongOld:
        MsgBox(QStringLiteral("修改密码必须先输入原始密码!\r\n原始密码输入错误，请重新输入！"), kCaption, MB_OK);
        if (focus)
            *focus = 1;
        return false;
    case PwdChangeStep::Unchanged:
        // The store refuses it without a reason of its own.
        MsgBox(failed + QStringLiteral("新密码与原密码相同"), kCaption, MB_OK);
        return true;
    case PwdChangeStep::Write:
        break;
    }
    TeacherRec rec;
    rec.CopyFrom(Session().User());
    rec.uTeacherId = Session().User().uTeacherId;
    rec.uCompId = Session().User().uCompId;
    rec.strPwd = newPwd;
    if (store->SetTeacherPassword(rec, hash) != 0) {
        QString reason = store->GetLastErrorText();
        if (reason.isEmpty())
            reason = QStringLiteral("账号不存在");
        MsgBox(failed + reason, kCaption, MB_OK);
        return true;
    }
    // The logged-in state keeps no hash; the typed password stays in memory only (lock screen).
    Session().SetTypedPassword(newPwd);
    MsgBox(QStringLiteral("修改成功"), kCaption, MB_OK);
    return true;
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
