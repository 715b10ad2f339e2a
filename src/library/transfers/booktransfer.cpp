/*
 * Moves copies between branches by deleting each row and entering a new one at the destination.
 * BookTransferLists holds the choice in memory and touches no database; TransferCopies then runs
 * MoveCopy for each chosen copy inside one transaction. The listed record tells what the librarian
 * saw, the locked one what is true now, and differences between them decide the refusals. The two
 * thread functions run the service calls and post the outcome to the owner window.
 */
#include "library/transfers/booktransfer.h"

#include "data/remote_txn.h"
#include "data/store/bookstore.h"
#include "data/store/circulationstore.h"
#include "data/store/librarystore.h"
#include "data/text/textutil.h"
#include "library/libraryservice.h"

#include <algorithm>

namespace {

constexpr int kCopyHeld = 1;
constexpr int kCopyOrdered = 2;
constexpr int kCopySold = 5;
constexpr int kHoldMinutes = 10;
constexpr int kSearchCount = 100;

// Asked of both the listed and the locked record, since a copy may have been lent or returned in
// between.
bool IsLent(const LibBookRec& copy) { return copy.lbk_uBkStatu == 3 || copy.lbk_uBkStatu == 4; }

QString NamedCopy(const LibBookRec& copy) { return QStringLiteral("《%1》(%2)").arg(copy.bk_strName, copy.lbk_strTiaoma); }

// Moves one copy inside the open transaction; 0, or non-zero with `error` naming it.
int MoveCopy(CDBRemote& store, const LibBookRec& listed, int destBranchId, const QString& remark, QString& error)
{
    // The row as it stands now, locked until the commit: the list may be minutes old.
    LockedCopy locked;
    if (CLibraryStore(store).LockCopyForTransfer(listed.lbk_uLibId, listed.lbk_uId, kCopyHeld, kHoldMinutes, locked) != 0) {
        // No current row is at hand yet, so the message names the copy as it was listed.
        error = NamedCopy(listed) + QStringLiteral(" ") + store.GetLastErrorText();
        return 1;
    }
    if (!locked.found) {
        error = NamedCopy(listed) + QStringLiteral(" 已不在本馆");
        return 1;
    }
    const LibBookRec& copy = locked.copy;
    QString refusal;
    // The first match gives the message: a copy that is both in a cart and ordered is reported as
    // being in a cart.
    if (copy.lbk_uBkStatu == kCopySold)
        refusal = QStringLiteral(" 已售出，不能调出");
    else if (locked.heldNow)
        refusal = QStringLiteral(" 在会员的小推车中，不能调出");
    else if (copy.lbk_uBkStatu == kCopyOrdered || locked.ordered != 0)
        refusal = QStringLiteral(" 已被网上预订，不能调出");
    else if (!IsLent(listed) && (IsLent(copy) || locked.out != 0))
        // Lent at another desk since it was listed on the shelf: no loan is closed unannounced.
        refusal = QStringLiteral(" 列出后已被借出，请重新查找");
    if (!refusal.isEmpty()) {
        error = NamedCopy(copy) + refusal;
        return 1;
    }
    // Listed as lent, then returned and lent to someone else (each loan counts on the copy): the
    // loan announced to be returned by force is not the one open now.
    if (IsLent(listed) && copy.lbk_uBrowTimes != listed.lbk_uBrowTimes) {
        // Listed with 7 loans and now showing 8: refused. Listed with 7, returned and still at 7:
        // the transfer goes on.
        error = ChangedElsewhereText(NamedCopy(copy));
        return 1;
    }
    // Each later step runs only while rc is 0, so the first failing step's code is the one
    // returned.
    int rc = CBookStore(store).DeleteBookCopy(&copy);
    // A copy listed as lent was announced to be returned by force: none of its loans here may
    // point at a copy that left.
    if (rc == 0 && IsLent(listed))
        rc = CCirculationStore(store).ForceReturn(copy);
    if (rc == 0) {
        // The new row starts from the locked record, not the listed one. Its id is cleared because
        // it is entered anew, and the remark is appended, so a copy moved twice carries both
        // notes.
        LibBookRec moved = copy;
        moved.lbk_uBkStatu = 0;
        moved.lbk_uLockMemId = 0;
        moved.lbk_tmLockTime.clear();
        moved.lbk_uLibId = destBranchId;
        moved.lbk_uId = 0;
        moved.lbk_strRemark += remark;
        rc = CBookStore(store).AddBookCopy(moved);
    }
    if (rc != 0)
        error = NamedCopy(copy) + QStringLiteral(" ") + store.GetLastErrorText();
    return rc;
}

} // namespace

QString BookTransferLists::AddToTransfer(const LibBookRec& copy)
{
    // A copy entered twice would be looked up again after its row had left the branch, and that
    // failure would undo the whole transfer. The lent warning is returned even when the copy is
    // already listed.
    const bool listed = std::any_of(m_transfer.begin(), m_transfer.end(),
                                    [&copy](const LibBookRec& c) { return c.lbk_uId == copy.lbk_uId; });
    const QString warning =
        IsLent(copy) ? QStringLiteral("%1 未归还，转出时将被强制归还").arg(copy.bk_strName) : QString();
    if (!listed)
        m_transfer.push_back(copy);
    return warning;
}

QStringList BookTransferLists::TakeFound(std::vector<LibBookRec> found)
{
    QStringList warnings;
    if (found.size() == 1) {
        const QString w = AddToTransfer(found.front());
        if (!w.isEmpty())
            warnings << w;
        return warnings;
    }
    // Results pile up over several searches without a check for duplicates; AddToTransfer filters
    // them later. An empty search adds nothing.
    for (LibBookRec& copy : found)
        m_results.push_back(std::move(copy));
    return warnings;
}

QStringList BookTransferLists::MoveToTransfer(int index)
{
    QStringList warnings;
    // With 3 results, index 3 is rejected, index 1 gives the range from 1 up to 2, and -1 gives
    // all. An empty list with -1 gives an empty range.
    if (index >= static_cast<int>(m_results.size()))
        return warnings;
    const auto first = index < 0 ? m_results.begin() : m_results.begin() + index;
    const auto last = index < 0 ? m_results.end() : first + 1;
    for (auto it = first; it != last; ++it) {
        const QString w = AddToTransfer(*it);
        if (!w.isEmpty())
            warnings << w;
    }
    // Erased after the loop, because `it` walks this vector. A copy that was already on the
    // transfer list leaves the results too.
    m_results.erase(first, last);
    return warnings;
}

void BookTransferLists::MoveToResults(int index)
{
    if (index >= static_cast<int>(m_transfer.size()))
        return;
    const auto first = index < 0 ? m_transfer.begin() : m_transfer.begin() + index;
    const auto last = index < 0 ? m_transfer.end() : first + 1;
    // Copied over before the erase below destroys the originals.
    m_results.insert(m_results.end(), first, last);
    m_transfer.erase(first, last);
}

QString BookTransferLists::CountText() const
{
    return QStringLiteral("要调出图书数量 %1 ").arg(m_transfer.size());
}

QString TransferRemark(const QString& fromShortName) { return QStringLiteral("%1 转入").arg(fromShortName); }

QString EmptyTransferText() { return QStringLiteral("调出列表中没有图书，请先添加要调出的图书"); }

int TransferCopies(CDBRemote& store, const std::vector<LibBookRec>& copies, int destBranchId, const QString& remark,
                   QString& error)
{
    if (copies.empty()) {
        error = EmptyTransferText();
        return 1;
    }
    error.clear();
    const int rc = RunTransaction(store, [&] {
        for (const LibBookRec& copy : copies) {
            // The first non-zero code ends the loop and is handed to RunTransaction.
            const int rc = MoveCopy(store, copy, destBranchId, remark, error);
            if (rc != 0)
                return rc;
        }
        // Leaves no text after a full pass, so if the transaction still fails, the check below
        // takes the store's own message.
        error.clear();
        return 0;
    });
    if (rc != 0 && error.isEmpty())
        error = store.GetLastErrorText();
    return rc;
}

void BookTransferSearchThread(WindowHandle owner, int branchId, const QString& text)
{
    CopySearchResult result;
    // Every non-zero code becomes 1, the lParam the dialog tests; wParam 1 marks a search answer
    // and 2 a transfer answer.
    const int failed = CLibraryService().SearchCopies(branchId, text, kSearchCount, result.copies, result.error) != 0 ? 1 : 0;
    PostUm(owner, UM_LOAD_DONE, 1, failed, std::move(result));
}

void BookTransferThread(WindowHandle owner, const std::vector<LibBookRec>& copies, int destBranchId,
                        const QString& remark)
{
    QString error;
    // Goes through the service, which reports failure by code and text; the text is posted in both
    // cases.
    const int failed = CLibraryService().MoveCopiesToBranch(copies, destBranchId, remark, error) != 0 ? 1 : 0;
    PostUm(owner, UM_LOAD_DONE, 2, failed, error);
}
