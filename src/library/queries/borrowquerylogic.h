#pragma once
// The borrowing query: the filter's changes by the page's commands and the grid's texts of a loan.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CDBRemote;
struct BorrowQueryFilterRec;
struct BorrowRec;
struct PeriodChoice;

// The filter of a page opened without one: every condition open but the status, loans still
// out (3 or 4).
BorrowQueryFilterRec OpenLoansFilter();

// The filter's status for the "不显示已还" box: ticked keeps the loans still out (3, and 4 whose
// return was only announced online), cleared shows every loan.
int HideReturnedStatus(bool ticked);

// The period into the filter: a recent period sets from only, a free range both, none clears both.
void ApplyPeriod(BorrowQueryFilterRec& filter, const PeriodChoice& choice);

// The cells of a loan: card number, member, barcode, title, author, publisher, shelf, borrow,
// due and return dates (a return date "NULL" or missing shows empty).
QStringList BorrowGridTexts(const BorrowRec& loan);

