/*
 * Lists the accounts with their rights and lets them be added or edited. The management page opens
 * the edit dialog, whose accept() turns its widgets into a UserForm and hands it to UserSaver,
 * which checks the form and calls the admin service. A new account travels back through
 * TakeNewUser() to the page, which adds it to the session; the session's change signals then
 * redraw the lists. Combo and list items hold raw pointers to records owned by the session's
 * cache, so they are valid only as long as those records live.
 */
#include "admin/useraccounts.h"

#include "admin/adminservice.h"
#include "admin/roleedit.h"
#include "data/appcache.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/loggedinuser.h"
#include "shell/session.h"
#include "ui/fieldlimits.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Tested before adding and before editing an account.
constexpr int kRightUsers = 82;

// Rebuilds the list with each box unticked. Items carry the right's id for ShowRightsOf to look
// up, and have no item flags, so the user can neither select nor tick them.
void FillRightsList(QListWidget* list)
{
    list->clear();
    if (!Session().HasCache())
        return;
    for (const auto& right : Session().Cache().rights) {
        auto* item = new QListWidgetItem(right->strDesc, list);
        item->setData(Qt::UserRole, right->uId);
        item->setFlags(Qt::NoItemFlags);
        item->setCheckState(Qt::Unchecked);
    }
}

// Role 1 ticks every right; else '1' at the right's position of the rights string.
void ShowRightsOf(QListWidget* list, int roleId, const QString& value)
{
    // A temporary record with just the id and the rights string lets RoleShowsRight decide for
    // both a role and an account, which carries its own copy of its role's rights string.
    RoleRec role;
    role.uId = roleId;
    role.strValue = value;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        item->setCheckState(RoleShowsRight(role, item->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
    }
}

// The variant holds exactly the type T*, so FromData has to be called with the same T; a type that
// does not match reads back as null.
template <class T>
QVariant PointerData(T* p)
{
    return QVariant::fromValue(p);
}
template <class T>
T* FromData(const QVariant& v)
{
    return v.value<T*>();
}
} // namespace

UserSaver::UserSaver(int companyId, QString initialPassword, RoleActions::StoreOpener openStore)
    : m_companyId(companyId), m_initialPassword(std::move(initialPassword)), m_openStore(std::move(openStore))
{
}

// A null user means a new account, otherwise the given one is changed. Checks run in order and
// stop at the first problem with a message. Stay tells the dialog to remain open with its input,
// and Done is returned only once the service has accepted the write.
UserSaver::Result UserSaver::Save(const UserForm& form, const UserRec* user)
{
    if (form.name.isEmpty()) {
        ShowMessageBox(QStringLiteral(" 用户名必须填写 "), kTipCaption, MB_OK);
        return Stay;
    }
    if (form.nickName.isEmpty()) {
        ShowMessageBox(QStringLiteral("姓名必须填写 "), kTipCaption, MB_OK);
        return Stay;
    }
    if (form.phone.isEmpty()) {
        ShowMessageBox(QStringLiteral("电话必须填写 "), kTipCaption, MB_OK);
        return Stay;
    }
    if (!form.role) {
        ShowMessageBox(QStringLiteral("请选择用户角色 "), kTipCaption, MB_OK);
        return Stay;
    }
    // Stays empty when the account may use all branches; the dialog reads an empty text back as
    // that choice. For this reason choosing single branches without ticking one is refused above.
    QString libIds;
    if (form.someBranches) {
        if (form.branchIds.empty()) {
            ShowMessageBox(QStringLiteral("请选择相应的校区 "), kTipCaption, MB_OK);
            return Stay;
        }
        libIds = BranchListText(form.branchIds);
    }
    // A new account must not be stored without a password.
    if (!user && m_initialPassword.isEmpty()) {
        ShowMessageBox(QStringLiteral("没有设置初始密码"), QStringLiteral("添加用户失败"), MB_OK);
        return Stay;
    }
    // No parent window is passed, since this class has none; the store opener comes from the
    // caller.
    CAdminService service(nullptr, m_openStore);
    if (user) {
        // Working on a copy keeps the id, the password and other fields the form does not carry,
        // and leaves the original intact for the service to receive beside it.
        UserRec edited = *user;
        edited.strName = form.name;
        // Role id, name and rights string are copied together, because the management page shows
        // an account's rights from the account's own copy.
        edited.uRoleId = form.role->uId;
        edited.strRoleName = form.role->strName;
        edited.strRoleValue = form.role->strValue;
        edited.strNickName = form.nickName;
        edited.strPhone = form.phone;
        edited.uStatu = form.disabled ? 1 : 0;
        edited.strLibId = libIds;
        return service.SaveUserChange(*user, std::move(edited)) ? Done : Stay;
    }
    // The form's disabled mark is not carried over; the dialog keeps that box greyed out while
    // adding.
    auto rec = std::make_unique<UserRec>();
    rec->uCompId = m_companyId;
    rec->strName = form.name;
    rec->strPwd = m_initialPassword;
    rec->uRoleId = form.role->uId;
    rec->strRoleName = form.role->strName;
    rec->strRoleValue = form.role->strValue;
    rec->strNickName = form.nickName;
    rec->strPhone = form.phone;
    rec->strLibId = libIds;
    if (!service.AddUser(*rec))
        return Stay;
    // The typed password never stays in the record.
    if (rec->uId == 0)
        rec->strPwd.clear();
    // Set only after a successful add, so TakeNewUser() has nothing to give after a change to an
    // existing account.
    m_newUser = std::move(rec);
    return Done;
}

// One dialog for both cases: without a user it adds, with one it starts from that record and
// changes its captions. The user pointer is kept, so the record has to outlive the dialog.
CDlgUsrEdit::CDlgUsrEdit(const UserRec* user, QString initialPassword, QWidget* parent)
    : QDialog(parent), m_user(user), m_initialPassword(std::move(initialPassword))
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("用户添加"));
    if (Session().HasCache())
        m_companyId = Session().Cache().companyId;

    m_nameEdit = new QLineEdit(this);
    m_pwdEdit = new QLineEdit(this);
    // The initial password is a secret too: shown masked.
    m_pwdEdit->setEchoMode(QLineEdit::Password);
    m_pwdEdit->setText(m_initialPassword);
    // The field is for display; saving uses m_initialPassword and does not read it.
    m_pwdEdit->setEnabled(false);
    m_nickEdit = new QLineEdit(this);
    m_phoneEdit = new QLineEdit(this);
    // Input lengths follow the named columns of the users table.
    LimitToColumn(m_nameEdit, "users", "strName");
    LimitToColumn(m_nickEdit, "users", "strNickName");
    LimitToColumn(m_phoneEdit, "users", "strPhone");
    m_roleCombo = new QComboBox(this);
    auto* quickRole = new QPushButton(QStringLiteral("+"), this);
    m_disabled = new QCheckBox(QStringLiteral("停用"), this);
    m_branchMode = new QComboBox(this);
    m_branchMode->addItems({QStringLiteral("所有校区"), QStringLiteral("指定校区")});
    m_branchList = new QListWidget(this);
    m_rightsList = new QListWidget(this);
    auto* save = new QPushButton(QStringLiteral("添加"), this);
    save->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);

    auto* roleRow = new QHBoxLayout;
    roleRow->addWidget(m_roleCombo, 1);
    roleRow->addWidget(quickRole);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("账号:"), m_nameEdit);
    form->addRow(QStringLiteral("密码:"), m_pwdEdit);
    form->addRow(QStringLiteral("姓名:"), m_nickEdit);
    form->addRow(QStringLiteral("电话:"), m_phoneEdit);
    form->addRow(QStringLiteral("角色:"), roleRow);
    form->addRow(QString(), m_disabled);
    form->addRow(QStringLiteral("校区:"), m_branchMode);
    form->addRow(QString(), m_branchList);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* columns = new QHBoxLayout;
    columns->addLayout(form, 1);
    columns->addWidget(m_rightsList, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);

    // The lists are filled before the user's values are applied, since choosing the role and
    // ticking branches search through these items.
    FillRightsList(m_rightsList);
    if (Session().HasCache()) {
        for (const auto& role : Session().Cache().roles)
            m_roleCombo->addItem(role->strName, PointerData(role.get()));
        for (const auto& [id, branch] : Session().Cache().branches) {
            // An entry without a branch record still gets a line, with an empty name, and keeps
            // its id so it can be ticked.
            auto* item = new QListWidgetItem(branch->branch ? branch->branch->lb_strName : QString(), m_branchList);
            item->setData(Qt::UserRole, id);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    // A combo box selects its first item when it is filled. Clearing that makes the user choose a
    // role, and UserSaver refuses the form until one is chosen.
    m_roleCombo->setCurrentIndex(-1);

    if (m_user) {
        setWindowTitle(QStringLiteral("修改用户"));
        save->setText(QStringLiteral("修改"));
        m_nameEdit->setText(m_user->strName);
        m_disabled->setChecked(m_user->uStatu != 0);
        m_nickEdit->setText(m_user->strNickName);
        m_phoneEdit->setText(m_user->strPhone);
        // When the account's role is not in the list, nothing is selected and saving asks for a
        // role.
        for (int i = 0; i < m_roleCombo->count(); ++i) {
            if (FromData<RoleRec>(m_roleCombo->itemData(i))->uId == m_user->uRoleId) {
                m_roleCombo->setCurrentIndex(i);
                break;
            }
        }
        // An account may not change its own role.
        m_roleCombo->setEnabled(m_user->uId != Session().User().uTeacherId);
        for (int i = 0; i < m_branchList->count(); ++i) {
            QListWidgetItem* item = m_branchList->item(i);
            if (BranchListHas(m_user->strLibId, item->data(Qt::UserRole).toInt()))
                item->setCheckState(Qt::Checked);
        }
        // A stored list of branches selects the second mode, an empty one the first.
        m_branchMode->setCurrentIndex(m_user->strLibId.isEmpty() ? 0 : 1);
    } else {
        m_disabled->setEnabled(false);
    }
    // The signals are connected further down, so the branch list and the rights are brought into
    // line with the starting values by direct calls.
    OnBranchMode(m_branchMode->currentIndex());
    ShowRoleRights();

    connect(m_roleCombo, &QComboBox::currentIndexChanged, this, &CDlgUsrEdit::ShowRoleRights);
    connect(m_branchMode, &QComboBox::currentIndexChanged, this, &CDlgUsrEdit::OnBranchMode);
    connect(quickRole, &QPushButton::clicked, this, &CDlgUsrEdit::OnQuickAddRole);
    connect(save, &QPushButton::clicked, this, &CDlgUsrEdit::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgUsrEdit::reject);
}

CDlgUsrEdit::~CDlgUsrEdit() = default;

// With no role chosen it returns early and the ticks stay as they are.
void CDlgUsrEdit::ShowRoleRights()
{
    const int index = m_roleCombo->currentIndex();
    if (index < 0)
        return;
    const RoleRec* role = FromData<RoleRec>(m_roleCombo->itemData(index));
    ShowRightsOf(m_rightsList, role->uId, role->strValue);
}

// Hiding the list keeps its ticks, so switching to all branches and back loses nothing.
void CDlgUsrEdit::OnBranchMode(int index) { m_branchList->setVisible(index == 1); }

// Creates a role without leaving the account dialog. The new role is appended to the combo box,
// and the service's answer decides whether that happens.
void CDlgUsrEdit::OnQuickAddRole()
{
    if (!Session().HasCache())
        return;
    CDlgUsrRoleEdit dlg(nullptr, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    std::unique_ptr<RoleRec> role = dlg.TakeNewRole();
    role->strAddOper = Session().User().strName;
    // The item takes the pointer the service returns, because the local role is destroyed when
    // this method ends. Null adds nothing.
    if (RoleRec* added = CAdminService(this, m_openStore).QuickAddRole(*role))
        m_roleCombo->addItem(added->strName, PointerData(added));
}

// The role is null when none is selected. Ticked branches are collected even while their list is
// hidden, and UserSaver uses them only when someBranches is set.
UserForm CDlgUsrEdit::Form() const
{
    UserForm form;
    form.name = m_nameEdit->text();
    form.nickName = m_nickEdit->text();
    form.phone = m_phoneEdit->text();
    if (m_roleCombo->currentIndex() >= 0)
        form.role = FromData<RoleRec>(m_roleCombo->currentData());
    form.disabled = m_disabled->isChecked();
    form.someBranches = m_branchMode->currentIndex() == 1;
    for (int i = 0; i < m_branchList->count(); ++i) {
        const QListWidgetItem* item = m_branchList->item(i);
        if (item->checkState() == Qt::Checked)
            form.branchIds.push_back(item->data(Qt::UserRole).toInt());
    }
    return form;
}

// Replaces the default accept so the dialog closes only after a successful save.
void CDlgUsrEdit::accept()
{
    UserSaver saver(m_companyId, m_initialPassword, m_openStore);
    if (saver.Save(Form(), m_user) == UserSaver::Stay)
        return;
    // Null after a change to an existing account, which already has its record.
    m_newUser = saver.TakeNewUser();
    QDialog::accept();
}

// The page opens with empty lists; they are filled when the UM_LOAD_DONE event arrives.
CDlgUsrManage::CDlgUsrManage(QString initialPassword, QWidget* parent)
    : QWidget(parent), m_initialPassword(std::move(initialPassword))
{
    ApplyWindowBackground(this);
    m_usersList = new QListWidget(this);
    m_usersList->setViewMode(QListView::IconMode);
    m_usersList->setIconSize(QSize(32, 32));
    m_rightsList = new QListWidget(this);
    auto* add = new QPushButton(QStringLiteral("添加"), this);
    auto* edit = new QPushButton(QStringLiteral("编辑"), this);
    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    auto* refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setEnabled(false);

    auto* lists = new QHBoxLayout;
    lists->addWidget(m_usersList, 2);
    lists->addWidget(m_rightsList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {add, edit, remove, refresh})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &CDlgUsrManage::OnAdd);
    connect(edit, &QPushButton::clicked, this, &CDlgUsrManage::OnEdit);
    connect(m_usersList, &QListWidget::itemDoubleClicked, this, &CDlgUsrManage::OnEdit);
    // After the selection has moved: a mouse press makes the row current before it selects it.
    connect(m_usersList, &QListWidget::itemSelectionChanged, this, &CDlgUsrManage::ShowRights);
    // Once filled, the lists follow the session's accounts and rights, the selected account kept.
    connect(&Session(), &CSession::usersChanged, this, [this] {
        // Until the first load has found a cache, session signals are ignored. FillUsers reads the
        // cache without testing for it and relies on this guard.
        if (m_filled)
            FillUsers();
    });
    connect(&Session(), &CSession::rightsChanged, this, [this] {
        if (m_filled) {
            // Refilling drops the ticks, so the selected account's rights are shown again
            // afterwards.
            FillRightsList(m_rightsList);
            ShowRights();
        }
    });
}

CDlgUsrManage::~CDlgUsrManage() = default;

bool CDlgUsrManage::event(QEvent* e)
{
    // The type is compared first because the cast to UmEvent is valid only for that event type.
    if (e->type() == UmEvent::EventType() && static_cast<UmEvent*>(e)->Msg() == UM_LOAD_DONE) {
        FillLists();
        return true;
    }
    return QWidget::event(e);
}

namespace {
// The disabled mark goes before the role: a disabled account with role 1 gets the cancel icon.
// Otherwise role 1 has an icon of its own.
QIcon UserIcon(const UserRec& user)
{
    QStyle* style = QApplication::style();
    if (user.uStatu != 0)
        return style->standardIcon(QStyle::SP_DialogCancelButton);
    return style->standardIcon(user.uRoleId == 1 ? QStyle::SP_DialogYesButton : QStyle::SP_FileIcon);
}
} // namespace

void CDlgUsrManage::FillLists()
{
    // Clearing here also drops the selection, so a full load starts with no account chosen, unlike
    // FillUsers on its own, which keeps it.
    m_usersList->clear();
    FillRightsList(m_rightsList);
    if (!Session().HasCache())
        return;
    m_filled = true;
    FillUsers();
}

void CDlgUsrManage::FillUsers()
{
    // Accounts are told apart by their record; the address of the one selected is only
    // compared, never read.
    const UserRec* selected = SelectedUser();
    {
        // Clearing and reselecting would emit selection signals while the list is half built. They
        // are blocked in this scope, and ShowRights runs once after it.
        const QSignalBlocker quiet(m_usersList);
        m_usersList->clear();
        for (const auto& user : Session().Cache().users) {
            auto* item = new QListWidgetItem(UserIcon(*user), user->strNickName, m_usersList);
            item->setData(Qt::UserRole, PointerData(user.get()));
            if (user.get() == selected) {
                // Being current and being selected are separate states, and SelectedUser() asks
                // for both.
                m_usersList->setCurrentItem(item);
                item->setSelected(true);
            }
        }
    }
    ShowRights();
}

// A list can keep a current row after its selection is cleared; such a row counts as no selection
// and gives null.
const UserRec* CDlgUsrManage::SelectedUser() const
{
    const QListWidgetItem* item = m_usersList->currentItem();
    return item && item->isSelected() ? FromData<UserRec>(item->data(Qt::UserRole)) : nullptr;
}

// The ticks come from the account's own role id and rights string. With nothing selected, the
// previous ticks stay.
void CDlgUsrManage::ShowRights()
{
    if (const UserRec* user = SelectedUser())
        ShowRightsOf(m_rightsList, user->uRoleId, user->strRoleValue);
}

void CDlgUsrManage::OnAdd()
{
    if (!Session().HasCache() || !HasRight(kRightUsers, true))
        return;
    CDlgUsrEdit dlg(nullptr, m_initialPassword, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    std::unique_ptr<UserRec> user = dlg.TakeNewUser();
    // Only a record with a positive id goes into the session.
    if (!user || user->uId <= 0)
        return;
    // The session's notice brings the account into the list; it is selected.
    const UserRec* cached = Session().AddUser(*user);
    // The item is found by the address of the cached record that AddUser returned, not by name, so
    // two accounts with the same name are not confused. This needs the list to have been redrawn
    // by the time AddUser returns.
    for (int i = 0; i < m_usersList->count(); ++i)
        if (FromData<UserRec>(m_usersList->item(i)->data(Qt::UserRole)) == cached)
            m_usersList->setCurrentRow(i);
    m_usersList->setFocus();
}

void CDlgUsrManage::OnEdit()
{
    if (!HasRight(kRightUsers, true))
        return;
    // The pointer leads into the session's cache and is used by the dialog for as long as it is
    // open.
    const UserRec* user = SelectedUser();
    if (!user) {
        ShowMessageBox(QStringLiteral("请先选中要修改的用户！"), kTipCaption, MB_OK);
        return;
    }
    // The session's notice redraws the changed account.
    CDlgUsrEdit dlg(user, m_initialPassword, this);
    dlg.exec();
}

// Given a parent, Qt also deletes the page together with that parent, so the caller has to release
// the returned pointer or destroy the page before the parent goes.
std::unique_ptr<QWidget> CreateUsrManagePage(QWidget* parent, const QString& initialPassword)
{
    return std::make_unique<CDlgUsrManage>(initialPassword, parent);
}
