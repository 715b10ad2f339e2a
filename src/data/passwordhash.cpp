#include "data/passwordhash.h"

#include <QByteArray>

#include <crypt.h>

#include <cstring>
#include <memory>

namespace {
// bcrypt work factor: about a tenth of a second per hash on a desk machine.
constexpr unsigned long kCost = 10;

// crypt_data is some 32 KB and holds copies of the password: kept off the stack, wiped after use.
struct WipedCryptData {
    std::unique_ptr<crypt_data> data = std::make_unique<crypt_data>();
    ~WipedCryptData() { explicit_bzero(data.get(), sizeof(crypt_data)); }
};

std::string Crypt(const QByteArray& phrase, const char* setting)
{
    WipedCryptData work;
    const char* out = crypt_rn(phrase.constData(), setting, work.data.get(), sizeof(crypt_data));
    // Failures give null or a text starting with '*', never a hash.
    if (!out || out[0] == '*')
        return std::string();
    return std::string(out);
}

void Wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
}
} // namespace

std::string HashPassword(const QString& password)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$2b$", kCost, nullptr, 0, setting, sizeof setting))
        return std::string();
    QByteArray phrase = password.toUtf8();
    std::string hash = Crypt(phrase, setting);
    Wipe(phrase);
    return hash;
}

bool VerifyPassword(const QString& typed, const std::string& hash)
{
    if (hash.size() < 7 || hash.compare(0, 2, "$2") != 0)
        return false;
    QByteArray phrase = typed.toUtf8();
    const std::string again = Crypt(phrase, hash.c_str());
    Wipe(phrase);
    if (again.size() != hash.size())
        return false;
    // Compared in constant time.
    unsigned char diff = 0;
    for (size_t i = 0; i < hash.size(); ++i)
        diff |= static_cast<unsigned char>(again[i] ^ hash[i]);
    return diff == 0;
}

bool IsPasswordHash(const std::string& text)
{
    return text.size() == 60 && text.compare(0, 2, "$2") == 0;
}
