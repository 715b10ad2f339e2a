#pragma once
// What a transfer of book copies to another branch of the company decides and writes: the two
// lists the librarian fills, the one transaction that moves the copies, and the workers of the
// search and the transfer (each with its own connection and copies, reporting by UM_LOAD_DONE).

#include "data/records/records_library.h"
#include "platform/messages.h"

#include <QString>
#include <QStringList>

#include <vector>

class CDBRemote;

// The copies found and the copies to move; each copy id is listed once for the transfer.
class BookTransferLists {
public:
    // Exactly one copy found goes straight to the transfer list; more are appended to the results.
    // The warnings to show, one per lent copy moved to the transfer list.
    QStringList TakeFound(std::vector<LibBookRec> found);
    // Result `index` (all of them for -1) into the transfer list; the warnings for lent copies.
    QStringList MoveToTransfer(int index);
    // Transfer item `index` (all for -1) back into the results.
    void MoveToResults(int index);
    void ClearTransfer() { m_transfer.clear(); }

    const std::vector<LibBookRec>& Results() const { return m_results; }
    const std::vector<LibBookRec>& Transfer() const { return m_transfer; }
    // "要调出图书数量 %d ".
    QString CountText() const;

private:
    // Appends the copy unless its id is listed; the warning for a lent copy, else empty.
    QString AddToTransfer(const LibBookRec& copy);

    std::vector<LibBookRec> m_results;
    std::vector<LibBookRec> m_transfer;
};

// "%s 转入" with the short name of the branch the copies leave.
QString TransferRemark(const QString& fromShortName);
// The refusal of a transfer without copies: nothing moved is never reported as done.
QString EmptyTransferText();

// In one transaction, each copy as the server holds it now: a copy held in a member's cart
// (within the 10 minutes), ordered online or sold is refused, and so is a copy listed on the
// shelf that has been lent since; otherwise its row goes to the recycle table and leaves its
// branch, the loans of a copy listed as lent that are still open there are returned by force,
// and it is entered anew in the destination branch (status 0, no hold, remark appended). The
// first failure rolls everything back; the error names the copy. 0, or non-zero with `error`.
[[nodiscard]] int TransferCopies(CDBRemote& store, const std::vector<LibBookRec>& copies, int destBranchId, const QString& remark,
                   QString& error);

// What the search worker hands back with UM_LOAD_DONE 1 (lParam 0 found, 1 failed).
struct CopySearchResult {
    std::vector<LibBookRec> copies;
    QString error;
};
// The first 100 copies of the branch matching the text.
void BookTransferSearchThread(WindowHandle owner, int branchId, const QString& text);
// TransferCopies on a connection of its own; UM_LOAD_DONE 2, lParam 0 done or 1 failed, the
// error text (a QString) as payload.
void BookTransferThread(WindowHandle owner, const std::vector<LibBookRec>& copies, int destBranchId,
                        const QString& remark);
