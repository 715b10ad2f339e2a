/*
 * Renews a membership card: the dialog turns a number of periods into a new expiry and an amount,
 * and the command around it checks, pays and stores. CardRenewalCommand::Run asks for the right
 * and the refusal rules first, then lets the dialog stage its choice on a copy of the card. After
 * OK, that copy goes into a CCardRenewalAct together with a basis taken from the untouched cached
 * card, and CMemberService runs it. Inside the dialog, m_base is the day the renewal counts from,
 * and expiry and amount are derived again whenever the periods change.
 */
#include "members/cards/dlgbkcardxuqi.h"

#include "data/appcache.h"
#include "data/cfgini.h"
#include "data/payment.h"
#include "data/records/records_money.h"
#include "data/text/textutil.h"
#include "members/members/memberform.h"
#include "members/memberservice.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "shell/businessact.h"
#include "shell/loggedinuser.h"
#include "shell/session.h"
#include "ui/qtdialogs.h"
#include "ui/fieldlimits.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace {

// Upper end of the periods field; a type of 12 months can thus be renewed by at most 1200 months
// at once.
constexpr int kMaxPeriods = 100;

// Null for no card, no cache or an unknown type. The dialog then shows a fee and length of 0 and
// stages nothing on OK.
const CardTypeRec* CachedTypeOf(const MemberCardRec* card)
{
    return card && Session().HasCache() ? Session().Cache().FindCurBranchCardType(card->uTypeId) : nullptr;
}

} // namespace

CDlgBKCardXuQi::CDlgBKCardXuQi(MemberCardRec* card, QWidget* parent)
    : CDlgBKCardXuQi(card, CachedTypeOf(card), parent)
{
}

CDlgBKCardXuQi::CDlgBKCardXuQi(MemberCardRec* card, const CardTypeRec* type, QWidget* parent)
    : QDialog(parent), m_card(card), m_type(type)
{
    // Build creates the widgets that Recompute reads and fills, so it comes first. The signal is
    // connected last, so setting up the spin box does not trigger a computation; the first one is
    // the direct call, which may ask its question before the dialog is shown.
    Build();
    Recompute();
    connect(m_periods, &QSpinBox::valueChanged, this, &CDlgBKCardXuQi::Recompute);
}

void CDlgBKCardXuQi::Build()
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("会员续期"));
    const int fee = m_type ? m_type->mt_uHuifei : 0;
    const int months = m_type ? m_type->mt_uYouXiaoQi : 0;
    // A card without an expiry is renewed from today.
    const bool hasExpiry = m_card && !m_card->strExpDate.isEmpty();
    // The base is computed on and stored: the expiry's own day, past 2038 too.
    m_base = hasExpiry ? DayOfDateText(m_card->strExpDate) : ClockNow().date();

    m_baseLabel = new QLabel(m_base.toString(kDayFormat), this);
    m_teacher = new QComboBox(this);
    // If the teachers cannot be loaded the list stays empty and findData gives -1. The same
    // happens when the card's sales teacher is not in the list; nobody is selected then, and
    // accept() stages teacher 0.
    if (EnsureTeachersLoaded(Session()))
        for (const auto& [id, teacher] : Session().Cache().teachers)
            m_teacher->addItem(teacher->strName, teacher->uTeacherId);
    m_teacher->setCurrentIndex(m_card ? m_teacher->findData(m_card->uSaleTeacher) : -1);
    m_periods = new QSpinBox(this);
    m_periods->setRange(1, kMaxPeriods);
    m_periods->setValue(1);
    m_amount = new QSpinBox(this);
    m_amount->setRange(0, std::numeric_limits<int>::max());
    LimitToMoney(m_amount);
    m_expiry = new QDateEdit(this);
    m_expiry->setCalendarPopup(true);
    m_expiry->setDisplayFormat(kDayFormat);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("会员卡号:"), new QLabel(m_card ? m_card->strMemCId : QString(), this));
    form->addRow(QStringLiteral("会员姓名:"), new QLabel(m_card ? m_card->strMemName : QString(), this));
    form->addRow(QStringLiteral("书卡类型:"), new QLabel(m_card ? m_card->strTpName : QString(), this));
    form->addRow(QStringLiteral("会费标准:"), new QLabel(QString::number(fee), this));
    form->addRow(QStringLiteral("注册时间:"), new QLabel(m_card ? m_card->strAddDate : QString(), this));
    form->addRow(QStringLiteral("每期时间:"), new QLabel(QStringLiteral("%1个月").arg(months), this));
    form->addRow(QStringLiteral("本期到期:"), m_baseLabel);
    form->addRow(QStringLiteral("续期促成:"), m_teacher);
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(m_periods, 1);
    periodRow->addWidget(new QLabel(QStringLiteral("期"), this));
    form->addRow(QStringLiteral("续:"), periodRow);
    form->addRow(QStringLiteral("续费金额:"), m_amount);
    form->addRow(QStringLiteral("续期到期:"), m_expiry);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this));
}

void CDlgBKCardXuQi::Recompute()
{
    const int periods = m_periods->value();
    if (m_card && RenewalLongExpired(m_card->strExpDate, ClockNow(), CfgWarningExpDays()) &&
        ShowMessageBox(QStringLiteral("过期时间太长，是否从今天开始续期？"), QStringLiteral("提示"), MB_YESNO | MB_ICONQUESTION) ==
            IDYES) {
        m_base = ClockNow().date();
        m_baseLabel->setText(m_base.toString(kDayFormat));
    }
    // With a type of 12 months and 2 periods, the expiry is computed from m_base and 24 months.
    m_expiry->setDate(RenewalExpiry(m_base, Months()));
    // Replaces whatever was typed into the amount, so a special price has to be entered after the
    // periods are chosen.
    m_amount->setValue(m_type ? RenewalFee(*m_type, periods) : 0);
}

int CDlgBKCardXuQi::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Can differ from RenewalFee, since the field is editable; this is the amount Run hands to the
// payment.
int CDlgBKCardXuQi::Amount() const
{
    return m_amount->value();
}

int CDlgBKCardXuQi::Months() const
{
    const int months = m_type ? m_type->mt_uYouXiaoQi : 0;
    // Multiplied in 64 bits and capped: 30,000,000 months times 100 periods is 3,000,000,000,
    // beyond an int, and gives 2,147,483,647 instead of wrapping negative.
    return static_cast<int>(std::min<qint64>(static_cast<qint64>(months) * m_periods->value(), std::numeric_limits<int>::max()));
}

void CDlgBKCardXuQi::accept()
{
    // A renewal past the last day the expiry column holds would store a shorter card.
    if (!StorableExpiry(RenewalExpiry(m_base, Months()).toString(kDayFormat))) {
        ShowMessageBox(ExpiryOutOfRangeText(Months()), QStringLiteral("提示"), MB_OK);
        // The dialog stays open with nothing staged, so the user can choose fewer periods.
        return;
    }
    // Staged before the dialog closes, so the caller finds the new values in its card as soon as
    // DoModal returns. A cancelled dialog leaves the card as it was.
    if (m_card && m_type)
        // The teacher shown is the one credited, the preselected sales teacher included.
        StageCardRenewal(*m_card, *m_type, m_periods->value(), m_expiry->date(),
                         m_teacher->currentIndex() >= 0 ? m_teacher->currentData().toInt() : 0);
    QDialog::accept();
}

// ---- the command ----

bool CardRenewalCommand::Run(MemberCardRec& card, QWidget* parent)
{
    if (!Session().HasCache() || !HasRight(kRightCardRenew, true))
        return false;
    const CardTypeRec* type = Session().Cache().FindCurBranchCardType(card.uTypeId);
    // The type is passed on even when null, and CardRenewalRefusal has to refuse that case: the
    // code below dereferences it.
    const RenewalRefusal refusal = CardRenewalRefusal(card, type);
    if (refusal.Any()) {
        ShowMessageBox(refusal.text, refusal.caption, MB_OK);
        return false;
    }
    // The dialog stages on a copy: the cached card changes only after the commit.
    MemberCardRec staged = card;
    CDlgBKCardXuQi dlg(&staged, type, parent);
    // The dialog object outlives its closing, so periods and amount can still be read from it
    // further down.
    if (runDialog(dlg) != IDOK)
        return false;
    // Looked up after the dialog has closed, so it is the member cached at that moment; the act
    // takes a reference and needs one that exists.
    const MemberRec* member = Session().Cache().FindCurBranchMember(card.uMemId);
    if (!member) {
        ShowMessageBox(QStringLiteral("没有找到对应的会员资料"), QStringLiteral("续期失败"), MB_OK);
        return false;
    }
    // The basis is built from card, not from staged, because staged already carries the new expiry
    // while the basis needs the card as it stood before.
    CCardRenewalAct act(staged, RenewalBasisOf(card, *type, dlg.PeriodsSpin()->value()), *member, dlg.Amount());
    const ActResult result = CMemberService(parent).RunQuietly(act);
    // Outcomes are told apart in order: a refusal is shown the common way, while failures to
    // connect or to write get this command's own captions and texts. What is left gives just the
    // result's success or failure.
    if (result.refused)
        return ShowActResult(result);
    if (result.step == ActStep::Connect) {
        ShowMessageBox(result.message.text, QStringLiteral("错误"), MB_OK);
        return false;
    }
    if (result.step == ActStep::Write) {
        // The store's reason (a short balance, say) follows on its own line.
        const CardStepFailure& failure = act.Failure();
        // Without a reason from the store, the message is this one line alone.
        const QString failed = QStringLiteral("续期失败");
        ShowMessageBox(failure.text.isEmpty() ? failed : failed + QStringLiteral("\r\n") + failure.text, failure.caption, MB_OK);
        return false;
    }
    return result.Ok();
}

// The flow the card list installs for its Renew entry. A fresh command runs the real dialog; a
// test can set runDialog on a command of its own.
bool RenewListedCard(MemberCardRec& card, QWidget* page)
{
    return CardRenewalCommand().Run(card, page);
}
