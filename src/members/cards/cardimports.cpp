#include "members/cards/cardimports.h"
#include "data/store/moneystore.h"
#include "data/store/cardstore.h"
#include "members/memberservice.h"

#include "data/appcache.h"
#include "data/text/pinyin.h"
#include "data/records/records_money.h"
#include "data/remote_txn.h"
#include "data/schemacolumns.h"
#include "data/store/memberstore.h"
#include "data/text/textutil.h"
#include "members/cards/cardtypelogic.h"
#include "shell/businessact.h"
#include "shell/loggedinuser.h"
#include "shell/session.h"

#include <QDate>
#include <QRegularExpression>

#include <mysqld_error.h>

#include <cmath>

namespace {

const QString kImportTitle = QStringLiteral("书卡类型信息导入");
const QString kDuplicate = QStringLiteral("重复");
const QString kImported = QStringLiteral("导入成功");
const QString kNoConnection = QStringLiteral("连接服务器失败（可能是网速太慢）");
constexpr int kRightAddMember = 18;
constexpr int kRightAddCard = 30;

QString Cell(const WbImportRow& row, const char16_t* column)
{
    return row.Text(QString::fromUtf16(column)).trimmed();
}

QString NotANumber(const QString& column)
{
    return QStringLiteral("%1不是有效的数字").arg(column);
}

// The trimmed cell when it is empty or matches the pattern; otherwise null, with the problem noted.
std::optional<QString> Matching(const WbImportRow& row, const QString& column, const QRegularExpression& pattern,
                                const QString& problem, QStringList& problems)
{
    const QString text = row.Text(column).trimmed();
    if (text.isEmpty() || pattern.match(text).hasMatch())
        return text;
    problems << problem;
    return std::nullopt;
}

// A whole number of at most nine digits, with an optional fraction that is dropped; empty is 0.
int ReadWhole(const WbImportRow& row, const char16_t* name, QStringList& problems)
{
    static const QRegularExpression whole(QStringLiteral("^\\d{1,9}(\\.\\d*)?$"));
    const QString column = QString::fromUtf16(name);
    const std::optional<QString> text = Matching(row, column, whole, NotANumber(column), problems);
    return text ? StrictAtoiW(*text) : 0;
}

// A decimal amount, not negative; a number cell keeps its fraction. Empty is 0.
float ReadDecimal(const WbImportRow& row, const char16_t* name, QStringList& problems)
{
    static const QRegularExpression decimal(QStringLiteral("^(\\d{1,9}(\\.\\d*)?|\\.\\d+)$"));
    const QString column = QString::fromUtf16(name);
    if (const std::optional<double> number = row.Number(column)) {
        if (*number >= 0 && *number < 1e9)
            return static_cast<float>(*number);
        problems << NotANumber(column);
        return 0;
    }
    const std::optional<QString> text = Matching(row, column, decimal, NotANumber(column), problems);
    return text && !text->isEmpty() ? TextToFloatW(*text) : 0;
}

// "2019-3-5", "2019/03/05", "2019.3.5" or "2019年3月5日" (a time after it is ignored) as
// "yyyy-MM-dd"; an empty cell stays empty.
QString ReadDate(const WbImportRow& row, const char16_t* name, QStringList& problems)
{
    static const QRegularExpression date(
        QStringLiteral("^(\\d{4})[-/.年](\\d{1,2})[-/.月](\\d{1,2})日?(\\s+\\d{1,2}:\\d{2}(:\\d{2})?)?$"));
    const QString column = QString::fromUtf16(name);
    const QString problem = QStringLiteral("%1格式错误").arg(column);
    const std::optional<QString> text = Matching(row, column, date, problem, problems);
    if (!text || text->isEmpty())
        return QString();
    const QRegularExpressionMatch m = date.match(*text);
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid()) {
        problems << problem;
        return QString();
    }
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

int CardStatusOfText(const QString& text)
{
    if (text == QStringLiteral("挂失"))
        return kCardLost;
    if (text == QStringLiteral("停用"))
        return kCardSuspended;
    if (text == QStringLiteral("注销"))
        return kCardClosed;
    return kCardNormal;
}

std::uint8_t SexOfText(const QString& text)
{
    if (text == QStringLiteral("男"))
        return 0;
    if (text == QStringLiteral("女"))
        return 1;
    return 2;
}

} // namespace

CardImportContext CurrentCardImportContext()
{
    CardImportContext ctx;
    if (Session().HasCache()) {
        ctx.companyId = Session().Cache().companyId;
        ctx.branchId = Session().Cache().curBranchId;
    }
    ctx.operatorId = Session().User().uTeacherId;
    ctx.operatorName = Session().User().strName;
    return ctx;
}

CardTypeRec CardTypeFromImportRow(const WbImportRow& row, const CardImportContext& ctx, QStringList& problems)
{
    CardTypeRec r = NewCardTypeDefaults(ctx.companyId, ctx.branchId);
    r.mt_strName = Cell(row, u"名称");
    r.mt_uShouFeiMode = Cell(row, u"收费模式") == QStringLiteral("次卡") ? 1 : 0;
    r.mt_uHuifei = ReadWhole(row, u"会费", problems);
    r.mt_uYajin = ReadWhole(row, u"押金", problems);
    r.mt_uYouXiaoQi = ReadWhole(row, u"有效期", problems);
    r.mt_uRenewTimes = ReadWhole(row, u"续借次数", problems);
    r.mt_uChiShuDay = ReadWhole(row, u"持书时间", problems);
    r.mt_uChiShuCount = ReadWhole(row, u"持书数量", problems);
    r.mt_uTimes = ReadWhole(row, u"次数", problems);
    r.mt_dFeiYong = ReadDecimal(row, u"费用", problems);
    r.mt_dChaoQiJs = ReadDecimal(row, u"超期费用", problems);
    r.mt_dLostBei = ReadDecimal(row, u"超期罚金", problems);
    r.mt_uChiShuXz = 0;
    r.uOperId = ctx.operatorId;
    problems << CardTypeProblems(r);
    problems << ColumnLengthProblems({{"MemType", "mt_strName", r.mt_strName, QStringLiteral("名称")}});
    return r;
}

MemberRec MemberFromCardImportRow(const WbImportRow& row, const CardImportContext& ctx, QStringList& problems)
{
    MemberRec m;
    m.mem_uCompId = ctx.companyId;
    m.mem_uLibId = ctx.branchId;
    m.mem_uAddOper = m.mem_uEditOper = ctx.operatorId;
    m.mem_strAddOper = m.mem_strEditOper = ctx.operatorName;
    m.mem_strCardId = Cell(row, u"卡号");
    m.mem_strName = Cell(row, u"姓名");
    m.mem_strJianPin = PinyinInitials(m.mem_strName);
    m.mem_uSex = SexOfText(Cell(row, u"性别"));
    m.strSex = SexText(m.mem_uSex);
    m.EditRare().mem_strShenFenz = Cell(row, u"证件号码");
    m.mem_strPhone = Cell(row, u"电话");
    m.mem_strEmail = Cell(row, u"邮箱");
    m.mem_strRemark = row.Text(QStringLiteral("备注"));
    m.mem_uStatu = static_cast<std::uint8_t>(CardStatusOfText(Cell(row, u"状态")));
    if (m.mem_strName.isEmpty())
        problems << QStringLiteral("姓名不能为空");
    // The card keeps the number, the name and the remark too.
    problems << ColumnLengthProblems({
        {"member", "mem_strCardId", m.mem_strCardId, QStringLiteral("卡号")},
        {"memBkCards", "strMemCId", m.mem_strCardId, QStringLiteral("卡号")},
        {"member", "mem_strName", m.mem_strName, QStringLiteral("姓名")},
        {"memBkCards", "strMemName", m.mem_strName, QStringLiteral("姓名")},
        {"member", "mem_strShenFenz", m.Rare().mem_strShenFenz, QStringLiteral("证件号码")},
        {"member", "mem_strPhone", m.mem_strPhone, QStringLiteral("电话")},
        {"member", "mem_strEmail", m.mem_strEmail, QStringLiteral("邮箱")},
        {"member", "mem_strRemark", m.mem_strRemark, QStringLiteral("备注")},
        {"memBkCards", "strRemark", m.mem_strRemark, QStringLiteral("备注")},
    });
    problems.removeDuplicates();
    m.mem_strBirth = ReadDate(row, u"生日", problems);
    m.mem_strAddDate = ReadDate(row, u"起始日期", problems);
    m.EditRare().mem_strExpDate = ReadDate(row, u"到期日期", problems);
    return m;
}

namespace {

// A card type of an import row, as the editor's add stores it, unless the branch has one of
// its name.
class CCardTypeImportAct : public CBusinessAct {
public:
    explicit CCardTypeImportAct(const CardTypeRec& rec) : CBusinessAct(ActKind::CardTypeImport), m_rec(rec) {}
    void Records(ActRecords& records) const override { records.OfBranch(m_rec.mt_uLibId); }

    int Write(CDBRemote& store, QString& failure) override
    {
        const int rc = RunTransaction(store, [&] {
            failure.clear();
            qint64 count = 0;
            if (const int r = CMemberStore(store).CountCardTypesNamed(m_rec.mt_uLibId, m_rec.mt_strName, count); r != 0)
                return r;
            if (count > 0) {
                failure = kDuplicate;
                return 1;
            }
            return CMemberStore(store).AddCardType(m_rec);
        });
        if (rc != 0 && failure.isEmpty())
            failure = store.GetLastErrorText();
        return rc;
    }
    void Apply(CDBRemote& /*store*/, CSession& session) override { session.PutCardType(m_rec); }

private:
    CardTypeRec m_rec;
};

// The member and the card of an import row, with the card's deposit row holding nothing,
// unless the branch has a card of the row's number.
class CCardImportAct : public CBusinessAct {
public:
    CCardImportAct(const CardImportContext& ctx, const MemberRec& member, const CardTypeRec& type)
        : CBusinessAct(ActKind::CardImport), m_ctx(ctx), m_member(member), m_type(type)
    {
    }
    void Records(ActRecords& records) const override
    {
        records.Branch(m_member.mem_uCompId, m_member.mem_uLibId);
        records.OfBranch(m_type.mt_uLibId);
    }

    int Write(CDBRemote& store, QString& failure) override
    {
        // The row's dates belong to the card; a start without an expiry runs the type's months.
        MemberRec member = m_member;
        const QString start = member.mem_strAddDate;
        QString expiry = member.Rare().mem_strExpDate;
        if (expiry.isEmpty() && !start.isEmpty())
            expiry = QDate::fromString(start, QStringLiteral("yyyy-MM-dd"))
                         .addMonths(m_type.mt_uYouXiaoQi)
                         .toString(QStringLiteral("yyyy-MM-dd"));
        member.mem_strAddDate.clear();
        MemberRareTexts rare = member.Rare();
        rare.mem_strExpDate.clear();
        member.SetRare(std::move(rare));

        const int rc = RunTransaction(store, [&] {
            failure.clear();
            if (!member.mem_strCardId.isEmpty()) {
                qint64 count = 0;
                if (const int r = CMemberStore(store).CountCardNumberUses(m_ctx.branchId, member.mem_strCardId, count); r != 0)
                    return r;
                if (count > 0) {
                    failure = kDuplicate;
                    return 1;
                }
            }
            auto m = std::make_unique<MemberRec>(member);
            int r = CMemberStore(store).AddNewMember(*m);
            if (r != 0)
                return r;
            MemberCardRec card = MemberCardRec::FromMemberAndType(*m, m_type);
            card.uCompId = m_ctx.companyId;
            card.uAddOper = card.uEditOper = m_ctx.operatorId;
            card.strAddOper = card.strEditOper = m_ctx.operatorName;
            card.uStatu = m->mem_uStatu;
            card.EditRare().strRemark = m->mem_strRemark;
            r = CCardStore(store).AddCard(card);
            if (r == ER_DUP_ENTRY) { // the branch's card-number key: another desk gave the number
                failure = kDuplicate;
                return r;
            }
            if (r == 0 && (!start.isEmpty() || !expiry.isEmpty()))
                r = CMemberStore(store).SetCardDates(card.uLibId, card.uId, start, expiry);
            // The card's deposit row, as an issue records it, holding nothing: the import takes no
            // money, so a cancellation pays none back; a make-up of a dearer type fills it. A
            // cancelled card has none.
            if (r == 0 && card.uStatu != kCardClosed) {
                DepositRec deposit;
                deposit.yj_uLibId = card.uLibId;
                deposit.yj_uMemId = m->mem_uId;
                deposit.yj_strMemCid = card.strMemCId;
                deposit.yj_strMemName = m->mem_strName;
                deposit.yj_uYaJin = 0;
                deposit.yj_uStatu = 0;
                deposit.yj_uGetOperId = m_ctx.operatorId;
                r = CMoneyStore(store).AddDeposit(deposit);
            }
            if (r != 0)
                return r;
            // The card as the server keeps it, read the way the card list reads it.
            std::vector<std::unique_ptr<MemberCardRec>> cards;
            if ((r = CMemberStore(store).ReadCard(card.uLibId, card.uId, cards)) != 0)
                return r;
            m_stored.card = cards.empty() ? std::make_unique<MemberCardRec>(card) : std::move(cards.front());
            m->ClearPassword(); // the cache keeps no password
            m_stored.member = std::move(m);
            return 0;
        });
        if (rc != 0) {
            if (failure.isEmpty())
                failure = store.GetLastErrorText();
            m_stored = {};
        }
        return rc;
    }
    void Apply(CDBRemote& /*store*/, CSession& session) override
    {
        if (!session.HasCache())
            return;
        // The cache holds the cards that are not cancelled, as the card list loads them.
        if (m_stored.card->uStatu < kCardClosed)
            session.PutCard(*m_stored.card);
        session.PutMember(*m_stored.member);
    }

private:
    const CardImportContext& m_ctx;
    MemberRec m_member;
    CardTypeRec m_type;
    CardImporter::Stored m_stored;
};

} // namespace

CardImporterBase::CardImporterBase(CardImportContext ctx) : m_ctx(std::move(ctx)) {}

CardImporterBase::~CardImporterBase() = default;

bool CardImporterBase::Begin(QString& error)
{
    m_store = CMemberService().OpenWorkerStore();
    if (!m_store) {
        error = kNoConnection;
        return false;
    }
    return true;
}

QString CardImporterBase::WriteRow(std::unique_ptr<CBusinessAct> act)
{
    // The rows are written on the import's own connection, past the runner: its refusal here.
    if (const ActMessage refusal = ActRefusal(*act, Session().User(), Session()); !refusal.Empty())
        return refusal.text;
    QString failure;
    if (const int rc = act->Write(*m_store, failure); rc != 0) {
        // Nothing half done stays, as after a failed act.
        if (m_store->InTransaction())
            m_store->Rollback();
        return failure.isEmpty() ? m_store->GetLastErrorText() : failure;
    }
    m_done.push_back(std::move(act));
    return kImported;
}

void CardImporterBase::Finish()
{
    // The worker has ended: its connection is idle and the acts apply on this thread.
    for (const auto& act : m_done)
        act->Apply(*m_store, Session());
    m_done.clear();
    m_store.reset();
}

bool CardImporterBase::ImportedBefore(const WbImportRow& row)
{
    return row.previousResult.trimmed() == kImported;
}

QString CardTypeImporter::ImportRow(const WbImportRow& row)
{
    // A row an earlier run stored is not stored again.
    if (ImportedBefore(row))
        return kImported;
    QStringList problems;
    CardTypeRec rec = CardTypeFromImportRow(row, m_ctx, problems);
    if (!problems.isEmpty())
        return problems.join(QStringLiteral("；"));
    return WriteRow(std::make_unique<CCardTypeImportAct>(rec));
}

bool CardImporter::Begin(QString& error)
{
    if (!CardImporterBase::Begin(error))
        return false;
    std::map<int, std::unique_ptr<CardTypeRec>> types;
    if (CMemberStore(*m_store).LoadCardTypes(types, m_ctx.branchId) != 0) {
        error = m_store->GetLastErrorText();
        m_store.reset();
        return false;
    }
    // Two types of one name: the older one answers.
    for (const auto& [id, type] : types)
        m_typesByName.emplace(type->mt_strName, *type);
    return true;
}

QString CardImporter::ImportRow(const WbImportRow& row)
{
    // A row an earlier run stored is not stored again.
    if (ImportedBefore(row))
        return kImported;
    QStringList problems;
    MemberRec member = MemberFromCardImportRow(row, m_ctx, problems);
    if (!problems.isEmpty())
        return problems.join(QStringLiteral("；"));
    const auto type = m_typesByName.find(Cell(row, u"类型"));
    if (type == m_typesByName.end())
        return QStringLiteral("书卡类型错误");
    return WriteRow(std::make_unique<CCardImportAct>(m_ctx, member, type->second));
}

bool RunCardTypeImport(QWidget* page)
{
    return RunWorkbookImport(page, kImportTitle, std::make_shared<CardTypeImporter>(CurrentCardImportContext()));
}

bool RunCardImport(QWidget* page)
{
    // Each row adds a member and a card.
    if (!HasRight(kRightAddMember, true) || !HasRight(kRightAddCard, true))
        return false;
    return RunWorkbookImport(page, kImportTitle, std::make_shared<CardImporter>(CurrentCardImportContext()));
}
