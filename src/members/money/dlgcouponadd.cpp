/*
 * Runs two voucher dialogs that share the same field builders and one reader, which turns the
 * widgets into a CouponIssue. The single-voucher dialog only checks its entries and closes; its
 * caller then takes Code() and Issue() and does the storing. The batch dialog stores from inside
 * accept(), keeps the vouchers it got back and exports them before it closes. In both, a refused
 * or failed accept() returns without closing, so the typed entries remain.
 */
#include "members/money/dlgcouponadd.h"

#include "data/text/textutil.h"
#include "members/memberservice.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "ui/filterbargrid.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* NumberEdit(QWidget* parent, int value)
{
    auto* e = new QLineEdit(QString::number(value), parent);
    // The validator keeps letters and signs out, but an emptied field is still possible; readers
    // of the text then get 0 from toInt(). The edit owns the validator.
    e->setValidator(new QIntValidator(0, 1000000000, e));
    return e;
}

QDateEdit* DayEdit(QWidget* parent)
{
    // Both ends of a range start at today, so an untouched range covers the current day only.
    auto* d = new QDateEdit(ClockNow().date(), parent);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
}

QHBoxLayout* DayRange(QDateEdit* first, QDateEdit* last, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->addWidget(first);
    row->addWidget(new QLabel(QStringLiteral("至"), parent));
    row->addWidget(last);
    return row;
}

// Both dialogs read their fields through here, so a new issue field needs to be filled in this one
// place. The code or prefix is not part of the issue and travels separately.
CouponIssue IssueOf(int companyId, const QLineEdit* value, const QDateEdit* first, const QDateEdit* last,
                    const QLineEdit* remark)
{
    CouponIssue issue;
    issue.companyId = companyId;
    issue.value = value->text().toInt();
    issue.firstDay = first->date();
    issue.lastDay = last->date();
    issue.remark = remark->text();
    return issue;
}

} // namespace

CDlgCouponAdd::CDlgCouponAdd(QWidget* parent)
    : QDialog(parent), m_code(new QLineEdit(this)), m_value(NumberEdit(this, 0)), m_firstDay(DayEdit(this)),
      m_lastDay(DayEdit(this)), m_remark(new QLineEdit(this)), m_ok(new QPushButton(QStringLiteral("确定"), this))
{
    setWindowTitle(QStringLiteral("代金券添加"));
    ApplyWindowBackground(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("编码:"), m_code);
    form->addRow(QStringLiteral("面值:"), m_value);
    form->addRow(QStringLiteral("有效期:"), DayRange(m_firstDay, m_lastDay, this));
    form->addRow(QStringLiteral("备注:"), m_remark);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(OkCancelRow(this, m_ok));
}

QString CDlgCouponAdd::Code() const { return m_code->text(); }

CouponIssue CDlgCouponAdd::Issue(int companyId) const
{
    return IssueOf(companyId, m_value, m_firstDay, m_lastDay, m_remark);
}

// Runs the hard refusal first and the expiry question second, so the user is never asked about
// dates for an entry that is refused anyway.
void CDlgCouponAdd::accept()
{
    const QString refusal = CouponAddRefusal(Code(), m_value->text().toInt());
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, kTipCaption, MB_OK);
        return;
    }
    // An already expired voucher is allowed, but only after a Yes; any other answer leaves the
    // dialog open. The question is not shown when the last day passes the check.
    if (CouponExpiresBeforeToday(m_lastDay->date()) &&
        ShowMessageBox(QStringLiteral("代金券过期时间设置错误，还没录入就失效了？"), kTipCaption, MB_YESNO) != IDYES)
        return;
    QDialog::accept();
}

// With the defaults untouched, accept() asks for 50 vouchers of value 10, valid today only.
CDlgCouponCreate::CDlgCouponCreate(int companyId, QWidget* parent)
    : QDialog(parent), m_companyId(companyId), m_prefix(new QLineEdit(this)), m_count(NumberEdit(this, 50)),
      m_value(NumberEdit(this, 10)), m_firstDay(DayEdit(this)), m_lastDay(DayEdit(this)),
      m_remark(new QLineEdit(this)), m_ok(new QPushButton(QStringLiteral("生成"), this))
{
    setWindowTitle(QStringLiteral("代金券生成"));
    ApplyWindowBackground(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("编码前缀:"), m_prefix);
    form->addRow(QStringLiteral("数量:"), m_count);
    form->addRow(QStringLiteral("面值:"), m_value);
    form->addRow(QStringLiteral("有效期自:"), DayRange(m_firstDay, m_lastDay, this));
    form->addRow(QStringLiteral("备注:"), m_remark);
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addLayout(OkCancelRow(this, m_ok));
}

CDlgCouponCreate::~CDlgCouponCreate() = default;

void CDlgCouponCreate::accept()
{
    const CouponIssue issue = IssueOf(m_companyId, m_value, m_firstDay, m_lastDay, m_remark);
    // Starts as true and is judged before batch.rc, so a missing connection gets its own message
    // instead of the batch error.
    bool connected = true;
    CouponBatchResult batch =
        CMemberService(this).GenerateCoupons(issue, m_prefix->text(), m_count->text().toInt(), m_draw, connected);
    if (!connected) {
        ShowMessageBox(QStringLiteral("连接服务器失败（可能是网速太慢）"), QStringLiteral("错误"), MB_OK);
        return;
    }
    if (batch.rc != 0) {
        // Nothing of the batch was stored; the entries stay for another try.
        ShowMessageBox(QStringLiteral("代金券生成失败，本次没有生成任何代金券：\r\n%1").arg(batch.error),
               QStringLiteral("生成失败"), MB_OK);
        return;
    }
    // The batch is stored by now. It moves into the member first because the export rows are built
    // from it and Batch() hands it out after the dialog has closed.
    m_batch = std::move(batch.vouchers);
    ExportTableToExcel(QStringLiteral("新生成代金券.xls"), QStringLiteral("新发行代金券"), CouponBatchHeaders(),
                       CouponBatchRows(m_batch));
    QDialog::accept();
}
