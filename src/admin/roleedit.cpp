/*
 * Edits a role's name and rights in a modal dialog and turns the check list into the rights string
 * that is stored. FillRights makes one entry per right in the session cache, with the right's id
 * as item data; for an existing role the constructor then ticks entries from its string. Clicks
 * change only the list, and accept is the one place that writes to the role. A new role is held by
 * the dialog until the caller takes it.
 */
#include "admin/roleedit.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/fieldlimits.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// An item's place in the list does not matter, only its id: a ticked item with id 3 sets the
// fourth character. If an id occurs twice, the later item decides. The range check also keeps the
// write inside the string.
QString BuildRightsString(const std::vector<RightCheck>& items)
{
    QString value(kRightsLength, QLatin1Char('0'));
    const size_t count = std::min<size_t>(items.size(), kRightsLength);
    for (size_t i = 0; i < count; ++i) {
        const RightCheck& item = items[i];
        if (item.id < 0 || item.id >= kRightsLength)
            continue;
        value[item.id] = item.checked ? QLatin1Char('1') : QLatin1Char('0');
    }
    return value;
}

bool RoleShowsRight(const RoleRec& role, int rightId)
{
    if (role.uId == 1)
        return true;
    return rightId >= 0 && rightId < role.strValue.size() && role.strValue.at(rightId) == QLatin1Char('1');
}

// m_isNew is fixed from the argument, since m_role is pointed at the dialog's own record later and
// is no longer null by then.
CDlgUsrRoleEdit::CDlgUsrRoleEdit(RoleRec* role, QWidget* parent)
    : QDialog(parent), m_role(role), m_isNew(role == nullptr)
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("角色添加"));
    m_companyId = Session().CompanyId();

    m_nameEdit = new QLineEdit(this);
    LimitToColumn(m_nameEdit, "roles", "strName");
    m_rightsList = new QListWidget(this);
    m_rightsList->setMinimumSize(320, 360);
    m_selectAll = new QCheckBox(QStringLiteral("全选"), this);
    m_saveButton = new QPushButton(QStringLiteral("添加"), this);
    m_saveButton->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("角色名称:"), this));
    nameRow->addWidget(m_nameEdit, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_selectAll);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_saveButton);
    buttonRow->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(m_rightsList, 1);
    layout->addLayout(buttonRow);

    connect(m_saveButton, &QPushButton::clicked, this, &CDlgUsrRoleEdit::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgUsrRoleEdit::reject);
    connect(m_rightsList, &QListWidget::itemClicked, this, &CDlgUsrRoleEdit::OnItemClicked);
    connect(m_selectAll, &QCheckBox::toggled, this, &CDlgUsrRoleEdit::OnSelectAll);

    // The list must be filled before the edit branch below, which only ticks entries that exist.
    FillRights();
    if (m_isNew) {
        m_newRole = std::make_unique<RoleRec>();
        m_role = m_newRole.get();
    } else {
        setWindowTitle(QStringLiteral("修改角色"));
        m_saveButton->setText(QStringLiteral("修改"));
        m_nameEdit->setText(m_role->strName);
        for (int i = 0; i < m_rightsList->count(); ++i) {
            QListWidgetItem* item = m_rightsList->item(i);
            const int id = item->data(Qt::UserRole).toInt();
            // A string shorter than the id counts as not ticked, so roles with short strings load
            // without reading past the end.
            const bool on = id >= 0 && id < m_role->strValue.size() && m_role->strValue.at(id) == QLatin1Char('1');
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
    }
}

CDlgUsrRoleEdit::~CDlgUsrRoleEdit() = default;

void CDlgUsrRoleEdit::FillRights()
{
    if (!Session().HasCache())
        return;
    for (const auto& right : Session().Cache().rights) {
        auto* item = new QListWidgetItem(right->strDesc, m_rightsList);
        item->setData(Qt::UserRole, right->uId);
        // The view must not toggle the box itself: a click anywhere on the item does it once.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
}

// Does the toggling that the item flags withhold from the view. Without it a click would change
// nothing.
void CDlgUsrRoleEdit::OnItemClicked(QListWidgetItem* item)
{
    if (item)
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Overwrites all ticks in both directions. It runs only when the box itself is toggled; single
// clicks do not update the box.
void CDlgUsrRoleEdit::OnSelectAll(bool on)
{
    for (int i = 0; i < m_rightsList->count(); ++i)
        m_rightsList->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Checks the trimmed name before anything is written, so a refused save leaves the role as it was
// and the dialog open. The rights string is built anew from the list, not patched.
void CDlgUsrRoleEdit::accept()
{
    const QString name = m_nameEdit->text().trimmed();
    if (name.isEmpty()) {
        ShowMessageBox(QStringLiteral("请重新填写角色名称"), QStringLiteral("角色名称不能为空"), MB_OK);
        return;
    }
    std::vector<RightCheck> checks;
    checks.reserve(m_rightsList->count());
    for (int i = 0; i < m_rightsList->count(); ++i) {
        const QListWidgetItem* item = m_rightsList->item(i);
        checks.push_back({item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked});
    }
    m_role->strName = name;
    m_role->strValue = BuildRightsString(checks);
    m_role->uCompId = m_companyId;
    QDialog::accept();
}

void CDlgUsrRoleEdit::reject()
{
    // Drops the unsaved record, so TakeNewRole gives null after a cancel. An existing role needs
    // no undoing, as nothing was written to it.
    m_newRole.reset();
    QDialog::reject();
}
