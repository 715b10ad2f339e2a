/*
 * Carries the reminder settings between cfg.ini and a form, with ReminderSettings as the one value
 * passed in both directions. The constructor builds the fields and fills them through
 * LoadReminderSettings and ShowSettings; the save button runs Save, which collects the fields with
 * Form and hands them to SaveReminderSettings. The thresholds held in line edits travel as plain
 * text and are not parsed on the way, while expDays is a number. Nothing reaches the settings file
 * until the button is pressed.
 */
#include "admin/basewarnings.h"

#include "data/cfgini.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "ui/qtdialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

ReminderSettings LoadReminderSettings()
{
    ReminderSettings s;
    s.mem = CfgWarningMemForSettings();
    s.birth = CfgWarningBirthForSettings();
    s.book = CfgWarningBookForSettings();
    s.bkKuCun = CfgWarningBkKuCunForSettings();
    s.ciKa = CfgWarningCiKaForSettings();
    s.expDays = CfgWarningExpDays();
    s.keShiLeft = CfgWarningKeShiLeftForSettings();
    s.boot = CfgWarningBootOn();
    return s;
}

bool SaveReminderSettings(const ReminderSettings& s)
{
    // Each write stands to the left of "&& ok", so it runs even when an earlier one has failed. If
    // the book write fails, ok becomes false, yet mem and the keys after it are still written and
    // the result stays false. With the operands swapped, the first failure would skip the
    // remaining writes.
    bool ok = CfgWriteWarningBirth(s.birth);
    ok = CfgWriteWarningBook(s.book) && ok;
    ok = CfgWriteWarningMem(s.mem) && ok;
    ok = CfgWriteWarningCiKa(s.ciKa) && ok;
    ok = CfgWriteWarningBkKuCun(s.bkKuCun) && ok;
    ok = CfgWriteWarningBoot(s.boot) && ok;
    ok = CfgWriteWarningKeShiLeft(s.keShiLeft) && ok;
    ok = CfgWriteWarningExpDays(s.expDays) && ok;
    return ok;
}

namespace {
void AddRow(QGridLayout* grid, int row, const QString& before, QWidget* field, const QString& after)
{
    // The labels get the field's own parent, because the grid is not yet attached to a widget
    // while the rows are added.
    QWidget* page = field->parentWidget();
    grid->addWidget(new QLabel(before, page), row, 0, Qt::AlignRight);
    grid->addWidget(field, row, 1);
    grid->addWidget(new QLabel(after, page), row, 2);
}

QLineEdit* MakeEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setMaximumWidth(80);
    return edit;
}
} // namespace

CDlgBaseWarnings::CDlgBaseWarnings(QWidget* parent) : QWidget(parent)
{
    ApplyWindowBackground(this);
    m_mem = MakeEdit(this);
    m_birth = MakeEdit(this);
    m_book = MakeEdit(this);
    m_bkKuCun = MakeEdit(this);
    m_ciKa = MakeEdit(this);
    m_expDays = new QSpinBox(this);
    // A QSpinBox covers 0 to 99 by default and clamps what it is given: a stored 365 would show as
    // 99 and be written back as 99 on the next save. The full int range shows the stored number
    // unchanged.
    m_expDays->setRange(INT_MIN, INT_MAX);
    m_expDays->setMaximumWidth(80);
    m_keShiLeft = MakeEdit(this);
    m_boot = new QCheckBox(QStringLiteral("软件启动时提醒"), this);
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    connect(save, &QPushButton::clicked, this, &CDlgBaseWarnings::Save);

    auto* grid = new QGridLayout;
    const QString days = QStringLiteral("天提醒");
    AddRow(grid, 0, QStringLiteral("会员到期前"), m_mem, days);
    AddRow(grid, 1, QStringLiteral("会员生日前"), m_birth, days);
    AddRow(grid, 2, QStringLiteral("图书到期前"), m_book, days);
    AddRow(grid, 3, QStringLiteral("图书库存低于"), m_bkKuCun, QStringLiteral("本提醒"));
    AddRow(grid, 4, QStringLiteral("次卡低于"), m_ciKa, QStringLiteral("次时提醒"));
    AddRow(grid, 5, QStringLiteral("书卡续期时超过"), m_expDays, days);
    AddRow(grid, 6, QStringLiteral("课时数低于"), m_keShiLeft, QStringLiteral("次时提醒"));
    grid->addWidget(m_boot, 7, 1, 1, 2);
    // Column 3 holds nothing and takes the spare width, which keeps labels and fields together on
    // the left.
    grid->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Has to come after the fields are created, since ShowSettings uses every field pointer.
    ShowSettings(LoadReminderSettings());
}

ReminderSettings CDlgBaseWarnings::Form() const
{
    ReminderSettings s;
    s.mem = m_mem->text();
    s.birth = m_birth->text();
    s.book = m_book->text();
    s.bkKuCun = m_bkKuCun->text();
    s.ciKa = m_ciKa->text();
    s.expDays = m_expDays->value();
    s.keShiLeft = m_keShiLeft->text();
    s.boot = m_boot->isChecked();
    return s;
}

void CDlgBaseWarnings::ShowSettings(const ReminderSettings& s)
{
    m_mem->setText(s.mem);
    m_birth->setText(s.birth);
    m_book->setText(s.book);
    m_bkKuCun->setText(s.bkKuCun);
    m_ciKa->setText(s.ciKa);
    m_expDays->setValue(s.expDays);
    m_keShiLeft->setText(s.keShiLeft);
    m_boot->setChecked(s.boot);
}

void CDlgBaseWarnings::Save()
{
    // A settings file that cannot be written must not be reported as saved.
    if (!SaveReminderSettings(Form())) {
        ShowMessageBox(QStringLiteral("提醒设置保存失败"), QStringLiteral("提示"), MB_OK | MB_ICONERROR);
        return;
    }
    ShowMessageBox(QStringLiteral("提醒设置保存成功，下次将按照新设置参数提醒您！"), QStringLiteral("提示"), MB_OK);
}
