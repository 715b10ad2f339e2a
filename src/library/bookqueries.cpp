/*
 * Runs two look-ups on the remote store with statements built by StrFormat; a failing store code
 * goes back to the caller.
 */
#include "library/bookqueries.h"

#include "data/textutil.h"

int FindPressByName(CDBRemote& store, const QString& name, int& id)
{
    id = 0;
    QString text;
    // If several publishers share the name, the lowest id wins.
    const int rc = store.QueryText(
        StrFormat("select ps_uId from press where ps_strName='%s' order by ps_uId limit 1;", store.EscapeString(name).c_str()),
        text);
    if (rc != 0)
        return rc;
    // An empty text reads as 0.
    id = StrictAtoiW(text);
    return 0;
}

int ListOpenLoansOfCopy(CDBRemote& store, int branchId, int copyId, std::vector<std::unique_ptr<BorrowRec>>& loans)
{
    return store.ListBorrowsBySql(
        loans, StrFormat("select * from bkbrow where bkbor_uLibId=%d and bkbor_uBkId=%d and bkbor_uBkStau in (3,4)"
                         " order by bkbor_uLsh;",
                         branchId, copyId));
}
