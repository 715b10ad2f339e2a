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

bool ReadNumberField(QLineEdit* edit, double& value, const QString& caption, const QString& message)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty()) {
        value = 0;
        return true;
    }
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok) {
        ShowMessageBox(message.isEmpty() ? QStringLiteral("请输入一个数字。") : message, caption, MB_OK | MB_ICONWARNING);
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
        return false;
    }
    value = number;
    return true;
}

bool ReadMoneyField(QLineEdit* edit, const QString& field, double& value, const QString& caption,
                    const QString& notANumber)
{
    if (!ReadNumberField(edit, value, caption, notANumber))
        return false;
    const QString refusal = MoneyFieldRefusal(field, value);
    if (refusal.isEmpty())
        return true;
    ShowMessageBox(refusal, caption, MB_OK | MB_ICONWARNING);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}

void LimitToMoney(QSpinBox* box)
{
    box->setRange(std::max(box->minimum(), -kMaxWholeMoney), std::min(box->maximum(), kMaxWholeMoney));
}

void LimitToMoney(QDoubleSpinBox* box)
{
    box->setRange(std::max(box->minimum(), -kMaxCentMoney), std::min(box->maximum(), kMaxCentMoney));
}
