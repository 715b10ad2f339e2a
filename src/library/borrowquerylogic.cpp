/*
 * Builds loan filters, runs the loan query and turns a record into grid texts. OpenLoansFilter
 * takes its status from HideReturnedStatus, so it filters by the same value as a ticked box.
 */
#include "library/borrowquerylogic.h"

#include "data/dbremote.h"
#include "data/records_library.h"
#include "library/periodmenu.h"

BorrowQueryFilterRec OpenLoansFilter()
{
    BorrowQueryFilterRec f;
    f.nStatus = HideReturnedStatus(true);
    return f;
}

int HideReturnedStatus(bool ticked)
{
    return ticked ? kBorrowReturnAnnounced : -1;
}

void ApplyPeriod(BorrowQueryFilterRec& filter, const PeriodChoice& choice)
{
    filter.strFrom = choice.from;
    filter.strTo = choice.to;
}

QStringList BorrowGridTexts(const BorrowRec& b)
{
    // The text "NULL" in a return date becomes an empty cell.
    const QString returned = b.bkbor_strRetDate == QLatin1String("NULL") ? QString() : b.bkbor_strRetDate;
    return {b.bkbor_strMemCId,   b.bkbor_strMemName, b.bkbor_strBkTiaoMa, b.bkbor_strBkName,
            b.bk_strAuthor,      b.ps_strName,       b.strShelfName,      b.bkbor_strBrowDate,
            b.bkbor_strYHuanDate, returned};
}

int RunBorrowQuery(int branchId, const BorrowQueryFilterRec& filter, std::vector<std::unique_ptr<BorrowRec>>& out,
                   QString& error)
{
    auto store = OpenRemoteStore();
    if (!store) {
        error = QStringLiteral("连接服务器失败（可能是网速太慢）");
        return 1;
    }
    const int rc = store->QueryBorrows(out, branchId, filter);
    if (rc != 0) {
        // The store is local, so its error text is copied out here. Records in out are dropped,
        // while a failed connection above leaves out as it was.
        error = store->GetLastErrorText();
        out.clear();
    }
    return rc;
}
