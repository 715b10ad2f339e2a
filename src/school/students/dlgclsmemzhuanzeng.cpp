/*
 * Runs the dialog that moves lessons from one student's class membership to another student. The
 * constructor builds the form and asks for the giver's enrolment history; the answer arrives in
 * event(), which fills the grid and the totals and then enables the buttons. The two pickers copy
 * their choice into m_form, and accept() adds the typed figures, has them checked, builds the
 * outgoing and incoming rows in m_out and m_in and runs them as one act. The dialog ends as
 * accepted after that act has succeeded, and the caller reads the rows from it then.
 */
#include "school/students/dlgclsmemzhuanzeng.h"

#include "data/appcache.h"
#include "data/text/pinyin.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "school/students/clsmemacts.h"
#include "school/students/clsmemdialogparts.h"
#include "school/consultations/schoolpickers.h"
#include "school/schoolservice.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/filterbargrid.h"
#include "ui/qtdialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QSpinBox* Shown(QWidget* parent, int value = 0)
{
    // Read-only stops typing and stepping, while setValue() from code still works; event() and
    // OnClassChosen() fill these boxes that way.
    QSpinBox* box = AmountBox(parent, -999999);
    box->setReadOnly(true);
    box->setValue(value);
    return box;
}
} // namespace

CDlgClsMemZhuanZeng::CDlgClsMemZhuanZeng(const ClassMemberRec& giver, QWidget* parent) : QDialog(parent), m_giver(giver)
{
    setWindowTitle(QStringLiteral("课程转赠"));
    ApplyWindowBackground(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("转增学员:"), ShownText(this, giver.strMemName));
    form->addRow(QStringLiteral("学员编号:"), ShownText(this, giver.strMemCId));
    form->addRow(QStringLiteral("当前班级:"), ShownText(this, giver.strClsName));
    form->addRow(QStringLiteral("累计缴费:"), m_spinPaid = Shown(this));
    form->addRow(QStringLiteral("累计课次:"), m_spinLessons = Shown(this));
    form->addRow(QStringLiteral("累计赠送:"), m_spinGiven = Shown(this));
    form->addRow(QStringLiteral("消耗课次:"), Shown(this, giver.uCostTimes));
    // The leading :: is needed: the class has a member AmountBox() without parameters, which hides
    // the free function of that name here.
    form->addRow(QStringLiteral("转出课次:"), m_spinOut = ::AmountBox(this, -999999));
    form->addRow(QStringLiteral("转出赠送:"), m_spinOutGift = ::AmountBox(this, -999999));
    form->addRow(QStringLiteral("折合金额:"), m_spinAmount = ::AmountBox(this, -999999));
    m_gridHistory = new CFilterBarGridCtrl(0, this, this);
    m_gridHistory->Create(QRect(0, 0, 400, 120), this, 1219);
    for (const auto& [name, width] : std::initializer_list<std::pair<const char*, int>>{
             {"缴费", 60}, {"课次", 60}, {"赠送", 60}, {"报班时间", 100}, {"备注", 120}})
        m_gridHistory->AddColumn(QString::fromUtf8(name), width);
    m_gridHistory->EnableColumnAutoSize(true);
    m_gridHistory->View()->verticalHeader()->setFixedWidth(30);
    form->addRow(QStringLiteral("报班历史:"), m_gridHistory);
    m_cmbReceiver = new CCombGrid(this);
    m_cmbReceiver->InitGrid();
    m_cmbReceiver->m_pGrid->SetColumns({QStringLiteral("姓名"), QStringLiteral("简拼"), QStringLiteral("电话")});
    m_cmbReceiver->m_nDropWidth = 300;
    // Offers the members of the current branch. Without a cache or a current branch the picker
    // stays empty. The member's id goes in as the row's data, and OnReceiverChosen() reads it back
    // to find the member.
    if (const BranchCache* branch = Session().HasCache() ? Session().Cache().GetCurBranch() : nullptr)
        for (const auto& [id, m] : branch->members)
            if (m)
                m_cmbReceiver->m_pGrid->AddRow(
                    {m->mem_strName, m->mem_strJianPin.isEmpty() ? PinyinInitials(m->mem_strName) : m->mem_strJianPin,
                     m->mem_strPhone},
                    nullptr, m->mem_uId);
    FitPickerPopup(m_cmbReceiver);
    form->addRow(QStringLiteral("受赠学员:"), m_cmbReceiver);
    m_cmbClass = new CCombGrid(this);
    m_cmbClass->InitGrid();
    FillAllClassesPicker(m_cmbClass);
    form->addRow(QStringLiteral("受赠班课:"), m_cmbClass);
    form->addRow(QStringLiteral("标准学费:"), m_spinStdFee = Shown(this));
    form->addRow(QStringLiteral("标准课次:"), m_spinStdLessons = Shown(this));
    form->addRow(QStringLiteral("转入课次:"), m_spinIn = ::AmountBox(this, -999999));
    form->addRow(QStringLiteral("转入赠送:"), m_spinInGift = ::AmountBox(this, -999999));
    form->addRow(QStringLiteral("转入备注:"), m_editMemo = new QLineEdit(this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    m_btnOk = new QPushButton(QStringLiteral("确定"), this);
    QHBoxLayout* buttons = OkCancelRow(this, m_btnOk);
    // OkCancelRow() makes the cancel button itself, so it is fetched as the last item of the row.
    // The cast gives null when that item is not a QPushButton, hence the null checks on
    // m_btnCancel.
    m_btnCancel = qobject_cast<QPushButton*>(buttons->itemAt(buttons->count() - 1)->widget());
    layout->addLayout(buttons);
    // Until the history is read; the window's close box and Esc still close the dialog.
    m_btnOk->setEnabled(false);
    if (m_btnCancel)
        m_btnCancel->setEnabled(false);
    connect(m_cmbReceiver, &CCombGrid::selEndOk, this, &CDlgClsMemZhuanZeng::OnReceiverChosen);
    connect(m_cmbClass, &CCombGrid::selEndOk, this, &CDlgClsMemZhuanZeng::OnClassChosen);
    // Comes last because the answer is written into the grid, the totals and the buttons, which
    // must exist by then.
    StartHistoryLoad(m_reg.Handle(), 1, giver, false);
}

bool CDlgClsMemZhuanZeng::event(QEvent* e)
{
    // The history answer is picked out of the events the dialog receives; the others must go on to
    // QDialog, or painting, keys and closing would stop working.
    const HistoryLoad* load = HistoryLoadOf(e);
    if (!load)
        return QDialog::event(e);
    const HistoryLoad& l = *load;
    const QString caption = QStringLiteral("获取报班记录失败");
    // A failed load still counts as handled, but the buttons stay disabled and m_bLoaded stays
    // false, so a transfer cannot be confirmed without the history.
    if (!HistoryLoaded(l, caption, caption))
        return true;
    m_btnOk->setEnabled(true);
    if (m_btnCancel)
        m_btnCancel->setEnabled(true);
    // The totals are sums over the listed rows: fees of 1000 and 500 show 1500, and an empty
    // history shows 0.
    int paid = 0, lessons = 0, given = 0;
    for (const auto& h : l.rows) {
        m_gridHistory->AddRow({QString::number(h->uXueFei), QString::number(h->uTotalKeShi),
                               QString::number(h->uZengSongKeci), h->addDate, h->strRemark});
        paid += h->uXueFei;
        lessons += h->uTotalKeShi;
        given += h->uZengSongKeci;
    }
    m_spinPaid->setValue(paid);
    m_spinLessons->setValue(lessons);
    m_spinGiven->setValue(given);
    m_bLoaded = true;
    return true;
}

void CDlgClsMemZhuanZeng::OnReceiverChosen()
{
    const MemberRec* m = Session().HasCache() ? Session().Cache().FindCachedMember(static_cast<int>(m_cmbReceiver->m_nSelItemData))
                                    : nullptr;
    // A selection with no cached member behind it leaves m_form as it was.
    if (!m)
        return;
    m_form.receiverId = m->mem_uId;
    m_form.receiverName = m->mem_strName;
    m_form.receiverCardId = m->mem_strCardId;
}

void CDlgClsMemZhuanZeng::OnClassChosen()
{
    const ClassRec* cls = Session().HasCache() ? Session().Cache().FindCachedClass(static_cast<int>(m_cmbClass->m_nSelItemData))
                                     : nullptr;
    if (!cls)
        return;
    // Just the id and the name go into the form. The standard fee and lessons are shown for
    // comparison; accept() does not read them.
    m_form.classId = cls->uClassId;
    m_form.className = cls->strClsName;
    m_spinStdFee->setValue(cls->uXueFei);
    m_spinStdLessons->setValue(cls->uTotalKeShi);
}

void CDlgClsMemZhuanZeng::accept()
{
    // Read from the widgets on each attempt, because an early return below leaves the dialog open
    // and the user may change the figures before pressing OK again.
    m_form.outLessons = m_spinOut->value();
    m_form.outGift = m_spinOutGift->value();
    m_form.amount = m_spinAmount->value();
    m_form.inLessons = m_spinIn->value();
    m_form.inGift = m_spinInGift->value();
    m_form.memo = m_editMemo->text();
    const Refusal refusal = LessonTransferRefusal(m_giver, m_form);
    if (refusal.Refused()) {
        ShowMessageBox(refusal.text, refusal.caption, MB_OK);
        return;
    }
    // Asked after the refusal check, so the user is not questioned about a form that is turned
    // down anyway. An amount of 0 needs an explicit Yes; with 200 the question is skipped.
    if (m_form.amount <= 0 &&
        ShowMessageBox(QStringLiteral("确认转出课程折合金额为0？"), QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The form holds only the class's id and name, while BuildLessonTransfer() needs the whole
    // record. The lookup also catches a class that was not chosen or has left the cache, before
    // *cls is dereferenced.
    const ClassRec* cls = Session().HasCache() ? Session().Cache().FindCachedClass(m_form.classId) : nullptr;
    if (!cls) {
        ShowMessageBox(QStringLiteral("请选择受赠班课"), QStringLiteral("提示"), MB_OK);
        return;
    }
    BuildLessonTransfer(m_giver, m_form, *cls, Session().User(), m_out, m_in);
    CLessonTransferAct act(m_giver, m_out, m_in);
    // On failure the dialog stays open with its figures, so the user can try again.
    if (!CSchoolService(this).RunStudentAct(act, QStringLiteral("转赠失败")))
        return;
    // Moved out before act goes out of scope; TakeGiverMembership() then hands it to the caller
    // once.
    m_giverMembership = std::move(act.GiverMembership());
    ShowMessageBox(QStringLiteral("转赠成功"), QStringLiteral("提示"), MB_OK);
    // The qualified call is essential: a plain accept() would enter this override again and run
    // the transfer a second time.
    QDialog::accept();
}
