#pragma once
// The deposits of a branch as the deposits page lists them.

#include "data/appcache.h"
#include "data/records/records_money.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CSession;

// "已收取(0)", "已退还(1)", "已没收(2)", else "错误"; the row's text colour with it.
QString DepositStateText(int state);
QColor DepositStateColour(int state);

// The grid's texts of one deposit.
QStringList DepositGridTexts(const DepositRec& rec);

// Whether the deposit has a row: one without a member is not listed.
inline bool IsListedDeposit(const DepositRec& rec) { return rec.yj_uMemId != 0; }

// The operators' names from the staff list; ids it does not hold leave the names empty.
void FillDepositOperatorNames(std::vector<std::unique_ptr<DepositRec>>& list, const RecordMap<TeacherRec>& staff);

// One load of a branch's deposits, made by a worker on a connection of its own. The rows
// carry only the operators' ids: when the cache has no staff list yet (a fresh login), the
// load reads the company's staff too, for the window thread to adopt.
struct DepositLoad {
    int rc = 0;    // 0 loaded; else the failure, told in error
    QString error;
    std::vector<std::unique_ptr<DepositRec>> list;
    bool readStaff = false;
    RecordMap<TeacherRec> staff;
};
DepositLoad LoadBranchDeposits(int branchId, int companyId, bool needStaff);

// Puts a staff list the load read into the cache, unless the cache got one meanwhile.
void AdoptDepositStaff(CSession& session, DepositLoad& load);
