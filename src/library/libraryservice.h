#pragma once
// The library pages' acts and reads: one method each. The service runs the acts through the
// runner and shows their results, and opens the connection a read needs for that read alone;
// workers call the reads too (a service made on their own thread, with no parent). Pages open
// no store of their own.

#include "data/records/records_catalog.h"
#include "data/records/records_library.h"
#include "library/catalogue/bookeditlogic.h"
#include "library/catalogue/bookpreload.h"
#include "library/desk/checkout.h"
#include "library/desk/deskcopies.h"
#include "library/catalogue/foliologic.h"
#include "library/desk/netbilllogic.h"
#include "library/desk/desklogic.h"
#include "library/queries/rankinglogic.h"
#include "library/queries/reminderlogic.h"
#include "shell/businessact.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

// "连接服务器失败（可能是网速太慢）"
QString BaseDataNoServerText();

// A base-data change as an act: the write on the server, then its change of the session. Without
// a server noServerText (caption "提示"); a failed write failurePrefix + the store's text under
// failureCaption.
struct BaseDataWrite {
    CStoreWriteAct::WriteStep write{};
    CStoreWriteAct::ApplyStep apply{};
    QString failurePrefix{};
    QString failureCaption = QStringLiteral("提示");
    QString noServerText = BaseDataNoServerText();
    // The branch whose base data it changes; publishers, shared by every company, have none.
    int branchId = 0;
    ActKind kind = ActKind::BaseData;
};

// What a book save came to: where the act stopped, and the save's own result.
struct BookSaveOutcome {
    ActResult result;
    QString error; // the message of a failed write
    QString caption;
    LibBookRec record; // the copy as saved
    bool titleHadPicture = false;
    PublisherRec* addedPublisher = nullptr; // as the session holds it
};

// What a checkout came to: where the act stopped, and the entry that failed.
struct CheckoutOutcome {
    ActResult result;
    CheckoutFailure failure;
};

class CLibraryService {
public:
    // The payment dialog runs over parent; the store comes from OpenRemoteStore unless a test
    // gives its own opener.
    explicit CLibraryService(QWidget* parent = nullptr, CActRunner::StoreOpener opener = {});

    // ---- acts ----
    // A base-data change (categories, shelves, dictionaries, publishers); true when done, else
    // the failure shown.
    bool WriteBaseData(const BaseDataWrite& change);
    // The book editor's save; the page shows the outcome.
    BookSaveOutcome SaveBook(BookSaveInput input, const BookEditRules& rules);
    // The card's cart settled; the page shows the outcome.
    CheckoutOutcome Checkout(const CartCardKey& card);
    // A sale taken back as `returned` gives it; where it stopped.
    ActResult ReturnSale(const SaleRec& returned);
    // The borrowing desk's hold of the copy for the member (HoldCopyForMember); true when held,
    // else the refusal shown.
    bool HoldCopy(const LibBookRec& copy, int memberId);
    // The forced return of the open loan the desk asked about (ReturnLoanByForce); true when
    // done, else the failure shown under failedCaption.
    bool ReturnLoanByForce(const BorrowRec& loan, const QString& failedCaption);
    // Only the copy's status back to the shelf, while it is still the one shown; true when done,
    // else the failure shown under failedCaption.
    bool PutCopyBackOnShelf(const LibBookRec& shown, const QString& failedCaption);

    // The book list's deletion of the copies in the order given, each copy one act; a lent copy
    // is asked about (skipLent) with no transaction open, and the delete looks at the copy again
    // under its lock. Without a connection the outcome says noServer.
    FolioDeleteOutcome DeleteFolioCopies(const std::vector<LibBookRec*>& copies,
                                         const std::function<bool(const LibBookRec&, const BorrowRec&)>& skipLent);
    // The copy's recommendation flag (and reason), only while the copy holds what the page read;
    // the copy follows on success. 0, or non-zero with error (-1 without a connection).
    int SetRecommendation(LibBookRec& copy, bool recommend, const QString& reason, QString& error);
    // One publisher of the workbook import, on the import's connection (runner); 0, 2 when the
    // server holds the name already, or the code with error.
    int ImportPublisher(CActRunner& runner, PublisherRec& rec, QString& error);
    // The holds of the copies given back (the member's, where a copy names none); failures
    // are left to the hold's own time limit.
    void ReleaseCopyHolds(const std::vector<const LibBookRec*>& copies, int memberId);
    // A connection kept for several acts and reads of one worker or page; null without a server.
    std::unique_ptr<CActRunner> KeepConnection() const;

    // ---- reads: 0, or non-zero with error (the store's text, or noServer without a connection) ----
    // The book list's page and its lists of copies missing a cover or summary; noServer set
    // without a connection.
    FolioPage LoadFolioPage(int branchId, const QString& text, bool recommendedOnly, int pageIndex, int pageSize);
    FolioPage LoadMissingInfoPage(int branchId, int kind, int pageSize);
    // The book editor's preload on the worker's thread; false without a connection (nothing posted).
    bool PreloadCatalogue(const PreloadNeeds& needs, const std::function<void(int stage, std::shared_ptr<CataloguePart>)>& post);
    int ListSales(std::vector<std::unique_ptr<SaleRec>>& list, int companyId, int branchId, int openOnly,
                  const QString& buyer, const QString& book, const QString& from, const QString& to, QString& error);
    // The member's earlier loan of the copy's title lent by the branch (FindEarlierLoan);
    // Failed with the no-server text without a connection.
    EarlierLoan FindEarlierLoan(const MemberCardRec& card, int lendingBranchId, const LibBookRec& copy);
    // The copy's open loan into loan (null when it has none); 0, or non-zero with error.
    int FindOpenLoanOfCopy(int branchId, int copyId, std::unique_ptr<BorrowRec>& loan, QString& error);
    // The branch's online orders; -1 without a connection.
    int ListOnlineOrders(int branchId, std::vector<std::unique_ptr<BorrowRec>>& orders, QString& error);
    // The online orders' step, row by row (RunOnlineStep); false without a connection.
    bool RunOnlineStep(OnlineStep step, const std::vector<const BorrowRec*>& rows, const QString& reason,
                       OnlineStepOutcome& out);
    // The desks' list of copies the request names (DeskCopyLoad's rc -1 without a connection).
    DeskCopyLoadPtr LoadDeskCopies(const DeskCopyLoadRequest& request);
    // The return desk's open loans: the member's (text empty), else those of the barcode or ISBN
    // in the member's branch (the company's without one). -1 without a connection; non-zero with
    // error when the read failed.
    int ListOpenLoans(int memberBranchId, int memberId, int companyId, const QString& text,
                      std::vector<std::unique_ptr<BorrowRec>>& loans, QString& error);
    // The first `count` copies of the branch matching the text (the transfer's search).
    int SearchCopies(int branchId, const QString& text, int count, std::vector<LibBookRec>& copies, QString& error);
    // TransferCopies as one act on a connection of its own (a worker's); 0, or non-zero with error.
    int MoveCopiesToBranch(const std::vector<LibBookRec>& copies, int destBranchId, const QString& remark,
                           QString& error);
    // The kind's ranking of the branch in the period (from/to exclusive, each optional).
    int RunRanking(RankingKind kind, int branchId, const QString& from, const QString& to,
                   std::vector<RankingRow>& out, QString& error);
    // The loans of the branch the filter picks (out empty on a failure).
    int QueryBorrows(int branchId, const BorrowQueryFilterRec& filter, std::vector<std::unique_ptr<BorrowRec>>& out,
                     QString& error);
    // The branch's purchase wishes.
    int ListPurchaseWishes(int branchId, std::vector<std::unique_ptr<PurchaseWishRec>>& list, QString& error);
    // The books the card's member has out, counted in the member's branch; false after the
    // failure was shown.
    bool CountBooksOut(const MemberCardRec& card, int& out);
    // The wish takes status `to` by editor, only from the status it shows (ChangeWishStatus);
    // 0, or non-zero with error (the store is opened once for all the wishes given).
    int ChangeWishStatuses(const std::vector<PurchaseWishRec*>& wishes, int to, const QString& editor,
                           const std::function<void(PurchaseWishRec& wish, const QString* error)>& each,
                           QString& error);
    // The five reminder lists of the branch, each handed to `each` as it comes (a failing list
    // comes empty); stops when `each` returns false. Non-zero with error when there is no server
    // (-1) or a list failed (error names every failed list once).
    int LoadReminders(int branchId, const ReminderThresholds& t, const QDateTime& now,
                      const std::function<bool(int tab, std::shared_ptr<ReminderList> list)>& each, QString& error);

private:
    std::unique_ptr<CDBRemote> Open() const;
    ActResult Run(CBusinessAct& act);

    QWidget* m_parent;
    CActRunner::StoreOpener m_opener;
};
