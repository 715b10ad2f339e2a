/*
 * Moves the current branch's five texts and a set of cfg.ini settings between storage and a page
 * of widgets, with CompanyInfoForm as the carrier in both directions. The page loads a form, shows
 * it, and on saving reads the widgets back into a new form for SaveCompanyInfo, which checks it,
 * writes the branch record if its texts changed, then writes cfg.ini. The free functions take the
 * form instead of widgets, so they can run without the page. The branch record is borrowed from
 * the session's cache, and the page holds it through a const pointer.
 */
#include "admin/syscompanyinfo.h"

#include "admin/libmanage.h"
#include "platform/msgbox.h"

#include "data/appcache.h"
#include "data/cfgini.h"
#include "admin/adminservice.h"
#include "data/records/records_org.h"
#include "data/text/textutil.h"
#include "platform/clock.h"
#include "shell/loggedinuser.h"
#include "shell/session.h"
#include "ui/fieldlimits.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {
// The same right is tested before a save and again when the holiday box is clicked.
constexpr int kRightSettings = 84;

// Falls back to today both for an empty text and for one that does not parse, so the date pickers
// get a valid day.
QDate StoredDay(const QString& text)
{
    if (text.isEmpty())
        return ClockNow().date();
    // Shown and saved again: the stored day itself, past 2038 too.
    const QDate day = DayOfDateText(text);
    return day.isValid() ? day : ClockNow().date();
}

QString Caption()
{
    return QStringLiteral("提示");
}
} // namespace

// Kept apart from the full load because a refused click on the holiday box rereads just these five
// values.
void LoadHolidaySettings(CompanyInfoForm& form)
{
    form.holidayUse = CfgHolidayUse();
    form.mode = CfgHolidayMode();
    form.from = StoredDay(CfgHolidayFrom());
    form.to = StoredDay(CfgHolidayTo());
    form.bkAdd = CfgHolidayBkAdd();
}

// With a null branch the five texts stay empty while the settings are still read, so the page can
// open without a current branch.
CompanyInfoForm LoadCompanyInfoForm(const BranchRec* branch)
{
    CompanyInfoForm form;
    if (branch) {
        form.name = branch->lb_strName;
        form.shortName = branch->lb_strShortName;
        form.addr = branch->lb_strAddr;
        form.linker = branch->lb_strLinker;
        form.phone = branch->lb_strPhone;
    }
    LoadHolidaySettings(form);
    form.shujia = CfgBookEditRequiresShelf();
    form.bkCls = CfgBookEditRequiresCategory();
    form.author = CfgBookEditRequiresAuthor();
    form.press = CfgBookEditRequiresPress();
    form.price = CfgBookEditRequiresPrice();
    return form;
}

// Collects every problem before returning, so the user sees them in one message. The test is for
// an empty string, so a field holding just spaces passes. A form with no address and no phone
// gives two lines.
QString CompanyFormProblems(const CompanyInfoForm& form)
{
    QString lines;
    if (form.name.isEmpty())
        lines += QStringLiteral("\r\n馆名不能为空，请填写真实的馆名\r\n");
    if (form.addr.isEmpty())
        lines += QStringLiteral("\r\n地址不能为空 请以 xxx省.xxx市.xxx区 的形式填写地址\r\n");
    if (form.linker.isEmpty())
        lines += QStringLiteral("\r\n联系人不能为空\r\n");
    if (form.phone.isEmpty())
        lines += QStringLiteral("\r\n电话非常重要，将会作为您馆的唯一标识，请认真填写\r\n");
    return lines;
}

// Has to cover the same five fields as CopyBranchTexts: a field copied but not compared would not
// be saved when it alone changed, and one compared but not copied would count as a change on every
// save.
bool BranchTextsDiffer(const CompanyInfoForm& form, const BranchRec& branch)
{
    return form.name != branch.lb_strName || form.shortName != branch.lb_strShortName ||
           form.addr != branch.lb_strAddr || form.linker != branch.lb_strLinker || form.phone != branch.lb_strPhone;
}

void CopyBranchTexts(const CompanyInfoForm& form, BranchRec& branch)
{
    branch.lb_strName = form.name;
    branch.lb_strShortName = form.shortName;
    branch.lb_strAddr = form.addr;
    branch.lb_strLinker = form.linker;
    branch.lb_strPhone = form.phone;
}

// Mode 1 with 0.5 gives 1, mode 1 with 1.5 stays 1.5, and mode 0 with 0.5 stays 0.5, since a
// multiple below one is allowed.
float AmountForUnit(int mode, float amount)
{
    return (mode == 1 && amount < 1.0f) ? 1.0f : amount;
}

// Each write stands to the left of "&& ok", so it runs even after an earlier one has failed. With
// the operands swapped, the first failure would skip the remaining keys. The result is true when
// all writes succeeded, and keys already written are not rolled back.
bool WriteCompanyInfoCfg(const CompanyInfoForm& form)
{
    bool ok = CfgWriteAppTitle(form.name);
    ok = CfgWriteAppUsrName(form.linker) && ok;
    ok = CfgWriteAppAddr(form.addr) && ok;
    ok = CfgWriteAppPhone(form.phone) && ok;
    ok = CfgWriteHolidayMode(form.mode) && ok;
    ok = CfgWriteHolidayFrom(form.from) && ok;
    ok = CfgWriteHolidayTo(form.to) && ok;
    ok = CfgWriteHolidayBkAdd(form.bkAdd) && ok;
    ok = CfgWriteHolidayUse(form.holidayUse) && ok;
    ok = CfgWriteBookEditRequiresShelf(form.shujia) && ok;
    ok = CfgWriteBookEditRequiresCategory(form.bkCls) && ok;
    ok = CfgWriteBookEditRequiresAuthor(form.author) && ok;
    ok = CfgWriteBookEditRequiresPress(form.press) && ok;
    ok = CfgWriteBookEditRequiresPrice(form.price) && ok;
    return ok;
}

// Each step returns its own result, so the caller can tell how far the save got. The branch record
// is written before the date range is checked, so BadRange and CfgFailed can follow a branch write
// that has already succeeded.
CompanySaveResult SaveCompanyInfo(const CompanyInfoForm& form, const BranchRec* branch,
                                  const BranchChangedHook& branchChanged)
{
    if (!HasRight(kRightSettings, true))
        return CompanySaveResult::NoRight;
    if (const QString problems = CompanyFormProblems(form); !problems.isEmpty()) {
        ShowMessageBox(problems, Caption(), MB_OK);
        return CompanySaveResult::FormProblems;
    }
    // Unchanged texts skip the server write and the hook, so a change to the settings alone goes
    // straight on to cfg.ini.
    if (!branch || BranchTextsDiffer(form, *branch)) {
        if (!branch)
            return CompanySaveResult::NoBranch;
        // The cached record takes the texts only once the server has them, so the two
        // never disagree after a failed write.
        BranchRec updated = *branch;
        // The edit goes into a copy, so fields the form does not carry keep their values and the
        // old record can be handed over beside the new one.
        CopyBranchTexts(form, updated);
        if (!CAdminService().SaveBranchTexts(*branch, updated, Caption()))
            return CompanySaveResult::BranchFailed;
        // The hook may be empty, as it is by default, and calling an empty std::function throws.
        if (branchChanged)
            branchChanged();
    }
    // The range counts only while the holiday raise is switched on. Equal days pass, which makes a
    // period of one day possible.
    if (form.holidayUse && form.to < form.from) {
        ShowMessageBox(QStringLiteral("开始时间晚于结束时间"), Caption(), MB_OK);
        return CompanySaveResult::BadRange;
    }
    if (!WriteCompanyInfoCfg(form)) {
        ShowMessageBox(QStringLiteral("系统参数保存失败"), Caption(), MB_OK | MB_ICONERROR);
        return CompanySaveResult::CfgFailed;
    }
    ShowMessageBox(QStringLiteral("保存成功"), Caption(), MB_OK);
    return CompanySaveResult::Saved;
}

namespace {
// The picker belongs to the given parent, which deletes it.
QDateEdit* MakePicker(QWidget* parent)
{
    auto* picker = new QDateEdit(parent);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setCalendarPopup(true);
    return picker;
}
} // namespace

// Builds the widgets, shows the stored values and connects the signals last. Widgets and layouts
// are owned by their Qt parents. m_branch points into the session's cache, is not freed here, and
// stays null when there is no cache or no current branch.
CDlgSysCompanyInfo::CDlgSysCompanyInfo(QWidget* parent, BranchChangedHook branchChanged)
    : QWidget(parent), m_branchChanged(std::move(branchChanged))
{
    ApplyWindowBackground(this);
    if (Session().HasCache()) {
        if (const BranchCache* cur = Session().Cache().GetCurBranch())
            m_branch = cur->branch.get();
    }

    m_name = new QLineEdit(this);
    m_shortName = new QLineEdit(this);
    m_addr = new QLineEdit(this);
    m_linker = new QLineEdit(this);
    m_phone = new QLineEdit(this);
    LimitBranchFields(m_name, m_shortName, m_linker, m_phone, m_addr);
    auto* info = new QGroupBox(QStringLiteral("书馆资料"), this);
    auto* infoGrid = new QGridLayout(info);
    // The labels are plain UTF-8 literals and are converted with fromUtf8 when the grid is filled.
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"书馆名称:", m_name}, {"书馆简称:", m_shortName}, {"地址:", m_addr},
        {"负责人:", m_linker}, {"联系电话:", m_phone}};
    int row = 0;
    for (const auto& [label, edit] : rows) {
        infoGrid->addWidget(new QLabel(QString::fromUtf8(label), info), row, 0, Qt::AlignRight);
        // The row advances here, after the label has used it, so label and field share one line.
        infoGrid->addWidget(edit, row++, 1);
    }

    auto* holiday = new QGroupBox(QStringLiteral("借书临时增加设置"), this);
    m_holidayUse = new QCheckBox(QStringLiteral("启用自:"), holiday);
    m_from = MakePicker(holiday);
    m_to = MakePicker(holiday);
    m_bkAdd = new QLineEdit(holiday);
    m_bkAdd->setMaximumWidth(80);
    m_mode = new QComboBox(holiday);
    // The position in the list is the stored mode: index 0 is the multiple, index 1 the number of
    // copies. Reordering these items would change the meaning of saved settings.
    m_mode->addItem(QStringLiteral("倍"));
    m_mode->addItem(QStringLiteral("本"));
    auto* holidayGrid = new QGridLayout(holiday);
    holidayGrid->addWidget(m_holidayUse, 0, 0);
    holidayGrid->addWidget(m_from, 0, 1);
    holidayGrid->addWidget(new QLabel(QStringLiteral("至"), holiday), 0, 2);
    holidayGrid->addWidget(m_to, 0, 3);
    holidayGrid->addWidget(new QLabel(QStringLiteral("临时增加:"), holiday), 1, 0, Qt::AlignRight);
    holidayGrid->addWidget(m_bkAdd, 1, 1);
    holidayGrid->addWidget(m_mode, 1, 2);

    auto* required = new QGroupBox(QStringLiteral("图书信息必填项"), this);
    m_shujia = new QCheckBox(QStringLiteral("书架"), required);
    m_bkCls = new QCheckBox(QStringLiteral("分类"), required);
    m_author = new QCheckBox(QStringLiteral("作者"), required);
    m_press = new QCheckBox(QStringLiteral("出版社"), required);
    m_price = new QCheckBox(QStringLiteral("价格"), required);
    auto* requiredRow = new QHBoxLayout(required);
    for (QCheckBox* box : {m_shujia, m_bkCls, m_author, m_press, m_price})
        requiredRow->addWidget(box);
    requiredRow->addStretch(1);

    auto* save = new QPushButton(QStringLiteral("保存"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(holiday);
    layout->addWidget(required);
    layout->addStretch(1);
    layout->addLayout(buttons);

    ShowForm(LoadCompanyInfoForm(m_branch));

    connect(save, &QPushButton::clicked, this, [this] { Save(); });
    // clicked and activated are emitted for the user's actions and not for setChecked or
    // setCurrentIndex, so ShowForm and the reset in OnHolidayClicked do not set off these
    // handlers.
    connect(m_holidayUse, &QCheckBox::clicked, this, [this] { OnHolidayClicked(); });
    connect(m_mode, qOverload<int>(&QComboBox::activated), this, [this] { OnUnitChanged(); });
}

// A fresh snapshot of the widgets, including disabled ones, so holiday values are carried along
// even while the raise is off.
CompanyInfoForm CDlgSysCompanyInfo::Form() const
{
    CompanyInfoForm form;
    form.name = m_name->text();
    form.shortName = m_shortName->text();
    form.addr = m_addr->text();
    form.linker = m_linker->text();
    form.phone = m_phone->text();
    form.holidayUse = m_holidayUse->isChecked();
    form.from = m_from->date();
    form.to = m_to->date();
    form.bkAdd = TextToFloatW(m_bkAdd->text());
    form.mode = m_mode->currentIndex();
    form.shujia = m_shujia->isChecked();
    form.bkCls = m_bkCls->isChecked();
    form.author = m_author->isChecked();
    form.press = m_press->isChecked();
    form.price = m_price->isChecked();
    return form;
}

void CDlgSysCompanyInfo::ShowForm(const CompanyInfoForm& form)
{
    m_name->setText(form.name);
    m_shortName->setText(form.shortName);
    m_addr->setText(form.addr);
    m_linker->setText(form.linker);
    m_phone->setText(form.phone);
    m_holidayUse->setChecked(form.holidayUse);
    m_from->setDate(form.from);
    m_to->setDate(form.to);
    // QString::number writes up to six significant digits, so a float such as 0.1 shows as "0.1"
    // without its rounding tail.
    m_bkAdd->setText(QString::number(form.bkAdd));
    // A stored mode outside the list leaves no unit chosen.
    m_mode->setCurrentIndex(form.mode >= 0 && form.mode < m_mode->count() ? form.mode : -1);
    m_shujia->setChecked(form.shujia);
    m_bkCls->setChecked(form.bkCls);
    m_author->setChecked(form.author);
    m_press->setChecked(form.press);
    m_price->setChecked(form.price);
    EnableHolidayControls(form.holidayUse);
}

void CDlgSysCompanyInfo::EnableHolidayControls(bool on)
{
    m_from->setEnabled(on);
    m_to->setEnabled(on);
    m_bkAdd->setEnabled(on);
    m_mode->setEnabled(on);
}

// The box has already changed when this runs, so its new state decides whether the other holiday
// controls are enabled.
void CDlgSysCompanyInfo::OnHolidayClicked()
{
    if (HasRight(kRightSettings, true)) {
        EnableHolidayControls(m_holidayUse->isChecked());
        return;
    }
    // Refused: the holiday controls go back to what cfg.ini holds, which undoes the click.
    CompanyInfoForm stored = Form();
    // Starts from the page's current values and replaces the holiday part. Just that part is put
    // back, so unsaved edits in the other fields survive a refusal.
    LoadHolidaySettings(stored);
    m_holidayUse->setChecked(stored.holidayUse);
    m_from->setDate(stored.from);
    m_to->setDate(stored.to);
    m_bkAdd->setText(QString::number(stored.bkAdd));
    m_mode->setCurrentIndex(stored.mode >= 0 && stored.mode < m_mode->count() ? stored.mode : -1);
    EnableHolidayControls(stored.holidayUse);
}

void CDlgSysCompanyInfo::OnUnitChanged()
{
    const float amount = TextToFloatW(m_bkAdd->text());
    const float adjusted = AmountForUnit(m_mode->currentIndex(), amount);
    // The field is rewritten only when the amount was raised, which leaves the user's own spelling
    // of a number alone.
    if (adjusted != amount)
        m_bkAdd->setText(QString::number(adjusted));
}

CompanySaveResult CDlgSysCompanyInfo::Save()
{
    // A raise that is not a number is refused, not stored as 0.
    double raise = 0;
    // The number check applies while the field is enabled; with the holiday raise off, its text
    // does not block the save. The parsed value serves as a test here, and Form() reads the field
    // again.
    if (m_bkAdd->isEnabled() && !ReadNumberField(m_bkAdd, raise, QStringLiteral("提示")))
        return CompanySaveResult::FormProblems;
    return SaveCompanyInfo(Form(), m_branch, m_branchChanged);
}
