#include "shell/businessact.h"

#include "data/dbremote.h"
#include "data/appcache.h"
#include "data/remote_txn.h"
#include "shell/memberdialogs.h"
#include "shell/session.h"

#include <atomic>
#include <chrono>

namespace {
// The company's old act tokens go now and then, after an act of this desk.
void PruneActTokensWhenDue(CDBRemote& store)
{
    using namespace std::chrono;
    static std::atomic<qint64> next{0};
    const qint64 now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    qint64 due = next.load();
    if (now < due || !next.compare_exchange_strong(due, now + duration_cast<milliseconds>(hours(1)).count()))
        return;
    // The next prune takes what this one left.
    FailureIsHarmless(store.PruneActTokens());
}
} // namespace

CActRunner::CActRunner(QWidget* parent, StoreOpener opener) : m_parent(parent), m_opener(std::move(opener))
{
    if (!m_opener)
        m_opener = [] { return OpenRemoteStore(); };
}

int CStoreWriteAct::Write(CDBRemote& store, QString& failure)
{
    // A single statement too runs as a transaction with the act's token: its outcome is known
    // when the answer is lost.
    const int rc = RunTransaction(store, [&] { return m_write(store); });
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

const TeacherRec& CBusinessAct::Operator() const
{
    // An act run outside the runner (a test calling Write) is done for the logged-in user.
    return m_operator ? *m_operator : Session().User();
}

bool CActRunner::Open()
{
    if (!m_store)
        m_store = m_opener();
    return m_store != nullptr;
}

ActMessage ActRefusal(const CBusinessAct& act, const TeacherRec& user, const CSession& session)
{
    if (!OperatorHolds(ActEntryOf(act.Kind()).right, user))
        return {QStringLiteral("你没有权限进行此操作"), QStringLiteral("权限不足"), MB_OK};
    ActRecords records;
    act.Records(records);
    // An act that names nothing would pass the look at the company whatever it touches.
    if (records.All().empty() && !ActEntryOf(act.Kind()).namesNoRecords)
        return {QStringLiteral("该操作没有指明所操作的记录，不能操作"), QStringLiteral("错误"), MB_OK | MB_ICONERROR};
    for (const ActRecords::Record& r : records.All()) {
        const bool ours = r.company == ActRecords::kBranchsCompany
                              ? session.HasCache() && session.Cache().FindBranch(r.branch) != nullptr
                              : r.company == session.CompanyId();
        if (!ours)
            return {QStringLiteral("该记录不属于当前登录的公司，不能操作"), QStringLiteral("错误"), MB_OK | MB_ICONERROR};
        if (r.company == ActRecords::kBranchsCompany)
            continue;
        if (r.branch != 0 && r.branch != session.CurBranchId())
            return {QStringLiteral("该记录不属于当前校区，请切换到它所在的校区后再操作"), QStringLiteral("错误"),
                    MB_OK | MB_ICONERROR};
    }
    return {};
}

ActResult CActRunner::Run(CBusinessAct& act)
{
    ActResult result;
    CSession& session = Session();
    act.m_operator = &session.User();
    // Before the act's own checks and any money: whoever runs the act, the operator holds its
    // right and its records are the session's.
    if (ActMessage refusal = ActRefusal(act, session.User(), session); !refusal.Empty()) {
        result.step = ActStep::Check;
        result.rc = 1;
        result.refused = true;
        result.message = std::move(refusal);
        return result;
    }
    if (ActMessage refusal = act.Check(session); !refusal.Empty()) {
        result.step = ActStep::Check;
        result.rc = 1;
        result.message = std::move(refusal);
        return result;
    }
    if (act.ReadsFirst()) {
        if (!Open()) {
            result.step = ActStep::Connect;
            result.rc = 1;
            result.message = act.ConnectFailure();
            return result;
        }
        QString failure;
        if (const int rc = act.Read(*m_store, failure); rc != 0) {
            result.step = ActStep::Read;
            result.rc = rc;
            result.message = act.WriteFailure(failure.isEmpty() ? m_store->GetLastErrorText() : failure);
            return result;
        }
    }
    if (PaymentRec* pay = act.Payment(); pay && !RunPayment(*pay, m_parent)) {
        result.step = ActStep::Money;
        return result;
    }
    if (!Open()) {
        result.step = ActStep::Connect;
        result.rc = 1;
        result.message = act.ConnectFailure();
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
        // An act whose commit went out but whose outcome nobody could learn is not told failed.
        if (rc == kActOutcomeUnknown)
            result.message = {store->GetLastErrorText(), QStringLiteral("提示"), MB_OK | MB_ICONWARNING};
        else
            result.message = act.WriteFailure(failure.isEmpty() ? store->GetLastErrorText() : failure);
        return result;
    }
    act.Apply(*store, session);
    act.Notify(session);
    PruneActTokensWhenDue(*store);
    return result;
}

bool ShowRefusalAhead(const CBusinessAct& act)
{
    const ActMessage refusal = ActRefusal(act, Session().User(), Session());
    if (!refusal.Empty())
        ShowMessageBox(refusal.text, refusal.caption, refusal.flags);
    return !refusal.Empty();
}

bool ShowActResult(const ActResult& result)
{
    if (result.Ok())
        return true;
    if (!result.message.Empty())
        ShowMessageBox(result.message.text, result.message.caption, result.message.flags);
    return false;
}
