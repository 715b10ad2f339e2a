#pragma once
// The school store's functions outside CDBRemote.

class CDBRemote;
struct ClassMemberRec;

// Spreads the membership's consumed lessons over the student's history rows of the class, in the
// server's order. Failures and consumption left over are appended to "tssss.txt" in the program
// folder, never shown. 0, 1 when the history cannot be read, or a failing write's code.
int RepairEnrolmentHistory(CDBRemote& store, const ClassMemberRec& m);
