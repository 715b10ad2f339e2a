#pragma once
// What a form's fields accept: a text field no longer than its server column, a number
// field only a number.

#include "data/money.h"

#include <QString>

#include <QStringList>

class QComboBox;
class QLineEdit;
class QWidget;

// Sets the edit's maximum length to that of the column in the server schema; a column the
// schema does not hold as text leaves the edit as it was.
void LimitToColumn(QLineEdit* edit, const char* table, const char* column);
// A new text field of parent, limited so.
QLineEdit* LimitedLineEdit(QWidget* parent, const char* table, const char* column);

// The number in a number field: an empty field is 0; a text that is not a number is refused
// with the message given, else the standard number prompt (caption as given), the field gets
// the focus and false comes back, so nothing is stored.
bool ReadNumberField(QLineEdit* edit, double& value, const QString& caption, const QString& message = QString());
// The same for an amount of money, read as its text to the cent (Money::FromTyped): more
// decimals than cents, a negative amount and one the money columns cannot hold to the cent are
// refused too, with a message naming the field.
bool ReadMoneyField(QLineEdit* edit, const QString& field, Money& value, const QString& caption,
                    const QString& notANumber = QString());
// A whole-yuan amount box: its range ends where the money columns stop holding every yuan.
// An amount box to the cent ends where they stop holding every cent.
class QSpinBox;
class QDoubleSpinBox;
void LimitToMoney(QSpinBox* box);
void LimitToMoney(QDoubleSpinBox* box);

// A field or drop list at least as wide as shows each of the texts whole (a drop list no wider
// than maxWidth for it): a layout that shares its column with narrower fields never cuts them.
void MakeRoomFor(QLineEdit* edit, const QStringList& texts);
void MakeRoomFor(QComboBox* combo, const QStringList& texts, int maxWidth = 260);
