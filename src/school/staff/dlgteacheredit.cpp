/*
 * Builds the teacher dialog, fills it from a TeacherRec by way of TeacherFormOf, and gives the
 * edited values back as a TeacherForm, leaving cache and server records unchanged. The constructor
 * calls Build before Load, because Load writes into the widgets. Load connects the role, scope and
 * branch signals after it has set the values, so loading does not set off their handlers.
 * m_defaultBranch ties the branch list, the scope combo and the default combo together:
 * FillDefaultBranches brings it back in line whenever one of the first two changes. OK passes
 * through accept, which keeps the dialog open while TeacherFormProblems returns text.
 */
#include "school/staff/dlgteacheredit.h"

#include "data/appcache.h"
#include "data/records/records_staff.h"
#include "data/store/staffstore.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "school/schoolservice.h"
#include "shell/session.h"
#include "ui/fieldlimits.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

QDateEdit* DatePicker(QWidget* parent)
{
    auto* picker = new QDateEdit(parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return picker;
}

// Looks the short name up in the session cache; without a cache, for an unknown id or for an entry
// without a record the result is an empty string.
QString BranchName(int id)
{
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(id) : nullptr;
    return branch && branch->branch ? branch->branch->lb_strShortName : QString();
}

} // namespace

CDlgTeacherEdit::CDlgTeacherEdit(const TeacherRec* rec, QWidget* parent)
    : QDialog(parent)
{
    Build();
    TeacherRec fresh;
    fresh.birthDay = QStringLiteral("1997-01-01");
    fresh.joinDate = ClockNow().date().toString(QStringLiteral("yyyy-MM-dd"));
    // -1 leaves the education combo unselected; 0 would preselect the first entry.
    fresh.uJiaoYuBeiJing = -1;
    // Must be set before Load, which reads it to choose the starting scope.
    m_adding = rec == nullptr;
    Load(rec ? *rec : fresh);
}

void CDlgTeacherEdit::Build()
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("教工编辑"));
    m_cardId = new QLineEdit(this);
    m_auto = new QCheckBox(QStringLiteral("自动生成"), this);
    m_name = new QLineEdit(this);
    m_sex = new QComboBox(this);
    m_sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    m_phone = new QLineEdit(this);
    m_idCard = new QLineEdit(this);
    m_birth = DatePicker(this);
    m_minZu = new QComboBox(this);
    m_minZu->setEditable(true);
    m_minZu->addItems({QStringLiteral("汉族"), QStringLiteral("回族"), QStringLiteral("蒙古族")});
    m_politics = new QComboBox(this);
    m_politics->setEditable(true);
    m_politics->addItems({QStringLiteral("群众"), QStringLiteral("团员"), QStringLiteral("共产党员")});
    m_education = new QComboBox(this);
    m_education->addItems(TeacherEducationTexts());
    m_join = DatePicker(this);
    m_addr = new QLineEdit(this);
    m_remark = new QPlainTextEdit(this);
    m_teaches = new QCheckBox(QStringLiteral("是否授课"), this);
    m_account = new QCheckBox(QStringLiteral("分配账号"), this);
    m_role = new QComboBox(this);
    m_scope = new QComboBox(this);
    m_scope->addItems({QStringLiteral("所有校区"), QStringLiteral("指定校区")});
    m_branches = new QListWidget(this);
    m_default = new QComboBox(this);
    LimitToColumn(m_cardId, "t_teacher", "strCardId");
    LimitToColumn(m_name, "t_teacher", "strName");
    LimitToColumn(m_phone, "t_teacher", "strPhone");
    LimitToColumn(m_idCard, "t_teacher", "strShenFenZheng");
    LimitToColumn(m_addr, "t_teacher", "strAddr");

    // Without a cache the role and branch lists stay empty. Form then returns role 0, so
    // TeacherFormProblems refuses an account with a login.
    if (Session().HasCache()) {
        for (const auto& role : Session().Cache().roles)
            m_role->addItem(role->strName, role->uId);
        for (const auto& [id, branch] : Session().Cache().branches) {
            auto* item = new QListWidgetItem(BranchName(id), m_branches);
            // The id goes into UserRole because the shown name may be empty or shared; every
            // lookup on this list goes by that id.
            item->setData(Qt::UserRole, id);
            // Leaving out ItemIsSelectable makes the rows tickable without being selectable.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }

    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(m_cardId, 1);
    numberRow->addWidget(m_auto);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("教工编号:"), numberRow);
    form->addRow(QStringLiteral("姓名:"), m_name);
    form->addRow(QStringLiteral("性别:"), m_sex);
    form->addRow(QStringLiteral("电话:"), m_phone);
    form->addRow(QStringLiteral("身份证号:"), m_idCard);
    form->addRow(QStringLiteral("出生日期:"), m_birth);
    form->addRow(QStringLiteral("民族:"), m_minZu);
    form->addRow(QStringLiteral("政治面貌:"), m_politics);
    form->addRow(QStringLiteral("教育背景:"), m_education);
    form->addRow(QStringLiteral("入司时间:"), m_join);
    form->addRow(QStringLiteral("地址:"), m_addr);
    form->addRow(QStringLiteral("备注:"), m_remark);
    auto* account = new QFormLayout;
    account->addRow(m_teaches);
    account->addRow(m_account);
    account->addRow(QStringLiteral("角色:"), m_role);
    account->addRow(QStringLiteral("分馆/校区:"), m_scope);
    account->addRow(m_branches);
    account->addRow(QStringLiteral("默认馆/校区:"), m_default);
    auto* columns = new QHBoxLayout;
    columns->addLayout(form, 1);
    columns->addLayout(account, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(OkCancelRow(this));

    // Unticking opens the number field for typing, and from then on TeacherFormProblems demands a
    // number.
    connect(m_auto, &QCheckBox::toggled, this, [this](bool on) { m_cardId->setEnabled(!on); });
    connect(m_account, &QCheckBox::toggled, this, &CDlgTeacherEdit::ShowAccountState);
    // editingFinished comes with Enter as well as with the loss of focus.
    connect(m_phone, &QLineEdit::editingFinished, this, &CDlgTeacherEdit::CheckPhone);
}

void CDlgTeacherEdit::Load(const TeacherRec& rec)
{
    const TeacherForm f = TeacherFormOf(rec);
    m_cardId->setText(f.cardId);
    m_name->setText(f.name);
    // Ticked for an edited account too. That does not cost it its number, because ApplyTeacherForm
    // drops the number for new accounts alone.
    m_auto->setChecked(true);
    m_cardId->setEnabled(false);
    // Name and number given: an existing account keeps its number.
    m_auto->setVisible(f.autoNumber);
    m_sex->setCurrentIndex(f.sex);
    m_phone->setText(f.phone);
    // Remembered so that CheckPhone does not report an existing account's own phone as a
    // duplicate.
    m_takenPhone = f.phone;
    m_idCard->setText(f.idCard);
    m_birth->setDate(f.birth);
    m_minZu->setCurrentText(f.minZu);
    m_politics->setCurrentText(f.politics);
    // Values outside the list, such as -1 or 9 with nine entries, select nothing, and Form then
    // returns -1.
    m_education->setCurrentIndex(f.education >= 0 && f.education < m_education->count() ? f.education : -1);
    m_join->setDate(f.join);
    m_addr->setText(f.addr);
    m_remark->setPlainText(f.remark);
    m_teaches->setChecked(f.teaches);
    m_account->setChecked(f.hasAccount);
    // The record's role is taken first, then refreshed from the cache if the combo lists it. The
    // call to OnRoleChosen is made by hand because its signal is not connected yet.
    m_roleId = f.roleId;
    m_roleName = f.roleName;
    m_roleValue = f.roleValue;
    m_role->setCurrentIndex(m_role->findData(f.roleId));
    if (m_role->currentIndex() >= 0)
        OnRoleChosen(m_role->currentIndex());
    // A new account starts with chosen branches (index 1); an existing one starts there if its
    // record names branches, otherwise with all branches (index 0).
    m_scope->setCurrentIndex(m_adding || f.someBranches ? 1 : 0);
    for (int i = 0; i < m_branches->count(); ++i) {
        QListWidgetItem* item = m_branches->item(i);
        if (BranchListHas(rec.strLibId, item->data(Qt::UserRole).toInt()))
            item->setCheckState(Qt::Checked);
    }
    // The order matters: the branch ticks are in place by now, and FillDefaultBranches looks for
    // this id among them. A default that is not among the ticked branches gives way to the first
    // ticked one.
    m_defaultBranch = f.defaultBranch;
    FillDefaultBranches();
    ShowAccountState();

    // Load may run once per dialog; a second run would connect these handlers twice.
    connect(m_role, &QComboBox::currentIndexChanged, this, &CDlgTeacherEdit::OnRoleChosen);
    connect(m_scope, &QComboBox::currentIndexChanged, this, &CDlgTeacherEdit::OnScopeChanged);
    connect(m_branches, &QListWidget::itemChanged, this, &CDlgTeacherEdit::FillDefaultBranches);
    // activated fires for the user's choice and not for changes made by code, so the clear and
    // refill in FillDefaultBranches cannot overwrite m_defaultBranch through this handler.
    connect(m_default, &QComboBox::activated, this,
            [this](int index) { m_defaultBranch = m_default->itemData(index).toInt(); });
}

// Ticks survive while the list is disabled or hidden. Form still returns them, and
// TeacherBranchList ignores them when the scope is all branches.
void CDlgTeacherEdit::ShowAccountState()
{
    const bool on = m_account->isChecked();
    m_role->setEnabled(on);
    m_scope->setEnabled(on);
    m_branches->setEnabled(on);
    const bool some = m_scope->currentIndex() == 1;
    m_branches->setVisible(some);
    if (!some)
        return;
    for (int i = 0; i < m_branches->count(); ++i) {
        QListWidgetItem* item = m_branches->item(i);
        if (item->data(Qt::UserRole).toInt() == m_defaultBranch && item->checkState() != Qt::Checked)
            item->setCheckState(Qt::Checked);
    }
}

// Copies id, name and value from the cached role, since the combo holds just name and id while
// Form needs all three. A cleared selection or an id missing from the cache leaves the former
// values in place.
void CDlgTeacherEdit::OnRoleChosen(int index)
{
    if (index < 0 || !Session().HasCache())
        return;
    const int id = m_role->itemData(index).toInt();
    for (const auto& role : Session().Cache().roles) {
        if (role->uId == id) {
            m_roleId = role->uId;
            m_roleName = role->strName;
            m_roleValue = role->strValue;
            return;
        }
    }
}

void CDlgTeacherEdit::OnScopeChanged()
{
    // The default is settled for the new scope first, because ShowAccountState compares the list
    // with m_defaultBranch.
    FillDefaultBranches();
    ShowAccountState();
}

// The ids come in list order, which is the cache's order, whatever order the user ticked them in.
std::vector<int> CDlgTeacherEdit::TickedBranches() const
{
    std::vector<int> ids;
    for (int i = 0; i < m_branches->count(); ++i)
        if (m_branches->item(i)->checkState() == Qt::Checked)
            ids.push_back(m_branches->item(i)->data(Qt::UserRole).toInt());
    return ids;
}

// Rebuilds the default combo from the ticked branches (scope 1) or from all cached ones, and keeps
// the present default if it is still offered. Example: default 7 under all branches, then a switch
// to chosen branches with 3 and 5 ticked: 7 is not found, so the default becomes 3.
void CDlgTeacherEdit::FillDefaultBranches()
{
    std::vector<int> ids;
    if (m_scope->currentIndex() == 1) {
        ids = TickedBranches();
    } else if (Session().HasCache()) {
        for (const auto& [id, branch] : Session().Cache().branches)
            ids.push_back(id);
    }
    m_default->clear();
    for (int id : ids)
        m_default->addItem(BranchName(id), id);
    const int at = m_default->findData(m_defaultBranch);
    if (at >= 0) {
        m_default->setCurrentIndex(at);
        return;
    }
    // With nothing to offer the default is 0 and the combo shows no selection.
    m_defaultBranch = ids.empty() ? 0 : ids.front();
    m_default->setCurrentIndex(ids.empty() ? -1 : 0);
}

// Warns and moves the focus back, but does not hold up OK; a duplicate met while saving is
// reported by StoreFailureOf.
void CDlgTeacherEdit::CheckPhone()
{
    const QString phone = m_phone->text().trimmed();
    // The m_adding test is needed: a new account's m_takenPhone is empty, so an empty phone would
    // count as unchanged and skip the message below.
    if (!m_adding && phone == m_takenPhone)
        return;
    if (phone.isEmpty()) {
        ShowMessageBox(QStringLiteral("手机号必须正确填写，且不允许重复"), QStringLiteral("手机号为空"), MB_OK);
        m_phone->setFocus();
        return;
    }
    int taken = 0;
    // The lambda returns 0 whatever the lookup says: the answer travels in `taken`, and
    // `connected` tells whether the server was reached.
    if (!CSchoolService(this, m_openStore).Read([&](CDBRemote& store) {
            taken = CStaffStore(store).HasTeacherPhone(phone);
            return 0;
        }).connected) {
        ShowMessageBox(QStringLiteral("连接服务器失败（可能是网速太慢）"), kErrorCaption, MB_OK);
        return;
    }
    if (taken == 1) {
        ShowMessageBox(QStringLiteral("手机号重复，请填写正确的手机号码"), QStringLiteral("手机号重复"), MB_OK);
        m_phone->setFocus();
    }
}

TeacherForm CDlgTeacherEdit::Form() const
{
    TeacherForm f;
    f.autoNumber = m_auto->isChecked();
    f.cardId = m_cardId->text().trimmed();
    f.name = m_name->text().trimmed();
    f.sex = m_sex->currentIndex() < 0 ? 0 : m_sex->currentIndex();
    f.phone = m_phone->text().trimmed();
    f.idCard = m_idCard->text();
    f.birth = m_birth->date();
    f.minZu = m_minZu->currentText();
    f.politics = m_politics->currentText();
    f.education = m_education->currentIndex();
    f.join = m_join->date();
    f.addr = m_addr->text();
    f.remark = m_remark->toPlainText();
    f.teaches = m_teaches->isChecked();
    f.hasAccount = m_account->isChecked();
    // m_roleId can still hold a role that the combo does not list; 0 makes TeacherFormProblems ask
    // for a role.
    f.roleId = m_role->currentIndex() >= 0 ? m_roleId : 0;
    f.roleName = m_roleName;
    f.roleValue = m_roleValue;
    f.someBranches = m_scope->currentIndex() == 1;
    f.branchIds = TickedBranches();
    f.defaultBranch = m_defaultBranch;
    return f;
}

// The base accept closes the dialog, so it is called once the form has no problems left;
// RunTeacherEditor reads Form after that.
void CDlgTeacherEdit::accept()
{
    const QString problems = TeacherFormProblems(Form());
    if (!problems.isEmpty()) {
        ShowMessageBox(problems, kErrorCaption, MB_OK);
        return;
    }
    QDialog::accept();
}
