#pragma once
// Booking a collected payment inside the desk's open transaction.

struct PaymentRec;
struct TeacherRec;
class CDBRemote;

// Marks the voucher spent, lowers the member's balance on the server (only while it covers the
// part, then in memory; a rollback puts the record back), writes the cash-flow row when the amount
// due or the balance part is not 0 and the arrears row when something is owed.
// Never begins or commits: the caller commits after 0, or rolls back. A failed balance update
// rolls the transaction back here already. The cash-flow row names oper as its operator.
// Returns 0 or the failing step's code.
[[nodiscard]] int PostPayment(CDBRemote& store, PaymentRec& pay, const TeacherRec& oper);
