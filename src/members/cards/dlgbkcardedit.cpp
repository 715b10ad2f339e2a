/*
 * Runs the dialog that issues a new card or edits an existing one together with its member.
 * Without a card it starts empty and can take over a cached member of the same name; with one it
 * is filled from the card's member. Leaving certain fields triggers look-ups through eventFilter.
 * On OK, accept reads and checks the form, then builds either a CCardIssueAct or a CCardEditAct,
 * which CMemberService runs with a question in between. Shown turns the act's result into a
 * message, and the dialog closes only after a successful write.
 */
#include "members/cards/dlgbkcardedit.h"

#include "data/appcache.h"
#include "data/records/records_money.h"
#include "data/text/textutil.h"
#include "members/cards/dlgchangecard.h"
#include "members/members/memberform.h"
#include "members/memberservice.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "shell/businessact.h"
#include "shell/session.h"
#include "ui/fieldlimits.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QLabel* TypeLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color: rgb(0,0,200);"));
    return label;
}

// Goes through ClockNow, so the default birth date and the form check use the same clock.
QDate Today()
{
    return ClockNow().date();
}

// Fetched anew at each use instead of being kept; null without a cache or a current branch.
const BranchCache* CurBranch()
{
    return Session().HasCache() ? Session().Cache().GetCurBranch() : nullptr;
}

} // namespace

CDlgBKCardEdit::CDlgBKCardEdit(MemberCardRec* card, QWidget* parent) : QDialog(parent), m_card(card)
{
    if (m_card && Session().HasCache()) {
        // Stays null when the cache holds no member for the card; accept then refuses the edit.
        m_member = Session().Cache().FindCachedMemberOfCard(*m_card);
        m_saleTeacher = m_card->uSaleTeacher;
    }
    ApplyWindowBackground(this);
    BuildControls();
    FillTypes();
    m_chkLock->setChecked(true);
    m_dateBirth->setDate(CardDefaultBirth(Today()));
    if (!m_card) {
        setWindowTitle(QStringLiteral("新增书卡"));
        m_editCardId->setEnabled(false);
    } else {
        setWindowTitle(QStringLiteral("修改书卡"));
        if (m_member)
            MemberToForm(*m_member);
        // A type that is not in the list gives -1, which leaves the box empty and SelectedType
        // null.
        const int index = m_cmbType->findData(m_card->uTypeId);
        m_cmbType->setCurrentIndex(index);
        ShowCardType();
    }
    // Called by hand because setChecked above does not emit clicked, the signal that
    // UpdateLockState is connected to. It must also come after m_member is known, which decides
    // what the box means.
    UpdateLockState();
    FillTeachers();
    connect(&Session(), &CSession::cardTypesChanged, this, [this](int branchId, const QList<int>&) {
        if (branchId == Session().CurBranchId())
            FillTypes();
    });
}

void CDlgBKCardEdit::BuildControls()
{
    m_cmbType = new QComboBox(this);
    m_lblYaJin = TypeLabel(this);
    m_lblHuiFei = TypeLabel(this);
    m_lblValid = TypeLabel(this);
    m_lblDays = TypeLabel(this);
    m_lblCount = TypeLabel(this);
    m_lblFee = TypeLabel(this);
    m_lblOverdue = TypeLabel(this);
    m_lblTimes = TypeLabel(this);
    m_editCardId = LimitedLineEdit(this, kMemberTable, "mem_strCardId");
    m_chkLock = new QCheckBox(QStringLiteral("自动生成"), this);
    m_editName = LimitedLineEdit(this, kMemberTable, "mem_strName");
    m_cmbSex = new QComboBox(this);
    m_cmbSex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    m_dateBirth = new QDateEdit(this);
    m_dateBirth->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_dateBirth->setCalendarPopup(true);
    m_editPhone = LimitedLineEdit(this, kMemberTable, "mem_strPhone");
    m_editEmail = LimitedLineEdit(this, kMemberTable, "mem_strEmail");
    m_cmbTeacher = new QComboBox(this);
    m_editShenFenz = LimitedLineEdit(this, kMemberTable, "mem_strShenFenz");
    m_editAddr = LimitedLineEdit(this, kMemberTable, "strAddr");
    m_editRemark = LimitedLineEdit(this, kMemberTable, "mem_strRemark");

    auto* typeBox = new QGroupBox(QStringLiteral("书卡类型"), this);
    auto* typeGrid = new QGridLayout(typeBox);
    typeGrid->addWidget(new QLabel(QStringLiteral("书卡类型:"), typeBox), 0, 0);
    typeGrid->addWidget(m_cmbType, 0, 1, 1, 3);
    const std::pair<const char*, QLabel*> typeLabels[] = {
        {"押金:", m_lblYaJin},        {"会费:", m_lblHuiFei},     {"有效期:", m_lblValid},
        {"持书时长:", m_lblDays},     {"持书数量:", m_lblCount},  {"收费标准:", m_lblFee},
        {"超期收费:", m_lblOverdue},  {"可借次数:", m_lblTimes},
    };
    int i = 0;
    for (const auto& [caption, label] : typeLabels) {
        // Two caption and value pairs go in each row, below the type list in row 0. The fourth
        // pair has i = 3: row 1 + 3 / 2 = 2, its caption in column 2 and its value in column 3.
        typeGrid->addWidget(new QLabel(Text(caption), typeBox), 1 + i / 2, (i % 2) * 2);
        typeGrid->addWidget(label, 1 + i / 2, (i % 2) * 2 + 1);
        ++i;
    }

    auto* memberBox = new QGroupBox(QStringLiteral("会员信息"), this);
    auto* grid = new QGridLayout(memberBox);
    auto label = [memberBox](const char* text) { return new QLabel(Text(text), memberBox); };
    int row = 0;
    grid->addWidget(label("会员卡号:"), row, 0);
    grid->addWidget(m_editCardId, row, 1);
    grid->addWidget(m_chkLock, row, 2, 1, 2);
    ++row;
    grid->addWidget(label("姓名:"), row, 0);
    grid->addWidget(m_editName, row, 1);
    grid->addWidget(label("性别:"), row, 2);
    grid->addWidget(m_cmbSex, row, 3);
    ++row;
    grid->addWidget(label("出生日期:"), row, 0);
    grid->addWidget(m_dateBirth, row, 1);
    grid->addWidget(label("电话:"), row, 2);
    grid->addWidget(m_editPhone, row, 3);
    ++row;
    grid->addWidget(label("QQ/微信:"), row, 0);
    grid->addWidget(m_editEmail, row, 1);
    grid->addWidget(label("促成老师:"), row, 2);
    grid->addWidget(m_cmbTeacher, row, 3);
    ++row;
    grid->addWidget(label("证件号码:"), row, 0);
    grid->addWidget(m_editShenFenz, row, 1, 1, 3);
    ++row;
    grid->addWidget(label("配送地址:"), row, 0);
    grid->addWidget(m_editAddr, row, 1, 1, 3);
    ++row;
    grid->addWidget(label("备注:"), row, 0);
    grid->addWidget(m_editRemark, row, 1, 1, 3);

    auto* top = new QVBoxLayout(this);
    top->addWidget(typeBox);
    top->addWidget(memberBox);
    top->addLayout(OkCancelRow(this));

    connect(m_cmbType, &QComboBox::currentIndexChanged, this, [this] { ShowCardType(); });
    connect(m_chkLock, &QCheckBox::clicked, this, [this] { UpdateLockState(); });
    // The activated signal comes only from the user's choice. Filling the list or setting its
    // index in code therefore does not overwrite m_saleTeacher.
    connect(m_cmbTeacher, &QComboBox::activated, this, [this](int index) {
        m_saleTeacher = m_cmbTeacher->itemData(index).toInt();
    });
    // These four fields are watched for losing the focus; eventFilter picks the look-up for each.
    for (QWidget* w : {static_cast<QWidget*>(m_editShenFenz), static_cast<QWidget*>(m_editName),
                       static_cast<QWidget*>(m_editCardId), static_cast<QWidget*>(m_editPhone)})
        w->installEventFilter(this);
}

void CDlgBKCardEdit::FillTypes()
{
    // Filled again on the session's notice: the chosen type stays chosen while it is listed.
    const int selected = m_cmbType->currentIndex() >= 0 ? m_cmbType->currentData().toInt() : 0;
    {
        // Clearing the list and adding the first entry both move the current index. Blocked, they
        // cause no label updates for passing states; ShowCardType runs once at the end instead.
        const QSignalBlocker quiet(m_cmbType);
        m_cmbType->clear();
        for (const CardTypeRec* type : ListedCardTypes(CurBranch(), m_card != nullptr, Session().User()))
            m_cmbType->addItem(type->mt_strName, type->mt_uId);
        // Needed even when nothing was chosen: Qt makes the first entry added to an empty list
        // current, which would look like a choice. A chosen type that is no longer listed gives -1
        // as well.
        m_cmbType->setCurrentIndex(selected ? m_cmbType->findData(selected) : -1);
    }
    ShowCardType();
}

void CDlgBKCardEdit::FillTeachers()
{
    // Without the teachers the list stays empty, and m_saleTeacher keeps its value.
    if (!EnsureTeachersLoaded(Session()))
        return;
    for (const auto& [id, teacher] : Session().Cache().teachers)
        if (teacher)
            m_cmbTeacher->addItem(teacher->strName, teacher->uTeacherId);
    // A teacher who is not listed leaves the box blank, but the id in m_saleTeacher is kept.
    m_cmbTeacher->setCurrentIndex(m_cmbTeacher->findData(m_saleTeacher));
}

// Finds the type by its id at each call, so no pointer into the cache is held across a refill of
// the list. Null when nothing is chosen or the branch does not hold the type.
const CardTypeRec* CDlgBKCardEdit::SelectedType() const
{
    const BranchCache* branch = CurBranch();
    if (!branch || m_cmbType->currentIndex() < 0)
        return nullptr;
    return branch->FindCardType(m_cmbType->currentData().toInt());
}

void CDlgBKCardEdit::ShowCardType()
{
    const CardTypeLabels l = CardTypeLabelTexts(SelectedType());
    m_lblYaJin->setText(l.deposit);
    m_lblHuiFei->setText(l.fee);
    m_lblValid->setText(l.validity);
    m_lblDays->setText(l.days);
    m_lblCount->setText(l.count);
    m_lblFee->setText(l.lendingFee);
    m_lblOverdue->setText(l.overdue);
    // The colour is set in both cases, because the same label is used again and would otherwise
    // stay red after a change of type.
    m_lblTimes->setStyleSheet(l.timesRed ? QStringLiteral("color: rgb(255,0,0);") : QStringLiteral("color: rgb(0,0,200);"));
    m_lblTimes->setText(l.times);
}

void CDlgBKCardEdit::MemberToForm(const MemberRec& member)
{
    const CardMemberForm f = CardFormFromMember(member);
    m_editCardId->setText(f.cardId);
    m_editName->setText(f.name);
    // A member without a valid birth date leaves the field as it is, which on opening is the
    // default birth date.
    if (f.birth.isValid())
        m_dateBirth->setDate(f.birth);
    m_cmbSex->setCurrentIndex(f.sex);
    m_editShenFenz->setText(f.shenFenz);
    m_editPhone->setText(f.phone);
    m_editEmail->setText(f.email);
    m_editAddr->setText(f.addr);
    m_editRemark->setText(f.remark);
}

// The box has two meanings. Without a member, ticked means the card number is generated and its
// field is closed. With a member, ticked means the member's data is locked, and the card number
// stays closed either way.
void CDlgBKCardEdit::UpdateLockState()
{
    const bool checked = m_chkLock->isChecked();
    if (!m_member) {
        m_editCardId->setEnabled(!checked);
        return;
    }
    m_chkLock->setText(QStringLiteral("锁定会员资料"));
    m_editCardId->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(m_editName), static_cast<QWidget*>(m_cmbSex),
                       static_cast<QWidget*>(m_editShenFenz), static_cast<QWidget*>(m_editRemark),
                       static_cast<QWidget*>(m_editPhone), static_cast<QWidget*>(m_editEmail),
                       static_cast<QWidget*>(m_dateBirth), static_cast<QWidget*>(m_editAddr)})
        w->setEnabled(!checked);
}

bool CDlgBKCardEdit::Locked() const
{
    // The member test matters: for a new person the ticked box means a generated number, and the
    // form's values must still be taken.
    return m_member && m_chkLock->isChecked();
}

CardMemberForm CDlgBKCardEdit::ReadForm() const
{
    CardMemberForm f;
    // A number the box generates is none of the field's.
    if (m_member || !m_chkLock->isChecked())
        f.cardId = m_editCardId->text().trimmed();
    f.name = m_editName->text();
    // No choice counts as the first entry, so the index is never negative.
    f.sex = m_cmbSex->currentIndex() < 0 ? 0 : m_cmbSex->currentIndex();
    f.birth = m_dateBirth->date();
    f.phone = m_editPhone->text();
    f.email = m_editEmail->text();
    f.shenFenz = m_editShenFenz->text();
    f.addr = m_editAddr->text();
    f.remark = m_editRemark->text();
    return f;
}

void CDlgBKCardEdit::OnIdNumberLeft()
{
    QDate birth;
    // A number that yields no birth date leaves the date field unchanged.
    if (BirthFromIdNumber(m_editShenFenz->text(), birth))
        m_dateBirth->setDate(birth);
}

// For a new card only: offers each cached member of the same name in turn. A no goes on to the
// next one; a yes takes that member over and ends the search, so the card is issued to the
// existing member.
void CDlgBKCardEdit::OnNameLeft()
{
    if (m_card)
        return;
    const QString name = m_editName->text().trimmed();
    if (name.isEmpty()) {
        ShowMessageBox(QStringLiteral("会员名必须填"), QStringLiteral("提示"), MB_OK);
        return;
    }
    for (const MemberRec* other : MembersNamed(CurBranch(), name, OwnMemberId())) {
        if (ShowMessageBox(SameNameCardQuestion(*other), QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION) != IDYES)
            continue;
        m_member = other;
        MemberToForm(*m_member);
        // With a member set, the box changes from generating a number to locking the data, so its
        // text and the fields have to follow at once.
        UpdateLockState();
        return;
    }
}

void CDlgBKCardEdit::OnCardIdLeft()
{
    const QString cardId = m_editCardId->text().trimmed();
    if (cardId.isEmpty())
        return;
    // The member the dialog already works on is left out by its id, or its own number would be
    // reported as a duplicate.
    for (const MemberRec* other : MembersWithCardId(CurBranch(), cardId, OwnMemberId())) {
        ShowMessageBox(SameCardIdWarning(*other), QStringLiteral("会员卡号不允许重复"), MB_OK);
        m_editCardId->setFocus(Qt::OtherFocusReason);
    }
}

void CDlgBKCardEdit::OnPhoneLeft()
{
    const QString phone = m_editPhone->text();
    if (phone.isEmpty()) {
        ShowMessageBox(QStringLiteral("电话号码必须填"), QStringLiteral("提示"), MB_OK);
        return;
    }
    for (const MemberRec* other : MembersWithPhone(CurBranch(), phone)) {
        // This look-up takes no id to leave out, unlike the ones for name and card number, so the
        // dialog's own member is skipped here.
        if (other->mem_uId == OwnMemberId())
            continue;
        ShowMessageBox(SamePhoneWarning(*other), QStringLiteral("会员联系电话不允许重复"), MB_OK);
        m_editPhone->setFocus(Qt::OtherFocusReason);
    }
}

bool CDlgBKCardEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Only the user moving on counts: a message box or another window taking the focus
    // would otherwise run the look-ups again.
    if (event->type() == QEvent::FocusOut && isVisible()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == m_editShenFenz)
                OnIdNumberLeft();
            else if (watched == m_editName)
                OnNameLeft();
            else if (watched == m_editCardId)
                OnCardIdLeft();
            else if (watched == m_editPhone)
                OnPhoneLeft();
        }
    }
    // The event is passed on in every case, so the fields still handle the loss of focus
    // themselves.
    return QDialog::eventFilter(watched, event);
}

int CDlgBKCardEdit::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Builds the member as a copy, so the cached one is untouched if the write fails. While the data
// is locked the copy keeps the cached values and the form is ignored; a new member starts with
// only the company set.
MemberRec CDlgBKCardEdit::MemberToWrite(const CardMemberForm& form) const
{
    MemberRec member;
    if (m_member)
        member = *m_member;
    else
        member.mem_uCompId = Session().HasCache() ? Session().Cache().companyId : 0;
    if (!Locked())
        CardFormToMember(form, member, Session().User());
    return member;
}

void CDlgBKCardEdit::accept()
{
    const CardTypeRec* type = SelectedType();
    const CardMemberForm form = ReadForm();
    const CardFormProblem problem = FirstCardFormProblem(type, form, Today());
    // A question answered with yes carries on to the write, while a plain problem ends the
    // attempt. Both branches below dereference type, so a missing type must be stopped here.
    if (problem.field != CardField::kNone) {
        if (problem.question) {
            if (ShowMessageBox(problem.text, problem.caption, MB_YESNO | MB_ICONQUESTION) != IDYES)
                return;
        } else {
            ShowMessageBox(problem.text, problem.caption, MB_OK);
            if (problem.field == CardField::kType)
                m_cmbType->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Edit dereferences m_member, so a card without a cached member must not get that far.
    if (m_card && !m_member) {
        ShowMessageBox(QStringLiteral("找不到会员资料"), QStringLiteral("数据绑定错误"), MB_OK);
        return;
    }
    bool written = false;
    if (m_card) {
        written = Edit(*type, form);
    } else {
        CardIssue issue;
        issue.member = MemberToWrite(form);
        // True only for an existing member whose data was unlocked. For a new person it is false,
        // and memberRead stays empty too.
        issue.writeMember = m_member && !Locked();
        if (m_member)
            issue.memberRead = *m_member;
        issue.type = *type;
        // Empty when the number is to be generated, since ReadForm then leaves the field out.
        issue.cardNumber = form.cardId;
        issue.remark = form.remark.trimmed();
        issue.saleTeacher = m_saleTeacher;
        CCardIssueAct act(std::move(issue));
        written = Issue(act);
    }
    if (written)
        QDialog::accept();
}

// Picks the text by the step that failed: the act's own message for a check or a connection, the
// step failure with its caption for a read or a write. A failure at another step returns false
// without a message.
bool CDlgBKCardEdit::Shown(const ActResult& result, const CardStepFailure& failure) const
{
    if (result.Ok())
        return true;
    if (result.step == ActStep::Check)
        ShowActResult(result);
    else if (result.step == ActStep::Connect)
        ShowMessageBox(result.message.text, QStringLiteral("提示"), MB_OK);
    else if (result.step == ActStep::Write || result.step == ActStep::Read)
        ShowMessageBox(failure.text, failure.caption, MB_OK | MB_ICONERROR);
    return false;
}

bool CDlgBKCardEdit::Issue(CCardIssueAct& act)
{
    // The server first, then the question, before any money is taken and anything is written.
    const CardTypeRec& type = act.Issue().type;
    const std::function<bool()> ask = [&] {
        // A card for an existing member is issued without this question. The fee and deposit shown
        // are those of the type held in the act.
        return m_member || ShowMessageBox(CardIssueQuestion(type.mt_uHuifei, type.mt_uYajin), QStringLiteral("提示"),
                                          MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    if (!Shown(CMemberService(this).RunAsking(act, ask), act.Failure()))
        return false;
    m_issued = act.IssuedCard();
    return true;
}

bool CDlgBKCardEdit::Edit(const CardTypeRec& type, const CardMemberForm& form)
{
    CardEdit edit;
    edit.card = *m_card;
    edit.member = MemberToWrite(form);
    edit.writeMember = !Locked();
    // The member as the dialog holds it, beside the one to be written; with locked data the two
    // are equal.
    edit.memberRead = *m_member;
    edit.remark = form.remark.trimmed();
    CCardEditAct act(std::move(edit));

    // The make-up compares the type the card has now with the chosen one, so it has to use the
    // card's own type id and not the list.
    const CardTypeRec* current = Session().Cache().FindCurBranchCardType(m_card->uTypeId);
    const CardMakeUp makeUp = CardTypeMakeUp(current, type);
    // A cheaper or equal type changes nothing of the card but its remark.
    if (!makeUp.Any())
        return Shown(CMemberService(this).RunAsking(act, {}), act.Failure());
    // The new expiry comes from the server on the act's connection, then the make-up dialog.
    act.ReadExpiryFirst(m_card->strAddDate, type.mt_uYouXiaoQi);
    // Runs once the expiry has been read. The type change enters the act only after OK here; a
    // cancel returns false and leaves the act without it.
    const std::function<bool()> ask = [&] {
        CDlgChangeCard change(this);
        change.m_uYaJin = static_cast<unsigned int>(makeUp.deposit);
        change.m_uHuiFei = static_cast<unsigned int>(makeUp.fee);
        change.m_strExpDate = act.ReadExpiry();
        // A runner set in m_runChange takes the place of the modal dialog and must answer IDOK in
        // the same way.
        const int answer = m_runChange ? m_runChange(change) : change.DoModal();
        if (answer != IDOK)
            return false;
        // Deposit, fee and expiry are taken back from the dialog, so whatever it holds on OK
        // counts and not the values it was filled with.
        act.ChangeType(type, {static_cast<int>(change.m_uYaJin), static_cast<int>(change.m_uHuiFei)},
                       change.m_strExpDate);
        return true;
    };
    return Shown(CMemberService(this).RunAsking(act, ask), act.Failure());
}
