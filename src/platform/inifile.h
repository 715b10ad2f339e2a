#pragma once

#include <QString>

// Private-profile INI files in the Windows manner: sections and keys are
// case-insensitive, blanks around keys and values are trimmed, a quoted value
// loses its quotes, and a missing file, section or key gives the default.
// Files are UTF-8. All calls of the process share one lock, and writes replace
// the file atomically, so a reader never sees half a file.

// The value of key in section, or def when there is none; either is cut to
// bufLen - 1 characters, and trailing blanks of def are dropped.
QString GetPrivateProfileText(const QString& section, const QString& key, const QString& def,
                              int bufLen, const QString& path);

// The leading decimal integer of the value (0 when it has none), or def when
// the key is missing or its value is empty.
int GetPrivateProfileInt(const QString& section, const QString& key, int def, const QString& path);

// Sets key in section to value, creating the file, the section (at the end of
// the file) or the key (at the end of its section) when missing; every other
// line is kept as it was. A value that reading would alter (outer blanks,
// outer quotes) is written in double quotes so that it reads back unchanged.
// False when the file cannot be read or written, or when the names or the
// value cannot be stored as one line (line breaks; '=' or a leading '[' or ';'
// in a key; ']' in a section).
// Who may read a file that a write replaces: Private makes it the owner's alone (mode 0600),
// whatever mode the file had; Kept leaves a present file's mode as it was.
enum class IniFileAccess { Kept, Private };

bool WritePrivateProfileText(const QString& section, const QString& key, const QString& value,
                             const QString& path, IniFileAccess access = IniFileAccess::Kept);
