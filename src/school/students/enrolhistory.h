#pragma once
// The enrolment history of the student page: undoing one history row and correcting one row's
// fees, lessons and validity. No window: the page asks and shows, these check and write.

#include "data/records/records_members.h"
#include "data/records/records_school.h"
#include "school/students/clsmemmoves.h"

class CDBRemote;
struct PaymentRec;

// History rows up to this id predate the rows the undo can trace.
constexpr int kLastUntraceableHistoryId = 3584;

// Before the confirmation: a transfer-out row is undone only with its transfer-in row.
Refusal HistoryDeleteRefusal(const ClassMemberRec& h);
// After the confirmation: consumed lessons, then the old rows.
Refusal HistoryDeleteLateRefusal(const ClassMemberRec& h);
// "是否要删除%s 报班%s %d课次  赠送%d课次？"
QString HistoryDeleteQuestion(const ClassMemberRec& h);

// One transaction: the membership must keep its consumed lessons after the lessons leave it,
// then UndoEnrolment (its payment reversed by a new negative journal row, never deleted). The
// store's refusal (a card deposit or months, a missing payment) is the failure's text.
EnrolStepFailure UndoHistoryRow(CDBRemote& store, const ClassMemberRec& h, const TeacherRec& oper);

// Whether the correction takes the payment again: the fees changed and the row was paid.
bool CorrectionRedoesPayment(const ClassMemberRec& h, const ClassMemberRec& edited);

// One transaction: with pay (the settled new payment), the old payment is reversed (its balance
// part back to the student) and the new one posted and linked; the difference of lessons
// bought plus given goes to the membership (refused when it would fall below its consumed
// lessons); the history row takes the new values. h takes them after the commit, student the
// server's balance.
EnrolStepFailure WriteHistoryCorrection(CDBRemote& store, ClassMemberRec& h, const ClassMemberRec& edited,
                                        MemberRec* student, PaymentRec* pay, const TeacherRec& oper);
