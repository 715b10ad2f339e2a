/*
 * Shows the form for moving a student from one class to another and works out what is still to pay
 * or to refund. The constructor fills it from the membership record and starts a load of the
 * enrolment history, whose result arrives through event() and replaces the paid totals. Choosing a
 * class proposes its fees, lessons and the difference, all of which stay editable. OK checks the
 * choice and the refund limit, then copies the fields into members; nothing is written to the
 * server here.
 */
#include "school/students/dlgclsmemchangecls.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "school/students/clsmemdialogparts.h"
#include "school/consultations/schoolpickers.h"
#include "shell/session.h"
#include "ui/combgrid.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {
}

CDlgClsMemChangeCls::CDlgClsMemChangeCls(const ClassMemberRec& rec, QWidget* parent) : QDialog(parent), m_rec(rec)
{
    setWindowTitle(QStringLiteral("学员转班"));
    ApplyWindowBackground(this);
    // The record's own fees stand in until the history arrives, and remain if that load fails.
    m_nPaidTuition = std::max(rec.uXueFei, 0);
    m_nPaidMaterial = std::max(rec.uShuFei, 0);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("学员姓名:"), ShownText(this, rec.strMemName));
    form->addRow(QStringLiteral("学员证号:"), ShownText(this, rec.strMemCId));
    form->addRow(QStringLiteral("当前班级:"), ShownText(this, rec.strClsName));
    m_spinPaid = ::AmountBox(this);
    m_spinPaid->setReadOnly(true);
    m_spinPaid->setValue(m_nPaidTuition);
    form->addRow(QStringLiteral("已交学费:"), m_spinPaid);
    m_spinPaidMaterial = ::AmountBox(this);
    m_spinPaidMaterial->setReadOnly(true);
    m_spinPaidMaterial->setValue(m_nPaidMaterial);
    form->addRow(QStringLiteral("已交书费:"), m_spinPaidMaterial);
    auto* lessons = ::AmountBox(this);
    lessons->setReadOnly(true);
    lessons->setValue(rec.uTotalKeShi);
    form->addRow(QStringLiteral("班级课时:"), lessons);
    // Unlike the paid fees and class lessons, this box can be edited. Its value feeds the proposed
    // amount but not the refund limit, which uses the record's own count.
    m_spinTaken = ::AmountBox(this);
    m_spinTaken->setValue(rec.uCostTimes);
    form->addRow(QStringLiteral("已上课时:"), m_spinTaken);
    m_gridHistory = new CFilterBarGridCtrl(0, this, this);
    m_gridHistory->Create(QRect(0, 0, 400, 120), this, 1131);
    for (const auto& [name, width] : std::initializer_list<std::pair<const char*, int>>{
             {"学费", 50}, {"书费", 50}, {"课次", 50}, {"赠送", 50}, {"报班日期", 70}, {"备注", 120}})
        m_gridHistory->AddColumn(QString::fromUtf8(name), width);
    m_gridHistory->EnableColumnAutoSize(true);
    m_gridHistory->View()->verticalHeader()->setFixedWidth(30);
    // The form gives the grid no more height than it asks for: enough for a few rows.
    m_gridHistory->setMinimumHeight(m_gridHistory->HeightForRows(3));
    form->addRow(QStringLiteral("报班记录:"), m_gridHistory);
    m_cmbClass = new CCombGrid(this);
    m_cmbClass->InitGrid();
    FillAllClassesPicker(m_cmbClass);
    form->addRow(QStringLiteral("转入班级:"), m_cmbClass);
    form->addRow(QStringLiteral("新班学费:"), m_spinTuition = ::AmountBox(this));
    form->addRow(QStringLiteral("新班书费:"), m_spinMaterial = ::AmountBox(this));
    form->addRow(QStringLiteral("新班课时:"), m_spinLessons = ::AmountBox(this));
    // The lower bound is negative because an amount below 0 means a refund.
    form->addRow(QStringLiteral("应补费用:"), m_spinAmount = ::AmountBox(this, -999999));
    m_cmbMode = new QComboBox(this);
    // The order matters: accept() reads index 1 as cash and anything else as the balance.
    m_cmbMode->addItems({QStringLiteral("存入账户"), QStringLiteral("退还学员")});
    form->addRow(QStringLiteral("退费方式:"), m_cmbMode);
    form->addRow(QStringLiteral("转入备注:"), m_editMemo = new QLineEdit(this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this));
    // A negative amount is refunded: only then is the refund's way asked.
    auto modeFollows = [this] { m_cmbMode->setEnabled(m_spinAmount->value() < 0); };
    connect(m_spinAmount, &QSpinBox::valueChanged, this, modeFollows);
    // The signal fires only when the value changes, so the starting state has to be set by a
    // direct call.
    modeFollows();
    connect(m_cmbClass, &CCombGrid::selEndOk, this, &CDlgClsMemChangeCls::OnClassChosen);
    // Started last, because event() writes into the grid and the boxes created above.
    StartHistoryLoad(m_reg.Handle(), 2, rec, false);
}

bool CDlgClsMemChangeCls::event(QEvent* e)
{
    const HistoryLoad* load = HistoryLoadOf(e);
    if (!load)
        return QDialog::event(e);
    const HistoryLoad& l = *load;
    if (!HistoryLoaded(l, QStringLiteral("错误"), QStringLiteral("获取报班历史失败")))
        return true;
    // Sums are signed, so a transfer-out row lowers them: rows of 1000 and -400 leave 600. The
    // members keep the raw sums; only the boxes are held at 0 or above.
    int tuition = 0, material = 0;
    for (const auto& h : l.rows) {
        m_gridHistory->AddRow({QString::number(h->uXueFei), QString::number(h->uShuFei),
                               QString::number(h->uTotalKeShi), QString::number(h->uZengSongKeci),
                               h->addDate.left(10), h->strRemark});
        tuition += h->uXueFei;
        material += h->uShuFei;
    }
    m_nPaidTuition = tuition;
    m_nPaidMaterial = material;
    m_spinPaid->setValue(std::max(tuition, 0));
    m_spinPaidMaterial->setValue(std::max(material, 0));
    m_bLoaded = true;
    return true;
}

// With both new fees 0, the proposal is minus the paid value of the lessons left, so its negation
// is the most that can be refunded. For 1000 paid, 20 lessons and 5 taken, the proposal is -750
// and the limit 750. Fractions are dropped: 100 paid, 3 lessons, 1 taken gives 66.
int CDlgClsMemChangeCls::MaxRefund() const
{
    if (m_rec.uTotalKeShi <= 0)
        return 0;
    // Valued on the lessons the membership really has left, whatever "已上课时" was set to.
    return std::max(0, ProposeTransferAmount(std::max(m_nPaidTuition, 0), m_rec.uTotalKeShi, m_rec.uCostTimes, 0, 0) *
                           -1);
}

void CDlgClsMemChangeCls::OnClassChosen()
{
    const int classId = static_cast<int>(m_cmbClass->m_nSelItemData);
    if (classId == m_rec.uClsId) {
        ShowMessageBox(QStringLiteral("转出班级和转入班级完全相同"), kTipCaption, MB_OK);
        m_cmbClass->SetText(QString());
        m_cmbClass->m_pSelData = nullptr;
        m_cmbClass->m_nSelItemData = 0;
        // With the id at 0, accept() refuses until another class is chosen.
        m_nClassId = 0;
        return;
    }
    const ClassRec* cls = Session().HasCache() ? Session().Cache().FindCachedClass(classId) : nullptr;
    if (!cls)
        return;
    m_nClassId = classId;
    m_spinTuition->setValue(cls->uXueFei);
    m_spinMaterial->setValue(cls->uJiaoCaiFei);
    m_spinLessons->setValue(cls->uTotalKeShi);
    // Only the paid tuition is credited, not the paid material fee. With 1000 paid, 5 of 20
    // lessons taken and a new class at 1200 plus 50, this gives 1250 - 750 = 500 to pay. It
    // overwrites an amount typed earlier.
    m_spinAmount->setValue(ProposeTransferAmount(std::max(m_nPaidTuition, 0), m_rec.uTotalKeShi, m_spinTaken->value(),
                                                 cls->uXueFei, cls->uJiaoCaiFei));
}

void CDlgClsMemChangeCls::accept()
{
    if (m_nClassId == 0) {
        ShowMessageBox(QStringLiteral("请选择转入班级"), kTipCaption, MB_OK);
        return;
    }
    const int amount = m_spinAmount->value();
    // Only refunds are limited; a payment of any size the box allows passes. WriteClassTransfer
    // checks the refund again on the locked membership.
    if (amount < 0 && -amount > MaxRefund()) {
        ShowMessageBox(QStringLiteral("退费金额不能大于剩余课时的已交学费%1").arg(MaxRefund()), kTipCaption, MB_OK);
        return;
    }
    m_nTuition = m_spinTuition->value();
    m_nMaterial = m_spinMaterial->value();
    m_nLessons = m_spinLessons->value();
    m_nAmount = amount;
    m_mode = m_cmbMode->currentIndex() == 1 ? RefundMode::kCash : RefundMode::kToBalance;
    m_strMemo = m_editMemo->text();
    QDialog::accept();
}
