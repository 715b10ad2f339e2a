/*
 * Gathers a new enrolment, a renewal or a correction in a form and holds it in records from which
 * the caller builds an order. The constructor fixes the mode, fills the controls from the record
 * and the session cache, and starts a worker for teachers, card types or cards the cache lacks;
 * what it loads comes back through event(). Each picker handler copies the chosen cached record
 * into m_enrol, m_referral or the gift card fields. accept() resolves a typed student name, checks
 * the form and moves the edited numbers into those records, so BuildOrder must follow a successful
 * accept().
 */
#include "school/students/dlgclsmemedit.h"

#include "data/appcache.h"
#include "data/text/pinyin.h"
#include "data/store/cardstore.h"
#include "data/store/memberstore.h"
#include "data/store/staffstore.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "school/students/newstudent.h"
#include "school/consultations/schoolpickers.h"
#include "school/schoolservice.h"
#include "shell/memberdialogs.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace {

// What the opening's worker loaded for the maps of the cache that were empty.
struct ClsMemLoad {
    // A flag is set only when the map was asked for and its query returned 0; false therefore
    // covers both "already cached" and "failed", and event() then leaves the cache alone.
    bool teachers = false, types = false, cards = false;
    RecordMap<TeacherRec> teacherMap;
    RecordMap<CardTypeRec> typeMap;
    RecordMap<MemberCardRec> cardMap;
};

// Fixes the upper limit at 999999; callers pass a negative minimum for the fields that may go
// below zero.
QSpinBox* NumberBox(QWidget* parent, int min)
{
    auto* box = new QSpinBox(parent);
    box->setRange(min, 999999);
    return box;
}

} // namespace

// The record is read only during construction, so the caller's pointer need not outlive it.
// Lookups that miss the cache leave the student or class unset, which ClsMemFormProblems reports
// on OK.
CDlgClsMemEdit::CDlgClsMemEdit(const ClassMemberRec* rec, QWidget* parent) : QDialog(parent)
{
    // Kept for ApplyControlStates, which needs the payment id of the edited row after rec is gone.
    if (rec)
        m_source = *rec;
    m_mode = !rec ? ClsMemMode::kNew : (rec->bEdit ? ClsMemMode::kEdit : ClsMemMode::kRenew);
    setWindowTitle(m_mode == ClsMemMode::kNew     ? QStringLiteral("学员报班")
                   : m_mode == ClsMemMode::kRenew ? QStringLiteral("学员续费")
                                                  : QStringLiteral("编辑报班"));
    ApplyWindowBackground(this);
    if (Session().HasCache()) {
        m_nBranchId = Session().Cache().curBranchId;
        m_nCompId = Session().Cache().companyId;
    }
    // The widget pointers have no initial value, so everything below that touches a control
    // depends on this call coming first.
    BuildControls();
    // The entry with data 0 stands at index 0 for good: FillGiftCards removes only what follows
    // it, and setCurrentIndex(0) elsewhere means "no gift".
    m_cmbGiftCard->addItem(QStringLiteral("不赠送"), 0);
    if (m_mode == ClsMemMode::kRenew) {
        // A renewal starts with 2 gift lessons. ApplyReferrerLessonDefaults changes nothing in
        // this mode, so the value survives the ApplyControlStates call below.
        m_spinGift->setValue(2);
        // The class and student pickers get no rows in a renewal and stay disabled; the class name
        // is only shown as text, while TakeClass supplies the id, fees and lessons.
        if (const ClassRec* cls = Session().HasCache() ? Session().Cache().FindCachedClass(rec->uClsId) : nullptr) {
            TakeClass(*cls);
            m_cmbClass->SetText(cls->strClsName);
        }
        if (const MemberRec* m = Session().HasCache() ? Session().Cache().FindCachedMember(rec->uMemId) : nullptr)
            TakeStudent(*m);
    } else {
        FillClassPicker(m_cmbClass);
        FillClassPicker(m_cmbReferralClass);
        FillStudentPicker(m_cmbStudent);
        FillStudentPicker(m_cmbReferrer);
        if (m_mode == ClsMemMode::kEdit) {
            // Numbers come from the history row, not from the class, whose present fees and lesson
            // count may differ from what was enrolled. TakeClass is left out here because it would
            // overwrite them.
            m_spinGift->setValue(rec->uZengSongKeci);
            m_spinLessons->setValue(rec->uTotalKeShi);
            m_spinXueFei->setValue(rec->uXueFei);
            m_spinShuFei->setValue(rec->uShuFei);
            m_spinMonths->setValue(rec->uClsMonths);
            m_spinMaxShunYan->setValue(rec->uMaxShunYan);
            m_editRemark->setText(rec->strRemark);
            m_spinDeposit->setValue(rec->uYaJin);
            if (ChooseRow(m_cmbClass, rec->uClsId)) {
                m_enrol.uClsId = rec->uClsId;
                m_enrol.strClsName = m_cmbClass->GetText();
            }
            // Only a student of the current branch who also has a row in the picker is taken over.
            const MemberRec* m = Session().HasCache() ? Session().Cache().FindCachedMember(rec->uMemId) : nullptr;
            if (m && m->mem_uLibId == m_nBranchId && ChooseRow(m_cmbStudent, m->mem_uId))
                TakeStudent(*m);
        }
    }
    // Runs after the mode's values are in place, because it reads the gift lessons and the gift
    // type to decide on defaults and enabled controls.
    ApplyControlStates();
    StartLoad();
}

void CDlgClsMemEdit::BuildControls()
{
    m_editCardId = new QLineEdit(this);
    m_editCardId->setReadOnly(true);
    m_cmbStudent = new CCombGrid(this);
    m_cmbStudent->InitGrid();
    m_btnAdd = new QPushButton(QStringLiteral("+"), this);
    m_cmbClass = new CCombGrid(this);
    m_cmbClass->InitGrid();
    m_spinXueFei = NumberBox(this, 0);
    m_spinShuFei = NumberBox(this, 0);
    m_spinLessons = NumberBox(this, 0);
    // Unlike the paid lessons, gift lessons may be negative: 10 lessons with -2 gift lessons give
    // an uLeftCnt of 8 in accept().
    m_spinGift = NumberBox(this, -999999);
    m_spinMonths = NumberBox(this, -999);
    m_spinMaxShunYan = NumberBox(this, -999);
    m_cmbGiftCard = new QComboBox(this);
    m_spinDeposit = NumberBox(this, 0);
    m_cmbTeacher = new CCombGrid(this);
    m_cmbTeacher->InitGrid();
    m_cmbReferrer = new CCombGrid(this);
    m_cmbReferrer->InitGrid();
    m_cmbReferralClass = new CCombGrid(this);
    m_cmbReferralClass->InitGrid();
    m_spinReferralLessons = NumberBox(this, -999999);
    m_editRemark = new QLineEdit(this);

    auto* grid = new QGridLayout(this);
    int row = 0;
    // Places a label and its control side by side and takes the row by reference, so the row has
    // to be advanced by hand after each line of the form.
    auto add = [&](const char* label, QWidget* w, int column) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, column);
        grid->addWidget(w, row, column + 1);
    };
    add("学员编号:", m_editCardId, 0);
    add("学员姓名:", m_cmbStudent, 2);
    // The button goes into the current row, and the post-increment then moves on to the next one.
    grid->addWidget(m_btnAdd, row++, 4);
    add("报班班级:", m_cmbClass, 0);
    add("促成老师:", m_cmbTeacher, 2);
    ++row;
    add("应交学费:", m_spinXueFei, 0);
    add("应交教材费:", m_spinShuFei, 2);
    ++row;
    add("报班课次数:", m_spinLessons, 0);
    add("赠送课次数:", m_spinGift, 2);
    ++row;
    auto* months = new QLabel(QStringLiteral("有效期:"), this);
    months->setStyleSheet(QStringLiteral("color: rgb(200,0,0);"));
    grid->addWidget(months, row, 0);
    grid->addWidget(m_spinMonths, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("个月"), this), row, 2);
    auto* postpone = new QLabel(QStringLiteral("最长顺延:"), this);
    postpone->setStyleSheet(QStringLiteral("color: rgb(0,0,230);"));
    grid->addWidget(postpone, row, 3);
    grid->addWidget(m_spinMaxShunYan, row, 4);
    grid->addWidget(new QLabel(QStringLiteral("个月"), this), row++, 5);
    add("赠送书卡:", m_cmbGiftCard, 0);
    add("书卡押金:", m_spinDeposit, 2);
    ++row;
    add("推介学员:", m_cmbReferrer, 0);
    add("赠送推介班级:", m_cmbReferralClass, 2);
    ++row;
    add("赠送推介课次:", m_spinReferralLessons, 0);
    ++row;
    add("备注:", m_editRemark, 0);
    ++row;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, row, 0, 1, 6);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgClsMemEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgClsMemEdit::reject);

    connect(m_cmbStudent, &CCombGrid::selEndOk, this, &CDlgClsMemEdit::OnStudentChosen);
    connect(m_cmbClass, &CCombGrid::selEndOk, this, &CDlgClsMemEdit::OnClassChosen);
    connect(m_cmbReferrer, &CCombGrid::selEndOk, this, &CDlgClsMemEdit::OnReferrerChosen);
    // Emptying the text is how a referrer is taken back. The id and the whole referral record go
    // together; otherwise accept() would still ask for a referral class and lessons.
    connect(m_cmbReferrer, &CCombGrid::editChange, this, [this](const QString& text) {
        if (text.isEmpty()) {
            m_nReferrerId = 0;
            m_referral = ClassMemberRec();
            ApplyControlStates();
        }
    });
    connect(m_cmbReferralClass, &CCombGrid::selEndOk, this, &CDlgClsMemEdit::OnReferralClassChosen);
    // The item data is the teacher id given to AddRow in FillTeachers. The id and the name are
    // kept as a pair because accept() stores both in the enrolment and the referral.
    connect(m_cmbTeacher, &CCombGrid::selEndOk, this, [this] {
        m_nTeacherId = static_cast<int>(m_cmbTeacher->m_nSelItemData);
        m_strTeacher = m_cmbTeacher->GetText();
    });
    connect(m_cmbGiftCard, &QComboBox::activated, this, [this](int) { OnGiftCardChosen(); });
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgClsMemEdit::OnNewStudent);

    // The order must match the cells FillTeachers adds; the name is in column 1, which m_nTextCol
    // points to.
    m_cmbTeacher->m_pGrid->SetColumns({QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("电话")});
    m_cmbTeacher->m_nDropWidth = 260;
    m_cmbTeacher->m_nTextCol = 1;
}

void CDlgClsMemEdit::FillClassPicker(CCombGrid* picker)
{
    FillAllClassesPicker(picker);
}

// Rows carry the member id as their data. The name cell also holds the pinyin initials, as in
// "name(initials)", so handlers put the plain name back into the box after a choice.
void CDlgClsMemEdit::FillStudentPicker(CCombGrid* picker)
{
    picker->m_pGrid->SetColumns({QStringLiteral("校区"), QStringLiteral("学员"), QStringLiteral("电话")});
    picker->m_nTextCol = 1;
    for (const BranchCache* branch : CachedBranchesCurrentFirst())
        for (const auto& [id, m] : branch->members)
            if (m)
                picker->m_pGrid->AddRow(
                    {CachedBranchName(*branch), QStringLiteral("%1(%2)").arg(m->mem_strName, PinyinInitials(m->mem_strName)),
                     m->mem_strPhone},
                    nullptr, m->mem_uId);
    FitPickerPopup(picker);
}

bool CDlgClsMemEdit::ChooseRow(CCombGrid* picker, qintptr id)
{
    return ChoosePickerRow(picker, id);
}

// Clears the rows first, so it can run again when the worker's teachers arrive. Outside edit mode
// the logged-in user is preselected if listed; otherwise the teacher id keeps its value.
void CDlgClsMemEdit::FillTeachers()
{
    m_cmbTeacher->m_pGrid->RemoveAll();
    if (!Session().HasCache())
        return;
    for (const auto& [id, t] : Session().Cache().teachers)
        if (t)
            m_cmbTeacher->m_pGrid->AddRow({t->strCardId, t->strName, t->strPhone}, nullptr, t->uTeacherId);
    FitPickerPopup(m_cmbTeacher);
    if (m_mode != ClsMemMode::kEdit && ChooseRow(m_cmbTeacher, Session().User().uTeacherId)) {
        m_nTeacherId = Session().User().uTeacherId;
        m_strTeacher = Session().User().strName;
    }
}

void CDlgClsMemEdit::FillGiftCards()
{
    // Removing index 1 shifts the later entries down, so the loop ends with just the "no gift"
    // entry left.
    while (m_cmbGiftCard->count() > 1)
        m_cmbGiftCard->removeItem(1);
    const BranchCache* branch = Session().HasCache() ? Session().Cache().GetCurBranch() : nullptr;
    if (!branch)
        return;
    for (const auto& [id, type] : branch->cardTypes)
        if (type && type->mt_uShouFeiMode == 3)
            m_cmbGiftCard->addItem(type->mt_strName, type->mt_uId);
}

// Fills the lists at once when the cache holds everything, otherwise hands the gaps to a worker.
// Without a current branch, card types and cards are not asked for.
void CDlgClsMemEdit::StartLoad()
{
    if (!Session().HasCache())
        return;
    const BranchCache* branch = Session().Cache().GetCurBranch();
    const bool teachers = Session().Cache().teachers.empty();
    const bool types = branch && branch->cardTypes.empty();
    const bool cards = branch && branch->cards.empty();
    if (!teachers && !types && !cards) {
        FillTeachers();
        FillGiftCards();
        return;
    }
    const WindowHandle owner = m_reg.Handle();
    const int companyId = m_nCompId;
    const int branchId = m_nBranchId;
    // The worker captures only copies and the window handle, never the dialog itself, which may be
    // closed before the queries end.
    StartWorker([=] {
        const SchoolRead read = CSchoolService().Read([&](CDBRemote& store) {
            auto load = std::make_shared<ClsMemLoad>();
            // The query is skipped when teachers are cached, but the message is posted either way.
            // With teachers cached and card types missing, message 3 carries false and still makes
            // event() fill the teacher list from the cache.
            load->teachers = teachers && CStaffStore(store).LoadTeachers(load->teacherMap, companyId) == 0;
            PostUm(owner, UM_LOAD_DONE, 3, 0, load);
            // A fresh object for the second message: the first now belongs to the receiving
            // thread, which moves the map out of it.
            load = std::make_shared<ClsMemLoad>();
            load->types = types && CMemberStore(store).LoadCardTypes(load->typeMap, branchId) == 0;
            load->cards = cards && CCardStore(store).LoadActiveCards(load->cardMap, branchId) == 0;
            PostUm(owner, UM_LOAD_DONE, 4, 0, load);
            return 0;
        });
        if (!read.connected)
            PostMessageBox(owner, kNoServerText, QStringLiteral("错误"), MB_OK);
    });
}

// Runs in the dialog's thread, where the loaded maps are moved into the session cache before the
// lists are refilled from that cache. Other user messages are swallowed as handled.
bool CDlgClsMemEdit::event(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return QDialog::event(e);
    const auto& um = static_cast<const UmEvent&>(*e);
    const auto* load = um.PayloadAs<std::shared_ptr<ClsMemLoad>>();
    if (um.Msg() != UM_LOAD_DONE || !load || !Session().HasCache())
        return true;
    const BranchCache* branch = Session().Cache().FindBranch(m_nBranchId);
    // Only maps still empty take what the worker loaded.
    if ((*load)->teachers && Session().Cache().teachers.empty())
        Session().ReplaceTeachers(std::move((*load)->teacherMap));
    if (branch && (*load)->types && branch->cardTypes.empty())
        Session().ReplaceCardTypes(m_nBranchId, std::move((*load)->typeMap));
    if (branch && (*load)->cards && branch->cards.empty())
        Session().ReplaceCards(m_nBranchId, std::move((*load)->cardMap));
    if (um.WParam() == 3)
        FillTeachers();
    else
        FillGiftCards();
    return true;
}

// Derives enabled states and default lessons from the mode, the gift type and the referrer. Call
// it after one of these changes, once the new value is stored.
void CDlgClsMemEdit::ApplyControlStates()
{
    const bool edit = m_mode == ClsMemMode::kEdit;
    const bool isNew = m_mode == ClsMemMode::kNew;
    if (m_nGiftTypeId == 0)
        m_spinDeposit->setValue(0);
    m_cmbGiftCard->setEnabled(!edit);
    // An edited row with no payment linked (uFkId 0) keeps its fees locked; all other cases may
    // change them.
    const bool fees = !(edit && m_source.uFkId == 0);
    m_spinXueFei->setEnabled(fees);
    m_spinShuFei->setEnabled(fees);
    m_spinDeposit->setEnabled(m_nGiftTypeId != 0 && !edit);
    m_cmbReferralClass->setEnabled(m_nReferrerId != 0 && !edit);
    m_spinReferralLessons->setEnabled(m_nReferrerId != 0 && !edit);
    // The defaults work on plain ints, hence the round trip. A new enrolment with a referrer and 0
    // gift lessons gets 2 and 2; with 5 gift lessons both values stay; without a referrer both
    // become 0.
    int gift = m_spinGift->value();
    int referral = m_spinReferralLessons->value();
    ApplyReferrerLessonDefaults(m_mode, m_nReferrerId != 0, gift, referral);
    m_spinGift->setValue(gift);
    m_spinReferralLessons->setValue(referral);
    m_cmbStudent->setEnabled(isNew);
    m_btnAdd->setEnabled(isNew);
    m_cmbClass->setEnabled(isNew);
    m_cmbReferrer->setEnabled(isNew);
    m_cmbTeacher->setEnabled(!edit);
}

// Makes the member the enrolment's student and drops a gift card choice, since a staged renewal
// belongs to the previous student's card.
void CDlgClsMemEdit::TakeStudent(const MemberRec& member)
{
    // Looked up again so that the pointer refers to the cache and not to the argument; BuildOrder
    // later copies the member through it.
    m_pStudent = Session().HasCache() ? Session().Cache().FindCachedMember(member.mem_uId) : nullptr;
    m_enrol.uMemId = member.mem_uId;
    m_enrol.strMemName = member.mem_strName;
    m_enrol.strMemCId = member.mem_strCardId;
    m_enrol.uCompId = member.mem_uCompId;
    m_editCardId->setText(member.mem_strCardId);
    m_editCardId->setEnabled(member.mem_strCardId.isEmpty());
    m_bHasCard = false;
    // Reset by hand because setCurrentIndex does not emit activated, so OnGiftCardChosen will not
    // run.
    m_nGiftTypeId = 0;
    m_cmbGiftCard->setCurrentIndex(0);
}

// No check for an existing enrolment here: that needs a class as well, and OnClassChosen makes it
// once one is picked.
bool CDlgClsMemEdit::PresetStudent(int memberId)
{
    const MemberRec* m = Session().HasCache() ? Session().Cache().FindCachedMember(memberId) : nullptr;
    if (m_mode != ClsMemMode::kNew || !m)
        return false;
    ChooseRow(m_cmbStudent, memberId);
    TakeStudent(*m);
    m_cmbStudent->SetText(m->mem_strName);
    return true;
}

void CDlgClsMemEdit::OnStudentChosen()
{
    const MemberRec* m = Session().HasCache() ? Session().Cache().FindCachedMember(static_cast<int>(m_cmbStudent->m_nSelItemData)) : nullptr;
    if (!m)
        return;
    TakeStudent(*m);
    // accept() compares this text with the member's plain name; the picker's form with initials
    // would count as a different, typed name.
    m_cmbStudent->SetText(m->mem_strName);
    CheckExistingEnrolment();
}

// Takes the class's fees and lessons as starting values. The boxes stay the authority: accept()
// copies them back over the fees set here.
void CDlgClsMemEdit::TakeClass(const ClassRec& cls)
{
    m_enrol.uClsId = cls.uClassId;
    m_enrol.strClsName = cls.strClsName;
    m_enrol.uXueFei = cls.uXueFei;
    m_enrol.uShuFei = cls.uJiaoCaiFei;
    m_enrol.fHoursPerClass = cls.fHoursPerClass;
    m_enrol.uLibId = cls.uLibId;
    m_spinXueFei->setValue(cls.uXueFei);
    m_spinShuFei->setValue(cls.uJiaoCaiFei);
    m_spinLessons->setValue(cls.uTotalKeShi);
}

void CDlgClsMemEdit::OnClassChosen()
{
    const ClassRec* cls = Session().HasCache() ? Session().Cache().FindCachedClass(static_cast<int>(m_cmbClass->m_nSelItemData)) : nullptr;
    if (!cls)
        return;
    TakeClass(*cls);
    // A referrer chosen before any class gets the student's own class as the default for the gift
    // lessons. A referral class already picked is left alone.
    if (m_nReferrerId != 0 && m_referral.uClsId == 0) {
        ChooseRow(m_cmbReferralClass, cls->uClassId);
        OnReferralClassChosen();
        if (m_spinReferralLessons->value() == 0) {
            m_spinGift->setValue(2);
            m_spinReferralLessons->setValue(2);
        }
    }
    CheckExistingEnrolment();
    m_editRemark->setFocus(Qt::OtherFocusReason);
}

void CDlgClsMemEdit::OnReferrerChosen()
{
    const MemberRec* m = Session().HasCache() ? Session().Cache().FindCachedMember(static_cast<int>(m_cmbReferrer->m_nSelItemData)) : nullptr;
    if (!m)
        return;
    m_nReferrerId = m->mem_uId;
    m_referral.uMemId = m->mem_uId;
    m_referral.strMemName = m->mem_strName;
    m_referral.strMemCId = m->mem_strCardId;
    m_referral.uCompId = m->mem_uCompId;
    // Provisional: accept() replaces it with the branch of the referral class when that class is
    // cached.
    m_referral.uLibId = m->mem_uLibId;
    m_cmbReferrer->SetText(m->mem_strName);
    // Prefers a referral class picked earlier, then the class being enrolled in; with neither, the
    // user has to choose one.
    const int classId = m_referral.uClsId != 0 ? m_referral.uClsId : m_enrol.uClsId;
    if (classId != 0 && ChooseRow(m_cmbReferralClass, classId))
        OnReferralClassChosen();
    ApplyControlStates();
}

void CDlgClsMemEdit::OnReferralClassChosen()
{
    ClassRec* cls =
        Session().HasCache() ? Session().Cache().FindCachedClass(static_cast<int>(m_cmbReferralClass->m_nSelItemData)) : nullptr;
    // Clearing the id makes the form check report a missing referral class instead of letting an
    // earlier choice through.
    if (!cls) {
        m_referral.uClsId = 0;
        m_referral.strClsName.clear();
        return;
    }
    m_referral.uClsId = cls->uClassId;
    m_referral.strClsName = cls->strClsName;
    m_referral.fHoursPerClass = cls->fHoursPerClass;
    m_referral.uLibId = m_nBranchId;
    m_referral.uCompId = m_nCompId;
}

// Either stages a renewal of the card the student already has in this branch, or prepares a new
// card with its deposit. Nothing is written here; WriteGiftCard does that within the enrolment's
// transaction.
void CDlgClsMemEdit::OnGiftCardChosen()
{
    m_nGiftTypeId = m_cmbGiftCard->currentData().toInt();
    m_bHasCard = false;
    const BranchCache* branch = Session().HasCache() ? Session().Cache().GetCurBranch() : nullptr;
    const CardTypeRec* type = branch ? branch->FindCardType(m_nGiftTypeId) : nullptr;
    if (m_nGiftTypeId == 0 || !type) {
        m_nGiftTypeId = 0;
        ApplyControlStates();
        return;
    }
    m_giftType = *type;
    const MemberCardRec* card = Session().Cache().FindCurBranchCardOfMember(m_enrol.uMemId);
    if (card && m_enrol.uMemId != 0) {
        // The renewal is staged on a copy; the cached card changes only after the commit.
        m_giftCard = *card;
        // Remembers expiry, uses, months and status as read, so that WriteGiftCard can carry the
        // renewal over to the card the server holds by then and refuse one whose status has
        // changed.
        m_giftBasis = {card->strExpDate, card->uLeftTimes, type->mt_uYouXiaoQi, card->uStatu};
        if (HasCardRenewalRunner()) {
            // The renewal dialog stages the new expiry, uses and teacher; a cancel gives no card.
            if (!RunCardRenewal(m_giftCard, *type, this, m_giftBasis.months)) {
                // The gift type must go back to 0, since a non-zero id alone makes WriteEnrolment
                // write a card.
                m_nGiftTypeId = 0;
                m_cmbGiftCard->setCurrentIndex(0);
                ApplyControlStates();
                return;
            }
        } else {
            // Counts from the old expiry, or from today if that is past or unreadable. Days run
            // over a short month: 31 January plus 1 month is 1 February plus 30 days, 3 March in a
            // common year.
            m_giftCard.EditRare().strNewExpDate = GiftCardExpiry(card->strExpDate, ClockNow().date(), type->mt_uYouXiaoQi);
            m_giftCard.uStatu = kCardNormal;
            // Zero lets BuildOrder fill in the enrolment's teacher.
            m_giftCard.uRenewTeacher = 0;
            if (type->mt_uShouFeiMode != 0)
                m_giftCard.uLeftTimes += type->mt_uTimes;
        }
        // Selects renewal over a new card in WriteGiftCard. Only a new card has a deposit recorded
        // there, so the box goes to 0.
        m_bHasCard = true;
        m_spinDeposit->setValue(0);
    } else {
        // Only a proposal: the box is enabled by the call below and accept() takes what it then
        // holds.
        m_spinDeposit->setValue(type->mt_uYajin);
    }
    ApplyControlStates();
}

// Both the student and the class handlers call this, so whichever is chosen second triggers the
// query. True means carry on, which includes a failed lookup; after false the dialog is already
// rejected and callers must stop.
bool CDlgClsMemEdit::CheckExistingEnrolment()
{
    if (m_enrol.uClsId == 0 || m_enrol.uMemId == 0 || m_mode != ClsMemMode::kNew)
        return true;
    const QString caption = QStringLiteral("查找学员报班情况失败");
    ClassMemberRec found;
    int rc = 0;
    // rc is negative on an error, 0 when an enrolment was found and positive when there is none.
    // The positive case is passed on as 0 so that Read does not take "none" for a failure.
    const SchoolRead read = CSchoolService(this).Read([&](CDBRemote& store) {
        rc = FindExistingEnrolment(store, m_nBranchId, m_enrol.uClsId, m_enrol.uMemId, found);
        return rc < 0 ? rc : 0;
    });
    if (!read.connected) {
        ShowMessageBox(kNoServerText, caption, MB_OK);
        return true;
    }
    if (!read.Ok()) {
        ShowMessageBox(read.error, caption, MB_OK);
        return true;
    }
    if (rc != 0)
        return true;
    const QString question = QStringLiteral("【%1】 \r\n于 【%2】 \r\n报过 《%3》 \r\n要续费吗？")
                                 .arg(found.strMemName, found.addDate, found.strClsName);
    if (ShowMessageBox(question, QStringLiteral("检测到已报班"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
        return true;
    reject();
    return false;
}

void CDlgClsMemEdit::OnNewStudent()
{
    CreateStudent(QString());
}

// The editor may hand back a member that existed before; added tells the two apart. False also
// covers a declined renewal, after which the dialog is closed.
bool CDlgClsMemEdit::CreateStudent(const QString& name)
{
    bool added = false;
    MemberRec* m = CreateStudentWithEditor(name, m_nBranchId, m_nCompId, this, &added);
    if (!m)
        return false;
    if (added) {
        // A new member joins both pickers; an existing one stands in them already.
        AddStudentPickerRow(m_cmbStudent, *m, false);
        AddStudentPickerRow(m_cmbReferrer, *m, false);
    }
    TakeStudent(*m);
    if (added)
        ChooseRow(m_cmbStudent, m->mem_uId);
    m_cmbStudent->SetText(m->mem_strName);
    return CheckExistingEnrolment();
}

void CDlgClsMemEdit::accept()
{
    if (m_mode == ClsMemMode::kNew) {
        // The text can differ from the last choice: with one student taken and another name typed
        // over it, the typed name wins and is looked up or created before the form is checked.
        const QString typed = m_cmbStudent->GetText().trimmed();
        const bool chosen = m_pStudent && typed == m_pStudent->mem_strName;
        if (!typed.isEmpty() && !chosen) {
            // A typed name that names no cached member becomes a new student.
            const MemberRec* named = Session().HasCache() ? Session().Cache().FindCachedMemberByName(typed) : nullptr;
            if (named) {
                TakeStudent(*named);
                if (!CheckExistingEnrolment())
                    return;
            } else if (!CreateStudent(typed)) {
                // Either the editor stopped or the dialog was rejected in the check; going on
                // would accept it regardless.
                return;
            }
        }
    }
    ClsMemForm form;
    form.memberId = m_enrol.uMemId;
    form.memberName = m_enrol.strMemName;
    form.classId = m_enrol.uClsId;
    form.className = m_enrol.strClsName;
    form.lessons = m_spinLessons->value();
    form.giftLessons = m_spinGift->value();
    form.referrerId = m_nReferrerId;
    form.referralClassId = m_referral.uClsId;
    form.referralLessons = m_spinReferralLessons->value();
    const QString problems = ClsMemFormProblems(form);
    if (!problems.isEmpty()) {
        ShowMessageBox(problems, QStringLiteral("提示"), MB_OK);
        return;
    }
    // The class must be cached because its branch is read below, and a cached class also proves
    // that the session has a cache for the later lookups.
    const ClassRec* cls = Session().HasCache() ? Session().Cache().FindCachedClass(m_enrol.uClsId) : nullptr;
    if (!cls) {
        ShowMessageBox(QStringLiteral("所报班级不在本机缓存中，请刷新班级后再试"), QStringLiteral("提示"), MB_OK);
        return;
    }
    m_enrol.uTotalKeShi = form.lessons;
    m_enrol.uZengSongKeci = form.giftLessons;
    // Paid and gift lessons together, for example 20 + 2 = 22.
    m_enrol.uLeftCnt = form.lessons + form.giftLessons;
    m_enrol.uXueFei = m_spinXueFei->value();
    m_enrol.uShuFei = m_spinShuFei->value();
    m_enrol.uYaJin = m_spinDeposit->value();
    m_enrol.strRemark = m_editRemark->text();
    m_enrol.strMemCId = m_editCardId->text();
    m_enrol.uTeacher = m_nTeacherId;
    m_enrol.strTeacher = m_strTeacher;
    // The branch of the class, not that of the dialog: the picker lists classes beyond the current
    // branch, and WriteEnrolment looks the class up under this id.
    m_enrol.uLibId = cls->uLibId;
    m_enrol.uAddOper = Session().User().uTeacherId;
    m_enrol.strAddOper = Session().User().strName;
    m_enrol.uEditOper = Session().User().uTeacherId;
    m_enrol.strEditOper = Session().User().strName;
    m_enrol.uCompId = m_nCompId;
    m_enrol.uClsMonths = m_spinMonths->value();
    m_enrol.uMaxShunYan = m_spinMaxShunYan->value();
    // m_giftType keeps its last value after the gift is taken back, so the type id decides whether
    // its months count.
    m_enrol.uMonthBkCard = m_nGiftTypeId != 0 ? m_giftType.mt_uYouXiaoQi : 0;
    if (m_nReferrerId != 0) {
        // The referrer receives gift lessons only; the paid total of the referral row is 0.
        m_referral.uZengSongKeci = form.referralLessons;
        m_referral.uTotalKeShi = 0;
        m_referral.uTeacher = m_nTeacherId;
        m_referral.strTeacher = m_strTeacher;
        m_referral.uAddOper = Session().User().uTeacherId;
        m_referral.strAddOper = Session().User().strName;
        if (const ClassRec* rc = Session().Cache().FindCachedClass(m_referral.uClsId))
            m_referral.uLibId = rc->uLibId;
    }
    // Last, because closing with OK tells the caller that the records are complete.
    QDialog::accept();
}

// Copies everything, so writing the order does not touch the cached student or the dialog. The
// card fields may hold leftovers of a dropped choice; WriteEnrolment reads them only when
// giftTypeId is not 0.
EnrolmentOrder CDlgClsMemEdit::BuildOrder() const
{
    EnrolmentOrder order;
    order.renewal = m_mode == ClsMemMode::kRenew;
    order.enrol = m_enrol;
    // Left at its defaults without a referrer; WriteEnrolment recognises a referral by its member
    // id.
    if (m_nReferrerId != 0)
        order.referral = m_referral;
    if (m_pStudent)
        order.student = *m_pStudent;
    order.giftTypeId = m_nGiftTypeId;
    order.giftType = m_giftType;
    order.hasExistingCard = m_bHasCard;
    order.existingCard = m_giftCard;
    order.giftBasis = m_giftBasis;
    // The renewal dialog names its teacher; without it the enrolment's teacher renews.
    if (order.existingCard.uRenewTeacher == 0)
        order.existingCard.uRenewTeacher = m_nTeacherId;
    return order;
}
