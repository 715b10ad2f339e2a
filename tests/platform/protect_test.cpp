/*
 * Checks ProtectText and UnprotectText, which seal a text under a key kept in a file and open it
 * again. The first ProtectText makes the key file where there is none and later calls use the same
 * one, while UnprotectText does not make a key. SetProtectKeyPath holds for the whole process, so
 * the fixture points it into a temporary folder before each test and clears it afterwards. An
 * empty path leaves the choice to the environment, which one test goes through step by step.
 */
#include "platform/protect.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <latch>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using EnvOverride = testsupport::ScopedEnv;

class ProtectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Neither the key file nor its folder exists yet, so the first ProtectText of a test has
        // to make both.
        SetProtectKeyPath(KeyPath());
    }
    // Without this the next user of the functions would be sent to a folder that is deleted with
    // the fixture.
    void TearDown() override { SetProtectKeyPath(QString()); }

    // Another name gives another folder and so another key, which is how a test plays a second
    // user.
    QString KeyPath(const QString& name = QStringLiteral("user")) const
    {
        return dir_.filePath(name + QStringLiteral("/tessel/protect.key"));
    }

    static QByteArray ReadRaw(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Writing over an existing file empties it but keeps its permissions. The corrupt-key test
    // depends on that: the file stays private, so its size is the reason for the refusal.
    static void WriteRaw(const QString& path, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir dir_;
};

TEST_F(ProtectTest, RoundTrip)
{
    const QString texts[] = {
        "",
        "secret",
        QStringLiteral(u"请设置好系统当前时间再启动该程序"),
        QStringLiteral(u"rare \U00020000 name"),
        QString(10000, u'密'),
    };
    for (const QString& text : texts) {
        QString error;
        const QString sealed = ProtectText(text, &error);
        // Even the empty text gives a sealed text that is not empty, so an empty result can stand
        // for failure.
        ASSERT_FALSE(sealed.isEmpty()) << error.toStdString();
        // Very short texts are left out, as the empty one is contained in any text.
        EXPECT_FALSE(text.size() > 3 && sealed.contains(text));
        // Starting from "junk" shows that the call really sets the result, here and in the failure
        // tests, where it must end up empty.
        QString clear = "junk";
        EXPECT_TRUE(UnprotectText(sealed, clear, &error)) << error.toStdString();
        EXPECT_EQ(clear, text);
    }
    // A fresh nonce every time.
    EXPECT_NE(ProtectText("same"), ProtectText("same"));
}

TEST_F(ProtectTest, AnotherKeyCannotRead)
{
    const QString sealed = ProtectText(QStringLiteral(u"口令"));
    ASSERT_FALSE(sealed.isEmpty());

    SetProtectKeyPath(KeyPath("other"));
    // With a valid key in place the refusal below is due to the wrong key and not to a missing
    // file.
    ASSERT_FALSE(ProtectText("x").isEmpty()) << "makes the other user's key";
    QString clear = "junk";
    QString error;
    EXPECT_FALSE(UnprotectText(sealed, clear, &error));
    EXPECT_TRUE(clear.isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ProtectTest, NoKeyFileReadsNothingAndMakesNoKey)
{
    const QString sealed = ProtectText("x");
    SetProtectKeyPath(KeyPath("nobody"));
    QString clear = "junk";
    EXPECT_FALSE(UnprotectText(sealed, clear));
    EXPECT_TRUE(clear.isEmpty());
    // A key made while reading could not open anything sealed earlier, so none may appear.
    EXPECT_FALSE(QFile::exists(KeyPath("nobody")));
}

TEST_F(ProtectTest, TamperedOrGarbageIsRefused)
{
    const QString sealed = ProtectText("password");
    const QByteArray bytes = QByteArray::fromBase64(sealed.toLatin1());
    // "password" gives the 8; the other 40 bytes are there for a text of any length.
    ASSERT_EQ(bytes.size(), 24 + 16 + 8);

    std::vector<QString> bad;
    // The first and last byte of each of the three parts: 0 to 23, 24 to 39 and 40 to 47. A single
    // flipped bit anywhere must be enough for a refusal.
    for (int pos : {0, 23, 24, 39, 40, 47}) {
        QByteArray changed = bytes;
        changed[pos] = static_cast<char>(changed[pos] ^ 0x01);
        bad.push_back(QString::fromLatin1(changed.toBase64()));
    }
    bad.push_back(QString::fromLatin1(bytes.left(bytes.size() - 1).toBase64()));
    // 39 bytes is one less than the fixed 40, so this is too short even for an empty text.
    bad.push_back(QString::fromLatin1(bytes.left(39).toBase64()));
    bad.push_back(QString::fromLatin1((bytes + 'x').toBase64()));
    bad.push_back("");
    bad.push_back("not base64 at all!");
    // Qt's decoder skips foreign characters by default, so without a strict check this would open
    // as if nothing had been added.
    bad.push_back(sealed + QStringLiteral(u"密"));
    bad.push_back(QString::fromLatin1(QByteArray(48, 'A').toBase64()));

    for (const QString& text : bad) {
        QString clear = "junk";
        QString error;
        EXPECT_FALSE(UnprotectText(text, clear, &error)) << text.toStdString();
        EXPECT_TRUE(clear.isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST_F(ProtectTest, KeyFileIsMadePrivate)
{
    // With an empty mask the process takes no permission bits away, so the private modes below
    // must come from the code itself. The mask holds for the whole process and is put back before
    // the first assertion can leave the test.
    const mode_t oldMask = ::umask(0);
    const QString sealed = ProtectText("x");
    ::umask(oldMask);
    ASSERT_FALSE(sealed.isEmpty());

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(KeyPath()).constData(), &info), 0);
    // The mask 07777 takes in the special bits as well, so nothing but read and write for the
    // owner may be set.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(KeyPath()).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // The key stays the same from one use to the next.
    const QByteArray key = ReadRaw(KeyPath());
    QString clear;
    EXPECT_TRUE(UnprotectText(sealed, clear));
    EXPECT_EQ(ReadRaw(KeyPath()), key);
    // No helper file is left beside the key.
    EXPECT_EQ(QDir(QFileInfo(KeyPath()).path()).entryList(QDir::Files), QStringList {"protect.key"});
}

TEST_F(ProtectTest, CorruptKeyFileIsReportedNotReplaced)
{
    const QString sealed = ProtectText("x");
    ASSERT_FALSE(sealed.isEmpty());
    // Empty, one byte short and one byte long, around the 32 bytes of a proper key.
    for (int size : {0, 31, 33}) {
        const QByteArray corrupt(size, 'k');
        WriteRaw(KeyPath(), corrupt);
        QString error;
        EXPECT_TRUE(ProtectText("y", &error).isEmpty()) << size;
        EXPECT_TRUE(error.contains(KeyPath())) << error.toStdString();
        QString clear = "junk";
        error.clear();
        EXPECT_FALSE(UnprotectText(sealed, clear, &error));
        EXPECT_TRUE(clear.isEmpty());
        EXPECT_TRUE(error.contains(KeyPath())) << error.toStdString();
        // Putting a new key here would make everything sealed under the old one unreadable for
        // good.
        EXPECT_EQ(ReadRaw(KeyPath()), corrupt) << "left as it was";
    }
}

TEST_F(ProtectTest, AKeyFileOthersCanAccessIsRefusedUntilItIsPrivateAgain)
{
    const QString sealed = ProtectText("x");
    ASSERT_FALSE(sealed.isEmpty());
    const QByteArray key = ReadRaw(KeyPath());
    // Read for everyone, read for the group only, and write without read for others: one bit
    // outside the owner's is enough to be refused.
    for (mode_t mode : {0644, 0640, 0602}) {
        ASSERT_EQ(::chmod(QFile::encodeName(KeyPath()).constData(), mode), 0);
        QString error, clear;
        EXPECT_TRUE(ProtectText("y", &error).isEmpty()) << mode;
        EXPECT_TRUE(error.contains(KeyPath()) && error.contains("600")) << error.toStdString();
        error.clear();
        EXPECT_FALSE(UnprotectText(sealed, clear, &error));
        EXPECT_TRUE(error.contains(KeyPath())) << error.toStdString();
        EXPECT_EQ(ReadRaw(KeyPath()), key) << "the key itself is left alone";
    }
    ASSERT_EQ(::chmod(QFile::encodeName(KeyPath()).constData(), 0600), 0);
    QString clear;
    // The text sealed before the modes were changed opens again, so the refusals did no lasting
    // harm.
    EXPECT_TRUE(UnprotectText(sealed, clear));
    EXPECT_EQ(clear, "x");
}

TEST_F(ProtectTest, KeyPathChoice)
{
    // Clears the fixture's own choice, which would win over all the variables below.
    SetProtectKeyPath(QString());
    const QByteArray home = QFile::encodeName(dir_.filePath("home"));
    const QByteArray config = QFile::encodeName(dir_.filePath("config"));
    const QByteArray explicitKey = QFile::encodeName(dir_.filePath("explicit.key"));
    EnvOverride homeVar("HOME", home);
    {
        EnvOverride keyVar("TESSEL_KEY_FILE", std::nullopt);
        EnvOverride configVar("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(ProtectKeyPath(), QFile::decodeName(home) + "/.config/tessel/protect.key");
        // Covers the removal above until the end of the block. A relative folder is ignored, so
        // the path is the same as without the variable.
        EnvOverride relative("XDG_CONFIG_HOME", QByteArray("relative/config"));
        EXPECT_EQ(ProtectKeyPath(), QFile::decodeName(home) + "/.config/tessel/protect.key");
    }
    {
        EnvOverride keyVar("TESSEL_KEY_FILE", std::nullopt);
        EnvOverride configVar("XDG_CONFIG_HOME", config);
        EXPECT_EQ(ProtectKeyPath(), QFile::decodeName(config) + "/tessel/protect.key");
        // Shows that the path is really used and not just reported, and that its missing folders
        // are made.
        ASSERT_FALSE(ProtectText("x").isEmpty());
        EXPECT_TRUE(QFile::exists(QFile::decodeName(config) + "/tessel/protect.key"));
    }
    {
        // Both variables are set, and the explicit key file goes before the configuration folder.
        EnvOverride keyVar("TESSEL_KEY_FILE", explicitKey);
        EnvOverride configVar("XDG_CONFIG_HOME", config);
        EXPECT_EQ(ProtectKeyPath(), QFile::decodeName(explicitKey));
        ASSERT_FALSE(ProtectText("x").isEmpty());
        EXPECT_TRUE(QFile::exists(QFile::decodeName(explicitKey)));

        SetProtectKeyPath(KeyPath());
        EXPECT_EQ(ProtectKeyPath(), KeyPath()) << "the program's own choice wins";
    }
}

TEST_F(ProtectTest, RacingFirstUsesEndWithOneKey)
{
    constexpr int kThreads = 8;
    // Sized before the threads start, so each one writes its own element and needs no lock.
    std::vector<QString> sealed(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Holds every thread until all have arrived, so that several of them find no key file
            // at the same time.
            start.arrive_and_wait();
            sealed[i] = ProtectText(QString::number(i));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i) {
        QString clear;
        // A thread that had sealed with a key which then lost the race would fail here, since only
        // the key left in the file is used for opening.
        EXPECT_TRUE(UnprotectText(sealed[i], clear)) << i;
        EXPECT_EQ(clear, QString::number(i));
    }
    EXPECT_EQ(QDir(QFileInfo(KeyPath()).path()).entryList(QDir::Files), QStringList {"protect.key"});
}

} // namespace
