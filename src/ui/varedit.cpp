/*
 * Asks for one name in a modal dialog whose texts depend on the kind of list. RunVarEdit puts the
 * name into the dialog's public member, showing the dialog copies it into the field, and OK copies
 * the field back for RunVarEdit to hand on. The number goes the same way through a hidden field.
 * Storing the name is left to the caller.
 */
#include "ui/varedit.h"

#include "ui/fieldlimits.h"

#include "ui/qtdialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <array>

namespace {
struct KindRow {
    const char* codeLabel;
    const char* nameLabel;
    const char* listName;
};

// The position is the kind: 0 is the first row, 6 the last. A row moved or inserted shifts the
// texts of the kinds after it.
constexpr std::array<KindRow, 7> kKinds{{
    {"馆藏类型编号:", "馆藏类型名称:", "馆藏类型"},
    {"出版周期编号", "出版周期名称", "出版周期"},
    {"书刊语言编号:", "书刊语言名称:", "书刊语言"},
    {"附件类型编号:", "附件类型名称:", "附件类型"},
    {"载体形态编号:", "载体形态名称:", "载体形态"},
    {"版次编号", "出版版次", "出版版次"},
    {"科目编号", "科目名称", "科目"},
}};
} // namespace

VarEditKindTexts VarEditTextsOfKind(int kind)
{
    // Tested while still signed, so that -1 is refused here and not turned into a huge index by
    // the cast below; 7 is refused as well.
    if (kind < 0 || kind >= static_cast<int>(kKinds.size()))
        return {};
    const KindRow& row = kKinds[static_cast<std::size_t>(kind)];
    return {QString::fromUtf8(row.codeLabel), QString::fromUtf8(row.nameLabel), QString::fromUtf8(row.listName)};
}

QString VarEditCaption(int kind, bool isNew)
{
    return (isNew ? QStringLiteral("新增") : QStringLiteral("修改")) + VarEditTextsOfKind(kind).listName;
}

CDlgVarEdit::CDlgVarEdit(int kind, bool isNew, QWidget* parent) : QDialog(parent), m_nKind(kind), m_bNew(isNew)
{
    ApplyWindowBackground(this);
    setWindowTitle(QStringLiteral("参数"));

    const VarEditKindTexts texts = VarEditTextsOfKind(kind);
    m_codeLabel = new QLabel(texts.codeLabel, this);
    m_codeEdit = new QLineEdit(this);
    m_nameLabel = new QLabel(texts.nameLabel, this);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setMinimumWidth(200);
    // The code is numbered by the store; the field stays out of sight.
    m_codeLabel->hide();
    m_codeEdit->hide();
    m_codeEdit->setEnabled(false);

    auto* grid = new QGridLayout;
    grid->addWidget(m_codeLabel, 0, 0);
    grid->addWidget(m_codeEdit, 0, 1);
    grid->addWidget(m_nameLabel, 1, 0);
    grid->addWidget(m_nameEdit, 1, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgVarEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgVarEdit::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 12);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(buttons);
}

void CDlgVarEdit::LoadFields()
{
    // The caller presets the name between construction and opening.
    setWindowTitle(VarEditCaption(m_nKind, m_bNew));
    m_nameEdit->setText(m_strName);
    m_codeEdit->setText(QString::number(m_nCode));
}

void CDlgVarEdit::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // loading then would overwrite what the user has typed.
    if (!event->spontaneous())
        LoadFields();
    QDialog::showEvent(event);
}

void CDlgVarEdit::accept()
{
    double code = 0;
    // The hidden field holds the number LoadFields wrote, which is 0 under RunVarEdit. If reading
    // it fails, the dialog stays open and both members keep their values.
    if (!ReadNumberField(m_codeEdit, code, QStringLiteral("提示")))
        return;
    m_strName = m_nameEdit->text();
    m_nCode = static_cast<int>(code);
    QDialog::accept();
}

bool RunVarEdit(int kind, bool isNew, QString& name, QWidget* parent)
{
    CDlgVarEdit dlg(kind, isNew, parent);
    dlg.m_strName = name;
    // On cancel the caller's name is left as it was.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    name = dlg.m_strName;
    return true;
}
