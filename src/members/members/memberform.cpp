/*
 * Holds the member editor's logic apart from its controls. FormFromMember turns a record into form
 * values, CheckMemberForm tests them and FormToMember writes them back; a mem_uId of 0 marks a new
 * member throughout. The remaining functions find members with the same phone or name in a cached
 * branch and word the messages about them.
 */
#include "members/members/memberform.h"

#include "members/memberservice.h"
#include "platform/msgbox.h"
#include "shell/session.h"

#include "data/appcache.h"
#include "data/text/pinyin.h"
#include "data/text/textutil.h"

MemberForm FormFromMember(const MemberRec& rec, const QDate& today)
{
    MemberForm f;
    f.cardId = rec.mem_strCardId;
    // A stored member without a card number is shown the number formatted from the id; if the form
    // is written back unchanged, FormToMember stores it as the card number.
    if (rec.mem_uId != 0 && f.cardId.isEmpty())
        f.cardId = FormatMemberNo(rec.mem_uId);
    f.name = rec.mem_strName;
    f.nickName = rec.Rare().mem_strNickName;
    f.sex = rec.mem_uSex;
    if (rec.mem_uId != 0) {
        f.birthday = DayOfDateText(rec.mem_strBirth);
    } else {
        // A new member starts out as six years old: 2024-03-10 gives 2018-03-10, and 2024-02-29
        // gives 2018-02-28 because addYears falls back to a valid day.
        f.birthday = today.addYears(-6);
    }
    f.school = rec.Rare().strSchool;
    f.shenFenz = rec.Rare().mem_strShenFenz;
    f.peiTong = rec.Rare().strPeiTong;
    f.phone = rec.mem_strPhone;
    f.levl = rec.Rare().strLevl;
    f.referrer = rec.Rare().strReferrer;
    f.referrerId = rec.uReferrer;
    f.father = rec.Rare().strFather;
    f.telDad = rec.Rare().strTelDad;
    f.dadUnit = rec.Rare().strDadUnit;
    f.mother = rec.Rare().strMother;
    f.telMom = rec.Rare().strTelMom;
    f.momUnit = rec.Rare().strMomUnit;
    f.addr = rec.strAddr;
    f.email = rec.mem_strEmail;
    f.remark = rec.mem_strRemark;
    return f;
}

// A record with no id but a name already filled in gets the title for completing that person's
// details.
QString MemberEditTitle(const MemberRec& rec)
{
    if (rec.mem_uId != 0)
        return QStringLiteral("修改会员信息");
    if (!rec.mem_strName.isEmpty())
        return QStringLiteral("完善 %1 信息 ").arg(rec.mem_strName);
    return QStringLiteral("新增会员");
}

// Collects all problems into one text, so the user sees them together; an empty result means the
// form may be saved. A blank card number passes only with automatic numbering.
QString CheckMemberForm(const MemberForm& form)
{
    QString problems;
    if (form.cardId.trimmed().isEmpty() && !form.autoNumber)
        problems += QStringLiteral("非自动生成会员卡号状态下，会员卡必须填，且不允许重复\r\n");
    if (form.name.trimmed().isEmpty())
        problems += QStringLiteral("会员名必须填\r\n");
    if (form.phone.trimmed().isEmpty())
        problems += QStringLiteral("联系电话必须填");
    return problems;
}

void FormToMember(const MemberForm& f, MemberRec& rec, const TeacherRec& user)
{
    rec.mem_strCardId = f.cardId.trimmed();
    rec.mem_strName = f.name.trimmed();
    // Derived from the trimmed name just stored, so it has to follow that assignment.
    rec.mem_strJianPin = PinyinInitials(rec.mem_strName);
    rec.EditRare().mem_strNickName = f.nickName;
    rec.mem_uSex = static_cast<std::uint8_t>(f.sex);
    rec.mem_strBirth = f.birthday.toString(QStringLiteral("yyyy-MM-dd"));
    rec.EditRare().strSchool = f.school;
    rec.EditRare().mem_strShenFenz = f.shenFenz;
    rec.EditRare().strPeiTong = f.peiTong;
    rec.mem_strPhone = f.phone.trimmed();
    rec.EditRare().strLevl = f.levl;
    rec.EditRare().strReferrer = f.referrer;
    rec.uReferrer = f.referrerId;
    rec.EditRare().strFather = f.father;
    rec.EditRare().strTelDad = f.telDad;
    rec.EditRare().strDadUnit = f.dadUnit;
    rec.EditRare().strMother = f.mother;
    rec.EditRare().strTelMom = f.telMom;
    rec.EditRare().strMomUnit = f.momUnit;
    rec.strAddr = f.addr;
    rec.mem_strEmail = f.email;
    rec.mem_strRemark = f.remark;
    // The id decides whether the user is recorded as editor or as creator; the other pair of
    // fields is left alone.
    if (rec.mem_uId != 0) {
        rec.mem_uEditOper = user.uTeacherId;
        rec.mem_strEditOper = user.strName;
    } else {
        rec.mem_uAddOper = user.uTeacherId;
        rec.mem_strAddOper = user.strName;
        rec.EditRare().mem_strPwd = rec.mem_strPhone;
    }
}

// Matches the stored text exactly. FormToMember stores phones trimmed, so pass a trimmed one. The
// pointers belong to the branch, and a member being edited finds itself here too.
std::vector<const MemberRec*> MembersWithPhone(const BranchCache* branch, const QString& phone)
{
    std::vector<const MemberRec*> found;
    if (!branch)
        return found;
    for (const auto& [id, member] : branch->members)
        if (member && member->mem_strPhone == phone)
            found.push_back(member.get());
    return found;
}

// The map is ordered by id, so among namesakes the lowest id wins: with 12 and 40 it returns 12.
const MemberRec* FirstMemberNamed(const BranchCache* branch, const QString& name)
{
    if (!branch)
        return nullptr;
    for (const auto& [id, member] : branch->members)
        if (member && member->mem_strName == name)
            return member.get();
    return nullptr;
}

QString SamePhoneWarning(const MemberRec& other)
{
    // Both values go into one arg call, so a "%2" inside a name is not taken for a placeholder.
    return QStringLiteral("已经有一个会员：%1 电话：%2  \r\n的电话和当前录入的一样").arg(other.mem_strName, other.mem_strPhone);
}

QString SameNameQuestion(const MemberRec& other)
{
    return QStringLiteral("已经有一个会员：%1 电话：%2  的 名字和当前录入的一样。\r\n请确认是否是同一个会员？")
        .arg(other.mem_strName, other.mem_strPhone);
}

bool EnsureTeachersLoaded(CSession& /*session*/)
{
    // The service reads into the one session there is.
    return CMemberService().EnsureTeachers();
}
