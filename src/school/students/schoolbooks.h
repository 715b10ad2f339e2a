#pragma once
// The school's books, stated once. After every move on class memberships (enrolment, renewal,
// arrears payment, referral gift, lesson transfer, class transfer, withdrawal, correction,
// undo) these hold for every student:
//
// 1. Every membership's total is what its history rows add (lessons bought, given, transferred
//    in, less those transferred out), plus its class-hour corrections, less the lessons left
//    that a withdrawal refunded or a transfer moved before it reopened: lessons left = bought +
//    given + transferred in - consumed - transferred out - refunded.
// 2. Lessons left are never below 0, and the total is never above what the membership was
//    paid for plus what it was given.
// 3. A transferred or closed membership holds no lessons; a withdrawn one holds none but those
//    its withdrawal paid back.
// 4. Each history row's record adds the lessons the row shows.
// 5. The journal's money of the student's school acts in the branch equals what the records
//    hold: every journal row a record names holds the amount recorded, and the rows no record
//    names cancel out (a payment and its reversal).
// 6. No arrears row is payable for lessons that are gone: every unpaid class arrears row was
//    opened by a history row still there, on a membership still there.
// The model test checks them after every step; an undo also gives back the state before its move.

#include <QStringList>

class CDBRemote;

// What does not hold for the student's books in the branch (empty when all hold); 0, or the
// store's code when a read failed.
[[nodiscard]] int CheckSchoolBooks(CDBRemote& store, int companyId, int branchId, int memberId, QStringList& violations);
