#pragma once
// The error text of a call whose caller may not want one.

#include <QString>

// Sets *error to text when the caller asked for the text (error not null).
inline void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}
