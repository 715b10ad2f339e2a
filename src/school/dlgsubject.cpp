/*
 * Keeps the company's subjects editable from a modal list. The constructor gives Load a step that
 * reads them from the server, Adopt passes the result on for g_appCache->subjects, and Fill draws
 * the grid from that map. Grid rows carry raw pointers to records the map owns, so a row must not
 * outlive its record. Add, modify and delete go to the server first; the cache and the grid follow
 * only after it succeeds.
 */
#include "school/dlgsubject.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/textutil.h"
#include "school/setupui.h"
#include "school/subjectlogic.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"
#include "ui/varedit.h"

namespace {
constexpr int kSubjectKind = 6;
const QString kTip = QStringLiteral("提示");
const QString kNoTarget = QStringLiteral("主人，俺不知道修改谁啊");

bool RunSubjectName(bool isNew, QString& name, QWidget* parent)
{
    return RunVarEdit(kSubjectKind, isNew, name, parent);
}
} // namespace

CDlgSubjectManage::CDlgSubjectManage(QWidget* parent)
    : CSetupListDialog(QStringLiteral("科目管理"), QStringLiteral("名称"), QStringLiteral("录入操作员"), parent),
      m_runName(RunSubjectName)
{
    const int companyId = m_companyId;
    Load(g_appCache && !g_appCache->subjects.empty(),
         MapLoadStep<SubjectRec>(kLoadStage, [companyId](CDBRemote& store, RecordMap<SubjectRec>& map) {
             return store.ListSubjects(map, companyId);
         }));
}

void CDlgSubjectManage::Adopt(const UmEvent& e)
{
    AdoptIfEmpty(g_appCache->subjects, e);
}

void CDlgSubjectManage::Fill()
{
    m_grid->RemoveAll();
    if (!g_appCache)
        return;
    // The row data is the record's address. The map holds its records through pointers, so adding
    // another subject does not move them.
    for (const auto& [id, s] : g_appCache->subjects)
        m_grid->AddRow({s->strName, s->strEditOper}, reinterpret_cast<quintptr>(s.get()));
}

SubjectRec* CDlgSubjectManage::SelectedSubject(const QString& noneText)
{
    return reinterpret_cast<SubjectRec*>(
        SelectedRowData(*m_grid, noneText, kNoTarget, QStringLiteral("数据关联错误"), kTip));
}

void CDlgSubjectManage::OnAdd()
{
    // Declared outside the loop, so after a duplicate the entry opens again with the rejected name
    // instead of an empty one.
    QString name;
    for (;;) {
        if (!m_runName(true, name, this))
            return;
        if (!SubjectNameTaken(g_appCache->subjects, name))
            break;
        MsgBox(QStringLiteral("科目名重复"), kTip, MB_OK);
    }
    auto subject = std::make_unique<SubjectRec>();
    subject->strName = name;
    subject->strEditOper = g_curUser.strName;
    subject->uCompId = m_companyId;
    auto store = OpenRemoteStore();
    if (!store)
        return;
    if (store->AddSubject(*subject) != 0) {
        MsgBox(store->GetLastErrorText(), kTip, MB_OK);
        return;
    }
    m_grid->AddRow({subject->strName, subject->strEditOper}, reinterpret_cast<quintptr>(subject.get()));
    // The id is read after AddSubject has succeeded and before the move leaves subject null. The
    // row's pointer stays good, because the move hands over the same object.
    const int id = subject->uSubId;
    g_appCache->subjects[id] = std::move(subject);
}

void CDlgSubjectManage::OnModify()
{
    SubjectRec* subject = SelectedSubject(QStringLiteral("请先选中要修改的行吧！"));
    if (!subject)
        return;
    const int row = m_grid->GetCurSelRow();
    QString name = subject->strName;
    if (!m_runName(false, name, this))
        return;
    // The cached subject takes the change only once the server has it.
    SubjectRec changed = *subject;
    changed.strName = name;
    changed.strEditOper = g_curUser.strName;
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(QStringLiteral("数据库连接失败"), kTip, MB_OK);
        return;
    }
    if (store->UpdateSubject(changed) != 0) {
        MsgBox(store->GetLastErrorText(), kTip, MB_OK);
        return;
    }
    *subject = changed;
    // The record was overwritten in place, so the address in the row still holds and only the two
    // cells need new text.
    m_grid->SetItemValue(row, 0, subject->strName);
    m_grid->SetItemValue(row, 1, subject->strEditOper);
}

void CDlgSubjectManage::OnDelete()
{
    SubjectRec* subject = SelectedSubject(QStringLiteral("请先选中要删除的科目吧！"));
    if (!subject)
        return;
    if (MsgBox(QStringLiteral("是否真的要删除科目【%1】,删除后不可恢复").arg(subject->strName), kTip, MB_YESNO) != IDYES)
        return;
    const QString failed = QStringLiteral("删除科目失败");
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(NoServerText(), failed, MB_OK);
        return;
    }
    QString error;
    // One text for each way to fail: the course count could not be read, courses still exist under
    // the subject, or the deletion itself failed. Unless this returns true the subject stays
    // cached.
    if (!ReportDelete(DeleteUnusedSubject(*store, *subject, error), error, QStringLiteral("获取科目下课程数量失败"),
                      QStringLiteral("该科目下面开设有课程，不能删除"), failed, failed))
        return;
    // Erasing frees the record and leaves its row with a dead pointer, so the grid must be rebuilt
    // at once.
    g_appCache->subjects.erase(subject->uSubId);
    Fill();
}

void RunSubjectManage(QWidget* parent)
{
    CDlgSubjectManage dlg(parent);
    dlg.exec();
}
