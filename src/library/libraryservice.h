#pragma once
// The library pages' acts and reads: one method each. The service runs the acts through the
// runner and shows their results, and opens the connection a read needs for that read alone;
// workers call the reads too (a service made on their own thread, with no parent). Pages open
// no store of their own.

#include "data/records_catalog.h"
#include "data/records_library.h"
#include "library/bookeditlogic.h"
#include "library/checkout.h"
#include "library/reminderlogic.h"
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

    // ---- reads: 0, or non-zero with error (the store's text, or noServer without a connection) ----
    int ListSales(std::vector<std::unique_ptr<SaleRec>>& list, int companyId, int branchId, int openOnly,
                  const QString& buyer, const QString& book, const QString& from, const QString& to, QString& error);
    // The five reminder lists of the branch, each handed to `each` as it comes (a failing list
    // comes empty); stops when `each` returns false.
    int LoadReminders(int branchId, const ReminderThresholds& t, const QDateTime& now,
                      const std::function<bool(int tab, std::shared_ptr<ReminderList> list)>& each, QString& error);

private:
    std::unique_ptr<CDBRemote> Open() const;
    ActResult Run(CBusinessAct& act);

    QWidget* m_parent;
    CActRunner::StoreOpener m_opener;
};
