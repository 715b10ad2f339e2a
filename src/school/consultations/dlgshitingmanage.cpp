/*
 * Shows one branch's trial lessons in a grid and carries out add, change, delete and refresh on
 * them. The session cache holds the records; the grid is a view of it, filled by FillGrid and kept
 * current by OnLessonsChanged. StartLoad reads the lessons on a worker thread, and the reply comes
 * back to event() as a posted message, which hands the map to the session. The edit actions check
 * the user's right first and leave the writing to CSchoolService.
 */
#include "school/consultations/dlgshitingmanage.h"
#include "school/consultations/consultlogic.h"
#include "school/schoolservice.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "data/text/pinyin.h"
#include "shell/loggedinuser.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

namespace {

constexpr int kRightTrialAdd = 66;
constexpr int kRightTrialModify = 44;
constexpr int kRightTrialDelete = 45;

// Carried from the worker to event(). loaded is true only when the cache had no lessons at the
// start and the read succeeded; otherwise the grid is drawn from the cache.
struct TrialLoad {
    int generation = 0;
    int branchId = 0;
    bool loaded = false;
    RecordMap<TrialLessonRec> trials;
};

} // namespace

CDlgShiTingManage::CDlgShiTingManage(QWidget* parent)
    : QWidget(parent), m_grid(new CFilterBarGridCtrl(-1, this, this)),
      m_rows(*m_grid, {},
             {[](const TrialLessonRec& t) { return t.uId; },
              [this](int id) {
                  // The branch id is read at each lookup, so the rows follow the page when
                  // OnRefresh moves it to another branch.
                  const BranchCache* branch =
                      Session().HasCache() ? Session().Cache().FindBranch(m_nBranchId) : nullptr;
                  return branch ? MapFind(&branch->trialLessons, id) : nullptr;
              }}),
      m_runEditor(RunTrialEditor)
{
    setWindowTitle(QStringLiteral("试听管理"));
    ApplyWindowBackground(this);
    if (Session().HasCache()) {
        m_nBranchId = Session().Cache().curBranchId;
        m_nCompId = Session().Cache().companyId;
    }
    int x = 8;
    for (const auto& [text, run] : std::vector<std::pair<const char*, void (CDlgShiTingManage::*)()>>{
             {"添加", &CDlgShiTingManage::OnAdd},
             {"修改", &CDlgShiTingManage::OnModify},
             {"删除", &CDlgShiTingManage::OnDelete},
             {"刷新", &CDlgShiTingManage::OnRefresh}}) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setGeometry(x, 12, 75, 26);
        x += 83;
        connect(button, &QPushButton::clicked, this, run);
    }
    m_grid->Create(QRect(2, 50, 400, 300), this);
    // The order here must match the texts in ShowRow, which fills the cells by column index.
    for (const auto& [name, width] : std::vector<std::pair<const char*, int>>{
             {"试听证号", 60}, {"姓名", 60}, {"姓名简拼", 80}, {"试听分班", 80}, {"试听日期", 80},
             {"促成老师", 60}, {"状态", 60}, {"备注", 180}})
        m_grid->AddColumn(QString::fromUtf8(name), width);
    m_grid->View()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_grid->View()->verticalHeader()->setFixedWidth(30);
    connect(m_grid, &CFilterBarGridCtrl::gridDoubleClicked, this, [this](int, int) {
        if (m_grid->GetCurSelRow() >= 0)
            OnModify();
        else
            OnAdd();
    });
    connect(&Session(), &CSession::trialLessonsChanged, this, &CDlgShiTingManage::OnLessonsChanged);
    StartLoad();
}

CDlgShiTingManage::~CDlgShiTingManage() = default;

void CDlgShiTingManage::OnLessonsChanged(int branchId, const QList<int>& ids)
{
    if (branchId != m_nBranchId)
        return;
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_nBranchId) : nullptr;
    // An empty id list stands for a whole new map. A missing branch forces the redraw too, which
    // ends the loop below before it would use the null pointer.
    bool redraw = ids.isEmpty() || !branch;
    for (int id : ids) {
        if (redraw)
            break;
        // Say ids 7 and 9 come in: 7 is cached and shown in row 2, so that row is redrawn; 9 is
        // gone from the cache but still has a row, so the whole grid is redrawn. An id in neither
        // place is ignored.
        const int row = m_rows.RowOfId(id);
        TrialLessonRec* rec = MapFind(&branch->trialLessons, id);
        if (rec)
            ShowRow(row >= 0 ? row : m_rows.Add(*rec), *rec);
        else if (row >= 0)
            redraw = true;
    }
    if (!redraw)
        return;
    // Taken before FillGrid clears the rows. Row numbers may shift, so the selection is restored
    // by id.
    const int selected = m_rows.IdAt(m_grid->GetCurSelRow());
    FillGrid();
    if (const int row = m_rows.RowOfId(selected); selected != 0 && row >= 0)
        m_grid->SelectRow(row);
}

void CDlgShiTingManage::StartLoad()
{
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_nBranchId) : nullptr;
    if (!branch)
        return;
    // Each load gets a new number, and event() drops a reply with an older one: once a second load
    // has started the number is 2, and a late reply carrying 1 is ignored.
    const int generation = ++m_nGeneration;
    m_bLoading = true;
    const WindowHandle owner = m_reg.Handle();
    const int branchId = m_nBranchId;
    const bool empty = branch->trialLessons.empty();
    // The worker gets copies of locals and a window handle, not the page itself, so it touches no
    // widget from its thread.
    StartWorker([=] {
        auto load = std::make_shared<TrialLoad>();
        load->generation = generation;
        load->branchId = branchId;
        const SchoolRead read = CSchoolService().ReadTrialLessons(load->trials, branchId, empty);
        if (!read.connected)
            return;
        load->loaded = empty && read.Ok();
        PostUm(owner, UM_LOAD_DONE, 0, 0, load);
    });
}

bool CDlgShiTingManage::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QWidget::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    const auto* load = um.PayloadAs<std::shared_ptr<TrialLoad>>();
    if (um.Msg() != UM_LOAD_DONE || !load || (*load)->generation != m_nGeneration)
        return true;
    m_bLoading = false;
    // Looked up again because the cache may have changed while the worker ran; lessons that
    // arrived meanwhile win over the loaded ones.
    const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch((*load)->branchId) : nullptr;
    // A load taken over redraws by its notice.
    if (branch && (*load)->loaded && branch->trialLessons.empty())
        Session().ReplaceTrialLessons((*load)->branchId, std::move((*load)->trials));
    else
        FillGrid();
    return true;
}

void CDlgShiTingManage::FillGrid()
{
    m_rows.Clear();
    if (const BranchCache* branch = Session().HasCache() ? Session().Cache().FindBranch(m_nBranchId) : nullptr)
        for (const auto& [id, rec] : branch->trialLessons)
            if (rec)
                ShowRow(m_rows.Add(*rec), *rec);
}

void CDlgShiTingManage::ShowRow(int row, const TrialLessonRec& rec)
{
    const QStringList texts{rec.strShiTingId, rec.strMemName,   PinyinInitials(rec.strMemName), rec.strClsName,
                            rec.testDate,     rec.strCuCheng, TrialStatusText(rec.uStatu),   rec.strRemark};
    for (int c = 0; c < texts.size(); ++c)
        m_grid->SetItemValue(row, c, texts[c]);
    m_grid->SetRowTextColor(row, rec.uStatu != 0 ? QColor(0, 150, 0) : QColor());
}

TrialLessonRec* CDlgShiTingManage::RowRecord(int row) const
{
    return m_rows.At(row);
}

int CDlgShiTingManage::RowOf(int trialId) const
{
    return m_rows.RowOfId(trialId);
}

TrialLessonRec* CDlgShiTingManage::SelectedFor(int right, const QString& refusal) const
{
    // The right is tested first, so a user without it is not asked to select a row.
    if (!HasRight(right, true))
        return nullptr;
    TrialLessonRec* rec = RowRecord(m_grid->GetCurSelRow());
    if (!rec)
        ShowMessageBox(refusal, kTipCaption, MB_OK);
    return rec;
}

void CDlgShiTingManage::OnAdd()
{
    if (!HasRight(kRightTrialAdd, true))
        return;
    TrialForm form;
    if (!m_runEditor(form, this))
        return;
    TrialLessonRec rec = NewTrialLesson(form, m_nCompId, Session().User());
    CSchoolService(this).AddTrialLesson(rec);
}

void CDlgShiTingManage::OnModify()
{
    TrialLessonRec* rec = SelectedFor(kRightTrialModify, QStringLiteral("请选中你要修改的项"));
    if (!rec)
        return;
    TrialForm form = TrialFormOf(*rec);
    if (!m_runEditor(form, this))
        return;
    // The cached record changes only after the write.
    TrialLessonRec edited = *rec;
    ApplyTrialForm(form, edited, Session().User());
    CSchoolService(this).ModifyTrialLesson(*rec, edited);
}

void CDlgShiTingManage::OnDelete()
{
    TrialLessonRec* rec = SelectedFor(kRightTrialDelete, QStringLiteral("请选中你要删除的项"));
    if (!rec)
        return;
    if (ShowMessageBox(QStringLiteral("要删除【%1】试听【%2】吗？").arg(rec->strMemName, rec->strClsName), kTipCaption,
               MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    CSchoolService(this).DeleteTrialLesson(*rec);
}

void CDlgShiTingManage::OnRefresh()
{
    m_nBranchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    // Emptying the cached map before StartLoad is what makes the refresh take effect: with lessons
    // still cached, loaded would stay false and the old ones would merely be redrawn.
    Session().ReplaceTrialLessons(m_nBranchId, {});
    m_rows.Clear();
    StartLoad();
}

void CDlgShiTingManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A page of 800 by 600 gives a grid of 796 by 548, leaving 2 pixels at the sides and the
    // bottom; qMax keeps a tiny page from yielding a negative size.
    m_grid->setGeometry(2, 50, qMax(0, width() - 4), qMax(0, height() - 52));
}
