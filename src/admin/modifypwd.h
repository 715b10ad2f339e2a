#pragma once
// The logged-in user's own password change.

#include <QDialog>
#include <QString>

#include <string>

class QLabel;
class QLineEdit;

// What the form does with the three typed texts, checked against the account's stored hash.
enum class PwdChangeStep {
    Mismatch,  // new and confirmation differ, or the new one is empty
    WrongOld,  // the old password does not match the hash
    Unchanged, // the new password is the old one
    Write,
};
PwdChangeStep CheckPasswordChange(const QString& oldPwd, const QString& newPwd, const QString& confirm,
                                  const std::string& storedHash);

// Changes the logged-in user's password on the server; the messages are the form's. Returns true
// when the form may close (done, or nothing more to try), false to keep it open, with
// *focus set to 1 (old) or 3 (confirmation).
bool ChangeOwnPassword(const QString& oldPwd, const QString& newPwd, const QString& confirm, int* focus);

class CDlgModifyPwd : public QDialog {
    Q_OBJECT

public:
    explicit CDlgModifyPwd(QWidget* parent = nullptr);
    void accept() override;

    QLineEdit* OldEdit() const { return m_old; }
    QLineEdit* NewEdit() const { return m_new; }
    QLineEdit* ConfirmEdit() const { return m_confirm; }

private:
    QLabel* m_user;
    QLineEdit* m_old;
    QLineEdit* m_new;
    QLineEdit* m_confirm;
};

// Command btnPwd (930), modal, no rights test.
void RunModifyPwdDialog(QWidget* parent);
