/*
 * Encrypts short texts with libsodium's secretbox under a per-user key file and returns them as
 * base64. ProtectText and UnprotectText both get the key from LoadKey, which finds the path, reads
 * and checks the file, and creates it only on behalf of ProtectText. The key is read from disk
 * anew for each call and lives in a SecretKey that wipes itself. The shared state is the path
 * override, guarded by a mutex, and the one-time libsodium initialisation, which has to succeed
 * before random bytes or encryption are used. Failures return an empty string or false, with a
 * text in error.
 */
#include "platform/protect.h"

#include "platform/errortext.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;
constexpr size_t kNonceSize = crypto_secretbox_NONCEBYTES;
constexpr size_t kMacSize = crypto_secretbox_MACBYTES;

// Guards g_keyPath, which callers may set and read from different threads.
std::mutex g_pathMutex;
QString g_keyPath;

// sodium_init gives 0 the first time, 1 when already initialised and -1 on failure, hence the test
// for >= 0. A failure is remembered too and not retried.
bool SodiumReady()
{
    // A function-local static is initialised once, even with threads racing.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The key, wiped when it goes out of scope.
class SecretKey {
public:
    SecretKey() = default;
    ~SecretKey() { sodium_memzero(bytes_, sizeof bytes_); }
    // Not copyable, so no second copy of the key bytes arises by accident.
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    unsigned char* data() { return bytes_; }

private:
    unsigned char bytes_[kKeySize] = {};
};

// Owns one descriptor and closes it on every return path. It accepts the -1 of a failed open,
// which valid() reports and the destructor skips.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now so that a failing close is seen.
    bool close()
    {
        // The member is cleared first, so the destructor cannot close the same number again, which
        // another thread may have been given meanwhile.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

void WipeBytes(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
}

// write may take only part of the data, so the loop goes on from where it stopped; a call
// interrupted by a signal is repeated.
bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// True only when all size bytes arrived: an end of file before that makes read return 0 and counts
// as failure.
bool ReadAll(int fd, unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// HOME wins over the password database; the result is empty when neither names a folder.
QString HomeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return QString();
}

// Makes dir and its missing parents, each one private to the user.
bool MakeFolders(const QByteArray& dir, QString* error)
{
    struct stat info {};
    if (::stat(dir.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        SetError(error, QStringLiteral("%1 不是文件夹").arg(QFile::decodeName(dir)));
        return false;
    }
    // Parents come first, by recursion: for /a/b/c with only /a present, /a/b is made before
    // /a/b/c. A slash at position 0 ends the recursion, as the root needs no making.
    const qsizetype slash = dir.lastIndexOf('/');
    if (slash > 0 && !MakeFolders(dir.left(slash), error))
        return false;
    // EEXIST is accepted because another process may have made the folder since the stat above.
    if (::mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) {
        SetError(error, QStringLiteral("无法创建文件夹 %1：%2").arg(QFile::decodeName(dir), qt_error_string(errno)));
        return false;
    }
    return true;
}

// Flushes the folder entry, so that a newly linked name survives a crash. This is best effort: the
// key file is usable even if it fails.
void SyncFolder(const QByteArray& dir)
{
    FileDescriptor fd(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

// AlreadyThere means another process linked its key first; the key made here is discarded and the
// caller has to read the file.
enum class CreateResult { Created, AlreadyThere, Failed };

// Writes a new random key next to the key file and links it into place: the
// link fails when the file exists, so of two racing processes one key wins,
// and nobody ever sees a half-written key file.
CreateResult CreateKeyFile(const QByteArray& path, QString* error)
{
    const QString shown = QFile::decodeName(path);
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray dir = slash > 0 ? path.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    if (!MakeFolders(dir, error))
        return CreateResult::Failed;

    // mkstemp replaces the X's in place, so temp then holds the real name for link and unlink. It
    // lies in the same folder because a hard link cannot cross file systems.
    QByteArray temp = path + ".XXXXXX";
    FileDescriptor fd(::mkstemp(temp.data()));
    if (!fd.valid()) {
        SetError(error, QStringLiteral("无法创建密钥文件 %1：%2").arg(shown, qt_error_string(errno)));
        return CreateResult::Failed;
    }
    bool written;
    {
        SecretKey key;
        randombytes_buf(key.data(), kKeySize);
        // The mode is set explicitly because ReadKeyFile refuses any group or other bits. The
        // fsync comes before the link, so the final name does not appear ahead of the key's bytes.
        written = ::fchmod(fd.get(), 0600) == 0 && WriteAll(fd.get(), key.data(), kKeySize)
            && ::fsync(fd.get()) == 0;
    }
    const int writeErrno = errno;
    if (!fd.close())
        written = false;
    if (!written) {
        ::unlink(temp.constData());
        SetError(error, QStringLiteral("无法写入密钥文件 %1：%2").arg(shown, qt_error_string(writeErrno)));
        return CreateResult::Failed;
    }

    const int linked = ::link(temp.constData(), path.constData());
    // Saved at once, since the unlink below may change errno. That unlink removes only the
    // temporary name; after a successful link the data stays under path.
    const int linkErrno = errno;
    ::unlink(temp.constData());
    if (linked == 0) {
        SyncFolder(dir);
        return CreateResult::Created;
    }
    if (linkErrno == EEXIST)
        return CreateResult::AlreadyThere;
    SetError(error, QStringLiteral("无法创建密钥文件 %1：%2").arg(shown, qt_error_string(linkErrno)));
    return CreateResult::Failed;
}

// Missing is kept apart from Failed because only a missing file may lead to a new key; an existing
// but unusable file is never replaced.
enum class ReadResult { Read, Missing, Failed };

ReadResult ReadKeyFile(const QByteArray& path, SecretKey& key, QString* error)
{
    const QString shown = QFile::decodeName(path);
    FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT)
            return ReadResult::Missing;
        SetError(error, QStringLiteral("无法读取密钥文件 %1：%2").arg(shown, qt_error_string(errno)));
        return ReadResult::Failed;
    }
    struct stat info {};
    // The checks query the open descriptor rather than the path, so they apply to the very file
    // that is read afterwards.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        SetError(error, QStringLiteral("密钥文件 %1 不是普通文件").arg(shown));
        return ReadResult::Failed;
    }
    // A key that others can read protects nothing; the user must mend the mode.
    if ((info.st_mode & 077) != 0) {
        // The mode is printed in octal with three digits: 0644 & 077 is 044, so such a file is
        // refused and shown as 644.
        SetError(error, QStringLiteral("密钥文件 %1 可被其他用户访问（权限 %2，应为 600），已拒绝使用；请执行 chmod 600 %1")
                            .arg(shown)
                            .arg(info.st_mode & 0777, 3, 8, QLatin1Char('0')));
        return ReadResult::Failed;
    }
    if (info.st_size != static_cast<off_t>(kKeySize)) {
        SetError(error, QStringLiteral("密钥文件 %1 已损坏（大小应为 %2 字节），未作改动")
                            .arg(shown)
                            .arg(kKeySize));
        return ReadResult::Failed;
    }
    if (!ReadAll(fd.get(), key.data(), kKeySize)) {
        SetError(error, QStringLiteral("无法读取密钥文件 %1：%2").arg(shown, qt_error_string(errno)));
        return ReadResult::Failed;
    }
    return ReadResult::Read;
}

// Reads the user's key, creating the key file first when create is set.
// False without an error text when there is no key file and none was made.
bool LoadKey(SecretKey& key, bool create, QString* error)
{
    if (!SodiumReady()) {
        SetError(error, QStringLiteral("加密库初始化失败"));
        return false;
    }
    const QString keyPath = ProtectKeyPath();
    if (keyPath.isEmpty()) {
        SetError(error, QStringLiteral("找不到用户目录，无法确定密钥文件"));
        return false;
    }
    const QByteArray path = QFile::encodeName(QDir::cleanPath(keyPath));
    // Two rounds suffice: the first finds no file and creates one, the second reads it. Reading
    // back also covers AlreadyThere, so both racing processes end up with the same key.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (ReadKeyFile(path, key, error)) {
        case ReadResult::Read:
            return true;
        case ReadResult::Failed:
            return false;
        case ReadResult::Missing:
            break;
        }
        if (!create)
            return false;
        if (CreateKeyFile(path, error) == CreateResult::Failed)
            return false;
    }
    SetError(error, QStringLiteral("无法读取密钥文件 %1").arg(QFile::decodeName(path)));
    return false;
}

} // namespace

void SetProtectKeyPath(const QString& path)
{
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_keyPath = path;
}

// The first source that yields a path wins: the override, TESSEL_KEY_FILE, XDG_CONFIG_HOME, then
// the home folder. An empty override falls through to the others, and an empty result means no
// folder was found.
QString ProtectKeyPath()
{
    {
        std::lock_guard<std::mutex> lock(g_pathMutex);
        if (!g_keyPath.isEmpty())
            return g_keyPath;
    }
    const QString fromEnv = qEnvironmentVariable("TESSEL_KEY_FILE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    // Relative values of XDG_CONFIG_HOME are invalid and ignored.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!config.isEmpty() && QDir::isAbsolutePath(config))
        return config + QStringLiteral("/tessel/protect.key");
    const QString home = HomeFolder();
    if (home.isEmpty())
        return QString();
    return home + QStringLiteral("/.config/tessel/protect.key");
}

QString ProtectText(const QString& clear, QString* error)
{
    SecretKey key;
    if (!LoadKey(key, true, error))
        return QString();

    QByteArray plain = clear.toUtf8();
    // Layout is nonce, then MAC and ciphertext. With a 24-byte nonce and a 16-byte MAC, a 5-byte
    // text makes 45 bytes, or 60 base64 characters.
    QByteArray box(static_cast<qsizetype>(kNonceSize + kMacSize) + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(box.data());
    // A nonce must not repeat under one key, so each call draws a new random one; the same text
    // therefore gives different output each time. It is stored in the clear because decryption
    // needs it.
    randombytes_buf(out, kNonceSize);
    crypto_secretbox_easy(out + kNonceSize, reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), out, key.data());
    WipeBytes(plain);
    return QString::fromLatin1(box.toBase64());
}

bool UnprotectText(const QString& base64, QString& clear, QString* error)
{
    clear.clear();
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty text still yields nonce and MAC, so anything shorter cannot come from ProtectText.
    // The check also keeps the size subtractions below from wrapping around.
    if (!decoded || decoded.decoded.size() < static_cast<qsizetype>(kNonceSize + kMacSize)) {
        SetError(error, QStringLiteral("不是受保护的数据"));
        return false;
    }

    // Without a key file nothing can have been protected here: no new key.
    SecretKey key;
    // Kept separate from error so that a missing key file, for which LoadKey sets no text, gets
    // its own message.
    QString keyError;
    if (!LoadKey(key, false, &keyError)) {
        SetError(error, keyError.isEmpty() ? QStringLiteral("数据无法解密：没有密钥文件") : keyError);
        return false;
    }

    const auto* in = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    // Counts MAC plus ciphertext: 45 decoded bytes leave 21 here and 5 for plain.
    const auto cipherSize = static_cast<size_t>(decoded.decoded.size()) - kNonceSize;
    QByteArray plain(static_cast<qsizetype>(cipherSize - kMacSize), '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + kNonceSize,
                                   cipherSize, in, key.data())
        != 0) {
        SetError(error, QStringLiteral("数据无法解密（密钥不符或数据已被改动）"));
        return false;
    }
    // Reached only once the MAC has matched; on every failure clear stays empty, as set at the
    // start.
    clear = QString::fromUtf8(plain);
    WipeBytes(plain);
    return true;
}
