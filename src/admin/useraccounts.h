#pragma once
// The old user accounts (table users): the list page CDlgUsrManage and the editor
// CDlgUsrEdit. No window of the program opens them; they are kept ready to be offered.

#include "admin/rolemanage.h"
#include "data/records/records_teacher.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// What the editor holds when it saves.
struct UserForm {
    QString name;     // account name
    QString nickName; // the person's name
    QString phone;
    const RoleRec* role = nullptr;
    bool disabled = false;
    bool someBranches = false; // "指定校区"
    std::vector<int> branchIds; // the ticked branches
};

// The editor's save: checks, then the store. Stay keeps the dialog open.
class UserSaver {
public:
    enum Result { Stay, Done };

    UserSaver(int companyId, QString initialPassword, RoleActions::StoreOpener openStore = {});
    // Changes the cached `user` (through the session), or (null) makes a new account that
    // TakeNewUser hands over.
    Result Save(const UserForm& form, const UserRec* user);
    std::unique_ptr<UserRec> TakeNewUser() { return std::move(m_newUser); }

private:
    int m_companyId;
    QString m_initialPassword;
    RoleActions::StoreOpener m_openStore;
    std::unique_ptr<UserRec> m_newUser;
};

class CDlgUsrEdit : public QDialog {
    Q_OBJECT

public:
    // The initial password is the configured one of the program (there is no built-in value).
    CDlgUsrEdit(const UserRec* user, QString initialPassword, QWidget* parent = nullptr);
    ~CDlgUsrEdit() override;

    void SetStoreOpener(RoleActions::StoreOpener openStore) { m_openStore = std::move(openStore); }
    // The stored or failed new account after OK (uId 0 when it was not stored).
    std::unique_ptr<UserRec> TakeNewUser() { return std::move(m_newUser); }

    QLineEdit* NameEdit() const { return m_nameEdit; }
    QLineEdit* NickEdit() const { return m_nickEdit; }
    QLineEdit* PhoneEdit() const { return m_phoneEdit; }
    QComboBox* RoleCombo() const { return m_roleCombo; }
    QComboBox* BranchMode() const { return m_branchMode; }
    QListWidget* BranchList() const { return m_branchList; }
    QListWidget* RightsList() const { return m_rightsList; }

public slots:
    void accept() override;

private:
    void ShowRoleRights();
    void OnBranchMode(int index);
    void OnQuickAddRole();
    UserForm Form() const;

    const UserRec* m_user = nullptr;
    QString m_initialPassword;
    int m_companyId = 0;
    RoleActions::StoreOpener m_openStore;
    std::unique_ptr<UserRec> m_newUser;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_pwdEdit = nullptr;
    QLineEdit* m_nickEdit = nullptr;
    QLineEdit* m_phoneEdit = nullptr;
    QComboBox* m_roleCombo = nullptr;
    QCheckBox* m_disabled = nullptr;
    QComboBox* m_branchMode = nullptr;
    QListWidget* m_branchList = nullptr;
    QListWidget* m_rightsList = nullptr;
};

class CDlgUsrManage : public QWidget {
    Q_OBJECT

public:
    CDlgUsrManage(QString initialPassword, QWidget* parent = nullptr);
    ~CDlgUsrManage() override;

    QListWidget* UsersList() const { return m_usersList; }
    QListWidget* RightsList() const { return m_rightsList; }

protected:
    bool event(QEvent* e) override;

private:
    void FillLists();
    void FillUsers();
    void ShowRights();
    void OnAdd();
    void OnEdit();
    const UserRec* SelectedUser() const;

    QString m_initialPassword;
    bool m_filled = false; // the lists came in (UM_LOAD_DONE); the notices redraw them from then on
    QListWidget* m_usersList = nullptr;
    QListWidget* m_rightsList = nullptr;
};

// The users list page (no command opens it); it fills on UM_LOAD_DONE from the cache.
std::unique_ptr<QWidget> CreateUsrManagePage(QWidget* parent, const QString& initialPassword);
