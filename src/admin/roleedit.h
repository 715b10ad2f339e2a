#pragma once
// The role editor (dialog "角色添加") and the rules it applies: the trimmed name and the
// 200-character rights string built from its check list.

#include "data/records/records_staff.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// Length of every rights string a role is saved with.
inline constexpr int kRightsLength = 200;

// One item of a rights check list: the right's position and whether it is ticked.
struct RightCheck {
    int id = 0;
    bool checked = false;
};

// 200 '0's, then for each of the first 200 items the character at its id becomes '1' or '0';
// ids outside 0..199 change nothing.
QString BuildRightsString(const std::vector<RightCheck>& items);

// Whether the role shows the right ticked: role 1 holds all; otherwise '1' at the right's
// position, a position beyond the string counting as '0'.
bool RoleShowsRight(const RoleRec& role, int rightId);

class CDlgUsrRoleEdit : public QDialog {
    Q_OBJECT

public:
    // Edits the role in place on OK; with null a new role is made, which the caller takes
    // with TakeNewRole after OK.
    explicit CDlgUsrRoleEdit(RoleRec* role, QWidget* parent = nullptr);
    ~CDlgUsrRoleEdit() override;

    std::unique_ptr<RoleRec> TakeNewRole() { return std::move(m_newRole); }

    QLineEdit* NameEdit() const { return m_nameEdit; }
    QListWidget* RightsList() const { return m_rightsList; }
    QCheckBox* SelectAllBox() const { return m_selectAll; }
    QPushButton* SaveButton() const { return m_saveButton; }

public slots:
    void accept() override;
    void reject() override;

private:
    void FillRights();
    void OnItemClicked(QListWidgetItem* item);
    void OnSelectAll(bool on);

    RoleRec* m_role = nullptr;
    std::unique_ptr<RoleRec> m_newRole;
    bool m_isNew = false;
    int m_companyId = 0;
    QLineEdit* m_nameEdit = nullptr;
    QListWidget* m_rightsList = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QPushButton* m_saveButton = nullptr;
};
