#pragma once
// What the book list page decides without a window: paging, the loads of a page and of the
// copies missing a cover or summary, the deletion of selected copies and the recommendation.

#include "data/records/records_library.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CDBRemote;

// A page size that is not above 0 becomes 20.
int EffectivePageSize(int typed);

struct FolioPaging {
    int total = 0;
    int pageSize = 20;
    int pages = 0;
    int pageIndex = 0; // kept from the previous load unless it lies past the end
    int offset = 0;
};
FolioPaging ComputeFolioPaging(int total, int pageSize, int pageIndex);

struct FolioPage {
    bool noServer = false; // the connection could not be opened: nothing else is set
    int rc = 0;            // 0, or the failure shown with error and caption
    QString error;
    QString caption;
    bool pagingShown = false; // paging holds what the paging bar shows now
    FolioPaging paging;
    std::vector<std::unique_ptr<LibBookRec>> rows; // in the order the grid shows them
};

// A page of the branch's copies whose barcode, ISBN, title or initials contain text. The grid
// shows each page in the reverse of the server's order.
FolioPage LoadFolioPage(CDBRemote& store, int branchId, const QString& text, bool recommendedOnly, int pageIndex,
                        int pageSize);
// The first page of the copies without a cover (kind 1), a summary (2) or both (3).
FolioPage LoadMissingInfoPage(CDBRemote& store, int branchId, int kind, int pageSize);

// A grid row of the book list.
QStringList FolioRowTexts(const LibBookRec& copy);

// The question asked before a lent copy is passed over.
QString LentCopyQuestion(const LibBookRec& copy, const BorrowRec& loan);

struct FolioDeleteOutcome {
    bool noServer = false; // the connection could not be opened: nothing was deleted
    std::vector<const LibBookRec*> deleted;
    int rc = 0; // a failure that stopped the deletion
    QString error;
    QString caption;
};
// Deletes the copies in the order given (the page passes them from the last row to the first).
// A copy with an open loan is deleted never: skipLent says whether to pass over it and go on
// (true) or to stop (false). The first failure stops; copies deleted so far stay deleted.
// deleteOne deletes one copy (0, or the code with error); by default the store's delete on store.
using FolioDeleteStep = std::function<int(const LibBookRec& copy, QString& error)>;
FolioDeleteOutcome DeleteCopies(CDBRemote& store, const std::vector<LibBookRec*>& copies,
                                const std::function<bool(const LibBookRec& copy, const BorrowRec& loan)>& skipLent,
                                const FolioDeleteStep& deleteOne = {});

// Writes the recommendation flag (with the reason when recommending); the copy follows the
// server only when the write succeeded. 0, or the error code with error set.
[[nodiscard]] int WriteRecommendation(CDBRemote& store, LibBookRec& copy, bool recommend, const QString& reason, QString& error);
