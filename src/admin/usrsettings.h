#pragma once
// The roles window (dialog "角色管理", command 900 "btnUsr", right 81): a tab host whose one
// tab lists the company's roles and the rights of the selected one.

#include "admin/rolemanage.h"
#include "platform/messages.h"

#include <QDialog>
#include <QWidget>

class QListWidget;
class QPushButton;
class CLumTabCtrl;

class CDlgUsrRoleManage : public QWidget {
    Q_OBJECT

public:
    explicit CDlgUsrRoleManage(QWidget* parent = nullptr);
    ~CDlgUsrRoleManage() override;

    // Replaces the editor dialog (tests).
    void SetEditor(RoleActions::Editor editor);
    void SetStoreOpener(RoleActions::StoreOpener openStore);

    void OnAdd();
    void OnChange();
    void OnDelete();

    QListWidget* RolesList() const { return m_rolesList; }
    QListWidget* RightsList() const { return m_rightsList; }

protected:
    bool event(QEvent* e) override;

private:
    void FillLists();
    void FillRights();
    void FillRoles();
    void ShowRights();
    RoleRec* SelectedRole() const;
    RoleActions Actions();

    int m_companyId = 0;
    RoleActions::Editor m_editor;
    RoleActions::StoreOpener m_openStore;
    bool m_filled = false; // the lists came in (UM_LOAD_DONE); the notices redraw them from then on
    QListWidget* m_rolesList = nullptr;
    QListWidget* m_rightsList = nullptr;
};

class CDlgUsrSettings : public QDialog {
    Q_OBJECT

public:
    explicit CDlgUsrSettings(QWidget* parent = nullptr);
    ~CDlgUsrSettings() override;

    CDlgUsrRoleManage* RolePage() const { return m_rolePage; }

protected:
    bool event(QEvent* e) override;

private:
    void StartLoad();

    int m_companyId = 0;
    CLumTabCtrl* m_tabs = nullptr;
    CDlgUsrRoleManage* m_rolePage = nullptr;
    WindowRegistration m_registration{this};
};

// Command 900 "btnUsr": runs the roles window modally (the dispatcher checks right 81).
void RunUsrSettingsDialog(QWidget* parent);
