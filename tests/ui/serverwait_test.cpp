// A store on the window thread that waits for a server which does not answer (a connect
// refused, waited out for the server's whole patience) keeps the windows drawn, and after a
// moment a note on the window says what it waits for; the note goes when the wait ends.
// Before, the window thread slept through the wait and no window was drawn.
#include "data/dbremote.h"
#include "ui/serverwaitindicator.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A port of this machine that nothing listens on: taken, then let go.
int ClosedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0;
    close(fd);
    return ok ? ntohs(addr.sin_port) : 0;
}

// A window that notes when it was painted and whether the note showed on it then.
class PaintedWindow : public QWidget {
public:
    std::vector<Clock::time_point> paints;
    bool noteShown = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::white);
        paints.push_back(Clock::now());
        for (const QLabel* label : findChildren<QLabel*>())
            noteShown = noteShown || (label->isVisible() && label->text() == CServerWaitIndicator::Text());
    }
};

TEST(ServerWaitIndicator, AWindowWaitingForAServerThatDoesNotAnswerStaysDrawnAndSaysSo)
{
    PaintedWindow window;
    window.resize(480, 320);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const int port = ClosedPort();
    ASSERT_NE(port, 0);
    RemoteSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.database = QStringLiteral("tessel");
    settings.user = QStringLiteral("desk");
    settings.password = QStringLiteral("none");
    CServerWaitIndicator indicator;
    CDBRemote store(settings);
    window.paints.clear();
    const Clock::time_point begun = Clock::now();
    EXPECT_NE(store.Open(), 0);
    const Clock::time_point ended = Clock::now();

    // The patience stays: the desk waited it out.
    EXPECT_GE(ended - begun, kServerPatience - std::chrono::seconds(2));
    // Drawn all along once the moment had passed, never left for long.
    std::vector<Clock::time_point> times{begun + CServerWaitIndicator::kMoment};
    for (const Clock::time_point t : window.paints)
        if (t > times.front() && t < ended)
            times.push_back(t);
    times.push_back(ended);
    Clock::duration longest{};
    for (size_t i = 1; i < times.size(); ++i)
        longest = std::max(longest, times[i] - times[i - 1]);
    EXPECT_LT(longest, std::chrono::milliseconds(1500))
        << "the window went undrawn for " << std::chrono::duration<double>(longest).count() << " s";
    EXPECT_TRUE(window.noteShown) << "the window did not say what it waits for";
    // The note goes with the wait.
    for (const QLabel* label : window.findChildren<QLabel*>())
        EXPECT_FALSE(label->isVisible() && label->text() == CServerWaitIndicator::Text());
}

} // namespace
