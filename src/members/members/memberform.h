#pragma once
// What the member editor decides without a window: the form's fields, their copy from and
// into a MemberRec, the required-field complaints, the duplicate look-ups and the staff list
// of the referrer picker.

#include "data/records/records_members.h"

#include <QDate>
#include <QString>

#include <vector>

class AppCache;
class BranchCache;
class CSession;
struct TeacherRec;

struct MemberForm {
    QString cardId;
    bool autoNumber = true;
    QString name;
    QString nickName;
    int sex = 0; // the record's code; the drop list shows 0 and 1
    QDate birthday;
    QString school;
    QString shenFenz;
    QString peiTong;
    QString phone;
    QString levl;
    QString referrer;
    int referrerId = 0;
    QString father;
    QString telDad;
    QString dadUnit;
    QString mother;
    QString telMom;
    QString momUnit;
    QString addr;
    QString email;
    QString remark;
};

// The form of a record as the editor opens it: an existing member without a number shows
// "HY" and its id; a stored birthday keeps its year, one that is empty or unreadable shows
// 1 January 1970; a new member is born six years before today.
MemberForm FormFromMember(const MemberRec& rec, const QDate& today);
// The window title of the editor for this record.
QString MemberEditTitle(const MemberRec& rec);
// The problems that keep the form open, one line each; empty when it may close. Reads the
// trimmed number, name and phone.
QString CheckMemberForm(const MemberForm& form);
// Writes the form into the record with the operator: the editor of an existing member, the
// adder (and the phone as the first password) of a new one. Id, company and branch stay.
void FormToMember(const MemberForm& form, MemberRec& rec, const TeacherRec& user);

// Members of the branch with exactly this phone, in map order.
std::vector<const MemberRec*> MembersWithPhone(const BranchCache* branch, const QString& phone);
// The first member of the branch with exactly this name, or null.
const MemberRec* FirstMemberNamed(const BranchCache* branch, const QString& name);
QString SamePhoneWarning(const MemberRec& other);
QString SameNameQuestion(const MemberRec& other);

// Loads the company's staff into the session's teachers when it has none; false (after
// telling the user) when the server cannot be reached or refuses.
bool EnsureTeachersLoaded(CSession& session);
