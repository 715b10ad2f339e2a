/*
 * Narrows input widgets to what their server columns hold, turns typed text into numbers or money,
 * and widens fields so that given texts show whole. The two readers share one refusal path: a
 * message box, then focus and selection on the field, then false, so that a caller can stop at the
 * first bad field. The money limits only tighten a range and the width functions only raise a
 * minimum width.
 */
#include "ui/fieldlimits.h"

#include "data/schemacolumns.h"
#include "platform/msgbox.h"

#include "data/text/textutil.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

void LimitToColumn(QLineEdit* edit, const char* table, const char* column)
{
    const int length = SchemaColumnLength(table, column);
    if (edit && length > 0)
        edit->setMaxLength(length);
}

QLineEdit* LimitedLineEdit(QWidget* parent, const char* table, const char* column)
{
    auto* edit = new QLineEdit(parent);
    LimitToColumn(edit, table, column);
    return edit;
}

namespace {

// The field's text refused: the desk is told why, and the field is there to mend it.
bool Refused(QLineEdit* edit, const QString& text, const QString& caption)
{
    ShowMessageBox(text, caption, MB_OK | MB_ICONWARNING);
    // Focus comes after the message box has closed, and the whole text is selected so that typing
    // replaces it.
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}

QString NotANumberText(const QString& message)
{
    return message.isEmpty() ? QStringLiteral("请输入一个数字。") : message;
}

} // namespace

// A refusal leaves value as it was. The parse uses the C locale whatever the desktop's settings:
// "12.5" is read, "1234,56" is refused.
bool ReadNumberField(QLineEdit* edit, double& value, const QString& caption, const QString& message)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) {
        value = 0;
        return true;
    }
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok)
        return Refused(edit, NotANumberText(message), caption);
    value = number;
    return true;
}

bool ReadMoneyField(QLineEdit* edit, const QString& field, Money& value, const QString& caption,
                    const QString& notANumber)
{
    const QString text = edit->text();
    // The text goes in untrimmed, and a refusal other than "not a number" quotes it as typed.
    const TypedMoney typed = Money::FromTyped(text, value);
    if (typed == TypedMoney::Amount)
        return true;
    return Refused(edit, typed == TypedMoney::NotANumber ? NotANumberText(notANumber) : TypedMoneyRefusal(typed, field, text),
                   caption);
}

void LimitToMoney(QSpinBox* box)
{
    // The box's own limits win where they are tighter: a box from 0 upwards keeps 0 as its
    // minimum.
    box->setRange(std::max(box->minimum(), -kMaxWholeMoney), std::min(box->maximum(), kMaxWholeMoney));
}

void LimitToMoney(QDoubleSpinBox* box)
{
    box->setRange(std::max(box->minimum(), -kMaxCentMoney), std::min(box->maximum(), kMaxCentMoney));
}

namespace {

// To the next whole pixel: a text wider by a fraction is cut.
int WidestText(const QWidget* widget, const QStringList& texts)
{
    const QFontMetricsF metrics(widget->font());
    qreal widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return int(std::ceil(widest));
}

} // namespace

void MakeRoomFor(QLineEdit* edit, const QStringList& texts)
{
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    const QMargins m = edit->textMargins();
    // The edit keeps 2 pixels either side of its text and a pixel or two for the cursor.
    const QSize contents(WidestText(edit, texts) + m.left() + m.right() + 4 + 2, edit->fontMetrics().height());
    const int width = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, contents, edit).width();
    edit->setMinimumWidth(std::max(edit->minimumWidth(), width));
}

void MakeRoomFor(QComboBox* combo, const QStringList& texts, int maxWidth)
{
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    const QSize contents(WidestText(combo, texts) + 4 + 2, combo->fontMetrics().height());
    const int width = combo->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, contents, combo).width();
    // The cap holds back only the computed width: with 300 computed, a cap of 260 and a present
    // minimum of 280, the result is 280.
    combo->setMinimumWidth(std::max(combo->minimumWidth(), std::min(width, maxWidth)));
}
