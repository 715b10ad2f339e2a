// Under ThreadSanitizer: a race whose window-thread side runs where a post is delivered (a
// message's handler, a posted call, Qt's own queued call) is reported, under either of Qt's
// event dispatchers, while what a worker wrote before its post is not taken for a race.
#include "platform/handoff.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <string>

namespace {

// The sanitizer's reports in a program's error output, one text each.
QList<QByteArray> Reports(const QByteArray& err)
{
    const QByteArray start = "WARNING: ThreadSanitizer:";
    QList<QByteArray> reports;
    for (qsizetype at = err.indexOf(start); at >= 0;) {
        const qsizetype next = err.indexOf(start, at + start.size());
        reports << err.mid(at, next < 0 ? -1 : next - at);
        at = next;
    }
    return reports;
}

TEST(ThreadChecker, ARaceWherePostsAreDeliveredIsReportedAndThePostsOwnHandOffIsNot)
{
#if !defined(TESSEL_TSAN)
    GTEST_SKIP() << "only under ThreadSanitizer (scripts/test --sanitize=thread)";
#endif
    struct Case {
        const char* mode;
        // Qt's own queued call is not ours to annotate: what it hands over may show too.
        bool onlyThePlantedRace;
    };
    const Case cases[] = {{"message", true}, {"call", true}, {"invoke", false}};
    // GLib's dispatcher and Qt's own.
    const char* const noGlib[] = {"", "1"};
    for (const char* dispatcher : noGlib) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.mode) + (*dispatcher ? " without GLib" : " with GLib"));
            QProcess probe;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("QT_NO_GLIB"));
            if (*dispatcher)
                env.insert(QStringLiteral("QT_NO_GLIB"), QString::fromLatin1(dispatcher));
            probe.setProcessEnvironment(env);
            probe.start(QStringLiteral(TESSEL_HANDOFF_PROBE), {QString::fromLatin1(c.mode)});
            ASSERT_TRUE(probe.waitForFinished(60000));
            const QByteArray out = probe.readAllStandardOutput();
            const QByteArray err = probe.readAllStandardError();
            EXPECT_TRUE(out.startsWith("read 1 ")) << out.constData() << err.constData();
            EXPECT_TRUE(err.contains("WriteAfterPost")) << err.constData();
            if (c.onlyThePlantedRace) {
                for (const QByteArray& report : Reports(err))
                    EXPECT_TRUE(report.contains("WriteAfterPost")) << report.constData();
            }
        }
    }
}

} // namespace
