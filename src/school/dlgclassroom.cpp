/*
 * Shows the classrooms of one branch in a grid and lets the user add, change and delete them. The
 * branch's classrooms map in the application cache owns the records; a grid row carries just the
 * room id, which Room() looks up in that map. Fill asks the server only when the map is empty. A
 * change goes to the server first and reaches the cache and the grid after the store has returned
 * 0.
 */
#include "school/dlgclassroom.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/pinyin.h"
#include "data/textutil.h"
#include "school/classroomlogic.h"
#include "school/setupcommon.h"
#include "school/setupui.h"
#include "shell/loggedinuser.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTableView>

namespace {
constexpr int kRightAdd = 46;
constexpr int kRightModify = 47;
constexpr int kRightDelete = 48;
const QString kTip = QStringLiteral("提示");

// room is overwritten only after OK, so a cancel leaves the caller's record alone.
bool RunClassroomEditor(ClassroomRec& room, QWidget* parent)
{
    CDlgClassRoomEdit dlg(room, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    room = dlg.Values();
    return true;
}

// The editor's values with the initials of the name and the operator.
void TakeEdited(ClassroomRec& room, const ClassroomRec& edited)
{
    // The assignment of the whole record would replace these two as well, so the target's own id
    // and branch are saved and put back.
    const int id = room.uRoomId, branch = room.uLibId;
    room = edited;
    room.uRoomId = id;
    room.uLibId = branch;
    room.strJianPin = PinyinInitials(edited.strName);
    room.strEditOper = g_curUser.strName;
}

} // namespace

CDlgClassRoomEdit::CDlgClassRoomEdit(const ClassroomRec& room, QWidget* parent)
    : QDialog(parent), m_room(room), m_name(new QLineEdit(room.strName, this)),
      m_area(new QLineEdit(QString::number(room.uMianJi), this)),
      m_seats(new QLineEdit(QString::number(room.uPNum), this)), m_linker(new QLineEdit(room.strLinker, this)),
      m_phone(new QLineEdit(room.strPhone, this)), m_addr(new QLineEdit(room.strAddr, this)),
      m_memo(new QLineEdit(room.strMemo, this))
{
    ApplyWindowBackground(this);
    // An empty name is what marks a new room here; there is no separate mode.
    setWindowTitle(room.strName.isEmpty() ? QStringLiteral("添加教室") : QStringLiteral("修改教室"));
    // Limits typing to whole numbers from 0 to 1000000. Each validator is a child of its field and
    // is deleted with it.
    for (QLineEdit* number : {m_area, m_seats})
        number->setValidator(new QIntValidator(0, 1000000, number));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("教室名字:"), m_name);
    form->addRow(QStringLiteral("面积:"), m_area);
    form->addRow(QStringLiteral("座位数:"), m_seats);
    form->addRow(QStringLiteral("联系人:"), m_linker);
    form->addRow(QStringLiteral("联系电话:"), m_phone);
    form->addRow(QStringLiteral("地址:"), m_addr);
    form->addRow(QStringLiteral("备注:"), m_memo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgClassRoomEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgClassRoomEdit::reject);
}

// Runs in place of the plain accept on OK, so that bad input keeps the dialog open with the
// entries as typed.
void CDlgClassRoomEdit::accept()
{
    // Starts from the record passed in, so fields the dialog does not show, such as the id and the
    // branch, are carried through.
    ClassroomRec r = m_room;
    r.strName = m_name->text();
    // toInt gives 0 for a field left empty.
    r.uMianJi = m_area->text().toInt();
    r.uPNum = m_seats->text().toInt();
    r.strLinker = m_linker->text();
    r.strPhone = m_phone->text();
    r.strAddr = m_addr->text();
    r.strMemo = m_memo->text();
    const QString problems = ClassroomProblems(r);
    if (!problems.isEmpty()) {
        MsgBox(problems, kTip, MB_OK);
        return;
    }
    // Stored only after the check has passed and before the dialog closes, because the caller
    // fetches Values() once exec() has returned.
    m_room = r;
    QDialog::accept();
}

CDlgClassRoomManage::CDlgClassRoomManage(QWidget* parent)
    : QWidget(parent), m_grid(new CFilterBarGridCtrl(1, this)), m_runEditor(RunClassroomEditor)
{
    ApplyWindowBackground(this);
    // Taken once, when the page is built; the methods below work on this branch even if the
    // current one changes.
    m_branchId = g_appCache ? g_appCache->curBranchId : 0;
    BuildSetupButtons(this, m_grid,
                      {{QStringLiteral("添加"), [this] { OnAdd(); }},
                       {QStringLiteral("修改"), [this] { OnModify(); }},
                       {QStringLiteral("删除"), [this] { OnDelete(); }},
                       {QStringLiteral("刷新"), [this] { OnRefresh(); }}},
                      [this] { OnAdd(); }, [this] { OnModify(); });
    m_grid->Create(QRect(2, 50, 400, 300), this, 1);
    // The order must match the values in ShowRow, which fills the cells by index.
    const std::pair<const char16_t*, int> columns[] = {{u"教室名", 100}, {u"面积", 60},     {u"座位数", 60},
                                                       {u"联系人", 60},  {u"联系电话", 60}, {u"地址", 100},
                                                       {u"备注", 40},    {u"录入人", 40},   {u"录入日期", 40}};
    for (const auto& [name, width] : columns)
        m_grid->AddColumn(QString::fromUtf16(name), width);
    m_grid->EnableColumnAutoSize(true);
    m_grid->View()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    Fill();
}

// Expects the row to exist already: callers pass the result of AddRow or the number of a shown
// row.
void CDlgClassRoomManage::ShowRow(int row, const ClassroomRec& r)
{
    const QVariant values[] = {r.strName,  r.uMianJi, r.uPNum,   r.strLinker,   r.strPhone,
                               r.strAddr, r.strMemo, r.strEditOper, r.editDate};
    for (int c = 0; c < static_cast<int>(std::size(values)); ++c)
        m_grid->SetItemValue(row, c, values[c]);
}

void CDlgClassRoomManage::Fill()
{
    m_grid->RemoveAll();
    BranchCache* branch = Branch();
    if (!branch)
        return;
    // An empty map stands for not read yet, so a branch that really has no classrooms is asked for
    // again on each Fill.
    if (branch->classrooms.empty()) {
        auto store = OpenRemoteStore();
        // Without a connection the grid stays empty, as its rows were removed above.
        if (!store)
            return;
        store->ListClassrooms(branch->classrooms, m_branchId);
    }
    // The id stored with the row is the key by which Room() finds the record again.
    for (const auto& [id, room] : branch->classrooms)
        ShowRow(m_grid->AddRow(static_cast<quintptr>(id)), *room);
}

// Looked up on each call instead of being kept; null without a cache or when the branch is not in
// it.
BranchCache* CDlgClassRoomManage::Branch() const
{
    return g_appCache ? g_appCache->FindBranch(m_branchId) : nullptr;
}

// Null for no row and for an id that is no longer in the map. The map owns the result, which is
// valid until that entry is erased or the map is cleared.
ClassroomRec* CDlgClassRoomManage::Room(int row) const
{
    BranchCache* branch = Branch();
    if (!branch || row < 0)
        return nullptr;
    const auto it = branch->classrooms.find(static_cast<int>(m_grid->GetRowData(row)));
    return it == branch->classrooms.end() ? nullptr : it->second.get();
}

void CDlgClassRoomManage::OnAdd()
{
    BranchCache* branch = Branch();
    if (!HasRight(kRightAdd, true) || !branch)
        return;
    ClassroomRec edited = NewClassroomDefaults(m_branchId);
    if (!m_runEditor(edited, this))
        return;
    // The new record gets its branch before TakeEdited, which keeps the id and branch of the
    // target and ignores those in edited.
    auto room = std::make_unique<ClassroomRec>();
    room->uLibId = m_branchId;
    TakeEdited(*room, edited);
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(NoServerText(), kTip, MB_OK);
        return;
    }
    if (store->AddClassroom(*room) != 0) {
        MsgBox(store->GetLastErrorText(), kTip, MB_OK);
        return;
    }
    // Read after the room has been stored, since it becomes both the row data and the map key, and
    // before room is moved away below.
    const int id = room->uRoomId;
    ShowRow(m_grid->AddRow(static_cast<quintptr>(id)), *room);
    // The move comes last: room is null after it, and ShowRow above still needs the record.
    branch->classrooms[id] = std::move(room);
}

void CDlgClassRoomManage::OnModify()
{
    if (!HasRight(kRightModify, true))
        return;
    const quintptr id = SelectedRowData(*m_grid, QStringLiteral("请先选中你要修改的教室,也可以双击要修改的教室 "),
                                        QStringLiteral("警告"), {}, {});
    // An id of 0 is treated as nothing selected, and the action ends there.
    ClassroomRec* room = id ? Room(m_grid->GetCurSelRow()) : nullptr;
    if (!room)
        return;
    // Noted before the editor opens, so that the redraw at the end goes to the row the record came
    // from.
    const int row = m_grid->GetCurSelRow();
    // The dialog works on a copy, so that a cancel leaves the cached room as it was.
    ClassroomRec edited = *room;
    if (!m_runEditor(edited, this))
        return;
    // The cached room takes the change only once the server has it.
    ClassroomRec changed = *room;
    TakeEdited(changed, edited);
    auto store = OpenRemoteStore();
    if (!store)
        return;
    if (store->UpdateClassroom(changed) != 0) {
        MsgBox(store->GetLastErrorText(), kTip, MB_OK);
        return;
    }
    *room = changed;
    ShowRow(row, *room);
}

void CDlgClassRoomManage::OnDelete()
{
    if (!HasRight(kRightDelete, true))
        return;
    const quintptr id =
        SelectedRowData(*m_grid, QStringLiteral("请先选中你要删除的教室"), QStringLiteral("警告"), {}, {});
    // This pointer leads into the cached map and is used up to the erase below.
    ClassroomRec* room = id ? Room(m_grid->GetCurSelRow()) : nullptr;
    if (!room)
        return;
    if (MsgBox(QStringLiteral("是否真的要删除 教室【%1】 ？").arg(room->strName), kTip, MB_YESNO) != IDYES)
        return;
    // A failed delete says so: the row staying with no word looked like a lost click.
    const QString failed = QStringLiteral("删除教室失败");
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(NoServerText(), failed, MB_OK);
        return;
    }
    if (store->DeleteClassroom(room->uLibId, room->uRoomId) != 0) {
        MsgBox(store->GetLastErrorText(), failed, MB_OK);
        return;
    }
    // Destroys the record that room points to, so room must not be used after this.
    Branch()->classrooms.erase(room->uRoomId);
    // Rebuilds all rows from the cache. If the deleted room was the last one, the map is now empty
    // and Fill reads from the server again.
    Fill();
}

void CDlgClassRoomManage::OnRefresh()
{
    // Emptying the map is what makes Fill go to the server; without it the cached rooms would just
    // be drawn again. Pointers obtained from Room() end here.
    if (BranchCache* branch = Branch())
        branch->classrooms.clear();
    Fill();
}

void CDlgClassRoomManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // 2 from the left, 50 from the top, 4 narrower and 100 lower than the page, as laid out.
    m_grid->setGeometry(2, 50, qMax(0, width() - 4), qMax(0, height() - 100));
}

std::unique_ptr<QWidget> CreateClassroomsPage(QWidget* parent)
{
    return std::make_unique<CDlgClassRoomManage>(parent);
}
