#include "shell/businessact.h"

#include "data/dbremote.h"
#include "shell/memberdialogs.h"
#include "shell/session.h"

CActRunner::CActRunner(QWidget* parent, StoreOpener opener) : m_parent(parent), m_opener(std::move(opener))
{
    if (!m_opener)
        m_opener = [] { return OpenRemoteStore(); };
}

int CStoreWriteAct::Write(CDBRemote& store, QString& failure)
{
    const int rc = m_write(store);
    if (rc != 0)
        failure = store.GetLastErrorText();
    return rc;
}

void CStoreWriteAct::Apply(CDBRemote& /*store*/, CSession& session)
{
    if (m_apply)
        m_apply(session);
}

CActRunner::~CActRunner() = default;

bool CActRunner::Open()
{
    if (!m_store)
        m_store = m_opener();
    return m_store != nullptr;
}

ActResult CActRunner::Run(CBusinessAct& act)
{
    ActResult result;
    CSession& session = Session();
    if (ActMessage refusal = act.Check(session); !refusal.Empty()) {
        result.step = ActStep::Check;
        result.rc = 1;
        result.message = std::move(refusal);
        return result;
    }
    if (PaymentRec* pay = act.Payment(); pay && !RunPayment(*pay, m_parent)) {
        result.step = ActStep::Money;
        return result;
    }
    if (!Open()) {
        result.step = ActStep::Connect;
        result.rc = 1;
        result.message = {act.NoServerText(), QStringLiteral("错误"), MB_OK | MB_ICONERROR};
        return result;
    }
    CDBRemote* store = m_store.get();
    QString failure;
    if (const int rc = act.Write(*store, failure); rc != 0) {
        // A write that left its transaction open gets it rolled back here: nothing half done stays.
        if (store->InTransaction())
            store->Rollback();
        result.step = ActStep::Write;
        result.rc = rc;
        result.message = {failure.isEmpty() ? store->GetLastErrorText() : failure, QStringLiteral("错误"),
                          MB_OK | MB_ICONERROR};
        return result;
    }
    act.Apply(*store, session);
    act.Notify(session);
    return result;
}
