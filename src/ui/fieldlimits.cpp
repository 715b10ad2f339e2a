#include "ui/fieldlimits.h"

#include "data/schemacolumns.h"
#include "platform/msgbox.h"

#include "data/text/textutil.h"

#include <QLineEdit>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <algorithm>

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
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}

QString NotANumberText(const QString& message)
{
    return message.isEmpty() ? QStringLiteral("请输入一个数字。") : message;
}

} // namespace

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
    const TypedMoney typed = Money::FromTyped(text, value);
    if (typed == TypedMoney::Amount)
        return true;
    return Refused(edit, typed == TypedMoney::NotANumber ? NotANumberText(notANumber) : TypedMoneyRefusal(typed, field, text),
                   caption);
}

void LimitToMoney(QSpinBox* box)
{
    box->setRange(std::max(box->minimum(), -kMaxWholeMoney), std::min(box->maximum(), kMaxWholeMoney));
}

void LimitToMoney(QDoubleSpinBox* box)
{
    box->setRange(std::max(box->minimum(), -kMaxCentMoney), std::min(box->maximum(), kMaxCentMoney));
}
