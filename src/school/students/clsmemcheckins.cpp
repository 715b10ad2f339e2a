// The student page's "删除打卡历史".
#include "school/rollcall/checkindelete.h"
#include "school/students/dlgclsmemmanage.h"

#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "school/schoolservice.h"
#include "shell/pageregistry.h"
#include "shell/session.h"
#include "ui/filterbargrid.h"

#include <set>

// Deletes the check-ins selected for the current student, then drops them from the list held in
// memory. The server's recount of consumed lessons reaches the membership through the session,
// while the grid is rebuilt from what is left.
void CDlgClsMemManage::OnDeleteAttendances()
{
    const QString error = QStringLiteral("错误");
    auto current = m_members.find(m_nCurrentId);
    const std::vector<int> rows = m_gridAttend->GetSelectedRows();
    if (rows.empty() || m_nCurrentId == 0 || current == m_members.end()) {
        ShowMessageBox(QStringLiteral("请选中要删除的打卡记录"), error, MB_OK);
        return;
    }
    // The right is checked after the selection but before the question, so a user without it is
    // never asked to confirm.
    if (!RightRulePasses(NeedsRight(92), true))
        return;
    std::vector<int> ids;
    // The row data is the check-in's id, put there as the last argument of AddRow below. The ids
    // are collected before the question, so a reload meanwhile cannot change which check-ins are
    // meant.
    for (const int row : rows)
        ids.push_back(static_cast<int>(m_gridAttend->GetRowData(row)));
    if (ShowMessageBox(QStringLiteral("该操作不可恢复，是否真的要删除这些打卡记录？"), QStringLiteral("提示"),
               MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    // The list may have been loaded again while the question waited.
    current = m_members.find(m_nCurrentId);
    if (current == m_members.end()) {
        ShowMessageBox(QStringLiteral("请选中要删除的打卡记录"), error, MB_OK);
        return;
    }
    ClassMemberRec& rec = *current->second;
    const CheckInDeletion what{rec.uLibId, rec.uClsId, rec.uMemId, ids};
    CheckInDeletionResult result;
    if (!CSchoolService(this).RunWrite(
            ActKind::CheckInDelete, [&](CDBRemote& store, ActMessage& failure) {
                result = DeleteCheckIns(store, what);
                // The step that failed picks the text: the deletion itself, or the recount of
                // consumed lessons after it.
                if (result.Failed())
                    failure = result.failedStep == CheckInDeletionResult::Step::kDelete
                                  ? ActMessage{QStringLiteral("删除打卡记录失败") + result.error, error, MB_OK}
                                  : ActMessage{QStringLiteral("同步消课次数失败") + result.error,
                                               QStringLiteral("删除打卡记录失败"), MB_OK};
                return result.code;
            },
            [&](CSession& session) {
                // The membership's lessons consumed as the server counts them now.
                if (result.costTimes < 0)
                    return;
                // A copy is changed and put, so only the consumed count differs from the listed
                // membership. A negative count means there is no new figure, and the session is
                // left alone.
                ClassMemberRec counted = rec;
                counted.uCostTimes = result.costTimes;
                session.PutClassMember(counted);
            },
            {error, NoServerText(), error}, [&rec](ActRecords& records) { records.Company(rec.uCompId); }))
        return;
    // The selected check-ins are gone, whoever deleted them.
    const std::set<int> gone(what.ids.begin(), what.ids.end());
    std::erase_if(m_attendances, [&](const auto& a) { return gone.count(a->uId) != 0; });
    // Rebuilt in full, because removing rows one by one would shift the indexes of those still to
    // go.
    m_gridAttend->RemoveAll();
    for (const auto& a : m_attendances)
        m_gridAttend->AddRow({a->strMemName, a->daKaDate}, a->uId);
}
