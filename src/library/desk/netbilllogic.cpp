/*
 * Sorts, labels and processes online book orders, with no window involved. The RunOnlineStep that
 * takes a callback holds the loop: it hands each row of the step's starting status to the callback
 * and gathers the results. The overload that takes a store supplies a callback leading through
 * OnlineRowStep to CCirculationStore. Rows are borrowed pointers and the outcome points at the
 * same records, so these must outlive it.
 */
#include "library/desk/netbilllogic.h"

#include "data/dbremote.h"
#include "data/text/pinyin.h"
#include "data/store/circulationstore.h"

namespace {

// The store's refusal of a row whose status is not the one the step handles.
const QString kStatusRefusal = QStringLiteral("图书状态错误");

QString FailureText(const BorrowRec& row, const QString& storeError)
{
    // The page passes only rows of the right status, so a refusal means the server's row moved on.
    if (storeError == kStatusRefusal)
        return QStringLiteral("《%1》的订单已被其他人处理（状态已改变），本条没有修改，请刷新后再试")
            .arg(row.bkbor_strBkName);
    return storeError;
}

} // namespace

OnlineOrderSelection OnlineOrderSelection::Of(const std::vector<const BorrowRec*>& rows)
{
    OnlineOrderSelection s;
    for (const BorrowRec* r : rows) {
        if (!r)
            continue;
        // Rows in a third status count on neither side and do not block a command: two ordered
        // rows and one other give ordered 2, announced 0, so CanHandOut is true.
        if (r->bkbor_uBkStau == kBorrowOrderedOnline)
            ++s.ordered;
        else if (r->bkbor_uBkStau == kBorrowReturnAnnounced)
            ++s.announced;
    }
    return s;
}

QString OnlineOrderStatusText(int status)
{
    if (status == kBorrowOrderedOnline)
        return QStringLiteral("预借(j)-->");
    if (status == kBorrowReturnAnnounced)
        return QStringLiteral("<--预还(h)");
    return QString();
}

QColor OnlineOrderStatusColour(int status)
{
    return status == kBorrowOrderedOnline ? QColor(0, 0, 200) : QColor(0, 132, 0);
}

QStringList OnlineOrderTexts(const BorrowRec& o)
{
    return {o.bkbor_strMemCId, o.bkbor_strMemName, PinyinInitials(o.bkbor_strMemName),
            o.bkbor_strBkTiaoMa, o.bkbor_strBkISBN, o.bkbor_strBkName,
            o.bkbor_strBrowDate, OnlineOrderStatusText(o.bkbor_uBkStau)};
}

QString ForcedReleaseRemark(const QString& oldRemark, const QString& reason)
{
    // An old remark "A" with reason "B" becomes "A (B 强制解锁释放)", so repeated releases add up in the
    // text.
    return oldRemark + QStringLiteral(" (") + reason + QStringLiteral(" 强制解锁释放)");
}

int OnlineStepStatus(OnlineStep step)
{
    return step == OnlineStep::Receive ? kBorrowReturnAnnounced : kBorrowOrderedOnline;
}

int OnlineRowStep(CDBRemote& store, OnlineStep step, const BorrowRec& row, const QString& reason)
{
    if (step == OnlineStep::HandOut)
        return CCirculationStore(store).DeliverOnlineOrder(row);
    if (step == OnlineStep::Receive)
        return CCirculationStore(store).CheckInOnlineReturn(row);
    // Works on a copy, so the caller's record keeps its old remark even when the store refuses the
    // release.
    BorrowRec released = row;
    released.bkbor_strRemark = ForcedReleaseRemark(row.bkbor_strRemark, reason);
    return CCirculationStore(store).CancelOnlineOrder(released);
}

OnlineStepOutcome RunOnlineStep(OnlineStep step, const std::vector<const BorrowRec*>& rows, const OnlineRowRun& run)
{
    OnlineStepOutcome out;
    const int from = OnlineStepStatus(step);
    // Both result lists follow this order: eligible rows A, B, C are tried as C, B, A.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const BorrowRec* row = *it;
        if (!row || row->bkbor_uBkStau != from)
            continue;
        QString error;
        const OnlineRowResult result = run(*row, error);
        // The stopping row lands in neither list; rows already done stay in the outcome, and
        // earlier rows are not tried.
        if (result == OnlineRowResult::Stop)
            break;
        if (result == OnlineRowResult::Done)
            out.done.push_back(row);
        else
            out.errors.push_back(FailureText(*row, error));
    }
    return out;
}

OnlineStepOutcome RunOnlineStep(CDBRemote& store, OnlineStep step, const std::vector<const BorrowRec*>& rows,
                                const QString& reason)
{
    return RunOnlineStep(step, rows, [&](const BorrowRec& row, QString& error) {
        if (OnlineRowStep(store, step, row, reason) == 0)
            return OnlineRowResult::Done;
        // Read at once, while the connection's last error still belongs to this row.
        error = store.GetLastErrorText();
        return OnlineRowResult::Failed;
    });
}
