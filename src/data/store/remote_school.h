#pragma once
// The school store's functions outside CDBRemote.

#include <QString>

class CDBRemote;
struct ClassMemberRec;
struct TeacherRec;

// Reverses the member's cash-flow row inside the caller's transaction: the balance part goes
// back to the member and a new row of the negated amounts (memo prefixed) joins the journal,
// which keeps the original, with oper as its operator. 1 with "找不到付款记录" in error when the
// row is missing or its balance part was paid by another member.
[[nodiscard]] int ReverseCashFlowEntry(CDBRemote& store, int entryId, int memberId, const QString& memoPrefix,
                         const TeacherRec& oper, QString& error);

// Spreads the membership's consumed lessons over the student's history rows of the class, in the
// server's order. Failures and consumption left over are appended to "tssss.txt" in the program
// folder, never shown. 0, 1 when the history cannot be read, or a failing write's code.
[[nodiscard]] int RepairEnrolmentHistory(CDBRemote& store, const ClassMemberRec& m);
