/*
 * Checks reading and writing of single values in an INI file through GetPrivateProfileText,
 * GetPrivateProfileInt and WritePrivateProfileText. The tests share one path in a fresh temporary
 * folder, where the file is laid down as raw bytes or made by a first write. Results are compared
 * either as the value read back or as the bytes of the whole file, since a write may touch no line
 * but its own. The last test runs a writer beside two readers to show that a half-written file is
 * not seen.
 */
#include "platform/inifile.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <climits>
#include <set>
#include <thread>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path() const { return dir_.filePath(QStringLiteral("cfg.ini")); }

    // Opened without text translation, so "\r\n" and "\n" reach the disk as given. The method
    // returns void because the ASSERT macros can only leave a function of that type.
    void WriteRaw(const QByteArray& bytes) const
    {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A file that cannot be opened gives the same empty result as an empty file.
    QByteArray ReadRaw() const
    {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The default "DEF" tells a key that was not found from one whose value is empty.
    QString Read(const QString& section, const QString& key, int bufLen = 100,
                 const QString& def = QStringLiteral("DEF")) const
    {
        return GetPrivateProfileText(section, key, def, bufLen, Path());
    }

    QTemporaryDir dir_;
};

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesDefault)
{
    EXPECT_EQ(Read("last", "logintime", 30, "2017-11-07 00:00:00"), "2017-11-07 00:00:00");
    EXPECT_EQ(GetPrivateProfileInt("edit", "chkBlank", 7, Path()), 7);
    // Has to stand before WriteRaw, which makes the file itself.
    EXPECT_FALSE(QFile::exists(Path())) << "reading must not create the file";

    WriteRaw("[WARNING]\nBOOT=Y\n;MEM=5\n[other]\nMEM=4\n");
    EXPECT_EQ(Read("holiday", "use"), "DEF");
    EXPECT_EQ(Read("WARNING", "MEM"), "DEF") << "commented key or key of the next section";
    // The start of a key's name is no match for the key.
    EXPECT_EQ(Read("WARNING", "BOO"), "DEF");
    // Neither the 5 of the commented line nor the 4 of the next section may come back here.
    EXPECT_EQ(GetPrivateProfileInt("WARNING", "MEM", 2, Path()), 2);
}

TEST_F(IniFileTest, DefaultIsCutAndLosesTrailingBlanks)
{
    // A buffer of 5 leaves four characters, as one place is kept for the terminator. Defaults lose
    // blanks at the end but keep those in front.
    EXPECT_EQ(Read("s", "k", 5, "2017-11-07"), "2017");
    EXPECT_EQ(Read("s", "k", 10, "ab  \t"), "ab");
    EXPECT_EQ(Read("s", "k", 10, "  ab"), "  ab");
}

TEST_F(IniFileTest, ValueIsCutToBufferLessOne)
{
    WriteRaw(QStringLiteral(u"[s]\nascii=abcdefghij\nzh=图书到期前\nrare=a\U00020000b\n").toUtf8());
    struct Case {
        const char* key;
        int bufLen;
        QString expected;
    };
    // A length of n gives at most n - 1 UTF-16 units. "rare" is four units, because U+20000 takes
    // two. With 3 there is room for two units, the second being half a pair, so only "a" is left;
    // with 4 the whole pair fits. Zero and negative lengths give an empty text.
    const Case cases[] = {
        {"ascii", 100, "abcdefghij"},
        {"ascii", 11, "abcdefghij"},
        {"ascii", 10, "abcdefghi"},
        {"ascii", 2, "a"},
        {"ascii", 1, ""},
        {"ascii", 0, ""},
        {"ascii", -5, ""},
        {"zh", 3, QStringLiteral(u"图书")},
        // Never half a surrogate pair.
        {"rare", 3, "a"},
        {"rare", 4, QStringLiteral(u"a\U00020000")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read("s", c.key, c.bufLen), c.expected) << c.key << " bufLen " << c.bufLen;
}

TEST_F(IniFileTest, SectionsAndKeysIgnoreCase)
{
    WriteRaw("[Warning]\nBoot=Y\n");
    EXPECT_EQ(Read("WARNING", "BOOT"), "Y");
    EXPECT_EQ(Read("warning", "boot"), "Y");

    // The write has to find the key without regard to case as well, or it would add a second BOOT
    // line.
    ASSERT_TRUE(WritePrivateProfileText("WARNING", "BOOT", "N", Path()));
    EXPECT_EQ(ReadRaw(), "[Warning]\nBoot=N\n") << "the file's own spelling is kept";
}

TEST_F(IniFileTest, BlanksAndQuotesAreRemovedOnRead)
{
    WriteRaw("[s]\n"
             "  spaced  =  value with  inner  \n"
             "\ttabbed\t=\tx\t\r\n"
             "empty=\n"
             "blank =   \n"
             "dq=\"  inside  \"\n"
             "sq='single'\n"
             "half=\"open\n"
             "mixed=\"a'\n"
             "semi=1 ; not a comment\n"
             "eq=a=b\n"
             "noequals\n"
             "   ;commented=1\n"
             "[ t ]\n"
             "k=in t\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Blanks around the value go first and then one pair of equal quotes, so the blanks inside
    // "dq" survive, while "half" and "mixed" keep their quotes. The first '=' ends the key. A
    // semicolon starts a comment only at the front of a line. The last case shows that the names
    // asked for are trimmed too.
    const Case cases[] = {
        {"s", "spaced", "value with  inner"},
        {"s", "tabbed", "x"},
        {"s", "empty", ""},
        {"s", "blank", ""},
        {"s", "dq", "  inside  "},
        {"s", "sq", "single"},
        {"s", "half", "\"open"},
        {"s", "mixed", "\"a'"},
        {"s", "semi", "1 ; not a comment"},
        {"s", "eq", "a=b"},
        {"s", "noequals", "DEF"},
        {"s", "commented", "DEF"},
        {"t", "k", "in t"},
        {" s ", " spaced ", "value with  inner"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(IniFileTest, FirstSectionAndKeyOfAName)
{
    // The line before the first section belongs to none. [S] has the same name as [s], but the two
    // are not merged, so "other" is not found.
    WriteRaw("k=outside\n[s]\nk=1\nk=2\n[S]\nk=3\nother=4\n");
    EXPECT_EQ(Read("s", "k"), "1");
    EXPECT_EQ(Read("s", "other"), "DEF");

    ASSERT_TRUE(WritePrivateProfileText("s", "k", "9", Path()));
    // The write changes the same line that a read finds, so the new value is the one read next.
    EXPECT_EQ(ReadRaw(), "k=outside\n[s]\nk=9\nk=2\n[S]\nk=3\nother=4\n");
}

TEST_F(IniFileTest, WriteCreatesFileSectionAndKey)
{
    ASSERT_TRUE(WritePrivateProfileText("skin", "path", "default", Path()));
    EXPECT_EQ(ReadRaw(), "[skin]\npath=default\n");

    ASSERT_TRUE(WritePrivateProfileText("last", "logintime", "2024-01-02 03:04:05", Path()));
    EXPECT_EQ(ReadRaw(), "[skin]\npath=default\n[last]\nlogintime=2024-01-02 03:04:05\n");

    ASSERT_TRUE(WritePrivateProfileText("skin", "extra", "1", Path()));
    // The new key goes to the end of its own section in the middle of the file, not to the end of
    // the file.
    EXPECT_EQ(ReadRaw(), "[skin]\npath=default\nextra=1\n[last]\nlogintime=2024-01-02 03:04:05\n");

    EXPECT_EQ(Read("skin", "path"), "default");
    EXPECT_EQ(Read("last", "logintime"), "2024-01-02 03:04:05");
    EXPECT_EQ(Read("skin", "extra"), "1");
}

TEST_F(IniFileTest, WriteKeepsEveryOtherLineByteForByte)
{
    // Holds what a rewrite could easily lose: a byte order mark, CRLF ends, comments, an empty
    // line, blanks around '=' and a last line without an end.
    const QByteArray before = "\xEF\xBB\xBF; settings of this workstation\r\n"
                              "[WARNING]\r\n"
                              "  BOOK = 3 \r\n"
                              "; reminder windows\r\n"
                              "MEM=2\r\n"
                              "\r\n"
                              "; next comes the holiday\r\n"
                              "[holiday]\r\n"
                              "use=1\r\n"
                              "to=2024-05-01";
    WriteRaw(before);

    ASSERT_TRUE(WritePrivateProfileText("warning", "book", "10", Path()));
    QByteArray expected = before;
    // Only the 3 is exchanged; the blanks in front of the key, around '=' and after the value
    // stay.
    expected.replace("  BOOK = 3 \r\n", "  BOOK = 10 \r\n");
    EXPECT_EQ(ReadRaw(), expected);

    // A new key goes after the section's last key, before the lines that lead
    // into the next section; the file's CRLF is used.
    ASSERT_TRUE(WritePrivateProfileText("WARNING", "BIRTH", "1", Path()));
    expected.replace("MEM=2\r\n", "MEM=2\r\nBIRTH=1\r\n");
    EXPECT_EQ(ReadRaw(), expected);

    // The last line had no line end.
    ASSERT_TRUE(WritePrivateProfileText("holiday", "mode", "0", Path()));
    // The old last line first gets the CRLF it lacked, as the new key would otherwise be glued to
    // the date.
    expected += "\r\nmode=0\r\n";
    EXPECT_EQ(ReadRaw(), expected);

    ASSERT_TRUE(WritePrivateProfileText("holiday", "use", "", Path()));
    // An empty value keeps the key, so the read below gives an empty text and not the default.
    expected.replace("use=1\r\n", "use=\r\n");
    EXPECT_EQ(ReadRaw(), expected);

    EXPECT_EQ(Read("WARNING", "BOOK"), "10");
    EXPECT_EQ(Read("WARNING", "MEM"), "2");
    EXPECT_EQ(Read("holiday", "to"), "2024-05-01");
    EXPECT_EQ(Read("holiday", "use"), "");
}

TEST_F(IniFileTest, ValuesReadBackExactlyAsWritten)
{
    // A plain read would strip or change several of these: outer blanks, quotes, even a single
    // quote character. The write has to store them in a form that the read turns back into the
    // same text.
    const QString values[] = {
        QStringLiteral(u"请设置好系统当前时间再启动该程序"),
        QStringLiteral(u"\u3000全角空格\u3000"),
        QStringLiteral(u"rare \U00020000 name"),
        "  padded  ",
        "\tx",
        "\"quoted\"",
        "'single'",
        "\"",
        "\"\"",
        "",
        "a=b",
        "; not a comment",
        "[not a section]",
    };
    const QString user = QStringLiteral(u"张三");
    for (const QString& value : values) {
        ASSERT_TRUE(WritePrivateProfileText(QStringLiteral(u"登录"), user, value, Path())) << value.toStdString();
        // The length of 200 is more than the longest value needs, so nothing is cut here.
        EXPECT_EQ(Read(QStringLiteral(u"登录"), user, 200), value) << value.toStdString();
    }
    ASSERT_TRUE(WritePrivateProfileText(QStringLiteral(u"登录"), user, QStringLiteral(u"值"), Path()));
    // One line is left after all the writes, so each of them replaced the value of the one before.
    EXPECT_EQ(ReadRaw(), QStringLiteral(u"[登录]\n张三=值\n").toUtf8()) << "stored as UTF-8";
}

TEST_F(IniFileTest, RefusesWhatOneLineCannotHold)
{
    const QByteArray before = "[s]\nk=1\n";
    WriteRaw(before);
    struct Case {
        QString section;
        QString key;
        QString value;
    };
    // Each of these would read back as something else: a line break opens a new line, even a new
    // section; '=' ends the key early; '[' or ';' in front turns the key into a section or a
    // comment; ']' closes the section name too soon.
    const Case cases[] = {
        {"s", "k", "1\n[evil]\nx=2"},
        {"s", "k", "1\r2"},
        {"s", "a=b", "1"},
        {"s", "[x]", "1"},
        {"s", ";k", "1"},
        {"s", "  ", "1"},
        {"s", "a\nb", "1"},
        {"s]", "k", "1"},
        {"", "k", "1"},
        {"a\nb", "k", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(WritePrivateProfileText(c.section, c.key, c.value, Path()))
            << c.section.toStdString() << "/" << c.key.toStdString();
    }
    EXPECT_EQ(ReadRaw(), before);
    // A missing folder is not created; the write fails.
    EXPECT_FALSE(WritePrivateProfileText("s", "k", "1", dir_.filePath("missing/cfg.ini")));
}

TEST_F(IniFileTest, IntIsTheLeadingInteger)
{
    WriteRaw("[edit]\n"
             "plain=1\n"
             "suffix=3a\n"
             "negative=-12\n"
             "plus=+4\n"
             "letters=abc\n"
             "empty=\n"
             "decimal=2.9\n"
             "huge=99999999999\n"
             "tiny=-99999999999\n");
    struct Case {
        const char* key;
        int expected;
    };
    // Digits are read up to the first other character, so 2.9 gives 2. Text without a number gives
    // 0, but an empty value counts as missing and gives the default 77. Numbers out of range stop
    // at the limits of int instead of wrapping.
    const Case cases[] = {
        {"plain", 1},     {"suffix", 3},        {"negative", -12},   {"plus", 4},
        {"letters", 0},   {"empty", 77},        {"decimal", 2},      {"huge", INT_MAX},
        {"tiny", INT_MIN}, {"missing", 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("edit", c.key, 77, Path()), c.expected) << c.key;
}

TEST_F(IniFileTest, ConcurrentWriterAndReadersNeverSeeTornFile)
{
    // Values long enough that a torn write would show.
    const QString shortValue = QStringLiteral("s");
    // 4000 characters of three UTF-8 bytes each make 12000 bytes, so the file keeps changing
    // between short and long.
    const QString longValue = QString(4000, u'长');
    // The order matters: "fixed" is the first section and "tail" the last, so the raw reader can
    // check both ends of the file while the part between them changes.
    ASSERT_TRUE(WritePrivateProfileText("fixed", "marker", "ok", Path()));
    ASSERT_TRUE(WritePrivateProfileText("busy", "value", shortValue, Path()));
    ASSERT_TRUE(WritePrivateProfileText("tail", "marker", "end", Path()));

    std::atomic<bool> done {false};
    std::atomic<int> faults {0};
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) {
            if (!WritePrivateProfileText("busy", "value", i % 2 ? longValue : shortValue, Path())
                || !WritePrivateProfileText("busy", "count", QString::number(i), Path()))
                ++faults;
        }
        // Set whether or not the writes succeeded, since both readers loop until they see it.
        done = true;
    });
    std::thread reader([&] {
        while (!done) {
            // A length of 5000 takes the long value whole; a shorter one would make a sound read
            // look torn.
            const QString value = GetPrivateProfileText("busy", "value", "", 5000, Path());
            if ((value != shortValue && value != longValue)
                || GetPrivateProfileText("fixed", "marker", "", 10, Path()) != "ok"
                || GetPrivateProfileText("tail", "marker", "", 10, Path()) != "end")
                ++faults;
        }
    });
    // Reads the file directly, past the lock: only the atomic replace protects it.
    std::thread rawReader([&] {
        while (!done) {
            // An open that fails gives empty bytes and counts as a fault, so the file has to be
            // there at every moment of the replacement.
            const QByteArray raw = ReadRaw();
            if (!raw.startsWith("[fixed]\nmarker=ok\n") || !raw.endsWith("[tail]\nmarker=end\n"))
                ++faults;
        }
    });
    writer.join();
    reader.join();
    rawReader.join();
    EXPECT_EQ(faults.load(), 0);
    // The loop's last count is 299, so the final write was not lost.
    EXPECT_EQ(Read("busy", "count"), "299");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList {"cfg.ini"}) << "no temporary files left";
}

} // namespace
