/*
 * Fills members from the card form and back, checks the form, and writes an issued or edited card
 * with its deposit row, member and payment in one transaction. The look-ups and rules in the first
 * half work on values and the cache alone; WriteCardIssue and WriteCardEdit go to the store with
 * working copies, which reach the caller's CardIssue or CardEdit only after the commit. Each act
 * at the end holds such a struct and the payment pointing into it: Write runs the transaction and
 * keeps its failure, then Apply puts the written records into the session. An edit may first Read
 * the expiry from the server.
 */
#include "members/cards/cardissue.h"

#include "data/appcache.h"
#include "data/payment.h"
#include "data/text/pinyin.h"
#include "data/records/records_money.h"
#include "data/remote_txn.h"
#include "data/rights.h"
#include "data/store/cardstore.h"
#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "data/text/textutil.h"
#include "shell/session.h"

#include <functional>

namespace {

constexpr int kRightGiftCards = 105;

// The pointers found still belong to the branch cache and are good only while it holds those
// members. Without a branch the result is empty.
std::vector<MemberRec*> MembersMatching(const BranchCache* branch, int exceptId,
                                              const std::function<bool(const MemberRec&)>& match)
{
    std::vector<MemberRec*> found;
    if (!branch)
        return found;
    for (const auto& [id, member] : branch->members)
        if (member && member->mem_uId != exceptId && match(*member))
            found.push_back(member.get());
    return found;
}

bool DateFromParts(int year, int month, int day, QDate& out)
{
    // Text that is no number arrives here as 0 from toInt, so letters in an ID number end at this
    // test. On false, out keeps its old value.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    const QDate date(year, month, day);
    // The ranges above let 30 February through; QDate knows the length of the month.
    if (!date.isValid())
        return false;
    out = date;
    return true;
}

CardStepFailure Failure(CDBRemote& store, int code, const QString& caption)
{
    // The text is the store's last error at this moment, so take it before using the store for
    // anything else.
    return {code, caption, store.GetLastErrorText()};
}

} // namespace

void TakeServerBalance(CDBRemote& store, MemberRec& member)
{
    // Only the balance is taken over; the other fields stay as the write left them.
    if (auto stored = CMemberStore(store).GetMember(member.mem_uCompId, member.mem_uLibId, member.mem_uId))
        member.mem_dYuE = stored->mem_dYuE;
}

CardMemberForm CardFormFromMember(const MemberRec& m)
{
    CardMemberForm f;
    f.cardId = m.mem_strCardId;
    f.name = m.mem_strName;
    // Any value but 0 becomes 1, so the index fits the list of two.
    f.sex = m.mem_uSex == 0 ? 0 : 1;
    // The first ten characters drop a time that may follow the day. An empty or unreadable text
    // gives an invalid date, which BirthNeedsConfirmation later asks about.
    f.birth = QDate::fromString(m.mem_strBirth.left(10), QStringLiteral("yyyy-MM-dd"));
    f.phone = m.mem_strPhone;
    f.email = m.mem_strEmail;
    f.shenFenz = m.Rare().mem_strShenFenz;
    f.addr = m.strAddr;
    f.remark = m.mem_strRemark;
    return f;
}

void CardFormToMember(const CardMemberForm& f, MemberRec& m, const TeacherRec& user)
{
    const QString name = f.name.trimmed();
    // Must compare before the new name is stored below. Both sides matter trimmed: spaces typed
    // around an unchanged name do not count as a change.
    if (m.mem_uId != 0 && name != m.mem_strName)
        m.bNameChanged = 1;
    m.mem_strCardId = f.cardId.trimmed();
    m.mem_strName = name;
    m.mem_strJianPin = PinyinInitials(name);
    m.mem_strBirth = f.birth.isValid() ? f.birth.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    // A list without a selection gives -1, which is stored as 0; a negative number would wrap in
    // the unsigned byte.
    m.mem_uSex = static_cast<std::uint8_t>(f.sex < 0 ? 0 : f.sex);
    m.strSex = SexText(m.mem_uSex);
    m.EditRare().mem_strShenFenz = f.shenFenz.trimmed();
    m.mem_strPhone = f.phone.trimmed();
    m.mem_strEmail = f.email.trimmed();
    m.strAddr = f.addr;
    m.mem_strRemark = f.remark;
    if (m.mem_uId == 0) {
        m.mem_uAddOper = user.uTeacherId;
        m.mem_strAddOper = user.strName;
        m.EditRare().mem_strPwd = m.mem_strPhone;
    } else {
        m.mem_uEditOper = user.uTeacherId;
        m.mem_strEditOper = user.strName;
    }
}

QDate CardDefaultBirth(const QDate& today)
{
    // On 29 February the result falls back to the 28th when the earlier year has no such day:
    // 2024-02-29 gives 2019-02-28.
    return today.addYears(-5);
}

bool BirthFromIdNumber(const QString& idNumber, QDate& birth)
{
    const QString id = idNumber.trimmed();
    // Positions count from 0 here: with 20150307 as characters 7 to 14, part(6, 4) is 2015,
    // part(10, 2) is 3 and part(12, 2) is 7.
    auto part = [&id](int from, int length) { return id.mid(from, length).toInt(); };
    if (id.size() == 18)
        return DateFromParts(part(6, 4), part(10, 2), part(12, 2), birth);
    // A two-digit year is added to 1900: 850412 gives 1985-04-12, while 05 gives 1905 and fails
    // the 1970 limit in DateFromParts.
    if (id.size() == 15)
        return DateFromParts(1900 + part(6, 2), part(8, 2), part(10, 2), birth);
    return false;
}

bool BirthNeedsConfirmation(const QDate& birth, const QDate& today)
{
    if (!birth.isValid())
        return true;
    // Exactly 1095 or 6570 days pass without a question. A birth date in the future gives a
    // negative count and is asked about too.
    const qint64 days = birth.daysTo(today);
    return days < kCardMinAgeDays || days > kCardMaxAgeDays;
}

std::vector<const CardTypeRec*> ListedCardTypes(const BranchCache* branch, bool editing, const TeacherRec& user)
{
    std::vector<const CardTypeRec*> listed;
    if (!branch)
        return listed;
    // While editing, the card may already be of a gift type, and its own type has to be in the
    // list.
    const bool giftCards = editing || UserHasRight(user, kRightGiftCards);
    for (const auto& [id, type] : branch->cardTypes)
        if (type && (giftCards || type->mt_uShouFeiMode != kGiftCardMode))
            listed.push_back(type.get());
    return listed;
}

CardTypeLabels CardTypeLabelTexts(const CardTypeRec* type)
{
    constexpr int kModeCounted = 1;
    constexpr int kModeInLibrary = 2;
    CardTypeLabels l;
    if (!type)
        return l;
    l.deposit = QStringLiteral("%1 元").arg(type->mt_uYajin);
    l.fee = QStringLiteral("%1 元").arg(type->mt_uHuifei);
    l.validity = QStringLiteral("%1 个月").arg(type->mt_uYouXiaoQi);
    l.days = QStringLiteral(" %1 天").arg(type->mt_uChiShuDay);
    // mt_uChiShuXz decides what the same number means: 20 reads as a total price of 20 yuan when
    // it is set, else as 20 books.
    l.count = type->mt_uChiShuXz ? QStringLiteral("总价 %1 元").arg(type->mt_uChiShuCount)
                                 : QStringLiteral(" %1 本").arg(type->mt_uChiShuCount);
    l.lendingFee = QStringLiteral("%1 元").arg(MoneyTextW(type->mt_dFeiYong));
    l.overdue = QStringLiteral("%1 元").arg(MoneyTextW(type->mt_dChaoQiJs));
    if (type->mt_uShouFeiMode == kModeCounted) {
        l.times = QStringLiteral(" %1 次").arg(type->mt_uTimes);
    } else if (type->mt_uShouFeiMode == kModeInLibrary) {
        l.times = QStringLiteral("馆内阅读");
        l.timesRed = true;
    }
    return l;
}

CardMakeUp CardTypeMakeUp(const CardTypeRec* current, const CardTypeRec& chosen)
{
    // Deposit and fee are compared separately, and a fall in one never offsets a rise in the
    // other: from deposit 100 and fee 50 to deposit 200 and fee 30 the make-up is 100 and 0.
    const int deposit = current ? current->mt_uYajin : 0;
    const int fee = current ? current->mt_uHuifei : 0;
    CardMakeUp up;
    up.deposit = chosen.mt_uYajin > deposit ? chosen.mt_uYajin - deposit : 0;
    up.fee = chosen.mt_uHuifei > fee ? chosen.mt_uHuifei - fee : 0;
    return up;
}

CardFormProblem FirstCardFormProblem(const CardTypeRec* type, const CardMemberForm& form, const QDate& today)
{
    if (!type)
        return {CardField::kType, QStringLiteral("请选择会员类型"), QStringLiteral("粗错了"), false};
    if (form.name.trimmed().isEmpty())
        return {CardField::kName, QStringLiteral("会员名称不能为空"), QStringLiteral("提示"), false};
    if (form.phone.trimmed().isEmpty())
        return {CardField::kPhone, QStringLiteral("电话必须填，它将作为会会员自助借书的登陆账号"), QStringLiteral("提示"),
                false};
    // The only question stands last, so after a Yes no check is left that could have been passed
    // over.
    if (BirthNeedsConfirmation(form.birth, today))
        return {CardField::kBirth, QStringLiteral("请确认读者生日填写正确？"), QStringLiteral("提示"), true};
    return {};
}

// Fee comes first here, but deposit comes first in the two memo functions below; all are int, so
// swapped arguments would compile.
QString CardIssueQuestion(int fee, int deposit)
{
    return QStringLiteral("本次应收\r\n会费：%1 元\r\n押金：%2元\r\n合计：%3元 \r\n\r\n确认这些款项已收取？")
        .arg(fee)
        .arg(deposit)
        .arg(fee + deposit);
}

QString CardIssueMemo(int deposit, int fee)
{
    return QStringLiteral("借书卡办理 押金：%1  ，会费：%2 ").arg(deposit).arg(fee);
}

QString CardChangeMemo(int deposit, int fee)
{
    return QStringLiteral("会员书卡类型变更，补交押金%1 会费%2").arg(deposit).arg(fee);
}

QString SameNameCardQuestion(const MemberRec& other)
{
    // Both texts go in with one arg call, so a "%2" inside a name stays as typed and is not
    // replaced by the phone.
    return QStringLiteral("系统找到会员：%1 电话：%2  \r\n和当前录入的是否是同一个人？").arg(other.mem_strName, other.mem_strPhone);
}

QString SameCardIdWarning(const MemberRec& other)
{
    return QStringLiteral("已经有一个会员：%1 电话：%2  \r\n的卡号和当前录入的一样").arg(other.mem_strName, other.mem_strPhone);
}

std::vector<MemberRec*> MembersWithCardId(const BranchCache* branch, const QString& cardId, int exceptId)
{
    // An empty cardId matches each member whose number is empty, so callers should look up only a
    // number that was entered.
    return MembersMatching(branch, exceptId, [&cardId](const MemberRec& m) { return m.mem_strCardId == cardId; });
}

std::vector<MemberRec*> MembersNamed(const BranchCache* branch, const QString& name, int exceptId)
{
    return MembersMatching(branch, exceptId, [&name](const MemberRec& m) { return m.mem_strName == name; });
}

CardStepFailure WriteCardIssue(CDBRemote& store, CardIssue& issue, PaymentRec& pay, const TeacherRec& oper)
{
    // Taken from the issue before the work starts, because the working copy gets its id inside the
    // transaction and the later steps still need to know.
    const bool newMember = issue.member.mem_uId == 0;
    const int deposit = issue.type.mt_uYajin;
    const int fee = issue.type.mt_uHuifei;
    // The working copies live outside the work: a rollback puts their balance back, and a
    // work run again after a deadlock starts from the issue afresh.
    MemberRec member;
    MemberCardRec card;
    QString caption;
    const QString error = QStringLiteral("错误");
    const int rc = RunTransaction(store, [&] {
        member = issue.member;
        card = MemberCardRec();
        caption = error;
        int step = 0;
        // The type stays while its card is written: a delete of it waits for the commit.
        if ((step = CMemberStore(store).LockCardType(issue.type.mt_uLibId, issue.type.mt_uId, false)) != 0)
            return step;
        // The member goes in first: the card and the deposit row below are built from its id. It
        // takes the branch of the card type, and its phone as password.
        if (newMember) {
            member.mem_uStatu = 0;
            member.mem_uLibId = issue.type.mt_uLibId;
            member.EditRare().mem_strPwd = member.mem_strPhone;
            if ((step = CMemberStore(store).AddNewMember(member)) != 0)
                return step;
        }
        card = MemberCardRec::FromMemberAndType(member, issue.type);
        // A typed number replaces the one derived from the member. This has to happen before the
        // deposit row copies the card's number.
        if (!issue.cardNumber.isEmpty())
            card.strMemCId = issue.cardNumber;
        card.uCompId = member.mem_uCompId;
        card.uAddOper = oper.uTeacherId;
        card.strAddOper = oper.strName;
        card.EditRare().strRemark = issue.remark;
        card.uSaleTeacher = issue.saleTeacher;
        if ((step = CCardStore(store).AddCard(card)) != 0)
            return step;

        // The row is written even for a deposit of 0, so that a later make-up has a row to raise.
        DepositRec held;
        held.yj_uLibId = member.mem_uLibId;
        held.yj_uMemId = member.mem_uId;
        // The card's number: a later make-up finds the row of this card by it.
        held.yj_strMemCid = card.strMemCId;
        held.yj_strMemName = member.mem_strName;
        held.yj_uYaJin = deposit;
        held.yj_uGetOperId = oper.uTeacherId;
        held.yj_uStatu = 0;
        caption = QStringLiteral("押金记录失败");
        if ((step = CMoneyStore(store).AddDeposit(held)) != 0)
            return step;

        // A new member was written whole above; only a stored one needs its changes saved here.
        if (!newMember && issue.writeMember) {
            caption = QString();
            if ((step = CMemberStore(store).UpdateMemberChanges(issue.memberRead, member)) != 0)
                return step;
        }

        // During the transaction the payment works on the working copies, so what posting does to
        // the member stays out of the issue until the commit.
        pay.pMember = &member;
        pay.pCard = &card;
        pay.strMemo = CardIssueMemo(deposit, fee);
        caption = error;
        return PostPayment(store, pay, oper);
    });
    // The working copies end with this call, so pay must not keep pointing at them. The caption is
    // that of the last step begun.
    if (rc != 0) {
        pay.pMember = nullptr;
        pay.pCard = nullptr;
        return Failure(store, rc, caption);
    }
    TakeServerBalance(store, member);
    // The first change to the caller's issue: after a failure it is still as it was passed in.
    issue.member = member;
    issue.card = card;
    pay.pMember = &issue.member;
    pay.pCard = &issue.card;
    return {};
}

CardStepFailure AskCardExpiry(CDBRemote& store, const QString& issueDate, int months, QString& expiry)
{
    const QString caption = QStringLiteral("修改会员书卡类型失败");
    // The issue date of a card written in this run carries its time: the day alone counts.
    QString text;
    const int rc = CMemberStore(store).AddMonths(issueDate.left(10), months, text);
    if (rc != 0)
        return Failure(store, rc, caption);
    // The store reported no error but gave no date: the months lead out of the date range. Code 1
    // makes this a failure for callers that test the code alone.
    if (text.isEmpty())
        return {1, caption, ExpiryOutOfRangeText(months)};
    expiry = text.left(10);
    return {};
}

CardStepFailure WriteCardEdit(CDBRemote& store, CardEdit& edit, PaymentRec* pay, const TeacherRec& oper)
{
    MemberCardRec card;
    MemberRec member;
    QString caption;
    const int rc = RunTransaction(store, [&] {
        card = edit.card;
        member = edit.member;
        int step = 0;
        // The card as the page read it: a loss, suspension or cancellation made meanwhile takes
        // no make-up and no deposit.
        caption = QStringLiteral("修改会员书卡类型失败");
        MemberCardRec server;
        if ((step = CCardStore(store).LockCardAsRead(edit.card, edit.card.uStatu, server)) != 0)
            return step;
        if (edit.changeType) {
            caption = QStringLiteral("修改会员书卡类型失败");
            if ((step = CMemberStore(store).LockCardType(card.uLibId, edit.type.mt_uId, false)) != 0)
                return step;
            card.uTypeId = edit.type.mt_uId;
            card.strTpName = edit.type.mt_strName;
            card.uValidMonths = edit.type.mt_uYouXiaoQi;
            card.strExpDate = edit.expiry;
        }
        // Expired is how a normal card past its day reads, never a stored status.
        if (card.uStatu == kCardExpired)
            card.uStatu = kCardNormal;
        card.EditRare().strRemark = edit.remark;
        card.uEditOper = oper.uTeacherId;
        card.strEditOper = oper.strName;

        // Only the deposit part raises the held row; the fee appears in the payment alone. A
        // make-up of deposit 100 and fee 20 raises the row by 100, while the payment is for 120.
        if (edit.changeType && edit.makeUp.deposit > 0) {
            caption = QStringLiteral("补交押金记录失败");
            bool found = false;
            // A result of 0 with found still false means that no row matched, which is not an
            // error and is handled below.
            step = CMoneyStore(store).IncreaseMemberDeposit(card.uCompId, card.uLibId, card.uMemId, card.strMemCId, edit.makeUp.deposit, found);
            if (step != 0)
                return step;
            if (!found) {
                // A card without a held deposit row (an imported one): the make-up is its deposit.
                DepositRec held;
                held.yj_uLibId = card.uLibId;
                held.yj_uMemId = card.uMemId;
                held.yj_strMemCid = card.strMemCId;
                held.yj_strMemName = member.mem_strName;
                held.yj_uYaJin = edit.makeUp.deposit;
                held.yj_uGetOperId = oper.uTeacherId;
                if ((step = CMoneyStore(store).AddDeposit(held)) != 0)
                    return step;
            }
        }
        if (pay) {
            pay->pMember = &member;
            pay->pCard = &card;
            pay->strMemo = CardChangeMemo(edit.makeUp.deposit, edit.makeUp.fee);
            caption = QStringLiteral("修改会员书卡类型支付失败");
            if ((step = PostPayment(store, *pay, oper)) != 0)
                return step;
        }
        caption = QStringLiteral("修改会员书卡类型失败");
        // edit.card serves as the state that was read and card as the new one, so edit.card must
        // stay unchanged until the transaction is over.
        if ((step = CCardStore(store).UpdateCardChanges(edit.card, card)) != 0)
            return step;
        if (edit.writeMember) {
            caption = QStringLiteral("修改会员信息失败");
            if ((step = CMemberStore(store).UpdateMemberChanges(edit.memberRead, member)) != 0)
                return step;
        }
        caption = QStringLiteral("修改会员书卡类型失败");
        return 0;
    });
    if (rc != 0) {
        if (pay) {
            pay->pMember = nullptr;
            pay->pCard = nullptr;
        }
        return Failure(store, rc, caption);
    }
    TakeServerBalance(store, member);
    // The name went into the card row with the member; the cached card follows.
    if (edit.writeMember && member.bNameChanged) {
        card.strMemName = member.mem_strName;
        card.strJianPin = member.mem_strJianPin;
    }
    // Cleared only after the test above has used it; left set, it would mark the name as changed
    // again at the next write.
    member.bNameChanged = 0;
    // The row keeps the normal status; expired is set only in the copy handed back. On the expiry
    // day itself the card still counts as normal.
    if (card.uStatu == kCardNormal && CardExpiryToday() > card.strExpDate)
        card.uStatu = kCardExpired;
    edit.card = card;
    edit.member = member;
    if (pay) {
        pay->pMember = &edit.member;
        pay->pCard = &edit.card;
    }
    return {};
}

namespace {

// The member as the session holds it: the stored hash stays out, and a member already
// cached keeps the hash it holds.
MemberRec CachedForm(const CSession& session, const MemberRec& written)
{
    MemberRec member = written;
    member.ClearPassword();
    member.bNameChanged = 0;
    // A member not cached yet goes in with the password cleared.
    if (const MemberRec* cached = session.Cache().FindCachedMember(written.mem_uId))
        member.EditRare().mem_strPwd = cached->Rare().mem_strPwd;
    return member;
}

} // namespace

MemberCardRec* CacheIssuedCard(CSession& session, const CardIssue& issue)
{
    session.PutMember(CachedForm(session, issue.member));
    return session.PutCard(issue.card);
}

void CacheEditedCard(CSession& session, const MemberCardRec& cached, const CardEdit& edit)
{
    // Starts from the cached card and takes over just the fields an edit can change. A field newly
    // made editable must be added here too, or the session keeps showing its old value.
    MemberCardRec card = cached;
    card.uTypeId = edit.card.uTypeId;
    card.strTpName = edit.card.strTpName;
    card.uValidMonths = edit.card.uValidMonths;
    card.strExpDate = edit.card.strExpDate;
    card.uStatu = edit.card.uStatu;
    card.EditRare().strRemark = edit.card.Rare().strRemark;
    card.uEditOper = edit.card.uEditOper;
    card.strEditOper = edit.card.strEditOper;
    card.strMemName = edit.card.strMemName;
    card.strJianPin = edit.card.strJianPin;
    session.PutCard(card);
    // An edit only refreshes a member the session already holds; it does not bring in one that is
    // missing.
    if (session.Cache().FindCachedMemberOfCard(cached))
        session.PutMember(CachedForm(session, edit.member));
}

CCardIssueAct::CCardIssueAct(CardIssue issue) : CBusinessAct(ActKind::CardIssue), m_issue(std::move(issue))
{
    // Points into this act's own issue, so the payment is valid only as long as the act lives; a
    // copied act would pay by the other one's member.
    m_pay.pMember = &m_issue.member;
    m_pay.fTotal = Money::FromYuan(m_issue.type.mt_uYajin + m_issue.type.mt_uHuifei);
}

int CCardIssueAct::Write(CDBRemote& store, QString& failure)
{
    // Kept whole because the caption has no place in the returned code and text; Failure() hands
    // it out.
    m_failure = WriteCardIssue(store, m_issue, m_pay, Operator());
    failure = m_failure.text;
    return m_failure.code;
}

void CCardIssueAct::Apply(CDBRemote& /*store*/, CSession& session)
{
    // The write read the member's balance back on this connection after its commit.
    m_issued = CacheIssuedCard(session, m_issue);
}

void CCardEditAct::ChangeType(const CardTypeRec& type, const CardMakeUp& makeUp, const QString& expiry)
{
    m_edit.changeType = true;
    m_edit.type = type;
    m_edit.makeUp = makeUp;
    m_edit.expiry = expiry;
    m_paying = makeUp.Any();
    // Starts a fresh payment, so that nothing settled for an earlier choice of type carries over
    // to the new amount.
    m_pay = PaymentRec();
    m_pay.pMember = &m_edit.member;
    m_pay.pCard = &m_edit.card;
    m_pay.fTotal = Money::FromYuan(makeUp.Total());
}

void CCardEditAct::ReadExpiryFirst(const QString& issueDate, int months)
{
    m_issueDate = issueDate;
    // Any value from 0 up switches ReadsFirst on; the initial -1 means the act goes without a
    // read.
    m_readMonths = months;
}

int CCardEditAct::Read(CDBRemote& store, QString& failure)
{
    // Read and Write share m_failure, so Failure() tells of whichever ran last.
    m_failure = AskCardExpiry(store, m_issueDate, m_readMonths, m_readExpiry);
    failure = m_failure.text;
    return m_failure.code;
}

int CCardEditAct::Write(CDBRemote& store, QString& failure)
{
    // Without a make-up the null pointer makes WriteCardEdit skip the posting, even when the type
    // changes.
    m_failure = WriteCardEdit(store, m_edit, m_paying ? &m_pay : nullptr, Operator());
    failure = m_failure.text;
    return m_failure.code;
}

void CCardEditAct::Apply(CDBRemote& /*store*/, CSession& session)
{
    // The card the edit started from, found again by its id and branch: the payment dialog ran
    // an event loop meanwhile.
    if (const MemberCardRec* cached = session.Cache().FindCachedCard(m_edit.card.uId, m_edit.card.uLibId))
        CacheEditedCard(session, *cached, m_edit);
}
