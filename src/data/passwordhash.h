#pragma once
// Password hashes as the server keeps them: bcrypt ("$2b$") through libxcrypt.

#include <QString>
#include <string>

// The bcrypt hash of the password's UTF-8 bytes; empty when hashing failed.
std::string HashPassword(const QString& password);

// True when the typed password matches the stored hash; false for an empty or unreadable hash.
bool VerifyPassword(const QString& typed, const std::string& hash);

// True when text has the form of a stored bcrypt hash (not a clear password).
bool IsPasswordHash(const std::string& text);
