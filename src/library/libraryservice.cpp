#include "library/libraryservice.h"

#include "data/dbremote.h"
#include "library/salequerylogic.h"
#include "data/textutil.h"

QString BaseDataNoServerText() { return QStringLiteral("连接服务器失败（可能是网速太慢）"); }

CLibraryService::CLibraryService(QWidget* parent, CActRunner::StoreOpener opener)
    : m_parent(parent), m_opener(std::move(opener))
{
}

std::unique_ptr<CDBRemote> CLibraryService::Open() const
{
    return m_opener ? m_opener() : OpenRemoteStore();
}

ActResult CLibraryService::Run(CBusinessAct& act)
{
    return CActRunner(m_parent, m_opener).Run(act);
}

bool CLibraryService::WriteBaseData(const BaseDataWrite& change)
{
    CStoreWriteAct act(change.write, change.apply, change.noServerText);
    const ActResult result = Run(act);
    if (result.step == ActStep::Connect)
        MsgBox(result.message.text, QStringLiteral("提示"), MB_OK);
    else if (!result.Ok())
        MsgBox(change.failurePrefix + result.message.text, change.failureCaption, MB_OK);
    return result.Ok();
}

BookSaveOutcome CLibraryService::SaveBook(BookSaveInput input, const BookEditRules& rules)
{
    CBookSaveAct act(std::move(input), rules);
    BookSaveOutcome out;
    out.result = Run(act);
    const BookSaveResult& saved = act.Saved();
    out.error = saved.error;
    out.caption = saved.caption;
    out.record = saved.record;
    out.titleHadPicture = saved.titleHadPicture;
    out.addedPublisher = act.AddedPublisher();
    return out;
}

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

int CLibraryService::ListSales(std::vector<std::unique_ptr<SaleRec>>& list, int companyId, int branchId, int openOnly,
                               const QString& buyer, const QString& book, const QString& from, const QString& to,
                               QString& error)
{
    auto store = Open();
    if (!store) {
        error = BaseDataNoServerText();
        return -1;
    }
    const int rc = store->ListSales(list, companyId, branchId, openOnly, buyer, book, from, to);
    if (rc != 0)
        error = store->GetLastErrorText();
    return rc;
}

int CLibraryService::LoadReminders(int branchId, const ReminderThresholds& t, const QDateTime& now,
                                   const std::function<bool(int tab, std::shared_ptr<ReminderList> list)>& each,
                                   QString& error)
{
    auto store = Open();
    if (!store) {
        error = BaseDataNoServerText();
        return -1;
    }
    for (int tab = 0; tab < kReminderTabCount; ++tab) {
        auto list = std::make_shared<ReminderList>();
        // A failing list leaves its tab empty.
        LoadReminderList(*store, tab, branchId, t, now, *list);
        if (!each(tab, std::move(list)))
            break;
    }
    return 0;
}
