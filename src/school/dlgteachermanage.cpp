/*
 * Lists the teacher accounts of the shared cache and runs the changes a user makes to them.
 * StartLoad sends a worker to fetch what the cache lacks; its answer comes back through event(),
 * which merges it into the cache and refills the grid. Rows carry teacher ids, and RowTeacher
 * looks the record up again for each action. The actions follow one order: check the right, find
 * the row, ask the user, store the change, then redraw. m_loading keeps a second load from
 * starting while one is under way.
 */
#include "school/dlgteachermanage.h"

#include "school/pagebuttons.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/textutil.h"
#include "platform/worker.h"
#include "school/dlgteacheredit.h"
#include "shell/loggedinuser.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>

namespace {

const QString kTip = QStringLiteral("提示");

// The default for m_runEditor. The caller's form is written only after OK, so a cancelled edit
// leaves it as it was.
bool RunTeacherEditor(const TeacherRec* rec, TeacherForm& form, QWidget* parent)
{
    CDlgTeacherEdit dlg(rec, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    form = dlg.Form();
    return true;
}

} // namespace

CDlgTeacherManage::CDlgTeacherManage(QWidget* parent)
    : QWidget(parent), m_grid(new CFilterBarGridCtrl(-1, this)), m_menu(new QMenu(this)), m_runEditor(RunTeacherEditor)
{
    ApplyWindowBackground(this);
    // Entries marked true need a selected row and are collected in m_rowButtons, which
    // UpdateButtons switches on and off.
    AddPageButtons(this,
                   {
                       {"添加", [this] { OnAdd(); }, false},
                       {"修改", [this] { OnEdit(); }, true},
                       {"删除", [this] { OnDelete(); }, true},
                       {"解锁", [this] { OnOp(TeacherOp::Unlock); }, true},
                       {"锁定", [this] { OnOp(TeacherOp::Lock); }, true},
                       {"重置密码", [this] { OnOp(TeacherOp::ResetPassword); }, true},
                       {"刷新", [this] { OnRefresh(); }, false},
                   },
                   m_rowButtons);
    m_menu->addAction(QStringLiteral("修改"), this, &CDlgTeacherManage::OnEdit);
    m_menu->addAction(QStringLiteral("删除"), this, &CDlgTeacherManage::OnDelete);
    m_menu->addAction(QStringLiteral("解锁"), this, [this] { OnOp(TeacherOp::Unlock); });
    // The item says reset, so it resets.
    m_menu->addAction(QStringLiteral("重置密码"), this, [this] { OnOp(TeacherOp::ResetPassword); });

    m_grid->Create(QRect(2, 50, 400, 300), this);
    for (const QString& name : TeacherListColumns())
        m_grid->AddColumn(name, name == QStringLiteral("教师名字") ? 100 : (name == QStringLiteral("性别") ? 40 : 80));
    m_grid->EnableColumnAutoSize(true);
    connect(m_grid, &CFilterBarGridCtrl::gridClicked, this, [this](int, int) { UpdateButtons(); });
    // A double click on an account edits it; with no row selected it starts a new account instead.
    connect(m_grid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int) {
        if (m_grid->GetCurSelRow() >= 0)
            OnEdit();
        else
            OnAdd();
    });
    // The menu acts on the selected row, so its entries are greyed out when there is none. They
    // are set again at each opening because the selection may have changed since.
    connect(m_grid, &CFilterBarGridCtrl::gridRightClicked, this, [this](int, int) {
        UpdateButtons();
        const bool selected = m_grid->GetCurSelRow() >= 0;
        for (QAction* action : m_menu->actions())
            action->setEnabled(selected);
        m_menu->popup(QCursor::pos());
    });
    UpdateButtons();
    StartLoad();
}

CDlgTeacherManage::~CDlgTeacherManage() = default;

// ---- the list ----

void CDlgTeacherManage::StartLoad()
{
    if (!g_appCache || m_loading)
        return;
    m_loading = true;
    // The worker gets a window handle and plain values, all read here, so it touches neither the
    // widget nor the cache from its own thread.
    const WindowHandle owner = m_registration.Handle();
    const int companyId = g_appCache->companyId;
    // The three flags are true for the maps that are still empty. After OnRefresh only the
    // teachers are cleared, so rights and roles that are already cached give false.
    const bool rights = g_appCache->rights.empty();
    const bool roles = g_appCache->roles.empty();
    const bool teachers = g_appCache->teachers.empty();
    StartWorker([=] { RunTeacherLoad(owner, companyId, rights, roles, teachers); });
}

bool CDlgTeacherManage::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    if (um.Msg() != UM_LOAD_DONE)
        return true;
    // Cleared before the result is looked at, so that a failed load does not block the next
    // refresh.
    m_loading = false;
    const TeacherLoadPayload* payload = um.PayloadAs<TeacherLoadPayload>();
    TeacherLoad* load = payload ? payload->get() : nullptr;
    // A missing payload counts as a failure too, with an empty message. The cache and the grid are
    // left as they are.
    if (!load || load->failed) {
        MsgBox(load ? load->error : QString(), QStringLiteral("错误"), MB_OK);
        return true;
    }
    // The cache can be gone by the time the answer arrives; FillList then just shows an empty
    // list.
    if (g_appCache)
        AdoptTeacherLoad(*g_appCache, *load);
    FillList();
    return true;
}

void CDlgTeacherManage::ShowRow(int row, const TeacherRec& rec)
{
    // Text number c goes to column c, so TeacherListTexts must keep the order of
    // TeacherListColumns, from which the constructor made the columns.
    const QStringList texts = TeacherListTexts(rec);
    for (int c = 0; c < texts.size(); ++c)
        m_grid->SetItemValue(row, c, texts[c]);
    m_grid->SetRowTextColor(row, TeacherRowColor(rec));
}

void CDlgTeacherManage::FillList()
{
    // Rebuilding drops the selection along with the rows, hence the button update at the end.
    m_grid->RemoveAll();
    if (g_appCache)
        for (const auto& [id, rec] : g_appCache->teachers)
            ShowRow(m_grid->AddRow(static_cast<quintptr>(id)), *rec);
    UpdateButtons();
}

int CDlgTeacherManage::RowOf(int teacherId) const
{
    for (int row = 0; row < m_grid->GetRowCount(); ++row)
        if (static_cast<int>(m_grid->GetRowData(row)) == teacherId)
            return row;
    return -1;
}

void CDlgTeacherManage::UpdateButtons()
{
    const bool selected = m_grid->GetCurSelRow() >= 0;
    for (QPushButton* b : m_rowButtons)
        b->setEnabled(selected);
}

TeacherRec* CDlgTeacherManage::RowTeacher(int row) const
{
    if (!g_appCache)
        return nullptr;
    // Looking up by id instead of keeping a pointer means that a row whose account has left the
    // cache gives null, not a dangling record.
    const auto it = g_appCache->teachers.find(static_cast<int>(m_grid->GetRowData(row)));
    return it == g_appCache->teachers.end() ? nullptr : it->second.get();
}

// ---- changes ----

void CDlgTeacherManage::OnAdd()
{
    if (!g_appCache || !HasRight(kRightTeacherAdd, true))
        return;
    TeacherForm form;
    if (!m_runEditor(nullptr, form, this))
        return;
    auto rec = std::make_unique<TeacherRec>();
    ApplyTeacherForm(form, *rec, g_curUser, true);
    // StoreNewTeacher takes over the record, so its address is kept here for drawing the row. It
    // is used only after success.
    const TeacherRec* added = rec.get();
    if (!StoreNewTeacher(*g_appCache, std::move(rec), OpenRemoteStore))
        return;
    const int row = m_grid->AddRow(static_cast<quintptr>(added->uTeacherId));
    ShowRow(row, *added);
}

void CDlgTeacherManage::OnEdit()
{
    if (!HasRight(kRightTeacherEdit, true))
        return;
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        MsgBox(QStringLiteral("请先选中你要修改的教工"), kTip, MB_OK);
        return;
    }
    TeacherRec* rec = RowTeacher(row);
    if (!rec)
        return;
    TeacherForm form;
    if (!m_runEditor(rec, form, this))
        return;
    // The form is applied to a copy. The cached record is handed over beside it, and the row is
    // redrawn from that record only when the store succeeds.
    TeacherRec edited = *rec;
    ApplyTeacherForm(form, edited, g_curUser, false);
    if (StoreEditedTeacher(*rec, edited, OpenRemoteStore))
        ShowRow(row, *rec);
}

void CDlgTeacherManage::OnDelete()
{
    if (!g_appCache || !HasRight(kRightTeacherDelete, true))
        return;
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        MsgBox(QStringLiteral("请先选中要删除的教工"), kTip, MB_OK);
        return;
    }
    const TeacherRec* rec = RowTeacher(row);
    if (!rec)
        return;
    if (MsgBox(QStringLiteral("确认要删除教师/工 【%1】 ？").arg(rec->strName), kTip, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The record may be freed by this call, so rec must not be used after it.
    if (StoreTeacherDeletion(*g_appCache, rec->uTeacherId, OpenRemoteStore))
        FillList();
}

void CDlgTeacherManage::OnOp(TeacherOp op)
{
    // The operation's entry supplies the right to check, the name for the prompt and the question
    // with its %1 for the teacher, so all operations share this one path.
    const TeacherOpInfo& info = TeacherOpOf(op);
    const QString name = QString::fromUtf8(info.name);
    if (!HasRight(info.right, true))
        return;
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        MsgBox(QStringLiteral("请选中您要%1的账号").arg(name), kTip, MB_OK);
        return;
    }
    TeacherRec* rec = RowTeacher(row);
    if (!rec) {
        MsgBox(QStringLiteral("数据绑定错误"), kTip, MB_OK);
        return;
    }
    if (MsgBox(QString::fromUtf8(info.question).arg(rec->strName), kTip, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (RunTeacherOp(op, *rec, OpenRemoteStore))
        ShowRow(row, *rec);
}

void CDlgTeacherManage::OnRefresh()
{
    // Checked before anything is cleared: during a load StartLoad would decline, and the list
    // would have been emptied without a new request.
    if (!g_appCache || m_loading)
        return;
    g_appCache->teachers.clear();
    m_grid->RemoveAll();
    UpdateButtons();
    StartLoad();
}

void CDlgTeacherManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // At 800 by 600 the grid becomes 796 by 500, which leaves 50 pixels above it for the buttons
    // and 50 below. qMax stops the size going negative in a tiny window.
    m_grid->setGeometry(2, 50, qMax(0, width() - 4), qMax(0, height() - 100));
}

std::unique_ptr<QWidget> CreateTeacherPage(QWidget* parent)
{
    return std::make_unique<CDlgTeacherManage>(parent);
}
