/*
 * Shows one card type as a form and saves it once it passes the checks. The constructor fills the
 * fields from the given record or from a new type's defaults. On OK, accept starts again from the
 * same source, lets ReadForm lay the field values over it, runs CardTypeProblems and hands the
 * outcome to CMemberService. A failure at any of these steps leaves the dialog open with the input
 * in place.
 */
#include "members/cards/dlgbkcardclsedit.h"

#include "data/appcache.h"
#include "members/cards/cardtypelogic.h"
#include "members/memberservice.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/fieldlimits.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

QLineEdit* NumberEdit(double value, QWidget* parent)
{
    return new QLineEdit(QString::number(value), parent);
}

// The row is created without a parent; the form layout takes it over in addRow. The unit label
// shares the field's parent so that both sit in the same window.
QLayout* WithUnit(QWidget* field, const QString& unit)
{
    auto* row = new QHBoxLayout;
    row->addWidget(field);
    row->addWidget(new QLabel(unit, field->parentWidget()));
    return row;
}

} // namespace

CDlgBKCardClsEdit::CDlgBKCardClsEdit(CardTypeRec* rec, QWidget* parent) : QDialog(parent), m_rec(rec)
{
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    const int branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    // A copy, so filling the form never touches the cached record.
    const CardTypeRec r = rec ? *rec : NewCardTypeDefaults(companyId, branchId);
    setWindowTitle(QStringLiteral("书卡类型编辑"));
    ApplyWindowBackground(this);
    m_name = new QLineEdit(r.mt_strName, this);
    LimitToColumn(m_name, "MemType", "mt_strName");
    m_months = NumberEdit(r.mt_uYouXiaoQi, this);
    m_deposit = NumberEdit(r.mt_uYajin, this);
    m_fee = NumberEdit(r.mt_uHuifei, this);
    m_mode = new QComboBox(this);
    for (const char16_t* text : {u"包月", u"次卡", u"馆内阅读", u"赠送卡"})
        m_mode->addItem(QString::fromUtf16(text));
    // The list position is itself the stored mode, here and in ReadForm, so the order of the
    // entries above must not change. Position 1, for example, is the mode for which
    // CardTypeUsesTimes enables the number of uses.
    m_mode->setCurrentIndex(r.mt_uShouFeiMode);
    m_rent = NumberEdit(r.mt_dFeiYong, this);
    m_times = NumberEdit(r.mt_uTimes, this);
    m_surcharge = NumberEdit(r.mt_dChaoQiJs, this);
    m_count = NumberEdit(r.mt_uChiShuCount, this);
    m_renew = NumberEdit(r.mt_uRenewTimes, this);
    m_days = NumberEdit(r.mt_uChiShuDay, this);
    m_fine = NumberEdit(r.mt_dLostBei, this);
    m_holiday = new QCheckBox(QStringLiteral("可临时调整持书量"), this);
    m_holiday->setChecked(r.mt_uHoliday != 0);
    m_discount = NumberEdit(r.mt_fZheKou, this);
    // Set once by hand, because the mode was chosen before the signal below was connected.
    m_times->setEnabled(CardTypeUsesTimes(m_mode->currentIndex()));
    connect(m_mode, &QComboBox::currentIndexChanged, this,
            [this](int mode) { m_times->setEnabled(CardTypeUsesTimes(mode)); });

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("类型名称:"), m_name);
    form->addRow(QStringLiteral("有效期:"), WithUnit(m_months, QStringLiteral("个月")));
    form->addRow(QStringLiteral("押金:"), m_deposit);
    form->addRow(QStringLiteral("会费:"), m_fee);
    form->addRow(QStringLiteral("借阅模式:"), m_mode);
    form->addRow(QStringLiteral("借阅费用:"), WithUnit(m_rent, QStringLiteral("元/本/天")));
    form->addRow(QStringLiteral("次数:"), m_times);
    form->addRow(QStringLiteral("逾期加收:"), WithUnit(m_surcharge, QStringLiteral("元/本/天")));
    form->addRow(QStringLiteral("持书数量:"), m_count);
    form->addRow(QStringLiteral("续借次数:"), m_renew);
    form->addRow(QStringLiteral("持书时长:"), WithUnit(m_days, QStringLiteral("天")));
    form->addRow(QStringLiteral("逾期罚金:"), WithUnit(m_fine, QStringLiteral("倍")));
    form->addRow(QString(), m_holiday);
    form->addRow(QStringLiteral("购书折扣:"), m_discount);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgBKCardClsEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgBKCardClsEdit::reject);
    form->addRow(buttons);
}

CDlgBKCardClsEdit::~CDlgBKCardClsEdit() = default;

int CDlgBKCardClsEdit::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Reads the fields from top to bottom and stops at the first one that cannot be read. The record
// is written only after all of them were read, so a false return leaves it as it came in.
bool CDlgBKCardClsEdit::ReadForm(CardTypeRec& r)
{
    struct Field {
        QLineEdit* edit;
        const char* money = nullptr; // the name of an amount, read to the cent
        double value = 0;
    };
    // The order is tied to the indexes 0 to 10 used below: a field inserted in the middle shifts
    // every index after it. The number of uses is read even while its field is disabled.
    Field fields[] = {{m_months}, {m_deposit, "押金"}, {m_fee, "会费"}, {m_rent, "借阅费用"},  {m_times},
                      {m_surcharge, "逾期加收"}, {m_count}, {m_renew}, {m_days}, {m_fine}, {m_discount}};
    for (Field& f : fields) {
        Money amount;
        if (f.money ? !ReadMoneyField(f.edit, QString::fromUtf8(f.money), amount, kTipCaption)
                    : !ReadNumberField(f.edit, f.value, kTipCaption))
            return false;
        // Exact cents into the form's number: the fields below take it as the records hold it.
        if (f.money)
            f.value = static_cast<double>(amount.Cents()) / 100.0;
    }
    r.mt_strName = m_name->text();
    r.mt_uYouXiaoQi = static_cast<int>(fields[0].value);
    r.mt_uYajin = static_cast<int>(fields[1].value);
    r.mt_uHuifei = static_cast<int>(fields[2].value);
    r.mt_dFeiYong = static_cast<float>(fields[3].value);
    r.mt_uTimes = static_cast<int>(fields[4].value);
    r.mt_dChaoQiJs = static_cast<float>(fields[5].value);
    r.mt_uChiShuCount = static_cast<int>(fields[6].value);
    r.mt_uRenewTimes = static_cast<int>(fields[7].value);
    r.mt_uChiShuDay = static_cast<int>(fields[8].value);
    r.mt_dLostBei = static_cast<float>(fields[9].value);
    r.mt_fZheKou = static_cast<float>(fields[10].value);
    r.mt_uShouFeiMode = m_mode->currentIndex();
    r.mt_uHoliday = m_holiday->isChecked() ? 1 : 0;
    // The form has no field for this value, so each save writes 0 whatever the record held before.
    r.mt_uChiShuXz = 0;
    return true;
}

void CDlgBKCardClsEdit::accept()
{
    const int companyId = Session().HasCache() ? Session().Cache().companyId : 0;
    const int branchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    // Starting from the existing record keeps what the form does not show, such as mt_uId, which
    // identifies the type.
    CardTypeRec r = m_rec ? *m_rec : NewCardTypeDefaults(companyId, branchId);
    if (!ReadForm(r))
        return;
    const QStringList problems = CardTypeProblems(r);
    if (!problems.isEmpty()) {
        ShowMessageBox(problems.join(QLatin1Char('\n')), kTipCaption, MB_OK);
        return;
    }
    // Company, branch and operator come from the session at the moment of saving, for an edited
    // type as well as for a new one.
    r.mt_uCompId = companyId;
    r.mt_uLibId = branchId;
    r.uOperId = Session().User().uTeacherId;
    bool done = false;
    // Success is told by done, not by the pointer. The pointer is the cached record, which for a
    // new type becomes the one Saved returns.
    CardTypeRec* cached = CMemberService(this).SaveCardType(m_rec, r, done);
    if (!done)
        return;
    if (!m_rec)
        m_saved = cached;
    // A cached record keeps its object and takes the values; a caller's copy takes them too.
    else if (cached != m_rec)
        *m_rec = r;
    // Only the base call closes the dialog; DoModal then answers IDOK.
    QDialog::accept();
}
