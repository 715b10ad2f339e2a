/*
 * Shows a membership's fees and lessons and lets the user settle a refund. The constructor fills
 * the form from its own copy of the record, then starts a history load whose result comes back
 * through event(). That handler replaces the provisional figures and proposes a refund, which the
 * user may change. accept() stores the choice for the caller to read once the dialog has closed.
 */
#include "school/students/dlgclsmemtuiban.h"

#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "school/students/clsmemdialogparts.h"
#include "ui/qtdialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

CDlgClsMemTuiBan::CDlgClsMemTuiBan(const ClassMemberRec& rec, QWidget* parent) : QDialog(parent), m_rec(rec)
{
    setWindowTitle(QStringLiteral("学员退班"));
    ApplyWindowBackground(this);
    // A negative fee counts as 0, so the refund box below never gets a maximum under its minimum
    // of 0.
    m_nPaid = std::max(rec.uXueFei, 0);
    m_nCounted = std::max(rec.uCostTimes, 0);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("学员姓名:"), ShownText(this, rec.strMemName));
    form->addRow(QStringLiteral("学员编号:"), ShownText(this, rec.strMemCId));
    form->addRow(QStringLiteral("当前班级:"), ShownText(this, rec.strClsName));
    m_spinPaid = AmountBox(this);
    m_spinPaid->setReadOnly(true);
    m_spinPaid->setValue(m_nPaid);
    form->addRow(QStringLiteral("已交学费:"), m_spinPaid);
    auto* material = AmountBox(this);
    material->setReadOnly(true);
    material->setValue(rec.uShuFei);
    form->addRow(QStringLiteral("已交书费:"), material);
    auto* lessons = AmountBox(this);
    lessons->setReadOnly(true);
    lessons->setValue(rec.uTotalKeShi);
    form->addRow(QStringLiteral("班级课时:"), lessons);
    m_spinTaken = AmountBox(this);
    form->addRow(QStringLiteral("已上课时:"), m_spinTaken);
    m_spinRefund = AmountBox(this, 0, m_nPaid);
    form->addRow(QStringLiteral("应退费用:"), m_spinRefund);
    m_cmbMode = new QComboBox(this);
    m_cmbMode->addItems({QStringLiteral("存入账户"), QStringLiteral("退还学员")});
    form->addRow(QStringLiteral("退费方式:"), m_cmbMode);
    auto* memo = new QPlainTextEdit(this);
    memo->setPlainText(rec.strRemark);
    form->addRow(QStringLiteral("当前备注:"), memo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this));
    // Started last, since the handler of the result writes to the boxes created above.
    StartHistoryLoad(m_reg.Handle(), 1, rec, true);
}

bool CDlgClsMemTuiBan::event(QEvent* e)
{
    const HistoryLoad* load = HistoryLoadOf(e);
    if (!load)
        return QDialog::event(e);
    const HistoryLoad& l = *load;
    // A failed history read leaves the record's tuition as what was paid.
    if (!l.connected) {
        // Returning here keeps Loaded() false and leaves the figures from the constructor in
        // place.
        ShowMessageBox(QStringLiteral("连接服务器失败（可能是网速太慢）"), QStringLiteral("错误"), MB_OK);
        return true;
    }
    // What the history says was paid bounds the refund; the lessons taken are the check-ins,
    // or the consumption the membership counts when that is more.
    if (l.rc == 0 && !l.rows.empty())
        m_nPaid = SumPaidFees(l.rows).tuition;
    // With 8 check-ins and 10 lessons consumed, 10 count as taken.
    const int taken = std::max(l.attendances, m_rec.uCostTimes);
    m_nCounted = taken;
    m_spinPaid->setValue(m_nPaid);
    m_spinTaken->setValue(taken);
    // The maximum must move before the value, because a spin box clamps to its range: under an old
    // limit of 1000, a proposal of 1200 would become 1000.
    m_spinRefund->setMaximum(m_nPaid);
    m_spinRefund->setValue(ProposeRefund(m_nPaid, m_rec.uTotalKeShi, taken));
    m_bLoaded = true;
    return true;
}

void CDlgClsMemTuiBan::accept()
{
    m_nRefund = m_spinRefund->value();
    // Index 1 is the second entry added in the constructor, so the order there must match.
    m_mode = m_cmbMode->currentIndex() == 1 ? RefundMode::kCash : RefundMode::kToBalance;
    QDialog::accept();
}
