/*
 * Copies company and branch rows into their records, field by field and by column name.
 */
#include "data/records/records_org.h"

#include "data/dbbase.h"

CompanyRec CompanyRec::FromRemoteRow(const dbRow& r)
{
    CompanyRec c;
    // Field and column differ by one letter here, i against u; the text must keep the column's
    // spelling.
    c.cmp_iCompId = r.GetInt("cmp_uCompId");
    c.cmp_strCompName = r.GetString("cmp_strCompName");
    c.cmp_linker = r.GetString("cmp_linker");
    c.cmp_phone = r.GetString("cmp_phone");
    c.cmp_prov = r.GetString("cmp_prov");
    c.cmp_city = r.GetString("cmp_city");
    c.cmp_area = r.GetString("cmp_area");
    c.cmp_strAddr = r.GetString("cmp_strAddr");
    c.cmp_memo = r.GetString("cmp_memo");
    return c;
}

// Because UpdateBranch writes the record back, a column dropped from this list would be saved as
// empty at the next edit of the branch.
BranchRec BranchRec::FromRemoteRow(const dbRow& r)
{
    BranchRec b;
    b.lb_uId = r.GetInt("lb_uId");
    b.lb_uCompId = r.GetInt("lb_uCompId");
    b.lb_strCompName = r.GetString("lb_strCompName");
    b.lb_strNo = r.GetString("lb_strNo");
    b.lb_strName = r.GetString("lb_strName");
    b.lb_strShortName = r.GetString("lb_strShortName");
    b.lb_strLinker = r.GetString("lb_strLinker");
    b.lb_strPhone = r.GetString("lb_strPhone");
    b.lb_strWeiXin = r.GetString("lb_strWeiXin");
    b.lb_strQQ = r.GetString("lb_strQQ");
    b.lb_strOther = r.GetString("lb_strOther");
    b.lb_strAddr = r.GetString("lb_strAddr");
    b.lb_strMemo = r.GetString("lb_strMemo");
    return b;
}
