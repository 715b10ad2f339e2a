/*
 * Shows today's arrivals of the current branch in a grid and lets the desk mark the selected
 * student. Load starts a worker that reads the rows and posts them back as a message; event moves
 * them into m_records and adds the grid rows. FillGrid builds the grid again from those records
 * without a query, and Mark changes one record and redraws its row. The generation number ties a
 * reply to the latest Load.
 */
#include "school/rollcall/dlgarrive.h"

#include "data/appcache.h"
#include "data/text/pinyin.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "school/schoolservice.h"
#include "school/rollcall/arrivelogic.h"
#include "shell/cachefiles.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QCursor>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>

namespace {

// What the worker hands back; the shared pointer in the message keeps it alive until event has
// taken the rows.
struct ArrivalLoad {
    int generation = 0;
    bool ok = false;
    std::vector<std::unique_ptr<ClassMemberRec>> rows;
};

} // namespace

CDlgArrive::CDlgArrive(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("当前未到"));
    ApplyWindowBackground(this);
    m_btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    m_btnRefresh->setGeometry(8, 8, 75, 26);
    m_chkHideArrived = new QCheckBox(QStringLiteral("不显示已到"), this);
    m_chkHideArrived->setGeometry(95, 8, 120, 26);
    // Checked before the signal is connected below, so FillGrid does not run while m_rows is still
    // null.
    m_chkHideArrived->setChecked(true);
    m_grid = new CFilterBarGridCtrl(-1, this, this);
    m_grid->Create(QRect(8, 42, 400, 300), this);
    m_rows = std::make_unique<CRecordRows<ClassMemberRec>>(*m_grid);
    // The order must match the texts in ShowRow, which fills the cells by position.
    for (const auto& [name, width] : std::vector<std::pair<const char*, int>>{
             {"班级", 150}, {"学员编号", 100}, {"学员姓名", 100}, {"联系电话", 100}, {"当前状态", 100},
             {"点名老师", 100}, {"点名时间", 100}})
        m_grid->AddColumn(QString::fromUtf8(name), width);
    m_grid->EnableColumnAutoSize(true);

    connect(m_btnRefresh, &QPushButton::clicked, this, &CDlgArrive::Load);
    connect(m_chkHideArrived, &QCheckBox::toggled, this, &CDlgArrive::FillGrid);
    // The clicked cell is not passed on: Mark works on the grid's selected row.
    connect(m_grid, &CFilterBarGridCtrl::gridRightClicked, this, [this](int, int) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("标记已到"), this, [this] { Mark(kArrived); });
        menu.addAction(QStringLiteral("标记请假"), this, [this] { Mark(kOnLeave); });
        menu.addAction(QStringLiteral("联系不上"), this, [this] { Mark(kUnreachable); });
        menu.exec(QCursor::pos());
    });

    // The phone column reads the cached members.
    const BranchCache* branch = Session().HasCache() ? Session().Cache().GetCurBranch() : nullptr;
    if (branch && branch->members.empty())
        LoadLocalMembers(false);
    Load();
}

CDlgArrive::~CDlgArrive() = default;

// Empties the list at once and fills it when the reply arrives. Without a cache there is no
// current branch, so the list stays empty.
void CDlgArrive::Load()
{
    m_rows->Clear();
    m_records.clear();
    if (!Session().HasCache())
        return;
    // Only the latest load's rows are taken.
    const int generation = ++m_nGeneration;
    m_bLoading = true;
    const WindowHandle owner = m_reg.Handle();
    const int branchId = Session().Cache().curBranchId;
    // The worker gets copies and a window handle and uses no member of the widget, which may be
    // closed before the query ends.
    StartWorker([=] {
        auto load = std::make_shared<ArrivalLoad>();
        load->generation = generation;
        load->ok = CSchoolService().ReadTodayArrivals(branchId, load->rows).Ok();
        PostUm(owner, UM_LOAD_DONE, load->ok ? 1 : static_cast<quintptr>(-1), 0, load);
    });
}

// Each posted message ends here with true, also one that is not used; other events go on to
// QWidget.
bool CDlgArrive::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    const auto* load = um.PayloadAs<std::shared_ptr<ArrivalLoad>>();
    if (um.Msg() != UM_LOAD_DONE || !load || (*load)->generation != m_nGeneration)
        return true;
    m_bLoading = false;
    // A failed load leaves the list empty, as Load already cleared it.
    if (!(*load)->ok)
        return true;
    for (auto& rec : (*load)->rows) {
        // The record moves into m_records first, so the grid row is made from the object that
        // stays.
        m_records.push_back(std::move(rec));
        AddRow(*m_records.back());
    }
    return true;
}

// Hidden rows are left out of the grid altogether, so a grid row number is not an index into
// m_records.
void CDlgArrive::AddRow(ClassMemberRec& rec)
{
    if (m_chkHideArrived->isChecked() && rec.uStatu == kArrived)
        return;
    ShowRow(m_rows->Add(rec), rec);
}

// Writes all cells of an existing row, for a new row as well as after a mark. The phone comes from
// the cached member and stays empty when the branch or the member is not cached.
void CDlgArrive::ShowRow(int row, const ClassMemberRec& rec)
{
    const MemberRec* member = nullptr;
    if (const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(rec.uLibId) : nullptr)
        if (auto it = branch->members.find(rec.uMemId); it != branch->members.end())
            member = it->second.get();
    const QStringList texts{rec.strClsName,
                            rec.strMemCId,
                            NameWithInitials(rec.strMemName),
                            member ? member->mem_strPhone : QString(),
                            ArrivalStatusText(rec.uStatu),
                            NameWithInitials(rec.strTeacher),
                            rec.addDate};
    for (int c = 0; c < texts.size(); ++c)
        m_grid->SetItemValue(row, c, texts[c]);
    m_grid->SetRowTextColor(row, ArrivalStatusColor(rec.uStatu));
}

void CDlgArrive::FillGrid()
{
    m_rows->Clear();
    for (auto& rec : m_records)
        AddRow(*rec);
}

void CDlgArrive::Mark(int newStatus)
{
    const int row = m_grid->GetCurSelRow();
    if (row < 0)
        return;
    // Looked up through m_rows because of the rows the option leaves out.
    ClassMemberRec* rec = m_rows->At(row);
    if (!rec)
        return;
    const QString caption = QStringLiteral("标记失败");
    bool nothing = false;
    const QString refusal = ArrivalMarkRefusal(*rec, newStatus, nothing);
    // An arrived student marked arrived again: no message and no statement.
    if (nothing)
        return;
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, caption, MB_OK);
        return;
    }
    if (!CSchoolService(this).MarkArrival(*rec, newStatus, caption))
        return;
    // The row stays, even where the option would hide it now.
    ShowRow(row, *rec);
}

void CDlgArrive::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Leaves 8 pixels left, right and below, and 42 above for the controls: a 600 x 400 window
    // gives a grid of 584 x 350. qMax keeps a tiny window from giving negative sizes.
    m_grid->setGeometry(8, 42, qMax(0, width() - 16), qMax(0, height() - 50));
}
