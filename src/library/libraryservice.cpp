/*
 * Does the server work behind the library's pages. Reads open a store, run a query or a free
 * helper function on it and turn a failure into a code, a flag or an error text. Writes are
 * wrapped in a business act that declares the records it touches and is carried out by a
 * CActRunner. The service itself holds only the parent widget and the store opener, so no result
 * is kept from one call to the next. Some methods show a failure themselves and return a bool,
 * while others leave the reporting to the caller, so check which kind is called before adding a
 * message box.
 */
#include "library/libraryservice.h"

#include "data/readfailures.h"
#include "data/remote_txn.h"
#include "data/store/bookstore.h"
#include "data/store/catalogstore.h"
#include "data/store/circulationstore.h"
#include "library/desk/netbilllogic.h"
#include "library/transfers/booktransfer.h"
#include "library/sales/salequerylogic.h"
#include "library/catalogue/wishlogic.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "data/text/textutil.h"

namespace {

// The borrowing desk's hold of one copy for a member: refused when another member holds it
// (within its 10 minutes) or it left the shelf meanwhile.
class CHoldCopyAct : public CBusinessAct {
public:
    // The act keeps its own copy of the record, so it does not depend on the caller's object once
    // it is built.
    CHoldCopyAct(const LibBookRec& copy, int memberId) : CBusinessAct(ActKind::CopyHold), m_copy(copy), m_memberId(memberId) {}
    // A desk may lend a copy of another branch of the company.
    void Records(ActRecords& records) const override { records.Company(m_copy.lbk_uCompId); }

    // Three endings are possible: 0 when the hold was made, nonzero with m_refusal set when the
    // desk rules said no, and nonzero without a refusal when the store failed.
    int Write(CDBRemote& store, QString& failure) override
    {
        // A refusal is turned into 1 so that the transaction does not end as a success. m_refusal
        // is assigned on each run of the body, so after a repeat it holds the latest answer.
        const int rc = RunTransaction(store, [&] {
            m_refusal = HoldCopyForMember(store, m_copy, m_memberId);
            return m_refusal.Refused() ? 1 : 0;
        });
        // A refusal brings its own text, so the store's error text is fetched only for a real
        // store failure.
        if (rc != 0 && !m_refusal.Refused())
            failure = store.GetLastErrorText();
        return rc;
    }
    ActMessage ConnectFailure() const override { return {kDeskNoServer, QStringLiteral("错误"), MB_OK}; }
    ActMessage WriteFailure(const QString& reason) const override
    {
        // A refusal keeps its own caption and icon; the general error caption is for store
        // failures.
        if (m_refusal.Refused())
            return {m_refusal.text, m_refusal.caption, MB_OK | m_refusal.icon};
        return {reason, QStringLiteral("错误"), MB_OK};
    }

private:
    LibBookRec m_copy;
    int m_memberId;
    DeskRefusal m_refusal;
};

// One write of a desk, failing under the desk's caption with the text the write gives.
class CDeskWriteAct : public CBusinessAct {
public:
    using Step = std::function<int(CDBRemote& store, QString& error)>;
    // The step is stored and called later from Write. The callers' lambdas capture locals and
    // parameters by reference, so the act has to be run before those go out of scope.
    CDeskWriteAct(ActKind kind, Step write, QString caption)
        : CBusinessAct(kind), m_write(std::move(write)), m_caption(std::move(caption))
    {
    }

    // The step writes its reason straight into failure. One that returns nonzero has to fill it as
    // well, since WriteFailure builds its message from that reason alone.
    int Write(CDBRemote& store, QString& failure) override
    {
        return RunTransaction(store, [&] { return m_write(store, failure); });
    }
    ActMessage ConnectFailure() const override { return {kDeskNoServer, m_caption, MB_OK}; }
    ActMessage WriteFailure(const QString& reason) const override { return {reason, m_caption, MB_OK}; }

private:
    Step m_write;
    QString m_caption;
};

// Release leaves the switch and takes the final return, which also gives every path a result.
ActKind OnlineStepKind(OnlineStep step)
{
    switch (step) {
    case OnlineStep::HandOut:
        return ActKind::OnlineHandOut;
    case OnlineStep::Receive:
        return ActKind::OnlineReturnReceive;
    case OnlineStep::Release:
        break;
    }
    return ActKind::OnlineForcedRelease;
}

} // namespace

QString BaseDataNoServerText() { return QStringLiteral("连接服务器失败（可能是网速太慢）"); }

CLibraryService::CLibraryService(QWidget* parent, CActRunner::StoreOpener opener)
    : m_parent(parent), m_opener(std::move(opener))
{
}

// An opener handed to the constructor takes the place of OpenRemoteStore. The same opener goes to
// the act runners, so reads and writes reach the same source. The result can be null, and each
// method here tests it before use.
std::unique_ptr<CDBRemote> CLibraryService::Open() const
{
    return m_opener ? m_opener() : OpenRemoteStore();
}

// The runner lives for this one act. Methods that run several acts over one connection create
// their own runner instead.
ActResult CLibraryService::Run(CBusinessAct& act)
{
    return CActRunner(m_parent, m_opener).Run(act);
}

// Reports its own failures, so the caller needs only the bool and should not show a second
// message.
bool CLibraryService::WriteBaseData(const BaseDataWrite& change)
{
    CStoreWriteAct act(change.kind, change.write, change.apply, change.noServerText);
    // A branch id of 0 means the change names no branch, and then no touched records are declared
    // here.
    if (change.branchId != 0)
        act.Touches([&change](ActRecords& records) { records.OfBranch(change.branchId); });
    const ActResult result = Run(act);
    // The order matters: a refusal is shown as it stands, a lost connection shows its text without
    // the prefix, and only a failed write gets failurePrefix put before the reason, under the
    // change's own caption.
    if (result.refused)
        ShowActResult(result);
    else if (result.step == ActStep::Connect)
        ShowMessageBox(result.message.text, QStringLiteral("提示"), MB_OK);
    else if (!result.Ok())
        ShowMessageBox(change.failurePrefix + result.message.text, change.failureCaption, MB_OK);
    return result.Ok();
}

// The outcome is filled from the act after the run, whatever the result was. Callers must look at
// result before they rely on record or addedPublisher.
BookSaveOutcome CLibraryService::SaveBook(BookSaveInput input, const BookEditRules& rules)
{
    CBookSaveAct act(std::move(input), rules);
    BookSaveOutcome out;
    out.result = Run(act);
    // This is a reference into the act, so everything needed is copied out before the act goes
    // away.
    const BookSaveResult& saved = act.Saved();
    out.error = saved.error;
    out.caption = saved.caption;
    out.record = saved.record;
    out.titleHadPicture = saved.titleHadPicture;
    out.addedPublisher = act.AddedPublisher();
    return out;
}

// Shows nothing itself: the caller gets the runner's result together with the act's own Failure()
// and decides what to tell the user.
CheckoutOutcome CLibraryService::Checkout(const CartCardKey& card)
{
    CCheckoutAct act(card);
    CheckoutOutcome out;
    out.result = Run(act);
    out.failure = act.Failure();
    return out;
}

ActResult CLibraryService::ReturnSale(const SaleRec& returned)
{
    CSaleReturnAct act(returned);
    return Run(act);
}

// A refusal reaches the user through CHoldCopyAct::WriteFailure, with the text, caption and icon
// the desk rules chose.
bool CLibraryService::HoldCopy(const LibBookRec& copy, int memberId)
{
    CHoldCopyAct act(copy, memberId);
    return ShowActResult(Run(act));
}

bool CLibraryService::ReturnLoanByForce(const BorrowRec& loan, const QString& failedCaption)
{
    // The leading :: selects the free function. Without it the name would find this method
    // instead.
    CDeskWriteAct act(ActKind::ForcedReturn,
                      [&](CDBRemote& store, QString& error) { return ::ReturnLoanByForce(store, loan, error); },
                      failedCaption);
    // The statements name the loan's branch.
    act.Touches([&loan](ActRecords& records) { records.OfBranch(loan.bkbor_uLibId); });
    return ShowActResult(Run(act));
}

bool CLibraryService::PutCopyBackOnShelf(const LibBookRec& shown, const QString& failedCaption)
{
    CDeskWriteAct act(
        ActKind::CopyBackOnShelf,
        [&](CDBRemote& store, QString& error) {
            // The store gets the record as shown and a copy of it that differs only in its status.
            // The caller's record stays as it was, so a page has to refresh its own status after a
            // success.
            LibBookRec returned = shown;
            returned.lbk_uBkStatu = kDeskCopyOnShelf;
            const int rc = CBookStore(store).UpdateEditedBookCopy(shown, returned);
            if (rc != 0)
                error = store.GetLastErrorText();
            return rc;
        },
        failedCaption);
    act.Touches([&shown](ActRecords& records) { records.Company(shown.lbk_uCompId); });
    return ShowActResult(Run(act));
}

// A missing connection comes back as kind Failed with a text, so it cannot be mistaken for the
// answer that there was no earlier loan.
EarlierLoan CLibraryService::FindEarlierLoan(const MemberCardRec& card, int lendingBranchId, const LibBookRec& copy)
{
    auto store = Open();
    if (!store) {
        EarlierLoan failed;
        failed.kind = EarlierLoan::Failed;
        failed.error = kDeskNoServer;
        return failed;
    }
    return ::FindEarlierLoan(*store, card, lendingBranchId, copy);
}

// The return value speaks only of the connection: 0 means the look-up was made, not that a loan
// was found. The caller has to test loan itself.
int CLibraryService::FindOpenLoanOfCopy(int branchId, int copyId, std::unique_ptr<BorrowRec>& loan, QString& error)
{
    auto store = Open();
    if (!store) {
        error = kDeskNoServer;
        return -1;
    }
    loan = CCirculationStore(*store).GetOpenBorrowOfBook(branchId, copyId);
    return 0;
}

// Returns -1 without a connection and otherwise the store's own code; error is written only when
// the result is nonzero.
int CLibraryService::ListSales(std::vector<std::unique_ptr<SaleRec>>& list, int companyId, int branchId, int openOnly,
                               const QString& buyer, const QString& book, const QString& from, const QString& to,
                               QString& error)
{
    auto store = Open();
    if (!store) {
        error = BaseDataNoServerText();
        return -1;
    }
    const int rc = CCirculationStore(*store).ListSales(list, companyId, branchId, openOnly, buyer, book, from, to);
    if (rc != 0)
        error = store->GetLastErrorText();
    return rc;
}

// Without a connection this returns -1 and leaves error as it was passed in, so callers must go by
// the code and not by whether there is a text.
int CLibraryService::ListOnlineOrders(int branchId, std::vector<std::unique_ptr<BorrowRec>>& orders, QString& error)
{
    auto store = Open();
    if (!store)
        return -1;
    const int rc = CCirculationStore(*store).ListOnlineOrders(orders, branchId);
    if (rc != 0)
        error = store->GetLastErrorText();
    return rc;
}

// False means only that the server could not be reached. Rows that failed are reported through
// out, and a refusal is shown here and still returns true. Since each row has its own transaction,
// rows done before a stop stay done.
bool CLibraryService::RunOnlineStep(OnlineStep step, const std::vector<const BorrowRec*>& rows, const QString& reason,
                                    OnlineStepOutcome& out)
{
    // One connection for the command, one act (and transaction) per row.
    CActRunner runner(m_parent, m_opener);
    bool connected = true;
    // The callback tells the free function how each row went. With three rows, a store error on
    // the second gives Failed with its text, while a refusal there gives Stop.
    out = ::RunOnlineStep(step, rows, [&](const BorrowRec& row, QString& error) {
        // The act is built anew for each row because both its step and the branch it declares
        // belong to that row.
        CDeskWriteAct act(OnlineStepKind(step),
                          [&](CDBRemote& store, QString& failure) {
                              const int rc = OnlineRowStep(store, step, row, reason);
                              if (rc != 0)
                                  failure = store.GetLastErrorText();
                              return rc;
                          },
                          QString());
        act.Touches([&row](ActRecords& records) { records.OfBranch(row.bkbor_uLibId); });
        const ActResult result = runner.Run(act);
        if (result.Ok())
            return OnlineRowResult::Done;
        // A refusal or a lost server holds for every row after it.
        if (result.refused) {
            // The refusal is shown at this point because its text is not put into error and would
            // otherwise be lost.
            ShowActResult(result);
            return OnlineRowResult::Stop;
        }
        if (result.step == ActStep::Connect) {
            // No message is shown for a lost server; the false return leaves that to the caller.
            connected = false;
            return OnlineRowResult::Stop;
        }
        error = result.message.text;
        return OnlineRowResult::Failed;
    });
    return connected;
}

// The returned pointer is never null: a failure is carried in rc and error, with no copies in the
// list.
DeskCopyLoadPtr CLibraryService::LoadDeskCopies(const DeskCopyLoadRequest& request)
{
    // The recent copies: added in the last 15 days.
    constexpr int kDeskRecentDays = 15;
    auto load = std::make_shared<DeskCopyLoad>();
    // Set before the connection is tried, so that even a failed load can be matched to the request
    // it answers.
    load->generation = request.generation;
    auto store = Open();
    if (!store) {
        load->rc = -1;
        load->error = kDeskNoServer;
        return load;
    }
    auto& list = load->copies;
    switch (request.kind) {
    case kLoadRecent:
        // A branch id of 0 widens the list to the whole company. The day limit is passed to the
        // branch query only.
        load->rc = request.branchId ? CBookStore(*store).ListNewCopiesOfBranch(list, request.branchId, kDeskRecentDays)
                                    : CBookStore(*store).ListNewCopiesOfCompany(list, request.companyId);
        break;
    case kLoadMostBorrowed:
        load->rc = CBookStore(*store).ListMostBorrowedCopies(list, request.branchId, 0, request.mostBorrowedTitles);
        break;
    case kLoadLatestTitles:
        load->rc = CBookStore(*store).ListLatestTitles(list, request.branchId);
        break;
    default:
        // A scanned barcode or ISBN names its copies: the indexed look-up answers at once whatever
        // the branch's size; any other text searches every copy's barcode, ISBN and title.
        if (request.branchId && !request.text.isEmpty())
            load->rc = CBookStore(*store).FindBranchCopiesByCode(list, request.branchId, request.text);
        // The wide search runs when the code look-up found nothing or was skipped, but not after
        // it failed, so its error is kept. For example, a title typed in branch 3 matches no code
        // and goes on to SearchBranchCopies, while branch 0 goes directly to SearchCompanyCopies.
        if (load->rc == 0 && list.empty())
            load->rc = request.branchId ? CBookStore(*store).SearchBranchCopies(list, request.branchId, request.text, 0)
                                        : CBookStore(*store).SearchCompanyCopies(list, request.companyId, request.text, 0);
        break;
    }
    // Rows read before the failure are dropped, so a partial list is not taken for a full one.
    if (load->rc != 0) {
        load->error = store->GetLastErrorText();
        list.clear();
    }
    return load;
}

// The text decides first. When it is empty the loans of memberId are listed; otherwise memberId is
// not used and the text is looked for in memberBranchId, or in the whole company when that is 0.
// So text "978" with branch 5 searches branch 5, and with branch 0 it searches companyId.
int CLibraryService::ListOpenLoans(int memberBranchId, int memberId, int companyId, const QString& text,
                                   std::vector<std::unique_ptr<BorrowRec>>& loans, QString& error)
{
    auto store = Open();
    if (!store) {
        error = kDeskNoServer;
        return -1;
    }
    CCirculationStore circulation(*store);
    const int rc = text.isEmpty()         ? circulation.ListOpenBorrowsOfMember(loans, memberBranchId, memberId)
                   : memberBranchId != 0 ? circulation.ListOpenBorrowsOfBookInBranch(loans, memberBranchId, text)
                                         : circulation.ListOpenBorrowsOfBookInCompany(loans, companyId, text);
    ReadFailures failed;
    // Note receives the list's name and the store, so the error text is made while the connection
    // that failed is still open.
    if (failed.Note(rc, QStringLiteral("在借图书"), *store) != 0)
        error = failed.Text();
    return rc;
}

// Found copies are added to the end of the vector without clearing it, so pass an empty one for a
// new search. A missing connection returns 1 here, not -1.
int CLibraryService::SearchCopies(int branchId, const QString& text, int count, std::vector<LibBookRec>& copies,
                                  QString& error)
{
    auto store = Open();
    if (!store) {
        error = BaseDataNoServerText();
        return 1;
    }
    std::vector<std::unique_ptr<LibBookRec>> found;
    const int rc = CBookStore(*store).PageCopies(found, branchId, 0, text, 0, count);
    if (rc != 0)
        error = store->GetLastErrorText();
    // The records are moved out of their pointers, which leaves found with emptied records that
    // are not used again.
    for (auto& copy : found)
        copies.push_back(std::move(*copy));
    return rc;
}

int CLibraryService::MoveCopiesToBranch(const std::vector<LibBookRec>& copies, int destBranchId, const QString& remark,
                                        QString& error)
{
    // The whole list goes through one act and one transaction, unlike the deletes in
    // DeleteFolioCopies, which run one act per copy.
    CDeskWriteAct act(
        ActKind::CopyTransfer,
        [&](CDBRemote& store, QString& failure) { return TransferCopies(store, copies, destBranchId, remark, failure); },
        QString());
    // Each copy's own company is declared, so the list may hold copies of several companies.
    act.Touches([&copies](ActRecords& records) {
        for (const LibBookRec& copy : copies)
            records.Company(copy.lbk_uCompId);
    });
    const ActResult result = Run(act);
    if (result.Ok()) {
        error.clear();
        return 0;
    }
    // A lost connection gets the base data wording instead of the desk text that CDeskWriteAct
    // would give.
    error = result.step == ActStep::Connect ? BaseDataNoServerText() : result.message.text;
    return result.rc;
}

FolioDeleteOutcome CLibraryService::DeleteFolioCopies(const std::vector<LibBookRec*>& copies,
                                                      const std::function<bool(const LibBookRec&, const BorrowRec&)>& skipLent)
{
    FolioDeleteOutcome out;
    // One connection for the looks at the loans, the questions between them and the deletes.
    CActRunner runner(m_parent, m_opener);
    // Opened before any copy is looked at, so without a server no question is asked and nothing is
    // deleted.
    if (!runner.Open()) {
        out.noServer = true;
        return out;
    }
    // The store is borrowed from the runner, which therefore has to live until DeleteCopies
    // returns. Each delete is its own act on that same connection.
    return DeleteCopies(*runner.Store(), copies, skipLent, [&runner](const LibBookRec& copy, QString& error) {
        CStoreWriteAct act(ActKind::BookDelete, [&copy](CDBRemote& store) { return CBookStore(store).DeleteListedBookCopy(copy); });
        act.Touches([&copy](ActRecords& records) { records.Company(copy.lbk_uCompId); });
        const ActResult result = runner.Run(act);
        error = result.message.text;
        // A result that is not Ok may still carry rc 0, and passing that on would count as a
        // success. So rc 0 becomes 1, while an rc of 5 stays 5.
        return result.Ok() ? 0 : (result.rc != 0 ? result.rc : 1);
    });
}

int CLibraryService::SetRecommendation(LibBookRec& copy, bool recommend, const QString& reason, QString& error)
{
    // The page's copy changes only after the commit: a retried transaction writes over what was read.
    LibBookRec written = copy;
    CStoreWriteAct act(ActKind::BookRecommend, [&](CDBRemote& store) {
        written = copy;
        // This text is not used further; what the caller sees comes from the act's result.
        QString failure;
        return WriteRecommendation(store, written, recommend, reason, failure);
    });
    act.Touches([&copy](ActRecords& records) { records.Company(copy.lbk_uCompId); });
    const ActResult result = Run(act);
    if (result.step == ActStep::Connect) {
        error = BaseDataNoServerText();
        return -1;
    }
    if (!result.Ok()) {
        error = result.message.text;
        return result.rc != 0 ? result.rc : 1;
    }
    // Only the two recommendation fields are taken over, so any other difference in written stays
    // out of the page's record.
    copy.lbk_uTuiJian = written.lbk_uTuiJian;
    copy.lbk_strTuiJianReason = written.lbk_strTuiJianReason;
    return 0;
}

// Works on the caller's runner, so that a run of many publishers can share one connection, such as
// the one KeepConnection returns.
int CLibraryService::ImportPublisher(CActRunner& runner, PublisherRec& rec, QString& error)
{
    CStoreWriteAct act(ActKind::PublisherImport, [&rec](CDBRemote& store) { return CCatalogStore(store).AddNewPress(rec); });
    const ActResult result = runner.Run(act);
    if (!result.Ok())
        error = result.message.text;
    return result.Ok() ? 0 : (result.rc != 0 ? result.rc : 1);
}

// The runner comes back already open and belongs to the caller, or is null when the server cannot
// be reached.
std::unique_ptr<CActRunner> CLibraryService::KeepConnection() const
{
    auto runner = std::make_unique<CActRunner>(m_parent, m_opener);
    if (!runner->Open())
        return nullptr;
    return runner;
}

// The noServer flag lets the page tell a missing connection from a search with no matches.
FolioPage CLibraryService::LoadFolioPage(int branchId, const QString& text, bool recommendedOnly, int pageIndex,
                                         int pageSize)
{
    auto store = Open();
    if (!store) {
        FolioPage page;
        page.noServer = true;
        return page;
    }
    return ::LoadFolioPage(*store, branchId, text, recommendedOnly, pageIndex, pageSize);
}

// Reports a missing connection through the same flag as LoadFolioPage, so a page can treat both
// results alike.
FolioPage CLibraryService::LoadMissingInfoPage(int branchId, int kind, int pageSize)
{
    auto store = Open();
    if (!store) {
        FolioPage page;
        page.noServer = true;
        return page;
    }
    return ::LoadMissingInfoPage(*store, branchId, kind, pageSize);
}

// False means post was not called at all; true says only that the preload was run. The store
// closes on return, so the preload must not keep a reference to it.
bool CLibraryService::PreloadCatalogue(const PreloadNeeds& needs,
                                       const std::function<void(int stage, std::shared_ptr<CataloguePart>)>& post)
{
    auto store = Open();
    if (!store)
        return false;
    RunBookEditPreload(*store, needs, post);
    return true;
}

void CLibraryService::ReleaseCopyHolds(const std::vector<const LibBookRec*>& copies, int memberId)
{
    std::unique_ptr<CActRunner> runner;
    for (const LibBookRec* copy : copies) {
        if (!copy)
            continue;
        // The connection is made at the first copy that is not null, so an empty list costs none.
        // If it fails, the remaining holds are left to expire.
        if (!runner && !(runner = KeepConnection()))
            return;
        // A hold that cannot be given back runs out by itself after its minutes.
        CStoreWriteAct act(ActKind::HoldRelease, [&](CDBRemote& store) {
            // The member noted on the copy goes before the argument: with uHoldForMemId 42 and
            // memberId 7 the hold of 42 is released, and with 0 on the copy the hold of 7. The
            // step returns 0 even when the unlock fails.
            FailureIsHarmless(
                CBookStore(store).UnlockBookCopy(*copy, copy->uHoldForMemId != 0 ? copy->uHoldForMemId : memberId));
            return 0;
        });
        act.Touches([copy](ActRecords& records) { records.Company(copy->lbk_uCompId); });
        // The result is ignored on purpose, so one copy's failure does not keep the others from
        // being released.
        runner->Run(act);
    }
}

int CLibraryService::RunRanking(RankingKind kind, int branchId, const QString& from, const QString& to,
                                std::vector<RankingRow>& out, QString& error)
{
    auto store = Open();
    if (!store) {
        error = BaseDataNoServerText();
        return 1;
    }
    const int rc = QueryRanking(*store, kind, branchId, from, to, out);
    // A failed query empties out, while a missing connection returns earlier and leaves it as the
    // caller passed it.
    if (rc != 0) {
        error = store->GetLastErrorText();
        out.clear();
    }
    return rc;
}

int CLibraryService::QueryBorrows(int branchId, const BorrowQueryFilterRec& filter,
                                  std::vector<std::unique_ptr<BorrowRec>>& out, QString& error)
{
    auto store = Open();
    if (!store) {
        error = BaseDataNoServerText();
        return 1;
    }
    const int rc = CCirculationStore(*store).QueryBorrows(out, branchId, filter);
    // As in RunRanking, rows from a query that broke off are not handed on.
    if (rc != 0) {
        error = store->GetLastErrorText();
        out.clear();
    }
    return rc;
}

int CLibraryService::ListPurchaseWishes(int branchId, std::vector<std::unique_ptr<PurchaseWishRec>>& list,
                                        QString& error)
{
    auto store = Open();
    if (!store) {
        error = QStringLiteral("连接数据库失败");
        return -1;
    }
    const int rc = CCatalogStore(*store).ListPurchaseWishes(list, branchId);
    if (rc != 0)
        error = store->GetLastErrorText();
    return rc;
}

// Shows its own errors. The value in out counts only when true is returned.
bool CLibraryService::CountBooksOut(const MemberCardRec& card, int& out)
{
    auto store = Open();
    if (!store) {
        ShowMessageBox(kDeskNoServer, QStringLiteral("错误"), MB_OK);
        return false;
    }
    // The count goes by branch and member id together, so the branch must be the member's. The
    // session cache supplies it when there is one; otherwise the branch written on the card is
    // used.
    const int memberBranch = Session().HasCache() ? Session().Cache().MemberBranchOfCard(card) : card.uLibId;
    if (CCirculationStore(*store).CountMemberBooksOut(memberBranch, card.uMemId, out) != 0) {
        ShowMessageBox(store->GetLastErrorText(), QStringLiteral("获取会员借书数量失败"), MB_OK);
        return false;
    }
    return true;
}

// Returns 0 once every wish has been tried, even if some failed, because those are reported one by
// one through each. The pointers in wishes are dereferenced untested and must not be null.
int CLibraryService::ChangeWishStatuses(const std::vector<PurchaseWishRec*>& wishes, int to, const QString& editor,
                                        const std::function<void(PurchaseWishRec& wish, const QString* error)>& each,
                                        QString& error)
{
    auto store = Open();
    if (!store) {
        error = QStringLiteral("连接数据库失败");
        return -1;
    }
    for (PurchaseWishRec* wish : wishes) {
        QString failed;
        const bool done = ChangeWishStatus(*store, *wish, to, editor, failed) == 0;
        // A null pointer means success. Otherwise it points to a string that lasts only for this
        // pass, so the callback has to copy a text it wants to keep.
        each(*wish, done ? nullptr : &failed);
    }
    return 0;
}

// Returns -1 without a connection, 1 when at least one list failed and 0 otherwise. After a 1 the
// other lists have still been delivered and can be shown.
int CLibraryService::LoadReminders(int branchId, const ReminderThresholds& t, const QDateTime& now,
                                   const std::function<bool(int tab, std::shared_ptr<ReminderList> list)>& each,
                                   QString& error)
{
    auto store = Open();
    if (!store) {
        error = BaseDataNoServerText();
        return -1;
    }
    // A failing list leaves its tab empty, and the load says which, once.
    ReadFailures failed;
    for (int tab = 0; tab < kReminderTabCount; ++tab) {
        auto list = std::make_shared<ReminderList>();
        // A fresh list replaces whatever a failed read left behind. If tab 1 fails, its callback
        // still gets an empty list, the loop goes on to tab 2, and the method returns 1 at the
        // end.
        if (failed.Note(LoadReminderList(*store, tab, branchId, t, now, *list), ReminderTabLabel(tab), *store) != 0)
            *list = ReminderList();
        // The callback can end the load by returning false. That is not an error in itself, but
        // failures noted up to then are still reported.
        if (!each(tab, std::move(list)))
            break;
    }
    if (failed.Any()) {
        error = failed.Text();
        return 1;
    }
    return 0;
}
