#pragma once

#include <QString>

// Search key of a name or title: each character of U+4E00..U+9FA5 becomes the
// initial of its common Mandarin reading, everything else is kept, and the
// result is upper-cased. The result has the same length as the text.
QString PinyinInitials(const QString& text);
// A person as the lists show one: the name and its initials in brackets, "name(INITIALS)".
QString NameWithInitials(const QString& name);
