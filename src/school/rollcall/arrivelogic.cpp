/*
 * Holds the rules and texts of the arrival list and passes its reading and marking on to
 * CSchoolStore. A caller asks ArrivalMarkRefusal first and calls MarkArrival when the mark may
 * run, since MarkArrival does not check the rule itself.
 */
#include "school/rollcall/arrivelogic.h"

#include "data/store/schoolstore.h"
#include "data/text/textutil.h"

QString ArrivalStatusText(int status)
{
    switch (status) {
    case kArrived:
        return QStringLiteral("已到(0)");
    case kAbsent:
        return QStringLiteral("未到(1)");
    case kOnLeave:
        return QStringLiteral("请假(2)");
    case kUnreachable:
        return QStringLiteral("联系不上(3)");
    default:
        return QString();
    }
}

QColor ArrivalStatusColor(int status)
{
    switch (status) {
    case kArrived:
        return QColor(0, 200, 0);
    case kAbsent:
        return QColor(255, 0, 0);
    case kOnLeave:
        return QColor(0, 0, 255);
    case kUnreachable:
        return QColor(255, 0, 255);
    default:
        // An invalid QColor, matching the empty text of an unknown status.
        return QColor();
    }
}

int ListTodayArrivals(CDBRemote& store, int branchId, std::vector<std::unique_ptr<ClassMemberRec>>& list)
{
    return CSchoolStore(store).ListTodayArrivals(branchId, list);
}

QString ArrivalMarkRefusal(const ClassMemberRec& rec, int newStatus, bool& nothing)
{
    // Set on every call, so the caller need not reset it. Arrived to arrived sets it with no
    // refusal; absent to on leave gives neither.
    nothing = rec.uStatu == kArrived && newStatus == kArrived;
    if (rec.uStatu == kArrived && newStatus != kArrived)
        return QStringLiteral("到校孩子不能被标注成其他状态");
    return QString();
}

int MarkArrival(CDBRemote& store, ClassMemberRec& rec, int newStatus)
{
    // The same student has a row for every day he was expected: only the record's day changes.
    const int rc = CSchoolStore(store).MarkArrival(rec.uLibId, rec.uClsId, rec.uMemId, rec.addDate.left(10), newStatus);
    // After a failure the record keeps its old status, so it still agrees with the row it was read
    // from.
    if (rc == 0)
        rec.uStatu = newStatus;
    return rc;
}
