/*
 * Counts matching copies, cuts the count into pages and fetches one page of rows; it also deletes
 * copies and writes their recommendation. Both loads count first, because ComputeFolioPaging needs
 * the total before it can tell which offset exists. Failures come back as values: a non-zero rc
 * with the text to show, beside whatever was filled in before. Nothing is kept between calls, so
 * the caller holds the page index and the records.
 */
#include "library/catalogue/foliologic.h"

#include "data/dbremote.h"
#include "data/store/bookstore.h"
#include "data/text/textutil.h"
#include "data/store/librarystore.h"

#include <algorithm>

int EffectivePageSize(int typed)
{
    return typed > 0 ? typed : 20;
}

FolioPaging ComputeFolioPaging(int total, int pageSize, int pageIndex)
{
    FolioPaging p;
    p.total = std::max(total, 0);
    p.pageSize = EffectivePageSize(pageSize);
    // Rounds up: 41 copies at 20 a page give (41 + 19) / 20 = 3 pages, and no copies give 0. The
    // page size is at least 1 here, so the division is defined.
    p.pages = (p.total + p.pageSize - 1) / p.pageSize;
    p.pageIndex = std::max(pageIndex, 0);
    p.offset = p.pageIndex * p.pageSize;
    // An index past the end goes back to the first page, not the last: 40 copies at 20 a page with
    // index 2 give offset 40, which is reset to 0. An empty result lands here too.
    if (p.offset >= p.total) {
        p.pageIndex = 0;
        p.offset = 0;
    }
    return p;
}

namespace {
// Each row the server gives becomes the grid's new first row.
void TakeReversed(std::vector<std::unique_ptr<LibBookRec>>& from, std::vector<std::unique_ptr<LibBookRec>>& to)
{
    std::reverse(from.begin(), from.end());
    to = std::move(from);
}
} // namespace

FolioPage LoadFolioPage(CDBRemote& store, int branchId, const QString& text, bool recommendedOnly, int pageIndex,
                        int pageSize)
{
    FolioPage page;
    int total = 0;
    if (const int rc = CBookStore(store).CountCopies(branchId, text, recommendedOnly ? 1 : 0, total); rc != 0) {
        page.rc = rc;
        page.error = store.GetLastErrorText();
        page.caption = QStringLiteral("获取图书信息失败");
        return page;
    }
    page.paging = ComputeFolioPaging(total, pageSize, pageIndex);
    page.pagingShown = true;
    std::vector<std::unique_ptr<LibBookRec>> rows;
    // The paging is already filled in, so a failed fetch still returns the total and page count,
    // without rows.
    if (const int rc = CBookStore(store).PageCopies(rows, branchId, recommendedOnly ? 1 : 0, text, page.paging.offset,
                                        page.paging.pageSize);
        rc != 0) {
        page.rc = rc;
        page.error = store.GetLastErrorText();
        return page;
    }
    TakeReversed(rows, page.rows);
    return page;
}

FolioPage LoadMissingInfoPage(CDBRemote& store, int branchId, int kind, int pageSize)
{
    FolioPage page;
    // This count reports failure as a negative number rather than a code, hence the fixed rc of 1.
    const int total = CBookStore(store).CountCopiesMissingInfo(kind, branchId);
    if (total < 0) {
        page.rc = 1;
        page.error = store.GetLastErrorText();
        page.caption = QStringLiteral("获取数量失败");
        return page;
    }
    page.paging = ComputeFolioPaging(total, pageSize, 0);
    page.pagingShown = total > 0;
    std::vector<std::unique_ptr<LibBookRec>> rows;
    if (const int rc = CBookStore(store).PageCopiesMissingInfo(rows, branchId, kind, 0, page.paging.pageSize); rc != 0) {
        page.rc = rc;
        page.error = store.GetLastErrorText();
        page.caption = QStringLiteral("过滤图书失败");
        return page;
    }
    TakeReversed(rows, page.rows);
    return page;
}

QStringList FolioRowTexts(const LibBookRec& r)
{
    return {r.lbk_strTiaoma,
            r.bk_strName,
            r.bk_strISBN,
            r.bk_strAuthor,
            r.ps_strName,
            MoneyTextW(r.bk_dPrice),
            r.bkCls_strName,
            r.strShelfName,
            r.lbk_uTuiJian ? QStringLiteral("√") : QString(),
            r.lbk_strAddDate};
}

QString LentCopyQuestion(const LibBookRec& copy, const BorrowRec& loan)
{
    // One arg() call fills all three places in a single pass, so a title that contains %2 is not
    // taken for a placeholder.
    return QStringLiteral("[%1] 被 %2 在%3 借出. \r\n是否继续操作？")
        .arg(copy.bk_strName, loan.bkbor_strMemName, loan.bkbor_strBrowDate);
}

FolioDeleteOutcome DeleteCopies(CDBRemote& store, const std::vector<LibBookRec*>& copies,
                                const std::function<bool(const LibBookRec&, const BorrowRec&)>& skipLent,
                                const FolioDeleteStep& deleteOne)
{
    FolioDeleteOutcome out;
    for (LibBookRec* copy : copies) {
        // Asked of the server for every copy: the page's status may be older than a loan.
        std::vector<std::unique_ptr<BorrowRec>> loans;
        if (CLibraryStore(store).ListOpenLoansOfCopy(copy->lbk_uLibId, copy->lbk_uId, loans) != 0) {
            out.rc = 1;
            out.error = QStringLiteral("获取图书借阅状况失败");
            out.caption = QStringLiteral("错误");
            return out;
        }
        if (!loans.empty()) {
            // Only the first open loan is put to the caller. A stop leaves rc at 0, so it does not
            // read as a failure, and deleted still lists the copies removed before it.
            if (skipLent(*copy, *loans.front()))
                continue;
            return out;
        }
        QString error;
        const int rc = deleteOne ? deleteOne(*copy, error) : CBookStore(store).DeleteListedBookCopy(*copy);
        if (rc != 0) {
            out.rc = rc;
            out.error = deleteOne ? error : store.GetLastErrorText();
            out.caption = QStringLiteral("删除失败");
            return out;
        }
        out.deleted.push_back(copy);
    }
    return out;
}

int WriteRecommendation(CDBRemote& store, LibBookRec& copy, bool recommend, const QString& reason, QString& error)
{
    // The store takes the old and the new record side by side, so the change is made on a
    // duplicate. When the flag is withdrawn, the old reason stays in it.
    LibBookRec written = copy;
    written.lbk_uTuiJian = recommend ? 1 : 0;
    if (recommend)
        written.lbk_strTuiJianReason = reason;
    const int rc = CBookStore(store).SetBookRecommendation(copy, written);
    if (rc != 0) {
        error = store.GetLastErrorText();
        return rc;
    }
    copy.lbk_uTuiJian = written.lbk_uTuiJian;
    copy.lbk_strTuiJianReason = written.lbk_strTuiJianReason;
    return 0;
}
