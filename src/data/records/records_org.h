#pragma once
// Companies (table companys) and their branches (table librarys).

#include <QString>

class dbRow;

// One company. The id lives in column cmp_uCompId, the column the staff login looks up.
struct CompanyRec {
    int cmp_iCompId = 0;
    QString cmp_strCompName;
    QString cmp_linker;
    QString cmp_phone;
    QString cmp_prov;
    QString cmp_city;
    QString cmp_area;
    QString cmp_strAddr;
    QString cmp_memo;

    static CompanyRec FromRemoteRow(const dbRow& row);
};

// One branch: a library or a school campus of a company.
struct BranchRec {
    int lb_uId = 0;
    int lb_uCompId = 0;
    QString lb_strCompName;
    QString lb_strNo;
    QString lb_strName;
    QString lb_strShortName;
    QString lb_strLinker;
    QString lb_strPhone;
    QString lb_strWeiXin;
    QString lb_strQQ;
    QString lb_strOther;
    QString lb_strAddr;
    QString lb_strMemo;

    // Every column, the memo included: UpdateBranch writes it back.
    static BranchRec FromRemoteRow(const dbRow& row);
};
