/*
 * Helpers behind the borrowing query page that set a filter's status and period and turn a loan
 * into the texts of its grid row; they hold no state and touch no store.
 */
#include "library/queries/borrowquerylogic.h"

#include "data/records/records_library.h"
#include "library/queries/periodmenu.h"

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
    // A loan not given back may carry the text "NULL" as its date, which must not reach the grid.
    const QString returned = b.bkbor_strRetDate == QLatin1String("NULL") ? QString() : b.bkbor_strRetDate;
    return {b.bkbor_strMemCId,   b.bkbor_strMemName, b.bkbor_strBkTiaoMa, b.bkbor_strBkName,
            b.bk_strAuthor,      b.ps_strName,       b.strShelfName,      b.bkbor_strBrowDate,
            b.bkbor_strYHuanDate, returned};
}
