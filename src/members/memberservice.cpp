/*
 * Carries the members pages' reads and writes to the server and reports how they went. A write is
 * wrapped in a CBusinessAct and handed to a CActRunner through Execute: Write does the database
 * work, Apply brings the session up to date after success, and Run also shows the result. Plain
 * reads go through ReadOn, which uses one connection for one call and returns code and error text
 * together. The acts hold references to their caller's arguments, which works because each act is
 * finished before the service method returns.
 */
#include "members/memberservice.h"

#include "data/appcache.h"
#include "data/remote_txn.h"
#include "data/records/records_money.h"
#include "data/store/circulationstore.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "data/store/staffstore.h"
#include "data/text/textutil.h"
#include "members/cards/cardcancel.h"
#include "members/cards/cardissue.h"
#include "members/cards/cardtypelogic.h"
#include "members/money/cashflowlogic.h"
#include "members/money/couponlogic.h"
#include "members/money/paylogic.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/msgtexts.h"

#include <functional>
#include <utility>

namespace {

// One write of the members pages: the write as one RunTransaction (its own failure text, or
// the store's), the session's change after the commit, and the page's own captions.
class CMemberWriteAct : public CBusinessAct {
public:
    // failure: the text the desk is shown, empty for the store's; caption: its caption, empty
    // for the act's write caption.
    using WriteStep = std::function<int(CDBRemote& store, QString& failure, QString& caption)>;
    using ApplyStep = std::function<void(CDBRemote& store, CSession& session)>;
    // An empty apply is allowed and means the session has nothing to follow. An empty writeCaption
    // leaves the message without a caption unless the write step sets one.
    CMemberWriteAct(ActKind kind, WriteStep write, ApplyStep apply, ActMessage connect, QString writeCaption)
        : CBusinessAct(kind), m_write(std::move(write)), m_apply(std::move(apply)), m_connect(std::move(connect)),
          m_writeCaption(std::move(writeCaption))
    {
    }

    int Write(CDBRemote& store, QString& failure) override
    {
        const int rc = RunTransaction(store, [&] {
            // Text and caption are cleared inside the body, so what an earlier run of the step
            // left behind does not label the outcome of this one.
            failure.clear();
            m_caption.clear();
            return m_write(store, failure, m_caption);
        });
        // The step's own words win; the store's last error fills in only when the step said
        // nothing, which also covers a transaction that fails outside the step.
        if (rc != 0 && failure.isEmpty())
            failure = store.GetLastErrorText();
        return rc;
    }
    void Apply(CDBRemote& store, CSession& session) override
    {
        if (m_apply)
            m_apply(store, session);
    }
    ActMessage ConnectFailure() const override { return m_connect; }
    ActMessage WriteFailure(const QString& reason) const override
    {
        // A caption set by the write step names the exact failure and goes before the general one
        // given at construction.
        return {reason, m_caption.isEmpty() ? m_writeCaption : m_caption, MB_OK};
    }

private:
    // Returns 0 for success; any other code makes the write fail.
    WriteStep m_write;
    ApplyStep m_apply;
    ActMessage m_connect;
    QString m_writeCaption;
    // Filled during Write and read by WriteFailure, so it must outlive the transaction body.
    QString m_caption;
};

ActMessage NoServer(const QString& caption)
{
    return {kNoServerText, caption, MB_OK};
}

// Takes the connection over and drops it on return, so the error text is copied out here. A
// missing connection sets rc as well as connected: callers that need no special caption can test
// the code alone.
MemberRead ReadOn(std::unique_ptr<CDBRemote> store, const std::function<int(CDBRemote&)>& read)
{
    MemberRead out;
    if (!store) {
        out.connected = false;
        out.rc = 1;
        out.error = kNoServerText;
        return out;
    }
    out.rc = read(*store);
    if (out.rc != 0)
        out.error = store->GetLastErrorText();
    return out;
}

// An act with the desk's question after its connection and reads, before its money: the
// question runs as the last read, and a No stops the act with nothing to show.
class CAskingAct : public CBusinessAct {
public:
    // Both the wrapped act and the question are held by reference and must outlive this object;
    // RunAsking keeps it as a local for that reason.
    CAskingAct(CBusinessAct& act, const std::function<bool()>& ask) : CBusinessAct(act.Kind()), m_act(act), m_ask(ask) {}

    void Records(ActRecords& records) const override { m_act.Records(records); }
    ActMessage Check(const CSession& session) override { return m_act.Check(session); }
    // True even when the wrapped act reads nothing, because the question is asked in Read and
    // would otherwise be left out.
    bool ReadsFirst() const override { return true; }
    int Read(CDBRemote& store, QString& failure) override
    {
        // The wrapped reads come first, so the desk is not asked about something that already
        // failed; their code and text pass through unchanged.
        if (m_act.ReadsFirst())
            if (const int rc = m_act.Read(store, failure); rc != 0)
                return rc;
        // An empty function counts as a yes. A No returns 1 to stop the act before payment and
        // write, and m_declined tells it from a read that failed.
        if (m_ask && !m_ask()) {
            m_declined = true;
            return 1;
        }
        return 0;
    }
    PaymentRec* Payment() override { return m_act.Payment(); }
    int Write(CDBRemote& store, QString& failure) override { return m_act.Write(store, failure); }
    void Apply(CDBRemote& store, CSession& session) override { m_act.Apply(store, session); }
    void Notify(CSession& session) override { m_act.Notify(session); }
    QString NoServerText() const override { return m_act.NoServerText(); }
    ActMessage ConnectFailure() const override { return m_act.ConnectFailure(); }
    ActMessage WriteFailure(const QString& reason) const override
    {
        // An empty message after a No, since the desk's own answer is not an error to report.
        return m_declined ? ActMessage{} : m_act.WriteFailure(reason);
    }

    bool Declined() const { return m_declined; }

private:
    CBusinessAct& m_act;
    const std::function<bool()>& m_ask;
    bool m_declined = false;
};

// A batch of vouchers as one act.
class CCouponBatchAct : public CBusinessAct {
public:
    CCouponBatchAct(const CouponIssue& issue, const QString& prefix, int count, const CouponNumberSource& draw)
        : CBusinessAct(ActKind::CouponBatch), m_issue(issue), m_prefix(prefix), m_count(count), m_draw(draw)
    {
    }

    int Write(CDBRemote& store, QString& failure) override
    {
        // The batch runs its own transaction, with the act's token.
        m_batch = GenerateCouponBatch(store, m_issue, m_prefix, m_count, m_draw);
        // The batch reports through its result; text and code are copied so that the act fails
        // exactly when the batch did.
        failure = m_batch.error;
        return m_batch.rc;
    }

    // Not const, so that GenerateCoupons can move the vouchers out after the run.
    CouponBatchResult& Batch() { return m_batch; }
    void Records(ActRecords& records) const override { records.Company(m_issue.companyId); }

private:
    const CouponIssue& m_issue;
    const QString& m_prefix;
    int m_count;
    const CouponNumberSource& m_draw;
    CouponBatchResult m_batch;
};

// The merge of a member list, each pair in its own transaction (MergeMemberList shows its
// failures).
class CMemberMergeAct : public CBusinessAct {
public:
    explicit CMemberMergeAct(const std::vector<int>& ids) : CBusinessAct(ActKind::MemberMerge), m_ids(ids) {}

    int Write(CDBRemote& store, QString& /*failure*/) override
    {
        // Earlier pairs stay committed when a later one fails. The act therefore succeeds in
        // either case: the failure has already been shown and is kept in the outcome, and a
        // nonzero code here would bring a second message.
        m_outcome = MergeMemberList(store, Session(), m_ids);
        return 0;
    }
    ActMessage ConnectFailure() const override { return {kNoServerText, QStringLiteral("合并失败"), MB_OK}; }

    MergeOutcome& Outcome() { return m_outcome; }

private:
    const std::vector<int>& m_ids;
    MergeOutcome m_outcome;
};

} // namespace

CMemberService::CMemberService(QWidget* parent, CActRunner::StoreOpener opener)
    : m_parent(parent), m_opener(std::move(opener))
{
}

ActResult CMemberService::Execute(CBusinessAct& act) const
{
    return CActRunner(m_parent, m_opener).Run(act);
}

bool CMemberService::Run(CBusinessAct& act) const
{
    return ShowActResult(Execute(act));
}

// Shows nothing, so the caller has to look at the result and tell the user itself.
ActResult CMemberService::RunQuietly(CBusinessAct& act) const
{
    return Execute(act);
}

// A No reaches the runner as a stopped read. The result is rewritten below to the step of a
// cancelled payment, with an empty message, so callers handle both cases alike. The wrapper is a
// local and ends with this call, while the wrapped act stays with the caller and can still be
// asked for its results.
ActResult CMemberService::RunAsking(CBusinessAct& act, const std::function<bool()>& ask) const
{
    CAskingAct asking(act, ask);
    ActResult result = Execute(asking);
    if (asking.Declined()) {
        // As a cancelled payment: nothing written, nothing to tell.
        result.step = ActStep::Money;
        result.message = {};
    }
    return result;
}

// The caller owns the connection and must test it for null. An opener given at construction
// replaces the usual one for reads as well as for acts.
std::unique_ptr<CDBRemote> CMemberService::OpenStore() const
{
    return m_opener ? m_opener() : OpenRemoteStore();
}

std::unique_ptr<CDBRemote> CMemberService::OpenWorkerStore() const
{
    return OpenStore();
}

// ---- the member list ----

bool CMemberService::AddMember(MemberRec& rec) const
{
    // Works on the caller's record: after success its password is wiped, so a caller that still
    // needs it must copy it beforehand.
    CMemberWriteAct act(ActKind::MemberAdd,
                        [&rec](CDBRemote& store, QString&, QString&) { return CMemberStore(store).AddNewMember(rec); },
                        [&rec](CDBRemote&, CSession& session) {
                            // The cache keeps no password.
                            rec.ClearPassword();
                            session.PutMember(rec);
                        },
                        NoServer(QStringLiteral("警告")), QStringLiteral("错误"));
    act.Touches([&rec](ActRecords& records) { records.Branch(rec.mem_uCompId, rec.mem_uLibId); });
    return Run(act);
}

// read is the member as the editor opened it, rec the edited copy; they must be two objects, or no
// difference is left to write. If only the phone differs, a name another desk changed meanwhile
// stays on the server.
bool CMemberService::ModifyMember(const MemberRec& read, MemberRec& rec) const
{
    // Starts at 0, so a mark left in the caller's record from earlier does not go into this write.
    rec.bNameChanged = 0;
    CMemberWriteAct act(
        ActKind::MemberModify,
        // Only what the editor changed: the cache holds none of the server's own texts.
        [&](CDBRemote& store, QString&, QString&) { return CMemberStore(store).UpdateMemberChanges(read, rec); },
        [&rec](CDBRemote& store, CSession& session) {
            // Not the balance the page read: another desk may have moved it meanwhile.
            TakeServerBalance(store, rec);
            session.PutMember(rec);
        },
        NoServer(QStringLiteral("错误")), QStringLiteral("错误"));
    act.Touches([&read](ActRecords& records) { records.Branch(read.mem_uCompId, read.mem_uLibId); });
    return Run(act);
}

// Only reads, and its connection is gone before the desk answers the questions. The verdict can be
// outdated by then, which is why DeleteMember runs the server's guards again.
MemberDeleteCheck CMemberService::CheckDelete(int memberId, int branchId) const
{
    auto store = OpenStore();
    if (!store)
        return {MemberDeleteVerdict::QueryFailed, kNoServerText, QStringLiteral("错误")};
    return CheckMemberDelete(*store, Session().Cache(), memberId, branchId);
}

bool CMemberService::DeleteMember(const MemberRec& member) const
{
    // The steps use copies of the ids, as member may be the very cache record that Apply removes.
    const int memberId = member.mem_uId;
    const int branchId = member.mem_uLibId;
    CMemberWriteAct act(
        ActKind::MemberDelete,
        // Another desk may have recharged the member or issued a card while the questions stood.
        [=](CDBRemote& store, QString& failure, QString& caption) {
            const MemberDeleteCheck done = DeleteCheckedMember(store, Session().Cache(), memberId, branchId);
            // Anything but Allowed fails the act. The guard's own text and caption are passed on,
            // so the desk reads the reason, for example a balance that came in meanwhile, instead
            // of a general error.
            if (done.verdict == MemberDeleteVerdict::Allowed)
                return 0;
            failure = done.text;
            caption = done.caption;
            return 1;
        },
        // A deleted member leaves the cache too, so that no picker offers it.
        [memberId](CDBRemote&, CSession& session) { session.RemoveMember(memberId); },
        NoServer(QStringLiteral("错误")), QStringLiteral("错误"));
    act.Touches([&member](ActRecords& records) { records.Branch(member.mem_uCompId, member.mem_uLibId); });
    return Run(act);
}

bool CMemberService::ResetPassword(const MemberRec& member) const
{
    const QString failed = QStringLiteral("重置密码失败");
    // There is no apply step: the cache keeps no password, so the session has nothing to change.
    CMemberWriteAct act(
        ActKind::MemberPasswordReset,
        [&member](CDBRemote& store, QString&, QString&) { return CMemberStore(store).ResetMemberPassword(member); }, {},
        NoServer(failed), failed);
    act.Touches([&member](ActRecords& records) { records.Branch(member.mem_uCompId, member.mem_uLibId); });
    if (!Run(act))
        return false;
    ShowMessageBox(QStringLiteral("密码已经被重置成会员手机号"), QStringLiteral("重置密码成功"), MB_OK);
    return true;
}

// Empty when the act itself failed, such as without a connection. A merge that stopped halfway
// still returns an outcome, with failed set and the members merged so far, so callers must check
// both.
std::optional<MergeOutcome> CMemberService::MergeMembers(const std::vector<int>& ids) const
{
    CMemberMergeAct act(ids);
    if (!Run(act))
        return std::nullopt;
    return std::move(act.Outcome());
}

// ---- card types ----

CardTypeRec* CMemberService::SaveCardType(const CardTypeRec* read, const CardTypeRec& rec, bool& done) const
{
    // A working copy the store may change. Apply puts this one into the session, so the cache
    // shows what was written and not what was typed.
    CardTypeRec written = rec;
    // Stays null unless Apply runs, so a null return means the session took nothing over.
    CardTypeRec* cached = nullptr;
    CMemberWriteAct act(
        read ? ActKind::CardTypeModify : ActKind::CardTypeAdd,
        [&](CDBRemote& store, QString& failure, QString&) {
            // Back to the caller's values whenever the step runs, so changes made by an earlier
            // run do not pile up.
            written = rec;
            if (!read)
                return SaveNewCardType(store, written, failure);
            // Only what the editor changed, over what it read: another desk's edit of the rest stays.
            return CMemberStore(store).UpdateCardTypeChanges(*read, written);
        },
        [&](CDBRemote&, CSession& session) { cached = session.PutCardType(written); },
        NoServer(QStringLiteral("提示")), QString());
    act.Touches([&](ActRecords& records) {
        // An edit can move the type to another branch, so the branch it had when read is named as
        // well as the new one.
        records.OfBranch(rec.mt_uLibId);
        if (read)
            records.OfBranch(read->mt_uLibId);
    });
    const ActResult result = Execute(act);
    done = ShowActResult(result);
    // A refusal has been shown already, and nothing was attempted that the box below could report
    // on.
    if (result.refused)
        return nullptr;
    // The store's text comes first, without a caption; then what failed.
    if (result.step == ActStep::Write)
        ShowMessageBox(read ? QStringLiteral("修改书卡类型失败：") : QStringLiteral("添加书卡类型失败："), QStringLiteral("提示"), MB_OK);
    return cached;
}

bool CMemberService::DeleteCardType(const CardTypeRec& rec, int branchId) const
{
    const QString failed = QStringLiteral("删除书卡类型失败");
    // A copy, because rec may be the cached type that Apply removes, while the refusal text and
    // the records still need its values.
    const CardTypeRec read = rec;
    CMemberWriteAct act(
        ActKind::CardTypeDelete,
        [&read, branchId, failed](CDBRemote& store, QString& failure, QString& caption) {
            // Only Deleted succeeds. InUse replaces the text with one naming the type; CountFailed
            // changes just the caption; DeleteFailed keeps both the text it was given and the
            // general caption.
            switch (DeleteUnusedCardType(store, read, branchId, failure)) {
            case CardTypeDeleteResult::CountFailed:
                caption = QStringLiteral("查询书卡类型使用情况失败");
                return 1;
            case CardTypeDeleteResult::InUse:
                failure = QStringLiteral("书卡类型“%1”已经再用，\r\n请确保所有会员都不是该类型后再删除!").arg(read.mt_strName);
                caption = QStringLiteral("提示");
                return 1;
            case CardTypeDeleteResult::DeleteFailed:
                return 1;
            case CardTypeDeleteResult::Deleted:
                break;
            }
            return 0;
        },
        [typeId = read.mt_uId](CDBRemote&, CSession& session) { session.RemoveCardType(session.CurBranchId(), typeId); },
        NoServer(failed), failed);
    act.Touches([&read](ActRecords& records) { records.OfBranch(read.mt_uLibId); });
    return Run(act);
}

// ---- reads ----

MemberRead CMemberService::LoadCoupons(int companyId, std::vector<std::unique_ptr<CouponRec>>& list) const
{
    return ReadOn(OpenStore(), [&](CDBRemote& store) { return LoadCompanyCoupons(store, companyId, list); });
}

MemberRead CMemberService::LoadUsableCoupons(int companyId, const QDate& day,
                                             std::vector<std::unique_ptr<CouponRec>>& list) const
{
    // The filter by day is left to the loader; with no connection it is not called and the list
    // stays as the caller passed it.
    return ReadOn(OpenStore(), [&](CDBRemote& store) { return LoadUsableVouchers(store, companyId, day, list); });
}

MemberRead CMemberService::QueryCashFlow(const CashFlowQuery& query, CashFlowResult& result) const
{
    return ReadOn(OpenStore(), [&](CDBRemote& store) { return RunCashFlowQuery(store, query, result); });
}

bool CMemberService::EnsureTeachers() const
{
    if (!Session().HasCache())
        return false;
    // An empty map counts as not loaded, so a company without staff is asked for again on each
    // call.
    if (!Session().Cache().teachers.empty())
        return true;
    // Read into a local map first, so a failed query leaves the session's teachers as they were.
    RecordMap<TeacherRec> teachers;
    const int companyId = Session().Cache().companyId;
    const MemberRead read =
        ReadOn(OpenStore(), [&](CDBRemote& store) { return CStaffStore(store).LoadTeachers(teachers, companyId); });
    if (!read.Ok()) {
        ShowMessageBox(read.error, QStringLiteral("提示"), MB_OK);
        return false;
    }
    Session().ReplaceTeachers(std::move(teachers));
    return true;
}

// ---- cards ----

bool CMemberService::CheckCardCancel(const MemberCardRec& card) const
{
    int out = 0;
    const MemberRead read = ReadOn(OpenStore(), [&](CDBRemote& store) {
        // Counts by member and branch, not by card: a member with two cards and one book out can
        // cancel neither.
        return CCirculationStore(store).CountMemberBooksOut(card.uLibId, card.uMemId, out);
    });
    // Tested before Ok because a missing connection fails that test too and would get the caption
    // of a failed query.
    if (!read.connected) {
        ShowMessageBox(kNoServerText, QStringLiteral("提示"), MB_OK);
        return false;
    }
    if (!read.Ok()) {
        ShowMessageBox(read.error, QStringLiteral("获取会员未还图书情况失败"), MB_OK);
        return false;
    }
    if (out > 0) {
        ShowMessageBox(BooksOutRefusal(), QStringLiteral("注销失败"), MB_OK);
        return false;
    }
    return true;
}

std::unique_ptr<DepositRec> CMemberService::ReadCardDeposit(const MemberCardRec& card, QString& error) const
{
    std::unique_ptr<DepositRec> row;
    const MemberRead read = ReadOn(OpenStore(), [&](CDBRemote& store) {
        row = CMoneyStore(store).GetCardDeposit(card.uCompId, card.uLibId, card.uMemId, card.strMemCId);
        // A null row alone does not tell "no deposit" from "query failed", so the store's error
        // text decides. Null with no text gives code 0 and an empty error, null with a text gives
        // 1. Callers must look at error before they take null for no deposit.
        return !row && !store.GetLastErrorText().isEmpty() ? 1 : 0;
    });
    error = read.Ok() ? QString() : read.error;
    return row;
}

// ---- recharge ----

MemberRead CMemberService::LoadBranchMembers(int branchId, RecordMap<MemberRec>& members) const
{
    // The same loader as stage 1 of the member list, but on the calling thread, which waits for
    // it.
    return ReadOn(OpenStore(), [&](CDBRemote& store) { return CMemberStore(store).LoadMembers(members, branchId); });
}

// ---- vouchers ----

CouponBatchResult CMemberService::GenerateCoupons(const CouponIssue& issue, const QString& prefix, int count,
                                                  const CouponNumberSource& draw, bool& connected) const
{
    CCouponBatchAct act(issue, prefix, count, draw);
    const ActResult result = Execute(act);
    // Reported apart from the batch, so that the caller can tell a missing server from a batch
    // that failed.
    connected = result.step != ActStep::Connect;
    // Only a refusal is shown here; other failures go back in the batch for the caller to show.
    if (result.refused)
        ShowActResult(result);
    CouponBatchResult& batch = act.Batch();
    // The act can fail while the batch still says 0, as when its Write did not run. The act's code
    // is then carried over, or 1 if that is 0 too, and the vouchers are cleared so that none is
    // taken for issued.
    if (!result.Ok() && batch.rc == 0) {
        batch.rc = result.rc ? result.rc : 1;
        batch.error = result.message.text;
        batch.vouchers.clear();
    }
    return std::move(batch);
}

bool CMemberService::AddCoupon(CouponRec& rec) const
{
    CMemberWriteAct act(
        ActKind::CouponAdd,
        [&rec](CDBRemote& store, QString& failure, QString& caption) { return AddTypedCoupon(store, rec, caption, failure); },
        {}, NoServer(QStringLiteral("错误")), QStringLiteral("新增失败"));
    act.Touches([&rec](ActRecords& records) { records.Company(rec.co_uCompId); });
    return Run(act);
}
