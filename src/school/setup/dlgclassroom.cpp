/*
 * Holds the editor dialog for one classroom and the list page that shows the classrooms of a
 * branch. The page gives its base class a description made of columns, rights, messages and
 * callbacks, and the base calls back into Add, Modify and Remove. These run the editor on a copy
 * through m_runEditor, merge the result with TakeEdited and hand it to CSchoolService, which does
 * the saving. The branch is fixed when the page is built, and the rooms are looked up in the
 * session cache by its id.
 */
#include "school/setup/dlgclassroom.h"

#include "data/appcache.h"
#include "data/text/pinyin.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "school/setup/classroomlogic.h"
#include "school/schoolservice.h"
#include "school/setup/setupcommon.h"
#include "school/setup/setupui.h"
#include "shell/loggedinuser.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>

namespace dlgclassroom {
constexpr int kRightAdd = 46;
constexpr int kRightModify = 47;
constexpr int kRightDelete = 48;
} // namespace dlgclassroom

namespace {

// room carries the starting values in and is overwritten after OK alone.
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
    // Id and branch are saved before the whole record is overwritten and then put back, so the
    // editor's copy can't move a room: room 12 of branch 3 stays that, whatever edited carries in
    // these two fields.
    const int id = room.uRoomId, branch = room.uLibId;
    room = edited;
    room.uRoomId = id;
    room.uLibId = branch;
    // Derived from the name on each save, so the initials follow a renamed room.
    room.strJianPin = PinyinInitials(edited.strName);
    room.strEditOper = Session().User().strName;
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
    setWindowTitle(room.strName.isEmpty() ? QStringLiteral("添加教室") : QStringLiteral("修改教室"));
    // The validators limit what is typed; they don't alter the stored number put in above. An
    // empty field can still be left and is read as 0 in accept.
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

void CDlgClassRoomEdit::accept()
{
    // Starting from m_room keeps the fields that have no input here, such as the id and the
    // branch.
    ClassroomRec r = m_room;
    r.strName = m_name->text();
    r.uMianJi = m_area->text().toInt();
    r.uPNum = m_seats->text().toInt();
    r.strLinker = m_linker->text();
    r.strPhone = m_phone->text();
    r.strAddr = m_addr->text();
    r.strMemo = m_memo->text();
    const QString problems = ClassroomProblems(r);
    if (!problems.isEmpty()) {
        ShowMessageBox(problems, kTipCaption, MB_OK);
        return;
    }
    // Reached only when the check finds nothing; until then the dialog stays open and m_room keeps
    // the earlier values.
    m_room = r;
    QDialog::accept();
}

CDlgClassRoomManage::CDlgClassRoomManage(QWidget* parent)
    : CSetupListPage(Describe(this), {8, {2, 50, 2, 2}, true}, parent), m_runEditor(RunClassroomEditor)
{
    // Set before Fill below, because the callbacks from Describe find their rooms through
    // m_branchId.
    m_branchId = Session().CurBranchId();
    auto buttons = EditButtons();
    buttons.push_back({QStringLiteral("刷新"), [this] { OnRefresh(); }});
    AddButtons(buttons);
    // Notices about other branches are filtered out by the id they carry.
    FollowNotice(this, &CSession::classroomsChanged, [this](int branchId, const QList<int>&) { return branchId == m_branchId; });
    Fill();
}

// Runs as an argument of the base class constructor, before the page's own members exist. It may
// therefore store self in callbacks but must not read members through it here; the lambdas do so
// later, when they are called.
SetupListDescription<ClassroomRec> CDlgClassRoomManage::Describe(CDlgClassRoomManage* self)
{
    SetupListDescription<ClassroomRec> d;
    d.columns = {FieldColumn(QStringLiteral("教室名"), 100, &ClassroomRec::strName),
                 FieldColumn(QStringLiteral("面积"), 60, &ClassroomRec::uMianJi),
                 FieldColumn(QStringLiteral("座位数"), 60, &ClassroomRec::uPNum),
                 FieldColumn(QStringLiteral("联系人"), 60, &ClassroomRec::strLinker),
                 FieldColumn(QStringLiteral("联系电话"), 60, &ClassroomRec::strPhone),
                 FieldColumn(QStringLiteral("地址"), 100, &ClassroomRec::strAddr),
                 FieldColumn(QStringLiteral("备注"), 40, &ClassroomRec::strMemo),
                 FieldColumn(QStringLiteral("录入人"), 40, &ClassroomRec::strEditOper),
                 FieldColumn(QStringLiteral("录入日期"), 40, &ClassroomRec::editDate)};
    // Looks the map up on each call and gives null when the branch isn't in the cache.
    d.FromMap([self] { return self->Branch() ? &self->Branch()->classrooms : nullptr; },
              [](const ClassroomRec& r) { return r.uRoomId; });
    // Loads only when the branch is cached and has no rooms, so a filled list costs no server
    // call. A branch that really has none is asked about again each time.
    d.loadIfEmpty = [self] {
        const BranchCache* branch = self->Branch();
        if (!branch || !branch->classrooms.empty())
            return;
        CSchoolService(self).LoadClassrooms(self->m_branchId);
    };
    d.addRight = dlgclassroom::kRightAdd;
    d.modifyRight = dlgclassroom::kRightModify;
    d.deleteRight = dlgclassroom::kRightDelete;
    d.hasRight = [](int right) { return HasRight(right, true); };
    d.modifyPick = {QStringLiteral("请先选中你要修改的教室,也可以双击要修改的教室 "), QStringLiteral("警告"), {}, {}};
    d.deletePick = {QStringLiteral("请先选中你要删除的教室"), QStringLiteral("警告"), {}, {}};
    d.add = [self](QWidget*) { return self->Add(); };
    d.modify = [self](ClassroomRec& room, QWidget*) { return self->Modify(room); };
    d.remove = [self](ClassroomRec& room, QWidget*) { return self->Remove(room); };
    return d;
}

const BranchCache* CDlgClassRoomManage::Branch() const
{
    return Session().HasCache() ? Session().Cache().FindBranch(m_branchId) : nullptr;
}

ClassroomRec* CDlgClassRoomManage::Add()
{
    // Tested before the editor opens, so the user doesn't fill in a room that has no branch to go
    // to.
    if (!Branch())
        return nullptr;
    ClassroomRec edited = NewClassroomDefaults(m_branchId);
    if (!m_runEditor(edited, this))
        return nullptr;
    // A fresh record, so TakeEdited keeps its id and not one from the editor's copy; the branch is
    // set first because TakeEdited preserves it.
    auto room = std::make_unique<ClassroomRec>();
    room->uLibId = m_branchId;
    TakeEdited(*room, edited);
    // Stays null unless AddClassroom sets it, and a null return tells the base that there is no
    // new room.
    ClassroomRec* filed = nullptr;
    CSchoolService(this).AddClassroom(*room, &filed);
    return filed;
}

bool CDlgClassRoomManage::Modify(ClassroomRec& room)
{
    // The editor gets a copy, so Cancel leaves the listed room untouched.
    ClassroomRec edited = room;
    if (!m_runEditor(edited, this))
        return false;
    // The cached room takes the change only once the server has it.
    ClassroomRec changed = room;
    TakeEdited(changed, edited);
    return CSchoolService(this).ModifyClassroom(room, changed);
}

bool CDlgClassRoomManage::Remove(ClassroomRec& room)
{
    if (ShowMessageBox(QStringLiteral("是否真的要删除 教室【%1】 ？").arg(room.strName), kTipCaption, MB_YESNO) != IDYES)
        return false;
    return CSchoolService(this).DeleteClassroom(room);
}

void CDlgClassRoomManage::OnRefresh()
{
    // Emptying the cached list makes the test in loadIfEmpty pass, so the rooms are read from the
    // server again and not redrawn from the cache. The branch stays the one the page was built
    // for.
    Session().ReplaceClassrooms(m_branchId, {});
    Fill();
}

std::unique_ptr<QWidget> CreateClassroomsPage(QWidget* parent)
{
    return std::make_unique<CDlgClassRoomManage>(parent);
}
