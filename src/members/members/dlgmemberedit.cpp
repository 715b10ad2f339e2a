/*
 * Lets the user enter a new member or edit an existing one in a modal form, working on a record
 * owned by the caller. The constructor turns the record into m_form, and the controls are filled
 * from that. OK reads the controls back, checks the form and only then writes the record, so a
 * refused check or a cancel leaves it alone. For a new member, leaving the phone or name field
 * also looks for duplicates in the current branch. The name check can end the dialog with an
 * existing member's id instead, so after IDOK the opener must look at m_nMemberId too.
 */
#include "members/members/dlgmemberedit.h"

#include "data/appcache.h"
#include "data/schemacolumns.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/fieldlimits.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// The order of the calls matters: FillReferrers and ShowForm use the controls BuildControls
// creates, and FillReferrers may replace m_form.referrer, which ShowForm then displays. rec is
// kept as a pointer and written in accept, so it must outlive the dialog.
CDlgMemberEdit::CDlgMemberEdit(MemberRec* rec, QWidget* parent) : QDialog(parent), m_pRec(rec)
{
    m_nMemberId = rec->mem_uId;
    m_form = FormFromMember(*rec, ClockNow().date());
    // Without a session cache the company id is 0; the duplicate checks test for the cache
    // themselves before using it.
    m_nCompId = Session().HasCache() ? Session().Cache().companyId : 0;
    setWindowTitle(MemberEditTitle(*rec));
    ApplyWindowBackground(this);
    BuildControls();
    FillReferrers();
    ShowForm();
    // The number follows the check box; an existing member's box is hidden and stays ticked,
    // so its number cannot be changed.
    m_chkAuto->setChecked(true);
    // Ticking the box has already disabled the field through the toggled handler connected in
    // BuildControls; this sets the same state without relying on that signal.
    m_editCardId->setEnabled(false);
    m_chkAuto->setVisible(m_nMemberId == 0);
    // The delay lets the dialog appear before the focus moves. With this as the timer's context,
    // the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(200, this, [this] { m_editName->setFocus(Qt::OtherFocusReason); });
}

void CDlgMemberEdit::BuildControls()
{
    m_editCardId = LimitedLineEdit(this, kMemberTable, "mem_strCardId");
    m_chkAuto = new QCheckBox(QStringLiteral("自动生成"), this);
    m_editName = LimitedLineEdit(this, kMemberTable, "mem_strName");
    m_editNickName = LimitedLineEdit(this, kMemberTable, "mem_strNickName");
    m_cmbSex = new QComboBox(this);
    m_cmbSex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    m_dateBirth = new QDateEdit(this);
    m_dateBirth->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_dateBirth->setCalendarPopup(true);
    // The picker holds any date set on it within these limits. ReadForm reads the same limits back
    // to tell a clamped birthday from one the user picked.
    m_dateBirth->setDateRange(QDate(1900, 1, 1), QDate(2038, 12, 31));
    m_editSchool = LimitedLineEdit(this, kMemberTable, "strSchool");
    m_editShenFenz = LimitedLineEdit(this, kMemberTable, "mem_strShenFenz");
    m_cmbPeiTong = new QComboBox(this);
    m_cmbPeiTong->setEditable(true);
    // An editable combo box has a line edit only after setEditable(true); before that lineEdit()
    // returns null.
    LimitToColumn(m_cmbPeiTong->lineEdit(), kMemberTable, "strPeiTong");
    m_editPhone = LimitedLineEdit(this, kMemberTable, "mem_strPhone");
    m_editLevl = LimitedLineEdit(this, kMemberTable, "strLevl");
    m_cmbReferrer = new CCombGrid(this);
    m_cmbReferrer->InitGrid();
    LimitToColumn(m_cmbReferrer->m_edit, kMemberTable, "strReferrer");
    m_editFather = LimitedLineEdit(this, kMemberTable, "strFather");
    m_editTelDad = LimitedLineEdit(this, kMemberTable, "strTelDad");
    m_editDadUnit = LimitedLineEdit(this, kMemberTable, "strDadUnit");
    m_editMother = LimitedLineEdit(this, kMemberTable, "strMother");
    m_editTelMom = LimitedLineEdit(this, kMemberTable, "strTelMom");
    m_editMomUnit = LimitedLineEdit(this, kMemberTable, "strMomUnit");
    m_editAddr = LimitedLineEdit(this, kMemberTable, "strAddr");
    m_editEmail = LimitedLineEdit(this, kMemberTable, "mem_strEmail");
    m_editRemark = new QPlainTextEdit(this);
    // A multi-line edit has no maximum length of its own: what goes past the column is cut.
    const int remarkLength = SchemaColumnLength(kMemberTable, "mem_strRemark");
    // Setting the cut text fires textChanged again, but the nested call finds the length equal to
    // the limit and stops. With a limit of 200, pasting 250 characters keeps the first 200. A
    // length of 0 or less means no cutting.
    connect(m_editRemark, &QPlainTextEdit::textChanged, this, [this, remarkLength] {
        const QString text = m_editRemark->toPlainText();
        if (remarkLength > 0 && text.size() > remarkLength)
            m_editRemark->setPlainText(text.left(remarkLength));
    });

    auto* grid = new QGridLayout;
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    int row = 0;
    grid->addWidget(label("会员编号:"), row, 0);
    grid->addWidget(m_editCardId, row, 1);
    grid->addWidget(m_chkAuto, row, 2);
    ++row;
    grid->addWidget(label("姓名:"), row, 0);
    grid->addWidget(m_editName, row, 1);
    grid->addWidget(label("昵称:"), row, 2);
    grid->addWidget(m_editNickName, row, 3);
    ++row;
    grid->addWidget(label("性别:"), row, 0);
    grid->addWidget(m_cmbSex, row, 1);
    grid->addWidget(label("生日:"), row, 2);
    grid->addWidget(m_dateBirth, row, 3);
    ++row;
    grid->addWidget(label("就读学校:"), row, 0);
    grid->addWidget(m_editSchool, row, 1);
    grid->addWidget(label("证件号码:"), row, 2);
    grid->addWidget(m_editShenFenz, row, 3);
    ++row;
    grid->addWidget(label("日常陪同:"), row, 0);
    grid->addWidget(m_cmbPeiTong, row, 1);
    grid->addWidget(label("电话:"), row, 2);
    grid->addWidget(m_editPhone, row, 3);
    ++row;
    grid->addWidget(label("已获证书:"), row, 0);
    grid->addWidget(m_editLevl, row, 1);
    grid->addWidget(label("推荐人:"), row, 2);
    grid->addWidget(m_cmbReferrer, row, 3);
    ++row;
    grid->addWidget(label("父亲:"), row, 0);
    grid->addWidget(m_editFather, row, 1);
    grid->addWidget(label("电话:"), row, 2);
    grid->addWidget(m_editTelDad, row, 3);
    grid->addWidget(label("工作单位:"), row, 4);
    grid->addWidget(m_editDadUnit, row, 5);
    ++row;
    grid->addWidget(label("母亲:"), row, 0);
    grid->addWidget(m_editMother, row, 1);
    grid->addWidget(label("电话:"), row, 2);
    grid->addWidget(m_editTelMom, row, 3);
    grid->addWidget(label("工作单位:"), row, 4);
    grid->addWidget(m_editMomUnit, row, 5);
    ++row;
    grid->addWidget(label("地址:"), row, 0);
    grid->addWidget(m_editAddr, row, 1, 1, 3);
    grid->addWidget(label("QQ/微信:"), row, 4);
    grid->addWidget(m_editEmail, row, 5);
    ++row;
    grid->addWidget(label("备注:"), row, 0);
    grid->addWidget(m_editRemark, row, 1, 1, 5);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgMemberEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgMemberEdit::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    connect(m_chkAuto, &QCheckBox::toggled, this, [this](bool on) { m_editCardId->setEnabled(!on); });
    // Both signals lead to the same slot. Running it twice for one choice does no harm, as it
    // stores the same id and sets the same focus again.
    connect(m_cmbReferrer, &CCombGrid::selEndOk, this, &CDlgMemberEdit::OnReferrerChosen);
    connect(m_cmbReferrer, &CCombGrid::selChange, this, &CDlgMemberEdit::OnReferrerChosen);
    // The filter sits on these two fields only, and eventFilter tells them apart by pointer;
    // another field to be checked on leaving needs both an install here and a branch there.
    m_editPhone->installEventFilter(this);
    m_editName->installEventFilter(this);
}

// The columns are set up before the teachers are loaded, so if loading fails the list is empty but
// formed, and the referrer name stored with the member is still shown.
void CDlgMemberEdit::FillReferrers()
{
    m_cmbReferrer->m_pGrid->SetColumns({QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("电话")});
    m_cmbReferrer->m_pGrid->setColumnWidth(0, 80);
    m_cmbReferrer->m_pGrid->setColumnWidth(1, 80);
    m_cmbReferrer->m_pGrid->setColumnWidth(2, 100);
    m_cmbReferrer->m_nDropWidth = 260;
    m_cmbReferrer->view()->setMinimumWidth(260);
    m_cmbReferrer->m_nTextCol = 1;
    if (!EnsureTeachersLoaded(Session()))
        return;
    int chosen = -1;
    for (const auto& [id, teacher] : Session().Cache().teachers) {
        if (!teacher)
            continue;
        // The teacher's id goes with the row, because OnReferrerChosen needs the id and not the
        // row number.
        const int row = m_cmbReferrer->m_pGrid->AddRow({teacher->strCardId, teacher->strName, teacher->strPhone},
                                                        nullptr, teacher->uTeacherId);
        if (teacher->uTeacherId == m_form.referrerId)
            chosen = row;
    }
    const int rows = m_cmbReferrer->m_pGrid->rowCount();
    // Row heights plus 50 pixels, capped at 300: with 30-pixel rows, 4 teachers give 170, while 9
    // would give 320 and so get 300.
    m_cmbReferrer->m_nDropHeight =
        std::min(m_cmbReferrer->m_pGrid->verticalHeader()->defaultSectionSize() * rows + 50, 300);
    // When the stored referrer is among the teachers, the name in the list replaces the stored
    // one, so a renamed teacher appears under the current name. If no teacher matches, chosen
    // stays -1 and the stored name is kept.
    if (chosen >= 0) {
        m_cmbReferrer->m_pGrid->setCurrentCell(chosen, 0);
        m_cmbReferrer->m_nSelItemData = m_form.referrerId;
        m_form.referrer = m_cmbReferrer->m_pGrid->CellText(chosen, 1);
    }
}

void CDlgMemberEdit::ShowForm()
{
    m_editCardId->setText(m_form.cardId);
    m_editName->setText(m_form.name);
    m_editNickName->setText(m_form.nickName);
    // Codes 0 and 1 are the positions in the list. Any higher code selects nothing, and ReadForm
    // takes that -1 as a sign to leave the code as it is.
    m_cmbSex->setCurrentIndex(m_form.sex <= 1 ? m_form.sex : -1);
    m_dateBirth->setDate(m_form.birthday);
    m_editSchool->setText(m_form.school);
    m_editShenFenz->setText(m_form.shenFenz);
    m_cmbPeiTong->setEditText(m_form.peiTong);
    m_editPhone->setText(m_form.phone);
    m_editLevl->setText(m_form.levl);
    m_cmbReferrer->SetText(m_form.referrer);
    m_editFather->setText(m_form.father);
    m_editTelDad->setText(m_form.telDad);
    m_editDadUnit->setText(m_form.dadUnit);
    m_editMother->setText(m_form.mother);
    m_editTelMom->setText(m_form.telMom);
    m_editMomUnit->setText(m_form.momUnit);
    m_editAddr->setText(m_form.addr);
    m_editEmail->setText(m_form.email);
    m_editRemark->setPlainText(m_form.remark);
}

// Only the card number, name and phone are trimmed; the other texts are taken as typed. The
// referrer's id is not read here because OnReferrerChosen has already put it into the form.
void CDlgMemberEdit::ReadForm()
{
    m_form.cardId = m_editCardId->text().trimmed();
    m_form.autoNumber = m_chkAuto->isChecked();
    m_form.name = m_editName->text().trimmed();
    m_form.nickName = m_editNickName->text();
    // A sex code the list does not show (neither) stays as stored.
    if (m_cmbSex->currentIndex() >= 0)
        m_form.sex = m_cmbSex->currentIndex();
    // A stored birthday beyond the picker's days shows as its nearest one and stays as stored
    // while the picker is left there.
    const QDate picked = m_dateBirth->date();
    // A stored 1890-05-02 shows as 1900-01-01; left there, picked equals the clamped value and
    // 1890-05-02 survives, while picking 1901-01-01 replaces it. std::clamp returns a reference
    // that may point at a temporary, so the result must be used within this expression.
    if (picked != std::clamp(m_form.birthday, m_dateBirth->minimumDate(), m_dateBirth->maximumDate()))
        m_form.birthday = picked;
    m_form.school = m_editSchool->text();
    m_form.shenFenz = m_editShenFenz->text();
    m_form.peiTong = m_cmbPeiTong->currentText();
    m_form.phone = m_editPhone->text().trimmed();
    m_form.levl = m_editLevl->text();
    m_form.referrer = m_cmbReferrer->GetText();
    m_form.father = m_editFather->text();
    m_form.telDad = m_editTelDad->text();
    m_form.dadUnit = m_editDadUnit->text();
    m_form.mother = m_editMother->text();
    m_form.telMom = m_editTelMom->text();
    m_form.momUnit = m_editMomUnit->text();
    m_form.addr = m_editAddr->text();
    m_form.email = m_editEmail->text();
    m_form.remark = m_editRemark->toPlainText();
}

// IDOK covers two endings: the record was written by accept, or OnNameFocusLost took an existing
// member. For a dialog opened with id 0, a nonzero m_nMemberId afterwards means the second.
int CDlgMemberEdit::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// A failed check returns without calling the base class, so the dialog stays open with the user's
// input in place. The record is written before the base call ends exec, so the opener finds it
// complete.
void CDlgMemberEdit::accept()
{
    ReadForm();
    const QString problems = CheckMemberForm(m_form);
    if (!problems.isEmpty()) {
        ShowMessageBox(problems, QStringLiteral("提示"), MB_OK);
        return;
    }
    FormToMember(m_form, *m_pRec, Session().User());
    // Taken from the record and not the form, so these members match what FormToMember left there.
    m_strCardId = m_pRec->mem_strCardId;
    m_strName = m_pRec->mem_strName;
    m_strPhone = m_pRec->mem_strPhone;
    m_strAddr = m_pRec->strAddr;
    QDialog::accept();
}

// The message for an empty phone appears for new and existing members alike, but the search for
// the same number runs only for a new one.
void CDlgMemberEdit::OnPhoneFocusLost()
{
    const QString phone = m_editPhone->text();
    if (phone.isEmpty()) {
        ShowMessageBox(QStringLiteral("电话必须填"), QStringLiteral("提示"), MB_OK);
        return;
    }
    if (m_nMemberId != 0 || !Session().HasCache())
        return;
    // A warning only: two members may share a family phone.
    for (const MemberRec* other : MembersWithPhone(Session().Cache().GetCurBranch(), phone)) {
        // One box appears for each member with this number, and the focus goes back to the phone
        // field so that it can be corrected.
        ShowMessageBox(SamePhoneWarning(*other), QStringLiteral("会员联系电话不允许重复"), MB_OK);
        m_editPhone->setFocus(Qt::OtherFocusReason);
    }
}

// Only the first member of that name in the current branch is offered. Answering no keeps the
// typed name, so two members may share one.
void CDlgMemberEdit::OnNameFocusLost()
{
    const QString name = m_editName->text().trimmed();
    if (name.isEmpty() || m_nMemberId != 0 || !Session().HasCache())
        return;
    const MemberRec* other = FirstMemberNamed(Session().Cache().GetCurBranch(), name);
    if (!other)
        return;
    if (ShowMessageBox(SameNameQuestion(*other), QStringLiteral("名字重复"), MB_YESNO) != IDYES)
        return;
    // The same person: the opener takes the existing member and the record stays untouched.
    m_nMemberId = other->mem_uId;
    m_strName = other->mem_strName;
    m_strPhone = other->mem_strPhone;
    m_strAddr = other->strAddr;
    m_strCardId = other->mem_strCardId;
    m_editPhone->setText(m_strPhone);
    m_editAddr->setText(m_strAddr);
    m_editCardId->setText(m_strCardId);
    // The base class is called directly because this dialog's own accept would read the form and
    // write it into the record.
    QDialog::accept();
}

void CDlgMemberEdit::OnReferrerChosen()
{
    // Item data 0 means no teacher row is selected, and the id already in the form is kept.
    if (m_cmbReferrer->m_nSelItemData != 0)
        m_form.referrerId = static_cast<int>(m_cmbReferrer->m_nSelItemData);
    m_dateBirth->setFocus(Qt::OtherFocusReason);
}

// The checks run before the field handles its own focus loss, and the event is then passed on in
// every case, so the field still gets it.
bool CDlgMemberEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Only the user moving on counts: a message box or another window taking the focus
    // would otherwise run the checks again.
    if (event->type() == QEvent::FocusOut && isVisible()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return QDialog::eventFilter(watched, event);
        if (watched == m_editPhone)
            OnPhoneFocusLost();
        else if (watched == m_editName)
            OnNameFocusLost();
    }
    return QDialog::eventFilter(watched, event);
}
