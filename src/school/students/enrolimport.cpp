/*
 * Imports enrolments from a workbook, row by row, into members, class memberships, payments,
 * arrears and check-ins. CurrentEnrolImportContext() copies the cached campuses, classes and
 * members; ImportRow() reads a row against that copy, collects its problems in one text, finds or
 * prepares the student and lets StoreRow() write the row in one transaction. Begin() must have
 * obtained the runner before rows are imported, End() lets it go, and Finish() puts the new
 * students into the session cache. A row's answer is the done mark or the text of what went wrong.
 */
#include "school/students/enrolimport.h"

#include "data/store/memberstore.h"
#include "data/store/moneystore.h"
#include "data/store/schoolstore.h"
#include "data/store/moverecord.h"
#include "data/appcache.h"
#include "data/text/pinyin.h"
#include "data/records/records_money.h"
#include "data/schemacolumns.h"
#include "data/remote_txn.h"
#include "data/text/textutil.h"
#include "school/schoolservice.h"
#include "shell/session.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include <mysql.h>

namespace {

// ImportRow() returns this text and also looks for it in a row's previous result. With a different
// text, rows marked by earlier runs would be tried again.
const QString kDone = QStringLiteral("√");
// ReadEnrolImportRow() measures the remark with this added and StoreRow() appends it, so both must
// use the same text for the length check to hold.
const QString kMarker = QStringLiteral("[历史数据导入]");

QString Cell(const WbImportRow& row, const char16_t* column)
{
    // Trimmed, so a cell of blanks counts as empty in the checks for a missing name or phone.
    return row.Text(QString::fromUtf16(column)).trimmed();
}

// A number cell truncated, or a text read as an integer; anything else 0.
int WholeCell(const WbImportRow& row, const char16_t* column)
{
    const QString name = QString::fromUtf16(column);
    // The bound keeps the cast within int, beyond which the conversion is undefined: 12.9 gives
    // 12, -3.7 gives -3, while 2e9 and NaN give 0.
    if (const auto number = row.Number(name))
        return std::isfinite(*number) && std::fabs(*number) < 1e9 ? static_cast<int>(std::trunc(*number)) : 0;
    return StrictAtoiW(row.Text(name).trimmed());
}

// Unlike WholeCell() this keeps the fraction, so an owed 99.5 stays 99.5. A number that is not
// finite becomes 0, which StoreRow() treats as nothing owed.
double RealCell(const WbImportRow& row, const char16_t* column)
{
    const QString name = QString::fromUtf16(column);
    if (const auto number = row.Number(name))
        return std::isfinite(*number) ? *number : 0;
    return TextToFloatW(row.Text(name).trimmed());
}

// "2019.3.5", "2019-3-5" or "2019/3/5" as "2019-03-05"; empty stays empty; null when unreadable.
std::optional<QString> DayText(const QString& text)
{
    QString t;
    NormalizeDottedDate(text.trimmed(), t);
    if (t.isEmpty())
        return t;
    // A time after the day is accepted and dropped: "2019-3-5 10:30" gives "2019-03-05".
    static const QRegularExpression day(QStringLiteral("^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})(\\s.*)?$"));
    const QRegularExpressionMatch m = day.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks only the shape; QDate turns away days that do not exist, such as
    // 2019-2-30.
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// An empty cell and an unreadable one both return an empty string. The difference is in problems,
// which only the unreadable one adds to, and that stops the row.
QString DateCell(const WbImportRow& row, const char16_t* column, QString& problems)
{
    const auto day = DayText(Cell(row, column));
    if (!day) {
        problems += QStringLiteral(" %1格式错误").arg(QString::fromUtf16(column));
        return QString();
    }
    return *day;
}

// A care enrolment ("午托" / "晚托") of the row's student in the campus's class of that name.
bool ReadCare(const WbImportRow& row, const EnrolImportContext::Campus* campus, const QString& campusText,
              const QString& kind, const ClassMemberRec& enrol, ClassMemberRec& care, QString& problems)
{
    // Anything but "是" means no care enrolment: its other columns are not checked and care is left
    // untouched.
    if (row.Text(QStringLiteral("是否") + kind).trimmed() != QStringLiteral("是"))
        return false;
    // The class name is built from the campus as typed in the row, so "东校区" with "午托" looks for a
    // class called "东校区午托". A row that uses the short name therefore needs a class named with the
    // short name.
    const ClassRec* cls = campus ? campus->FindClass(campusText + kind) : nullptr;
    if (!cls)
        problems += QStringLiteral(" %1班级名字错误").arg(kind);
    QString from, to;
    if (ParseDateRange(row.Text(kind + QStringLiteral("起止时间")).trimmed(), from, to) != 0)
        problems += QStringLiteral(" %1起止时间错误").arg(kind);
    care = ClassMemberRec();
    care.strMemName = enrol.strMemName;
    care.uAddOper = enrol.uAddOper;
    care.strAddOper = enrol.strAddOper;
    care.addDate = enrol.addDate;
    // The cell is read as text first; when it holds a number, the truncated number replaces that
    // value, so 300.5 becomes 300.
    care.uXueFei = StrictAtoiW(row.Text(kind + QStringLiteral("费用")).trimmed());
    if (const auto fee = row.Number(kind + QStringLiteral("费用")))
        care.uXueFei = static_cast<int>(std::trunc(*fee));
    care.strFromDate = from;
    care.strToDate = to;
    care.uMode = 1;
    care.uBaoBanType = kEnrolFirst;
    // A class can only have been found through campus, so campus is not null in here. Without a
    // class the ids stay unset, but the problem noted above keeps the row from being stored.
    if (cls) {
        care.uClsId = cls->uClassId;
        care.strClsName = cls->strClsName;
        care.uLibId = cls->uLibId;
        care.uCompId = cls->uCompId != 0 ? cls->uCompId : campus->companyId;
        care.fHoursPerClass = cls->fHoursPerClass;
    }
    return true;
}

// The payment row of an enrolment; null when it takes no money.
std::optional<CashFlowRec> PaymentOf(const ClassMemberRec& e, const MemberRec& student, const QString& channelText,
                                     int operatorId, const QString& operatorName)
{
    const int amount = e.uXueFei != 0 ? e.uXueFei : e.uShuFei;
    if (amount == 0)
        return std::nullopt;
    CashFlowRec flow;
    flow.ls_uCompId = e.uCompId;
    flow.ls_uLibId = e.uLibId;
    flow.ls_uMemId = student.mem_uId;
    flow.ls_strMemCId = student.mem_strCardId;
    flow.ls_strMemName = student.mem_strName;
    flow.ls_strMemJianPin = student.mem_strJianPin;
    // Dated with the row's payment date, not with the day of the import.
    flow.ls_strDate = e.addDate;
    flow.ls_uOperId = operatorId;
    flow.ls_strOperName = operatorName;
    QString note;
    const float money = Money::FromYuan(amount).ToRecord();
    // The whole amount goes into the one field of its channel. The call also fills note, so the
    // memo below can only be built after this switch.
    switch (ImportPaymentChannel(channelText, note)) {
    case ImportChannel::kCash: flow.ls_fXianJin = money; break;
    case ImportChannel::kAlipay: flow.ls_fZfb = money; break;
    case ImportChannel::kWeChat: flow.ls_fWx = money; break;
    case ImportChannel::kCredit: flow.ls_fXyk = money; break;
    case ImportChannel::kVoucher: flow.ls_fDaiJinQuan = money; break;
    case ImportChannel::kBalance: flow.ls_fYuE = money; break;
    }
    flow.ls_strMemo = note.isEmpty() ? QStringLiteral("报班[%1]费用(学费%2 交材费%3) 历史数据导入")
                                           .arg(e.strClsName)
                                           .arg(e.uXueFei)
                                           .arg(e.uShuFei)
                                     : QStringLiteral("报班[%1]费用(学费%2 交材费%3) [%4]历史数据导入")
                                           .arg(e.strClsName)
                                           .arg(e.uXueFei)
                                           .arg(e.uShuFei)
                                           .arg(note);
    return flow;
}

// Locks the row's student: a known one by its id; a new one by a look for a member of the company
// stored meanwhile with its name and phone (another desk's import, or an earlier run whose
// results were lost), which is taken instead (create false). 0, or the statement's code.
int LockStudent(CDBRemote& store, MemberRec& student, bool& create)
{
    // A student known from the context needs just the lock; create stays false.
    if (!create)
        return CSchoolStore(store).LockMemberRow(student.mem_uLibId, student.mem_uId);
    QString cardId = student.mem_strCardId;
    const int found = CSchoolStore(store).LockMemberByPhoneAndName(student.mem_uCompId, student.mem_strPhone,
                                                                   student.mem_strName, student.mem_uId,
                                                                   student.mem_uLibId, cardId);
    student.mem_strCardId = cardId;
    // A negative result is a failed statement. 0 means a stored member was found, so none is
    // created; any other result leaves create true, and StoreRow() adds the member.
    if (found < 0)
        return 1;
    if (found == 0)
        create = false;
    return 0;
}

} // namespace

const ClassRec* EnrolImportContext::Campus::FindClass(const QString& text) const
{
    // The name must match exactly, and the first class of that name wins. The pointer leads into
    // classes and is valid only while that list is unchanged.
    for (const ClassRec& c : classes)
        if (c.strClsName == text)
            return &c;
    return nullptr;
}

const EnrolImportContext::Campus* EnrolImportContext::FindCampus(const QString& text) const
{
    // Without this an empty cell would match a campus that has no short name. The pointer returned
    // below is kept in the row being imported, so campuses must stay unchanged meanwhile;
    // ImportRow() appends to members only.
    if (text.isEmpty())
        return nullptr;
    for (const Campus& c : campuses)
        if (c.name == text || c.shortName == text)
            return &c;
    return nullptr;
}

EnrolImportContext CurrentEnrolImportContext()
{
    EnrolImportContext ctx;
    ctx.operatorId = Session().User().uTeacherId;
    ctx.operatorName = Session().User().strName;
    // With no cache there are no campuses, so each row read against this context is refused with
    // "未找到校区".
    if (!Session().HasCache())
        return ctx;
    ctx.companyId = Session().Cache().companyId;
    for (const auto& [id, branch] : Session().Cache().branches) {
        EnrolImportContext::Campus campus;
        campus.branchId = id;
        campus.companyId = Session().Cache().companyId;
        // A branch without its record is still listed, with empty names that FindCampus() cannot
        // match. Its members are added all the same and take part in the search for name and
        // phone.
        if (branch->branch) {
            campus.name = branch->branch->lb_strName;
            campus.shortName = branch->branch->lb_strShortName;
            // The branch's own company takes precedence over the cache's when it has one.
            if (branch->branch->lb_uCompId != 0)
                campus.companyId = branch->branch->lb_uCompId;
        }
        for (const auto& [cid, cls] : branch->classes)
            if (cls)
                campus.classes.push_back(*cls);
        ctx.campuses.push_back(std::move(campus));
        for (const auto& [mid, m] : branch->members)
            if (m)
                ctx.members.push_back(*m);
    }
    return ctx;
}

ImportChannel ImportPaymentChannel(const QString& text, QString& note)
{
    note.clear();
    static const std::pair<const char16_t*, ImportChannel> exact[] = {
        {u"现金", ImportChannel::kCash},      {u"支付宝", ImportChannel::kAlipay},
        {u"微信", ImportChannel::kWeChat},    {u"刷卡", ImportChannel::kCredit},
        {u"代金券", ImportChannel::kVoucher}, {u"储值抵扣", ImportChannel::kBalance},
    };
    // Exact names come first and leave note empty; a longer text is kept whole as the note, so the
    // journal memo shows what was typed.
    for (const auto& [name, channel] : exact)
        if (text == QString::fromUtf16(name))
            return channel;
    // The order decides when a text names two ways to pay: "现金刷卡" is booked as card because "刷卡"
    // is tried before "现金", with the whole text as note.
    static const std::pair<const char16_t*, ImportChannel> contained[] = {
        {u"刷卡", ImportChannel::kCredit},
        {u"现金", ImportChannel::kCash},
        {u"微信", ImportChannel::kWeChat},
        {u"支付宝", ImportChannel::kAlipay},
    };
    for (const auto& [name, channel] : contained) {
        if (text.contains(QString::fromUtf16(name))) {
            note = text;
            return channel;
        }
    }
    // An unknown or empty channel does not refuse the row: it is booked as cash, and the note
    // carries the doubt into the memo.
    note = QStringLiteral(" 未知付款方式");
    return ImportChannel::kCash;
}

EnrolImportRow ReadEnrolImportRow(const WbImportRow& row, const EnrolImportContext& ctx, QString& problems)
{
    // Reading goes on after a problem, so the user gets the row's mistakes together. The result
    // may be stored only when problems is still empty; otherwise campus can be null and the class
    // ids unset.
    EnrolImportRow r;
    const QString campusText = Cell(row, u"校区");
    r.campus = ctx.FindCampus(campusText);
    if (!r.campus)
        problems += QStringLiteral(" 未找到校区");
    ClassMemberRec& e = r.enrol;
    e.strMemName = Cell(row, u"姓名");
    if (e.strMemName.isEmpty())
        problems += QStringLiteral(" 姓名为空");
    e.strClsName = Cell(row, u"班级名称");
    r.phone = Cell(row, u"联系电话");
    e.addDate = DateCell(row, u"缴费日期", problems);
    const QString tuition = Cell(row, u"缴费金额");
    if (!IsAllDigits(tuition))
        problems += QStringLiteral(" 缴费金额非全数字");
    e.uXueFei = WholeCell(row, u"缴费金额");
    if (r.phone.isEmpty())
        problems += QStringLiteral(" 电话为空");
    e.uTotalKeShi = WholeCell(row, u"总课时");
    e.uLeftCnt = WholeCell(row, u"剩余课时");
    // This also limits the check-ins StoreRow() writes, since the consumed lessons of an accepted
    // row cannot exceed its total.
    if (e.uTotalKeShi > kMaxImportedLessons)
        problems += QStringLiteral(" 总课时不能超过%1").arg(kMaxImportedLessons);
    if (e.uLeftCnt > e.uTotalKeShi)
        problems += QStringLiteral(" 剩余课时大于总课时");
    else if (e.uLeftCnt < 0)
        problems += QStringLiteral(" 剩余课时错误");
    e.uShuFei = WholeCell(row, u"材料费");
    e.strToDate = DateCell(row, u"有效期", problems);
    e.strFromDate = DateCell(row, u"开始时间", problems);
    // With 48 lessons in total and 30 left, 18 are consumed and get a check-in each. The checks
    // above keep this between 0 and the total for a row that is accepted.
    e.uCostTimes = e.uTotalKeShi - e.uLeftCnt;
    e.uZengSongKeci = WholeCell(row, u"赠送课时");
    if (e.uZengSongKeci < 0 || e.uZengSongKeci > kMaxImportedLessons)
        problems += QStringLiteral(" 赠送课时错误");
    e.strRemark = row.Text(QStringLiteral("备注信息"));
    // The remark is stored with the import's marker after it.
    for (const QString& tooLong : ColumnLengthProblems({
             {"member", "mem_strName", e.strMemName, QStringLiteral("姓名")},
             {"t_clsmem", "strMemName", e.strMemName, QStringLiteral("姓名")},
             {"member", "mem_strPhone", r.phone, QStringLiteral("联系电话")},
             {"t_clsmem", "strRemark", e.strRemark + kMarker, QStringLiteral("备注信息")},
             {"t_baobanhis", "strRemark", e.strRemark + kMarker, QStringLiteral("备注信息")},
         }))
        if (!problems.contains(tooLong))
            problems += u' ' + tooLong;
    e.uMode = 1;
    e.uAddOper = ctx.operatorId;
    e.strAddOper = ctx.operatorName;
    e.uBaoBanType = kEnrolFirst;
    r.channel = Cell(row, u"缴费方式");
    r.owed = RealCell(row, u"欠费金额");
    if (r.campus) {
        e.uCompId = r.campus->companyId;
        e.uLibId = r.campus->branchId;
        // The class's own branch id replaces the campus's one set just before.
        if (const ClassRec* cls = r.campus->FindClass(e.strClsName)) {
            e.uClsId = cls->uClassId;
            e.uLibId = cls->uLibId;
            e.fHoursPerClass = cls->fHoursPerClass;
        } else {
            problems += QStringLiteral(" 未找到班级");
        }
    }
    // Read last, because ReadCare() copies the name, date and operator from the finished
    // enrolment.
    r.hasLunch = ReadCare(row, r.campus, campusText, QStringLiteral("午托"), e, r.lunch, problems);
    r.hasEvening = ReadCare(row, r.campus, campusText, QStringLiteral("晚托"), e, r.evening, problems);
    return r;
}

EnrolmentImporter::EnrolmentImporter(EnrolImportContext ctx) : m_ctx(std::move(ctx)) {}

EnrolmentImporter::~EnrolmentImporter() = default;

// StoreRow() uses m_runner without a check, so rows may be imported only after this has returned
// true.
bool EnrolmentImporter::Begin(QString& error)
{
    m_runner = CSchoolService().KeptRunner();
    if (!m_runner) {
        error = QStringLiteral("连接服务器失败（可能是网速太慢）");
        return false;
    }
    return true;
}

void EnrolmentImporter::End()
{
    // The list of created students is left alone; Finish() still needs it.
    m_runner.reset();
}

QString EnrolmentImporter::FindStudent(const EnrolImportRow& r, MemberRec& student, bool& isNew) const
{
    isNew = false;
    const QString& name = r.enrol.strMemName;
    const MemberRec* sameName = nullptr;
    // The search runs on past a namesake with another phone: with two members of one name and
    // phones 111 and 222, a row with 222 gets the second. Only when no phone fits does the first
    // namesake lead to a refusal.
    for (const MemberRec& m : m_ctx.members) {
        if (m.mem_strName != name)
            continue;
        if (m.mem_strPhone == r.phone) {
            student = m;
            return QString();
        }
        if (!sameName)
            sameName = &m;
    }
    if (sameName)
        return QStringLiteral("学员电话%1和当前不一致").arg(sameName->mem_strPhone);
    // A phone already held under another name refuses the row too, so a misspelt name does not
    // create a second member.
    for (const MemberRec& m : m_ctx.members)
        if (m.mem_strPhone == r.phone)
            return QStringLiteral("找到一个会员【%1】和 %2 电话重复").arg(m.mem_strName, name);
    student = MemberRec();
    student.mem_strName = name;
    student.mem_strJianPin = PinyinInitials(name);
    student.mem_strPhone = r.phone;
    // The campus is not null here because ImportRow() stops at a row with problems before it calls
    // this.
    student.mem_uLibId = r.campus->branchId;
    student.mem_uCompId = r.campus->companyId;
    student.mem_uAddOper = student.mem_uEditOper = m_ctx.operatorId;
    student.mem_strAddOper = student.mem_strEditOper = m_ctx.operatorName;
    student.mem_strRemark = QStringLiteral(" 历史报班数据导入");
    isNew = true;
    return QString();
}

QString EnrolmentImporter::ImportRow(const WbImportRow& row)
{
    // Nothing is read or written for a row finished by an earlier run.
    if (row.previousResult.trimmed() == kDone)
        return kDone;
    QString problems;
    EnrolImportRow r = ReadEnrolImportRow(row, m_ctx, problems);
    if (!problems.isEmpty())
        return problems;
    MemberRec student;
    bool isNew = false;
    const QString refusal = FindStudent(r, student, isNew);
    if (!refusal.isEmpty())
        return refusal;
    QString failure;
    if (StoreRow(r, student, isNew, failure) != 0)
        return failure;
    // Added to the context so that a later row of the same student finds this member instead of
    // creating another; m_created holds it for Finish().
    if (isNew) {
        student.ClearPassword(); // the cache keeps no password
        m_ctx.members.push_back(student);
        m_created.push_back(student);
    }
    return kDone;
}

int EnrolmentImporter::StoreRow(EnrolImportRow& r, MemberRec& student, bool isNew, QString& failure)
{
    // A working copy: student gets the new ids only after the act has succeeded, so a failed row
    // leaves it unchanged.
    MemberRec stored;
    // One act per row on the import's connection: its own transaction, nothing filed until Finish.
    CStoreWriteAct act(ActKind::EnrolmentImport, [&](CDBRemote& store) {
        failure.clear();
        // Reset inside the callback, so a repeated run would start from the same state and not
        // from the ids and texts of the run before.
        stored = student;
        // The student is locked (or, when new, the phone's range of the member index) until the
        // commit, so that two imports of one row meet here and the later one finds the former's.
        bool create = isNew;
        if (int step = LockStudent(store, stored, create); step != 0)
            return step;
        if (create) {
            stored.ClearPassword();
            if (int step = CMemberStore(store).AddNewMember(stored); step != 0)
                return step;
        }
        // Copied for the same reason: the marker is appended to the copy, and r.enrol keeps the
        // plain remark.
        ClassMemberRec e = r.enrol;
        e.uMemId = stored.mem_uId;
        e.strMemCId = stored.mem_strCardId;
        e.strRemark += kMarker;
        // The same row imported again (its result column lost): already stored, counted once.
        QString seen;
        const int found = CSchoolStore(store).CountEnrolmentHistoryLike(e, seen);
        if (found != 0) {
            failure = store.GetLastErrorText();
            return found;
        }
        // Returning 0 reports the row as done without writing it again, care enrolments included.
        // A member created just now cannot have such a history, so the count matters only for one
        // who was already stored.
        if (!create && seen.toInt() > 0)
            return 0;
        // The payment is written before the enrolment, because the enrolment carries the payment's
        // id in uFkId. When no money is taken, there is no journal row and uFkId stays as it was.
        if (auto flow = PaymentOf(e, stored, r.channel, m_ctx.operatorId, m_ctx.operatorName)) {
            if (int step = CMoneyStore(store).AddCashFlowEntry(*flow); step != 0) {
                failure = QStringLiteral("记录报班流水失败");
                return step;
            }
            e.uFkId = flow->ls_uId;
        }
        // Set before EnrolInClass(), so the membership is written as owing from the start.
        if (r.owed > 0)
            e.uStatu = kClsMemArrears;
        // Taken before the enrolment call, so the steps below count the workbook's figure whatever
        // that call does to e.
        const int consumed = e.uCostTimes;
        if (int step = CSchoolStore(store).EnrolInClass(e); step != 0) {
            failure = QStringLiteral("导入报班信息失败");
            return step;
        }
        // The membership counts the lessons the check-ins below consume.
        if (consumed > 0) {
            if (int step = CSchoolStore(store).AddConsumedLessons(e.uLibId, e.uId, consumed); step != 0) {
                failure = QStringLiteral("导入报班信息失败");
                return step;
            }
        }
        if (r.owed > 0) {
            ArrearsRec debt;
            debt.uCompId = stored.mem_uCompId;
            debt.uLibId = stored.mem_uLibId;
            debt.uMemId = stored.mem_uId;
            debt.strMemName = stored.mem_strName;
            debt.strMemPhone = stored.mem_strPhone;
            debt.fQianKuan = Money::FromRecord(r.owed);
            debt.uYwType = kArrearsClass;
            // Ties the debt to the membership, whose id is there only after the enrolment; the
            // arrears therefore cannot be written earlier.
            debt.uYwId = e.uId;
            debt.strRemark = QStringLiteral("报班【%1】欠款").arg(e.strClsName);
            if (int step = CMoneyStore(store).AddArrears(debt); step != 0) {
                failure = QStringLiteral(" 添加欠费记录失败");
                return step;
            }
            // Owed for the enrolment's lessons: its undo deletes it.
            MoveLine owed = MembershipLine(e, e.uHisId, MoveAct::kEnrolment);
            owed.kind = MoveLineKind::kArrearsOpened;
            // The id belongs to the last insert on this connection, so it must be read before
            // another statement runs; the Add() below would replace it.
            owed.refId = static_cast<int>(mysql_insert_id(store.Handle()));
            owed.money = debt.fQianKuan;
            if (int step = CMoveRecordStore(store).Add(owed); step != 0) {
                failure = QStringLiteral(" 添加欠费记录失败");
                return step;
            }
        }
        AttendanceRec a;
        a.uLibId = e.uLibId;
        a.uClsId = e.uClsId;
        a.strClsName = e.strClsName;
        a.uMemId = e.uMemId;
        a.strMemCId = e.strMemCId;
        a.strMemName = e.strMemName;
        a.fHours = e.fHoursPerClass;
        a.uAddOper = m_ctx.operatorId;
        a.strAddOper = m_ctx.operatorName;
        a.strRemark = QStringLiteral("历史数据导入");
        constexpr int kBatch = 500;
        // Written in batches: 1200 consumed lessons give 500, 500 and 200, and none gives no batch
        // at all.
        for (int done = 0; done < consumed; done += kBatch) {
            // A stop asked for within a long row leaves none of it.
            if (StopRequested()) {
                failure = QStringLiteral(" 导入已停止，本行未导入");
                return 1;
            }
            if (int step = CSchoolStore(store).AddAttendances(a, std::min(kBatch, consumed - done)); step != 0) {
                failure = QStringLiteral(" 补登历史打卡数据失败");
                return step;
            }
        }
        // The order must match kinds below, since both are read with the same index and kinds
        // supplies the failure texts.
        const std::pair<bool, ClassMemberRec*> cares[] = {{r.hasLunch, &r.lunch}, {r.hasEvening, &r.evening}};
        const QString kinds[] = {QStringLiteral("午托"), QStringLiteral("晚托")};
        for (int k = 0; k < 2; ++k) {
            if (!cares[k].first)
                continue;
            ClassMemberRec care = *cares[k].second;
            care.uMemId = stored.mem_uId;
            care.strMemCId = stored.mem_strCardId;
            // A care enrolment has a payment of its own but goes through the row's one channel.
            auto flow = PaymentOf(care, stored, r.channel, m_ctx.operatorId, m_ctx.operatorName);
            if (flow) {
                if (int step = CMoneyStore(store).AddCashFlowEntry(*flow); step != 0) {
                    failure = QStringLiteral(" %1流水导入失败").arg(kinds[k]);
                    return step;
                }
                care.uFkId = flow->ls_uId;
            }
            if (int step = CSchoolStore(store).EnrolInClass(care); step != 0) {
                failure = QStringLiteral(" %1导入失败").arg(kinds[k]);
                return step;
            }
        }
        return 0;
    });
    // The two companies can differ: a known student is matched by name and phone across the
    // context's campuses, not just the row's.
    act.Touches([&](ActRecords& records) {
        records.Company(r.enrol.uCompId);
        records.Company(student.mem_uCompId);
    });
    const ActResult result = m_runner->Run(act);
    if (!result.Ok()) {
        // A text set by one of the steps is the more precise one and is kept; the runner's message
        // serves for failures that set none.
        if (failure.isEmpty())
            failure = result.message.text;
        // A failed result may carry code 0, which ImportRow() would take for success, so it is
        // turned into 1.
        return result.rc != 0 ? result.rc : 1;
    }
    student = stored;
    return 0;
}

void EnrolmentImporter::Finish()
{
    if (!Session().HasCache())
        return;
    // A member already in the cache is left as it is there. The list is cleared afterwards, so a
    // second call adds nothing.
    for (const MemberRec& m : m_created)
        if (!Session().Cache().FindCachedMember(m.mem_uId))
            Session().PutMember(m);
    m_created.clear();
}

bool RunEnrolmentImport(QWidget* page)
{
    // The context is copied once, here, so classes and members that reach the session cache during
    // the import are not seen by its rows.
    return RunWorkbookImport(page, QStringLiteral("报班信息导入"),
                             std::make_shared<EnrolmentImporter>(CurrentEnrolImportContext()));
}
