/*
 * Shows the cached teachers as a list page and turns its buttons and context menu into changes of
 * staff accounts. Missing lists are read by a worker: StartLoad starts it, and event receives
 * UM_LOAD_DONE, moves the result into the session and fills the grid. Add and Edit run the editor
 * through m_runEditor and pass the form to the store functions in teacherlogic.cpp, while Remove
 * and OnOp ask for confirmation first. m_loading keeps a second load from starting before the
 * first has reported back.
 */
#include "school/staff/dlgteachermanage.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "school/staff/dlgteacheredit.h"
#include "school/setup/setupui.h"
#include "shell/loggedinuser.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QCursor>
#include <QMenu>

namespace {

// Default for m_runEditor. A cancelled dialog leaves `form` untouched.
bool RunTeacherEditor(const TeacherRec* rec, TeacherForm& form, QWidget* parent)
{
    CDlgTeacherEdit dlg(rec, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    form = dlg.Form();
    return true;
}

} // namespace

// Describe receives `this` before the base class is constructed, so it may store the pointer in
// its lambdas but must not use the object yet.
CDlgTeacherManage::CDlgTeacherManage(QWidget* parent)
    : CSetupListPage(Describe(this), {12, {2, 50, 2, 2}, false, false, -1, 0}, parent), m_menu(new QMenu(this)),
      m_runEditor(RunTeacherEditor)
{
    AddButtons({
        {QStringLiteral("添加"), [this] { OnAdd(); }},
        {QStringLiteral("修改"), [this] { OnEdit(); }, true},
        {QStringLiteral("删除"), [this] { OnDelete(); }, true},
        {QStringLiteral("解锁"), [this] { OnOp(TeacherOp::Unlock); }, true},
        {QStringLiteral("锁定"), [this] { OnOp(TeacherOp::Lock); }, true},
        {QStringLiteral("重置密码"), [this] { OnOp(TeacherOp::ResetPassword); }, true},
        {QStringLiteral("刷新"), [this] { OnRefresh(); }},
    });
    m_menu->addAction(QStringLiteral("修改"), this, &CDlgTeacherManage::OnEdit);
    m_menu->addAction(QStringLiteral("删除"), this, [this] { OnDelete(); });
    m_menu->addAction(QStringLiteral("解锁"), this, [this] { OnOp(TeacherOp::Unlock); });
    // The item says reset, so it resets.
    m_menu->addAction(QStringLiteral("重置密码"), this, [this] { OnOp(TeacherOp::ResetPassword); });

    connect(Grid(), &CFilterBarGridCtrl::gridClicked, this, [this](int, int) { UpdateRowButtons(); });
    connect(Grid(), &CFilterBarGridCtrl::gridRightClicked, this, [this](int, int) {
        UpdateRowButtons();
        // The menu items follow the selection alone; OnOp checks the right for its command itself.
        const bool selected = Grid()->GetCurSelRow() >= 0;
        for (QAction* action : m_menu->actions())
            action->setEnabled(selected);
        m_menu->popup(QCursor::pos());
    });
    FollowNotice(this, &CSession::teachersChanged);
    StartLoad();
}

CDlgTeacherManage::~CDlgTeacherManage() = default;

SetupListDescription<TeacherRec> CDlgTeacherManage::Describe(CDlgTeacherManage* self)
{
    SetupListDescription<TeacherRec> d;
    d.columns = TeacherListColumns();
    d.rowColor = TeacherRowColor;
    // The map is fetched from the session at each call, which also covers a session without a
    // cache.
    d.FromMap([] { return Session().HasCache() ? &Session().Cache().teachers : nullptr; },
              [](const TeacherRec& r) { return r.uTeacherId; });
    d.addRight = kRightTeacherAdd;
    d.modifyRight = kRightTeacherEdit;
    d.deleteRight = kRightTeacherDelete;
    d.hasRight = [](int right) { return HasRight(right, true); };
    d.modifyPick = {QStringLiteral("请先选中你要修改的教工"), kTipCaption, {}, {}};
    d.deletePick = {QStringLiteral("请先选中要删除的教工"), kTipCaption, {}, {}};
    d.add = [self](QWidget*) { return self->Add(); };
    d.modify = [self](TeacherRec& rec, QWidget*) { return self->Edit(rec); };
    d.remove = [self](TeacherRec& rec, QWidget*) { return self->Remove(rec); };
    return d;
}

// ---- the list ----

void CDlgTeacherManage::StartLoad()
{
    // A running load blocks another until event clears m_loading.
    if (!Session().HasCache() || m_loading)
        return;
    m_loading = true;
    const WindowHandle owner = m_registration.Handle();
    const AppCache& cache = Session().Cache();
    const int companyId = cache.companyId;
    // Empty lists are read and filled ones skipped. The flags are worked out here so that the
    // worker gets plain values; using `cache` inside the [=] lambda would copy the whole AppCache.
    const bool rights = cache.rights.empty();
    const bool roles = cache.roles.empty();
    const bool teachers = cache.teachers.empty();
    StartWorker([=] { RunTeacherLoad(owner, companyId, rights, roles, teachers); });
}

bool CDlgTeacherManage::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() != UM_LOAD_DONE)
        return true;
    // Cleared before the result is judged, so that a failed load can be repeated with the refresh
    // button.
    m_loading = false;
    const TeacherLoadPayload* payload = um.PayloadAs<TeacherLoadPayload>();
    TeacherLoad* load = payload ? payload->get() : nullptr;
    if (!load || load->failed) {
        ShowMessageBox(load ? load->error : QString(), QStringLiteral("错误"), MB_OK);
        return true;
    }
    // The session must take the lists over before Fill, because the page's rows come from the
    // session's map.
    AdoptTeacherLoad(Session(), *load);
    Fill();
    return true;
}

// ---- changes ----

TeacherRec* CDlgTeacherManage::Add()
{
    if (!Session().HasCache())
        return nullptr;
    TeacherForm form;
    if (!m_runEditor(nullptr, form, this))
        return nullptr;
    auto rec = std::make_unique<TeacherRec>();
    // The last argument marks a new account: the current user is entered as the one who added it,
    // and automatic numbering leaves the number empty.
    ApplyTeacherForm(form, *rec, Session().User(), true);
    return StoreNewTeacher(Session(), std::move(rec));
}

bool CDlgTeacherManage::Edit(TeacherRec& rec)
{
    TeacherForm form;
    if (!m_runEditor(&rec, form, this))
        return false;
    // The form goes into a copy. StoreEditedTeacher compares it with `rec` to find the changed
    // columns, so `rec` must keep the values as read.
    TeacherRec edited = rec;
    ApplyTeacherForm(form, edited, Session().User(), false);
    return StoreEditedTeacher(Session(), rec, edited);
}

bool CDlgTeacherManage::Remove(TeacherRec& rec)
{
    if (!Session().HasCache())
        return false;
    if (ShowMessageBox(QStringLiteral("确认要删除教师/工 【%1】 ？").arg(rec.strName), kTipCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    return StoreTeacherDeletion(Session(), rec);
}

// Checks the right, then the selection, then asks for confirmation, so a user without the right is
// not asked to pick a row. The question's %1 takes the teacher's name.
void CDlgTeacherManage::OnOp(TeacherOp op)
{
    const TeacherOpInfo& info = TeacherOpOf(op);
    const QString name = QString::fromUtf8(info.name);
    if (!HasRight(info.right, true))
        return;
    TeacherRec* rec = Pick({QStringLiteral("请选中您要%1的账号").arg(name), kTipCaption, QStringLiteral("数据绑定错误"), kTipCaption});
    if (!rec)
        return;
    if (ShowMessageBox(QString::fromUtf8(info.question).arg(rec->strName), kTipCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    RunTeacherOp(Session(), op, *rec);
}

void CDlgTeacherManage::OnRefresh()
{
    // While a load runs, StartLoad would return at once and the list would have been emptied for
    // nothing.
    if (!Session().HasCache() || IsLoading())
        return;
    // Emptying the map is what makes StartLoad ask for the teachers again and AdoptTeacherLoad
    // accept them. Roles and rights that are already filled are not read again.
    Session().ReplaceTeachers({});
    Clear();
    StartLoad();
}

std::unique_ptr<QWidget> CreateTeacherPage(QWidget* parent)
{
    return std::make_unique<CDlgTeacherManage>(parent);
}
