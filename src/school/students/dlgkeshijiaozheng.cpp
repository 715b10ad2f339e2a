/*
 * Takes the lessons to add to a student's bought and given counts and shows the corrected total
 * while they are typed. The figures and the refusals belong to m_logic: the edit handlers turn
 * text into a number, pass it in and redraw, and accept() asks it for a last refusal. SetCurrent()
 * must run before the dialog is used, since the constructor starts from zeros.
 */
#include "school/students/dlgkeshijiaozheng.h"

#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "school/students/clsmemdialogparts.h"
#include "ui/qtdialogs.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// A typed count: empty is 0; a lone "-" waits for its digits (null).
std::optional<int> TypedCount(const QString& text)
{
    const QString t = text.trimmed();
    if (t == QStringLiteral("-"))
        return std::nullopt;
    return t.isEmpty() ? 0 : StrictAtoiW(t);
}
} // namespace

CDlgKeShiJiaoZheng::CDlgKeShiJiaoZheng(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("课时矫正"));
    ApplyWindowBackground(this);
    // Redraw() and the accessors dereference the optional unchecked, so it must hold a value from
    // the start.
    m_logic.emplace(0, 0, 0);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("校正后总课时:"), m_editTotal = ShownText(this));
    form->addRow(QStringLiteral("课时增加:"), m_editAdded = new QLineEdit(this));
    form->addRow(QStringLiteral("赠送课时:"), m_editGiven = new QLineEdit(this));
    form->addRow(QStringLiteral("矫正原因:"), m_editReason = new QLineEdit(this));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this));
    // textEdited fires for typing but not for setText() or clear(), so Refused() and SetCurrent()
    // can change the fields without entering these handlers again.
    connect(m_editAdded, &QLineEdit::textEdited, this, &CDlgKeShiJiaoZheng::OnAddedEdited);
    connect(m_editGiven, &QLineEdit::textEdited, this, &CDlgKeShiJiaoZheng::OnGivenEdited);
    Redraw();
}

void CDlgKeShiJiaoZheng::SetCurrent(int total, int consumed, int given)
{
    // A new object drops the additions entered before, so both fields are emptied to match it.
    m_logic.emplace(total, consumed, given);
    m_editAdded->clear();
    m_editGiven->clear();
    Redraw();
}

void CDlgKeShiJiaoZheng::OnAddedEdited(const QString& text)
{
    const std::optional<int> n = TypedCount(text);
    if (!n)
        return;
    const QString refusal = m_logic->SetAdded(*n);
    if (!refusal.isEmpty())
        Refused(m_editAdded, refusal);
    Redraw();
}

void CDlgKeShiJiaoZheng::OnGivenEdited(const QString& text)
{
    const std::optional<int> n = TypedCount(text);
    if (!n)
        return;
    const QString refusal = m_logic->SetGivenAdded(*n);
    if (!refusal.isEmpty())
        Refused(m_editGiven, refusal);
    Redraw();
}

// The field being typed in keeps its text; only a refused value is put back to 0, selected
// so that the next key replaces it.
void CDlgKeShiJiaoZheng::Refused(QLineEdit* field, const QString& refusal)
{
    ShowMessageBox(refusal, QStringLiteral("提示"), MB_OK);
    field->setText(QStringLiteral("0"));
    field->selectAll();
}

void CDlgKeShiJiaoZheng::Redraw()
{
    m_editTotal->setText(QString::number(m_logic->CorrectedTotal()));
}

void CDlgKeShiJiaoZheng::accept()
{
    const QString refusal = m_logic->OkRefusal(m_editReason->text());
    if (!refusal.isEmpty()) {
        ShowMessageBox(refusal, QStringLiteral("错误"), MB_OK);
        return;
    }
    // Stored once the check has passed; after a cancel Reason() stays empty.
    m_strReason = m_editReason->text();
    QDialog::accept();
}
