/*
 * Loads a branch's deposits and prepares them for the grid: state texts and colours, cell texts
 * and operator names. The load opens its own connection and touches no session, returning rows, an
 * error and optionally the staff in one result. Adopting that staff into the session is a separate
 * step, and the operator names are then filled in from a staff map.
 */
#include "members/money/depositlogic.h"
#include "data/dbremote.h"
#include "data/store/staffstore.h"
#include "data/store/moneystore.h"
#include "members/memberservice.h"

#include "data/text/pinyin.h"
#include "shell/session.h"

QString DepositStateText(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("已收取(0)");
    case 1:
        return QStringLiteral("已退还(1)");
    case 2:
        return QStringLiteral("已没收(2)");
    default:
        return QStringLiteral("错误");
    }
}

QColor DepositStateColour(int state)
{
    if (state == 1)
        return QColor(0, 0, 255);
    if (state == 2)
        return QColor(255, 0, 0);
    // State 0 and unknown states share black; only the text tells them apart.
    return QColor(0, 0, 0);
}

QStringList DepositGridTexts(const DepositRec& r)
{
    // A row without a card number shows the member id padded to eight digits: 42 becomes 00000042.
    const QString cardNo = r.yj_strMemCid.isEmpty() ? QStringLiteral("%1").arg(r.yj_uMemId, 8, 10, QLatin1Char('0'))
                                                    : r.yj_strMemCid;
    return {cardNo,
            QStringLiteral("%1(%2)").arg(r.yj_strMemName, PinyinInitials(r.yj_strMemName)),
            QString::number(r.yj_uYaJin),
            QString::number(r.yj_uPayBack),
            DepositStateText(r.yj_uStatu),
            r.yj_strGetDate,
            r.strGetOperName,
            r.yj_strPayBkDate,
            r.strPbkOperName,
            r.yj_strMemo};
}

void FillDepositOperatorNames(std::vector<std::unique_ptr<DepositRec>>& list, const RecordMap<TeacherRec>& staff)
{
    auto nameOf = [&](int id) {
        const auto it = staff.find(id);
        // An id that is not in the map, or whose entry is null, gives an empty name.
        return it != staff.end() && it->second ? it->second->strName : QString();
    };
    for (auto& d : list) {
        d->strGetOperName = nameOf(d->yj_uGetOperId);
        d->strPbkOperName = nameOf(d->yj_uPbkOperId);
    }
}

DepositLoad LoadBranchDeposits(int branchId, int companyId, bool needStaff)
{
    DepositLoad load;
    auto store = CMemberService().OpenWorkerStore();
    if (!store) {
        load.rc = 1;
        load.error = QStringLiteral("连接服务器失败（可能是网速太慢）");
        return load;
    }
    load.rc = CMoneyStore(*store).ListDeposits(load.list, branchId);
    if (load.rc != 0) {
        load.error = store->GetLastErrorText();
        // Rows read before the failure are dropped, so a failed load never passes for a short
        // list.
        load.list.clear();
        return load;
    }
    // Without the staff the operator columns stay empty, but the deposits still show.
    if (needStaff)
        load.readStaff = CStaffStore(*store).LoadTeachers(load.staff, companyId) == 0;
    return load;
}

void AdoptDepositStaff(CSession& session, DepositLoad& load)
{
    // Staff that reached the session while the load was running is kept, and the loaded one is
    // then not used.
    if (load.readStaff && session.HasCache() && session.Cache().teachers.empty())
        session.ReplaceTeachers(std::move(load.staff));
    // Cleared in either case: the map may have been moved out, so a second call with the same load
    // must do nothing.
    load.readStaff = false;
}
