#pragma once
// The library pages' own statements on the remote store: look-ups, the reminder and ranking
// lists, a wish's status and the lock a transfer takes on a copy. Built on the spot over one
// connection: CLibraryStore(db).FindPressByName(...).

#include "data/records/records_library.h"

#include <QDate>
#include <QString>

#include <memory>
#include <vector>

class CDBRemote;
struct BorrowRec;
struct LibBookRec;
struct MemberCardRec;
struct MemberRec;
struct PurchaseWishRec;

// A copy as the server holds it now, locked until the commit, with what a transfer asks of it.
struct LockedCopy {
    bool found = false;
    LibBookRec copy;
    bool heldNow = false; // held in a member's cart within the hold time
    int ordered = 0;      // its loans ordered online
    int out = 0;          // its loans lent or announced to be returned
};

class CLibraryStore {
public:
    explicit CLibraryStore(CDBRemote& db) : m_db(db) {}

    // The id of a publisher named exactly name into id (0 when there is none); 0, or the error code.
    [[nodiscard]] int FindPressByName(const QString& name, int& id);
    // The open loans (status 3 or 4) of the copy in the branch; 0, or non-zero with the error text kept.
    [[nodiscard]] int ListOpenLoansOfCopy(int branchId, int copyId, std::vector<std::unique_ptr<BorrowRec>>& loans);
    // The branch's copies never lent, by id.
    [[nodiscard]] int ListNeverBorrowedCopies(int branchId, std::vector<std::unique_ptr<LibBookRec>>& list);

    // The reminder lists of the branch on the day given.
    // Loans due more than `days` days before today, with the phone of the member's card here.
    [[nodiscard]] int ListOverdueLoans(int branchId, int days, const QDate& today, std::vector<std::unique_ptr<BorrowRec>>& list);
    // Cards in use that expire within `days` days, or counted cards with fewer than `times` left.
    [[nodiscard]] int ListExpiringCards(int branchId, int days, int times, const QDate& today,
                          std::vector<std::unique_ptr<MemberCardRec>>& list);
    // Members whose birthday falls within `days` days (no password column).
    [[nodiscard]] int ListBirthdayMembers(int branchId, int days, const QDate& today, std::vector<std::unique_ptr<MemberRec>>& list);
    // Titles of the branch with fewer than `below` copies in stock, lNum the count.
    [[nodiscard]] int ListLowStockBooks(int branchId, int below, std::vector<std::unique_ptr<LibBookRec>>& list);

    // The member's balance as the server holds it, as text (empty when there is no such member).
    [[nodiscard]] int ReadMemberBalance(int branchId, int memberId, QString& balance);

    // The wish takes status `to` from the status it holds, by editor; `moved` is the refusal
    // when another desk changed it first. 0, or non-zero with the error text kept.
    [[nodiscard]] int SetWishStatus(const PurchaseWishRec& wish, int to, const QString& editor, const QString& moved);

    // Inside the open transaction: the copy of the branch locked for update, with its hold
    // (status heldStatus within holdMinutes) and the counts of its ordered and open loans.
    // 0 (found tells whether the copy is still there), or non-zero with the error text kept.
    [[nodiscard]] int LockCopyForTransfer(int branchId, int copyId, int heldStatus, int holdMinutes, LockedCopy& out);

private:
    CDBRemote& m_db;
};
