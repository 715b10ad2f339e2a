/*
 * Shows the company's roles beside the rights of the selected one and lets the user add, change
 * and delete roles. Shortly after the dialog is built, a worker fetches the lists the session
 * cache lacks and posts them back. The dialog's event handler moves them into the session and then
 * posts UM_LOAD_DONE on to the page, which fills itself from the cache. Edits go through
 * RoleActions, and the session's notices redraw the page. The list items hold addresses of cached
 * role records, so the list must be rebuilt whenever the roles change.
 */
#include "admin/usrsettings.h"

#include "admin/adminservice.h"
#include "admin/roleedit.h"
#include "data/appcache.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "ui/lumtabctrl.h"
#include "ui/qtdialogs.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Builds the default editor callback. A new role is edited with a null record and copied into role
// after OK; for an existing one the dialog gets the record's own address, so nothing is copied
// back here. False means the user cancelled.
RoleActions::Editor DialogEditor(QWidget* parent)
{
    return [parent](RoleRec& role, bool isNew) {
        CDlgUsrRoleEdit dlg(isNew ? nullptr : &role, parent);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        if (isNew)
            role = *dlg.TakeNewRole();
        return true;
    };
}

// The worker's own copies, handed to the window with UM_LOAD_DONE (1, 0).
using RoleLoad = CAdminService::RoleLists;

} // namespace

CDlgUsrRoleManage::CDlgUsrRoleManage(QWidget* parent)
    : QWidget(parent)
{
    ApplyWindowBackground(this);
    if (Session().HasCache())
        m_companyId = Session().Cache().companyId;
    m_editor = DialogEditor(this);

    m_rolesList = new QListWidget(this);
    m_rightsList = new QListWidget(this);
    auto* add = new QPushButton(QStringLiteral("添加"), this);
    auto* edit = new QPushButton(QStringLiteral("编辑"), this);
    auto* remove = new QPushButton(QStringLiteral("删除"), this);

    auto* lists = new QHBoxLayout;
    lists->addWidget(m_rolesList, 1);
    lists->addWidget(m_rightsList, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &CDlgUsrRoleManage::OnAdd);
    connect(edit, &QPushButton::clicked, this, &CDlgUsrRoleManage::OnChange);
    connect(remove, &QPushButton::clicked, this, &CDlgUsrRoleManage::OnDelete);
    connect(m_rolesList, &QListWidget::itemDoubleClicked, this, &CDlgUsrRoleManage::OnChange);
    // After the selection has moved: a mouse press makes the row current before it selects it.
    connect(m_rolesList, &QListWidget::itemSelectionChanged, this, &CDlgUsrRoleManage::ShowRights);
    // Once filled, the lists follow the session's roles and rights, the selected role kept.
    connect(&Session(), &CSession::rolesChanged, this, [this] {
        if (m_filled)
            FillRoles();
    });
    connect(&Session(), &CSession::rightsChanged, this, [this] {
        if (m_filled) {
            FillRights();
            ShowRights();
        }
    });
}

CDlgUsrRoleManage::~CDlgUsrRoleManage() = default;

void CDlgUsrRoleManage::SetEditor(RoleActions::Editor editor) { m_editor = std::move(editor); }

void CDlgUsrRoleManage::SetStoreOpener(RoleActions::StoreOpener openStore) { m_openStore = std::move(openStore); }

// Built anew for each command, so an editor or store opener set later is used from the next
// command on.
RoleActions CDlgUsrRoleManage::Actions() { return RoleActions(m_companyId, m_editor, m_openStore); }

bool CDlgUsrRoleManage::event(QEvent* e)
{
    // The page does not look at the message's parameters: the message just says that the cache is
    // ready to be read.
    if (e->type() == UmEvent::EventType() && static_cast<UmEvent*>(e)->Msg() == UM_LOAD_DONE) {
        FillLists();
        return true;
    }
    return QWidget::event(e);
}

void CDlgUsrRoleManage::FillLists()
{
    if (!Session().HasCache())
        return;
    // Set before the filling; until then the session's notices are ignored, so lists that are put
    // into the cache one after the other do not draw a half-filled page.
    m_filled = true;
    FillRights();
    m_rolesList->clear();
    FillRoles();
}

// Rebuilds the rights with every box unticked, so a caller must let ShowRights run afterwards to
// tick those of the selected role.
void CDlgUsrRoleManage::FillRights()
{
    m_rightsList->setUpdatesEnabled(false);
    m_rightsList->clear();
    for (const auto& right : Session().Cache().rights) {
        auto* item = new QListWidgetItem(right->strDesc, m_rightsList);
        item->setData(Qt::UserRole, right->uId);
        // Shown only: the boxes follow the selected role.
        item->setFlags(Qt::NoItemFlags);
        item->setCheckState(Qt::Unchecked);
    }
    m_rightsList->setUpdatesEnabled(true);
}

void CDlgUsrRoleManage::FillRoles()
{
    // The record tells the roles apart (a company role may share its id with a built-in one);
    // the address of the one selected is only compared, never read.
    const RoleRec* selected = SelectedRole();
    // Clearing and reselecting would each fire itemSelectionChanged; the signals are held back and
    // ShowRights runs once at the end.
    const QSignalBlocker quiet(m_rolesList);
    m_rolesList->clear();
    for (const auto& role : Session().Cache().roles) {
        auto* item = new QListWidgetItem(role->strName, m_rolesList);
        item->setData(Qt::UserRole, QVariant::fromValue(role.get()));
        if (role.get() == selected) {
            m_rolesList->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    ShowRights();
}

RoleRec* CDlgUsrRoleManage::SelectedRole() const
{
    const QListWidgetItem* item = m_rolesList->currentItem();
    // The current item alone is not enough: a row can be current without being selected, and then
    // no role counts as chosen.
    if (!item || !item->isSelected())
        return nullptr;
    // The type asked for must be the pointer type stored by FillRoles, or the QVariant yields
    // null.
    return item->data(Qt::UserRole).value<RoleRec*>();
}

void CDlgUsrRoleManage::ShowRights()
{
    const RoleRec* role = SelectedRole();
    if (!role)
        return;
    for (int i = 0; i < m_rightsList->count(); ++i) {
        QListWidgetItem* item = m_rightsList->item(i);
        item->setCheckState(RoleShowsRight(*role, item->data(Qt::UserRole).toInt()) ? Qt::Checked : Qt::Unchecked);
    }
}

void CDlgUsrRoleManage::OnAdd()
{
    if (!Session().HasCache())
        return;
    // The session's notice brings the stored role into the list.
    Actions().Add();
}

void CDlgUsrRoleManage::OnChange()
{
    RoleRec* role = SelectedRole();
    if (!Session().HasCache() || !role)
        return;
    Actions().Change(role);
}

void CDlgUsrRoleManage::OnDelete()
{
    if (!Session().HasCache())
        return;
    const RoleRec* role = SelectedRole();
    // The row is noted before the deletion, because the redraw that follows it loses the
    // selection; -1 stands for no selected role.
    const int row = role ? m_rolesList->currentRow() : -1;
    if (!Actions().Delete(role))
        return;
    // The notice took the role out of the list; the entry at its row is selected.
    const int next = RowAfterDelete(row, m_rolesList->count());
    if (next >= 0)
        m_rolesList->setCurrentRow(next);
}

CDlgUsrSettings::CDlgUsrSettings(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("角色管理"));
    if (Session().HasCache())
        m_companyId = Session().Cache().companyId;
    m_tabs = new CLumTabCtrl(this, false);
    m_rolePage = new CDlgUsrRoleManage(m_tabs);
    m_tabs->addTab(m_rolePage, QStringLiteral("角色管理"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    resize(640, 480);
    // The delay lets the dialog appear before the loading starts. With this as context, the call
    // is dropped if the dialog is destroyed first.
    QTimer::singleShot(50, this, &CDlgUsrSettings::StartLoad);
}

CDlgUsrSettings::~CDlgUsrSettings() = default;

// Loads just the lists that are empty. If both are there, the same message is posted without a
// payload, so the page is filled along one path in either case.
void CDlgUsrSettings::StartLoad()
{
    if (!Session().HasCache())
        return;
    // The lists are loaded once per run; the worker never reads the cache itself.
    const bool needRights = Session().Cache().rights.empty();
    const bool needRoles = Session().Cache().roles.empty();
    if (!needRights && !needRoles) {
        PostUm(this, UM_LOAD_DONE, 1, 0);
        return;
    }
    // The dialog may be closed while the worker runs, so the worker gets the window's handle and
    // plain values, not a pointer to the dialog.
    const WindowHandle owner = m_registration.Handle();
    const int companyId = m_companyId;
    StartWorker([owner, companyId, needRights, needRoles] {
        auto load = std::make_shared<RoleLoad>();
        if (!CAdminService().LoadRoleLists(companyId, needRights, needRoles, *load))
            return;
        PostUm(owner, UM_LOAD_DONE, 1, 0, load);
    });
}

bool CDlgUsrSettings::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QDialog::event(e);
    const auto* um = static_cast<UmEvent*>(e);
    // WParam 1 marks the dialog's own message, sent by StartLoad; anything else goes to the base
    // class.
    if (um->Msg() != UM_LOAD_DONE || um->WParam() != 1)
        return QDialog::event(e);
    // The payload is absent when nothing had to be loaded. Each list is tested for emptiness
    // again, since it may have been filled while the worker ran, and replacing it would discard
    // records already in use.
    if (const auto* load = um->PayloadAs<std::shared_ptr<RoleLoad>>(); load && Session().HasCache()) {
        if ((*load)->loadedRights && Session().Cache().rights.empty())
            Session().ReplaceRights(std::move((*load)->rights));
        if ((*load)->loadedRoles && Session().Cache().roles.empty())
            Session().ReplaceRoles(std::move((*load)->roles));
    }
    PostUm(m_rolePage, UM_LOAD_DONE, 0, 0);
    return true;
}

void RunUsrSettingsDialog(QWidget* parent)
{
    CDlgUsrSettings dlg(parent);
    dlg.exec();
}
