#include "members/memberservice.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/remote_txn.h"
#include "data/store/memberstore.h"
#include "data/textutil.h"
#include "members/cardissue.h"
#include "members/cardtypelogic.h"
#include "members/cashflowlogic.h"
#include "members/couponlogic.h"
#include "members/paylogic.h"
#include "platform/msgbox.h"
#include "shell/session.h"

#include <functional>
#include <utility>

namespace {

const QString kNoServer = QStringLiteral("连接服务器失败（可能是网速太慢）");

// One write of the members pages: the write as one RunTransaction (its own failure text, or
// the store's), the session's change after the commit, and the page's own captions.
class CMemberWriteAct : public CBusinessAct {
public:
    // failure: the text the desk is shown, empty for the store's; caption: its caption, empty
    // for the act's write caption.
    using WriteStep = std::function<int(CDBRemote& store, QString& failure, QString& caption)>;
    using ApplyStep = std::function<void(CDBRemote& store, CSession& session)>;
    CMemberWriteAct(WriteStep write, ApplyStep apply, ActMessage connect, QString writeCaption)
        : m_write(std::move(write)), m_apply(std::move(apply)), m_connect(std::move(connect)),
          m_writeCaption(std::move(writeCaption))
    {
    }

    int Write(CDBRemote& store, QString& failure) override
    {
        const int rc = RunTransaction(store, [&] {
            failure.clear();
            m_caption.clear();
            return m_write(store, failure, m_caption);
        });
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
        return {reason, m_caption.isEmpty() ? m_writeCaption : m_caption, MB_OK};
    }

private:
    WriteStep m_write;
    ApplyStep m_apply;
    ActMessage m_connect;
    QString m_writeCaption;
    QString m_caption;
};

ActMessage NoServer(const QString& caption)
{
    return {kNoServer, caption, MB_OK};
}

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

ActResult CMemberService::RunQuietly(CBusinessAct& act) const
{
    return Execute(act);
}

std::unique_ptr<CActRunner> CMemberService::Runner() const
{
    return std::make_unique<CActRunner>(m_parent, m_opener);
}

std::unique_ptr<CDBRemote> CMemberService::OpenStore() const
{
    return m_opener ? m_opener() : OpenRemoteStore();
}

// ---- the member list ----

bool CMemberService::AddMember(MemberRec& rec) const
{
    CMemberWriteAct act([&rec](CDBRemote& store, QString&, QString&) { return CMemberStore(store).AddNewMember(rec); },
                        [&rec](CDBRemote&, CSession& session) {
                            // The cache keeps no password.
                            rec.ClearPassword();
                            session.PutMember(rec);
                        },
                        NoServer(QStringLiteral("警告")), QStringLiteral("错误"));
    return Run(act);
}

bool CMemberService::ModifyMember(const MemberRec& read, MemberRec& rec) const
{
    rec.bNameChanged = 0;
    CMemberWriteAct act(
        // Only what the editor changed: the cache holds none of the server's own texts.
        [&](CDBRemote& store, QString&, QString&) { return CMemberStore(store).UpdateMemberChanges(read, rec); },
        [&rec](CDBRemote& store, CSession& session) {
            // Not the balance the page read: another desk may have moved it meanwhile.
            TakeServerBalance(store, rec);
            session.PutMember(rec);
        },
        NoServer(QStringLiteral("错误")), QStringLiteral("错误"));
    return Run(act);
}

MemberDeleteCheck CMemberService::CheckDelete(int memberId, int branchId) const
{
    auto store = OpenStore();
    if (!store)
        return {MemberDeleteVerdict::QueryFailed, kNoServer, QStringLiteral("错误")};
    return CheckMemberDelete(*store, Session().Cache(), memberId, branchId);
}

bool CMemberService::DeleteMember(const MemberRec& member) const
{
    const int memberId = member.mem_uId;
    const int branchId = member.mem_uLibId;
    CMemberWriteAct act(
        // Another desk may have recharged the member or issued a card while the questions stood.
        [=](CDBRemote& store, QString& failure, QString& caption) {
            const MemberDeleteCheck done = DeleteCheckedMember(store, Session().Cache(), memberId, branchId);
            if (done.verdict == MemberDeleteVerdict::Allowed)
                return 0;
            failure = done.text;
            caption = done.caption;
            return 1;
        },
        // A deleted member leaves the cache too, so that no picker offers it.
        [memberId](CDBRemote&, CSession& session) { session.RemoveMember(memberId); },
        NoServer(QStringLiteral("错误")), QStringLiteral("错误"));
    return Run(act);
}

bool CMemberService::ResetPassword(const MemberRec& member) const
{
    const QString failed = QStringLiteral("重置密码失败");
    CMemberWriteAct act([&member](CDBRemote& store, QString&, QString&) { return CMemberStore(store).ResetMemberPassword(member); },
                        {}, NoServer(failed), failed);
    if (!Run(act))
        return false;
    ShowMessageBox(QStringLiteral("密码已经被重置成会员手机号"), QStringLiteral("重置密码成功"), MB_OK);
    return true;
}

std::optional<MergeOutcome> CMemberService::MergeMembers(const std::vector<int>& ids) const
{
    auto store = OpenStore();
    if (!store) {
        ShowMessageBox(kNoServer, QStringLiteral("合并失败"), MB_OK);
        return std::nullopt;
    }
    return MergeMemberList(*store, Session(), ids);
}

// ---- card types ----

CardTypeRec* CMemberService::SaveCardType(const CardTypeRec* read, const CardTypeRec& rec, bool& done) const
{
    CardTypeRec written = rec;
    CardTypeRec* cached = nullptr;
    CMemberWriteAct act(
        [&](CDBRemote& store, QString& failure, QString&) {
            written = rec;
            if (!read)
                return SaveNewCardType(store, written, failure);
            // Only what the editor changed, over what it read: another desk's edit of the rest stays.
            return CMemberStore(store).UpdateCardTypeChanges(*read, written);
        },
        [&](CDBRemote&, CSession& session) { cached = session.PutCardType(written); },
        NoServer(QStringLiteral("提示")), QString());
    const ActResult result = Execute(act);
    done = ShowActResult(result);
    // The store's text comes first, without a caption; then what failed.
    if (result.step == ActStep::Write)
        ShowMessageBox(read ? QStringLiteral("修改书卡类型失败：") : QStringLiteral("添加书卡类型失败："), QStringLiteral("提示"), MB_OK);
    return cached;
}

bool CMemberService::DeleteCardType(const CardTypeRec& rec, int branchId) const
{
    const QString failed = QStringLiteral("删除书卡类型失败");
    const CardTypeRec read = rec;
    CMemberWriteAct act(
        [&read, branchId, failed](CDBRemote& store, QString& failure, QString& caption) {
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
    return Run(act);
}

// ---- reads ----

namespace {

MemberRead ReadOn(std::unique_ptr<CDBRemote> store, const std::function<int(CDBRemote&)>& read)
{
    MemberRead out;
    if (!store) {
        out.connected = false;
        out.rc = 1;
        out.error = kNoServer;
        return out;
    }
    out.rc = read(*store);
    if (out.rc != 0)
        out.error = store->GetLastErrorText();
    return out;
}

} // namespace

MemberRead CMemberService::LoadCoupons(int companyId, std::vector<std::unique_ptr<CouponRec>>& list) const
{
    return ReadOn(OpenStore(), [&](CDBRemote& store) { return LoadCompanyCoupons(store, companyId, list); });
}

MemberRead CMemberService::LoadUsableCoupons(int companyId, const QDate& day,
                                             std::vector<std::unique_ptr<CouponRec>>& list) const
{
    return ReadOn(OpenStore(), [&](CDBRemote& store) { return LoadUsableVouchers(store, companyId, day, list); });
}

MemberRead CMemberService::QueryCashFlow(const CashFlowQuery& query, CashFlowResult& result) const
{
    return ReadOn(OpenStore(), [&](CDBRemote& store) { return RunCashFlowQuery(store, query, result); });
}

// ---- vouchers ----

bool CMemberService::AddCoupon(CouponRec& rec) const
{
    CMemberWriteAct act(
        [&rec](CDBRemote& store, QString& failure, QString& caption) { return AddTypedCoupon(store, rec, caption, failure); },
        {}, NoServer(QStringLiteral("错误")), QStringLiteral("新增失败"));
    return Run(act);
}
