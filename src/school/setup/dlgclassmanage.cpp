/*
 * Shows the classes of one branch in a grid and leads the user's add, modify, delete and refresh
 * through rights check, editor, service call and redraw. The rows are drawn from the session
 * cache, which Fill has loaded when the branch has no classes there. The editor runs through
 * m_runEditor and gives back a ClassEditResult; the handlers build a class record from it and pass
 * it to CSchoolService with the bands. The grid changes after the service reports success.
 */
#include "school/setup/dlgclassmanage.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "school/schoolservice.h"
#include "school/setup/setupui.h"
#include "shell/loggedinuser.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QTableView>

namespace dlgclassmanage {
constexpr int kRightAdd = 58;
constexpr int kRightModify = 59;
constexpr int kRightDelete = 60;
} // namespace dlgclassmanage

namespace {
const QString kWarn = QStringLiteral("警告");

bool RunClassEditor(const ClassRec* cls, ClassEditResult& result, QWidget* parent)
{
    CDlgClassEdit dlg(cls, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    result = dlg.TakeResult();
    return true;
}

// The pointer leads into r, so it is good only while r lives and keeps its course; null means no
// course was chosen.
const CourseRec* CourseOf(const ClassEditResult& r)
{
    return r.course ? &*r.course : nullptr;
}
} // namespace

// The rows are given a function for a class's id and one that finds a class by id in the branch's
// cache, null without a branch.
CDlgClassManage::CDlgClassManage(QWidget* parent)
    : QWidget(parent), m_grid(new CFilterBarGridCtrl(1, this)),
      m_rows(*m_grid, {},
             {[](const ClassRec& c) { return c.uClassId; },
              [this](int id) { return Branch() ? MapFind(&Branch()->classes, id) : nullptr; }}),
      m_runEditor(RunClassEditor)
{
    ApplyWindowBackground(this);
    m_companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    BuildSetupButtons(this, m_grid,
                      {{QStringLiteral("添加"), [this] { OnAdd(); }},
                       {QStringLiteral("修改"), [this] { OnModify(); }},
                       {QStringLiteral("删除"), [this] { OnDelete(); }},
                       {QStringLiteral("刷新"), [this] { OnRefresh(); }}},
                      [this] { OnAdd(); }, [this] { OnModify(); });
    m_grid->Create(QRect(2, 50, 400, 300), this, 1);
    // The order must match the values in ShowRow, which writes them by column number.
    const std::pair<const char16_t*, int> columns[] = {
        {u"课程名", 60},   {u"班级名", 100},  {u"默认老师", 60},        {u"默认教室", 60},
        {u"开始时间", 60}, {u"结束时间", 50}, {u"录入/修改操作员", 40}, {u"录入/修改日期", 40}};
    for (const auto& [name, width] : columns)
        m_grid->AddColumn(QString::fromUtf16(name), width);
    m_grid->EnableColumnAutoSize(true);
    m_grid->View()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_grid->View()->verticalHeader()->setFixedWidth(30);
    Fill();
}

// Looked up anew on each call and not kept, as the cache may have changed in between.
const BranchCache* CDlgClassManage::Branch()
{
    return Session().HasCache() ? Session().Cache().FindBranch(m_branchId) : nullptr;
}

void CDlgClassManage::ShowRow(int row, const ClassRec& c)
{
    const QString values[] = {c.strCourseName, c.strClsName, c.strTeacher,  c.strClassRoom,
                              c.startDate,     c.endDate,    c.strEditOper, c.editDate};
    for (int col = 0; col < static_cast<int>(std::size(values)); ++col)
        m_grid->SetItemValue(row, col, values[col]);
}

void CDlgClassManage::Fill()
{
    // Clearing comes first, so a missing branch leaves an empty grid and not the old rows.
    m_rows.Clear();
    const BranchCache* branch = Branch();
    if (!branch)
        return;
    if (branch->classes.empty()) {
        CSchoolService(this).LoadOpenClassesIfNone(m_branchId);
    }
    for (const auto& [id, cls] : branch->classes)
        ShowRow(m_rows.Add(*cls), *cls);
}

// The message covers a missing selection only; a row whose class isn't found gives null without
// one, so callers test the result.
const ClassRec* CDlgClassManage::SelectedClass(const QString& noneText)
{
    const int row = m_grid->GetCurSelRow();
    if (row < 0) {
        ShowMessageBox(noneText, kWarn, MB_OK);
        return nullptr;
    }
    return m_rows.At(row);
}

void CDlgClassManage::OnAdd()
{
    if (!HasRight(dlgclassmanage::kRightAdd, true))
        return;
    ClassEditResult edited;
    if (!m_runEditor(nullptr, edited, this))
        return;
    // The branch is looked up after the editor closes, since the session can change while it is
    // open.
    if (!Branch())
        return;
    auto cls = std::make_unique<ClassRec>(
        NewClassFromForm(edited.form, CourseOf(edited), m_companyId, m_branchId, Session().User()));
    ClassRec* added = nullptr;
    // Both are needed: the row is drawn from the record that the service hands back in added, not
    // from the local cls.
    if (CSchoolService(this).AddClass(*cls, edited.bands, &added) && added)
        ShowRow(m_rows.Add(*added), *added);
}

void CDlgClassManage::OnModify()
{
    if (!HasRight(dlgclassmanage::kRightModify, true))
        return;
    const ClassRec* cls = SelectedClass(QStringLiteral("请选中你要修改的班级"));
    if (!cls)
        return;
    // Kept from before the editor opens, so the redraw goes to the row the class was picked from.
    const int row = m_grid->GetCurSelRow();
    ClassEditResult edited;
    if (!m_runEditor(cls, edited, this))
        return;
    // The cached class takes the change only once the server has it and its bands.
    ClassRec changed = *cls;
    ApplyClassForm(changed, edited.form, CourseOf(edited), Session().User());
    if (!CSchoolService(this).ModifyClass(*cls, changed, edited.readBands, edited.bands))
        return;
    // Draws from the local copy, which holds the new values whatever became of the cached record.
    ShowRow(row, changed);
}

void CDlgClassManage::OnDelete()
{
    if (!HasRight(dlgclassmanage::kRightDelete, true))
        return;
    const ClassRec* cls = SelectedClass(QStringLiteral("先选中你要删除的项"));
    if (!cls)
        return;
    if (ShowMessageBox(QStringLiteral("是否要删除班级【%1】？").arg(cls->strClsName), kWarn, MB_YESNO) != IDYES)
        return;
    if (!CSchoolService(this).DeleteClass(*cls))
        return;
    Fill();
}

void CDlgClassManage::OnRefresh()
{
    // Takes up the session's current branch, so a page opened for branch 2 shows branch 3 after a
    // switch and a refresh.
    m_branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    Session().RefreshClasses(m_branchId, {});
    Fill();
}

void CDlgClassManage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The top 50 pixels are left free above the grid, with 2 at the other sides: a page of 804 by
    // 652 gives a grid of 800 by 600. qMax keeps a tiny page from giving negative sizes.
    m_grid->setGeometry(2, 50, qMax(0, width() - 4), qMax(0, height() - 52));
}

std::unique_ptr<QWidget> CreateClassesPage(QWidget* parent)
{
    return std::make_unique<CDlgClassManage>(parent);
}
