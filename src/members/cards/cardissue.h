#pragma once
// What the card issue and edit decide without a window: the member part of the form and its
// copy into a member, the birth date rules, the card types offered, the make-up of a dearer
// type, the checks of OK, and the writing of an issue or an edit in one transaction.

#include "data/records/records_cards.h"
#include "data/records/records_members.h"
#include "data/records/records_money.h"
#include "shell/businessact.h"

#include <QDate>
#include <QString>

#include <vector>

class AppCache;
class BranchCache;
class CDBRemote;
class CSession;
struct PaymentRec;
struct TeacherRec;

// The member group of the card form.
struct CardMemberForm {
    QString cardId;
    QString name;
    int sex = 0; // index of the sex list: 0 "男", 1 "女"
    QDate birth;
    QString phone;
    QString email; // QQ/WeChat
    QString shenFenz;
    QString addr;
    QString remark;
};

// The form of a member; the birth date stays invalid when the member has none.
CardMemberForm CardFormFromMember(const MemberRec& member);
// Writes the form into the member: a changed name of a stored member is flagged so that the
// other tables follow; a new member gets the user as adder and the phone as first password,
// a stored one the user as editor.
void CardFormToMember(const CardMemberForm& form, MemberRec& member, const TeacherRec& user);

// The birth date a new form starts with: today's day and month five years back.
QDate CardDefaultBirth(const QDate& today);
// The birth date an ID number gives (18 characters: year 7-10, month 11-12, day 13-14; 15
// characters: year 7-8 after 1900, month 9-10, day 11-12); false for other lengths, a year
// before 1970, a month outside 1 to 12 or a day the month does not have.
bool BirthFromIdNumber(const QString& idNumber, QDate& birth);
// Readers younger than three years or older than eighteen (in whole days) are asked about.
constexpr int kCardMinAgeDays = 1095;
constexpr int kCardMaxAgeDays = 6570;
bool BirthNeedsConfirmation(const QDate& birth, const QDate& today);

// The current branch's card types in id order as the type list offers them: a gift card
// type only while a card is edited or for a user with right 105 (role 1 holds every right).
std::vector<const CardTypeRec*> ListedCardTypes(const BranchCache* branch, bool editing, const TeacherRec& user);

// The texts under the type list: every one empty while no type is chosen, so that nothing of
// an earlier type stands there. The uses read " %d 次" for a counted card and "馆内阅读" (in
// red) for an in-library card; any other mode has no count of uses and shows none.
struct CardTypeLabels {
    QString deposit, fee, validity, days, count, lendingFee, overdue, times;
    bool timesRed = false;
};
CardTypeLabels CardTypeLabelTexts(const CardTypeRec* type);

// What a change of type costs: the rise of deposit and of fee, each 0 when not higher. A card
// whose type is no longer known counts as a type of no deposit and no fee.
struct CardMakeUp {
    int deposit = 0;
    int fee = 0;
    bool Any() const { return deposit > 0 || fee > 0; }
    int Total() const { return deposit + fee; }
};
CardMakeUp CardTypeMakeUp(const CardTypeRec* current, const CardTypeRec& chosen);

// The first check of OK that fails, in the order of the form; field kNone when all pass.
// The age is a question: Yes goes on.
enum class CardField { kNone, kType, kName, kPhone, kBirth };
struct CardFormProblem {
    CardField field = CardField::kNone;
    QString text;
    QString caption;
    bool question = false;
};
CardFormProblem FirstCardFormProblem(const CardTypeRec* type, const CardMemberForm& form, const QDate& today);

// The question put before a new member pays, with the type's fee and deposit.
QString CardIssueQuestion(int fee, int deposit);
QString CardIssueMemo(int deposit, int fee);
QString CardChangeMemo(int deposit, int fee);
// The warnings of the form's look-ups.
QString SameNameCardQuestion(const MemberRec& other);
QString SameCardIdWarning(const MemberRec& other);
// Members of the branch other than exceptId whose number is exactly cardId, in map order.
std::vector<MemberRec*> MembersWithCardId(const BranchCache* branch, const QString& cardId, int exceptId);
// Members of the branch other than exceptId with exactly this name, in map order.
std::vector<MemberRec*> MembersNamed(const BranchCache* branch, const QString& name, int exceptId);

// A failed write: the store's code and text, and the caption of the step that failed.
struct CardStepFailure {
    int code = 0;
    QString caption;
    QString text;
    bool Failed() const { return code != 0; }
};

// The member's balance as the server holds it after the commit: a posting takes from the
// row, and another desk may have moved it meanwhile. Kept as it is when it cannot be read.
void TakeServerBalance(CDBRemote& store, MemberRec& member);

// One card issue. In: the member (id 0 for a new one, else a copy of the stored member, the
// form applied when it is to be written), the type, the typed card number (empty: the
// member's), the remark and the sales teacher. Out after success: the member and the card as
// written, the member with the server's balance.
struct CardIssue {
    MemberRec member;
    bool writeMember = false; // a stored member's data is written too
    MemberRec memberRead;     // the stored member as the page read it: only what the form changed is written
    CardTypeRec type;
    QString cardNumber;
    QString remark;
    int saleTeacher = 0;
    MemberCardRec card;
};
// Writes the member (when new), the card, its deposit row, the member's data (when asked)
// and the payment pay settled (deposit plus fee) in one transaction; pay points at the
// issue's member and card. Nothing stays after a failure.
CardStepFailure WriteCardIssue(CDBRemote& store, CardIssue& issue, PaymentRec& pay, const TeacherRec& oper);

// One card edit. In: a copy of the cached card and of its member (the form applied when it
// is to be written), the remark, and, when the type changes, the new type with the make-up
// and the expiry agreed. Out after success: the card and the member as written, the member
// with the server's balance.
struct CardEdit {
    MemberCardRec card;
    MemberRec member;
    bool writeMember = false;
    MemberRec memberRead; // as in CardIssue
    QString remark;
    bool changeType = false;
    CardTypeRec type;
    CardMakeUp makeUp;
    QString expiry;
};
// The expiry of a card of that issue date after months, as the server counts it.
CardStepFailure AskCardExpiry(CDBRemote& store, const QString& issueDate, int months, QString& expiry);
// Adds the deposit make-up to the card's deposit row (a new row for a card that has none),
// posts pay when it is given (the make-up), writes the card and the member's data (when
// asked) in one transaction. Nothing stays after a failure.
CardStepFailure WriteCardEdit(CDBRemote& store, CardEdit& edit, PaymentRec* pay, const TeacherRec& oper);

// After the commit of an issue: the member (new, or the stored one taking the written values)
// and the card go into the session. Returns the cached card, or null when its branch is not
// cached.
MemberCardRec* CacheIssuedCard(CSession& session, const CardIssue& issue);
// After the commit of an edit: the cached card and member take the written values.
void CacheEditedCard(CSession& session, const MemberCardRec& cached, const CardEdit& edit);

// The issue as a business act: the payment of deposit plus fee by the issue's member, the one
// transaction, then the member and the card into the session.
class CCardIssueAct : public CBusinessAct {
public:
    explicit CCardIssueAct(CardIssue issue);
    CCardIssueAct(const CCardIssueAct&) = delete;
    CCardIssueAct& operator=(const CCardIssueAct&) = delete;

    void Records(ActRecords& records) const override
    {
        records.Company(m_issue.member.mem_uCompId);
        records.OfBranch(m_issue.type.mt_uLibId);
    }
    PaymentRec* Payment() override { return &m_pay; }
    [[nodiscard]] int Write(CDBRemote& store, QString& failure) override;
    void Apply(CDBRemote& store, CSession& session) override;

    const CardIssue& Issue() const { return m_issue; }
    // The failed step of the write, with its caption.
    const CardStepFailure& Failure() const { return m_failure; }
    // The card in the session after success, else null.
    MemberCardRec* IssuedCard() const { return m_issued; }

private:
    CardIssue m_issue;
    PaymentRec m_pay;
    CardStepFailure m_failure;
    MemberCardRec* m_issued = nullptr;
};

// The edit as a business act: the make-up's payment when the type changes to a dearer one
// (none otherwise), the one transaction, then the card and the member into the session.
class CCardEditAct : public CBusinessAct {
public:
    explicit CCardEditAct(CardEdit edit) : CBusinessAct(ActKind::CardEdit), m_edit(std::move(edit)) {}
    void Records(ActRecords& records) const override { records.Branch(m_edit.card.uCompId, m_edit.card.uLibId); }
    CCardEditAct(const CCardEditAct&) = delete;
    CCardEditAct& operator=(const CCardEditAct&) = delete;

    // The change of type agreed in the make-up dialog; a make-up above 0 is paid.
    void ChangeType(const CardTypeRec& type, const CardMakeUp& makeUp, const QString& expiry);
    // The act first asks the server for the expiry of the card's issue date after months (what
    // the make-up dialog offers), on its own connection; ReadExpiry gives it after the read.
    void ReadExpiryFirst(const QString& issueDate, int months);
    const QString& ReadExpiry() const { return m_readExpiry; }

    bool ReadsFirst() const override { return m_readMonths >= 0; }
    [[nodiscard]] int Read(CDBRemote& store, QString& failure) override;
    PaymentRec* Payment() override { return m_paying ? &m_pay : nullptr; }
    [[nodiscard]] int Write(CDBRemote& store, QString& failure) override;
    void Apply(CDBRemote& store, CSession& session) override;

    const CardStepFailure& Failure() const { return m_failure; }

private:
    CardEdit m_edit;
    QString m_issueDate;
    int m_readMonths = -1;
    QString m_readExpiry;
    bool m_paying = false;
    PaymentRec m_pay;
    CardStepFailure m_failure;
};
