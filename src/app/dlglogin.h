#pragma once
// The login window: company, user name and password; the remembered logins in the
// account combo. The decisions are LoginFlow's; this window gathers and shows.

#include "app/loginflow.h"
#include "platform/messages.h"

#include <QDialog>

#include <memory>
#include <vector>

class CDBLocal;
class CLYComBox;
class QCheckBox;
class QLineEdit;
struct SavedLoginRec;

class CDlgLogin : public QDialog {
    Q_OBJECT

public:
    explicit CDlgLogin(QWidget* parent = nullptr);
    ~CDlgLogin() override;

    // Test and start-up access to the fields.
    QLineEdit* CompanyEdit() const { return m_company; }
    CLYComBox* AccountCombo() const { return m_account; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QCheckBox* RememberCheck() const { return m_remember; }
    LoginFlow& Flow() { return m_flow; }

    void OnOK();
    void OnAccountSelChange(int index);
    void OnDeleteSavedLogin(int index);

protected:
    bool event(QEvent* e) override;

private:
    void LoadSavedLogins();
    // The remembered logins read into m_saved, into the combo; the newest fills the fields.
    void ListSavedLogins();
    void FillFrom(const SavedLoginRec& rec);
    void SaveLogin(const QString& company, const QString& password, bool remember);

    QLineEdit* m_company = nullptr;
    CLYComBox* m_account = nullptr;
    QLineEdit* m_password = nullptr;
    QCheckBox* m_remember = nullptr;
    LoginFlow m_flow;
    std::unique_ptr<CDBLocal> m_pSavedLogins;
    // One record per combo item, in the combo's order.
    std::vector<std::unique_ptr<SavedLoginRec>> m_saved;
};
