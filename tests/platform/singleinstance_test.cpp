/*
 * Checks that a second start of the program finds the running one and activates its window, and
 * that messages posted to windows arrive or fail cleanly. The process tests start a probe
 * executable several times with one instance name and one runtime folder, so the probes compete
 * for the same lock and socket. The other tests stay in this process, where socket answers and
 * posted messages move only while the event loop is turned, mostly through SpinUntil. Posts go by
 * window handle, and a handle has to stop working once its window is unregistered or destroyed.
 */
#include "platform/messages.h"
#include "platform/singleinstance.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Events need an application object; this suite makes one when no other test did.
class QtAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Qt allows one application object per process, so an existing one is used and left alone;
        // app_ then stays empty and the reset at the end does nothing.
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    static void TearDownTestSuite() { app_.reset(); }

    // Runs the event loop until done() or the time is up; returns done().
    static bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        // processEvents returns once nothing is pending, so done() is asked again and again until
        // the deadline. It is asked once more at the end, so a result that came in the last round
        // still counts.
        QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

private:
    // QCoreApplication keeps references to argc and argv, so they have to live as long as it does;
    // locals of SetUpTestSuite would be gone too early.
    static inline int argc_ = 1;
    static inline char name_[] = "test_platform";
    static inline char* argv_[] = {name_, nullptr};
    static inline std::unique_ptr<QCoreApplication> app_;
};

using testsupport::ScopedEnv;

QString TestInstanceName()
{
    // The process id keeps test runs side by side apart, while all probes of one run get the same
    // name and so meet each other.
    return QStringLiteral("lumEss-test-%1").arg(::getpid());
}

// ---------------------------------------------------------------------------
// Two starts of the program, played by the probe executable.

class SingleInstanceProcessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    void TearDown() override
    {
        // Ends the probes that are still running, and waits for them, before the fixture's members
        // go and the runtime folder is deleted.
        for (auto& process : processes_) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // Returns without waiting for the probe. The fixture owns the process; the pointer stays good
    // while the list grows, because the list holds pointers and not the objects.
    QProcess* StartProbe(const QString& mode)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSEL_RUNTIME_DIR"), dir_.path());
        process->setProcessEnvironment(env);
        // Errors go straight to the test's own output, so what is read from the probe is only its
        // answers.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(TESSEL_INSTANCE_PROBE), {mode, TestInstanceName()});
        processes_.push_back(std::move(process));
        return processes_.back().get();
    }

    // Reads the probe's output until it holds the text.
    static bool WaitForOutput(QProcess* process, QByteArray& output, const QByteArray& text, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!output.contains(text) && !deadline.hasExpired()) {
            // At least 1 ms, as the time may run out between the check and this call. The output
            // is added up, so a text that arrives in two pieces is still found.
            process->waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
            output += process->readAllStandardOutput();
        }
        return output.contains(text);
    }

    // A first start that holds the instance and has said so.
    QProcess* StartFirst(const QString& mode, QByteArray& output)
    {
        // Waiting for "ready" makes the order certain: the first start has the lock before a
        // second one is tried. The check is an EXPECT because an ASSERT cannot leave a function
        // that returns a value.
        QProcess* process = StartProbe(mode);
        EXPECT_TRUE(WaitForOutput(process, output, "ready\n")) << output.constData();
        return process;
    }

    // A second start, run to its end: its result.
    QString RunSecond()
    {
        QProcess* process = StartProbe(QStringLiteral("second"));
        EXPECT_TRUE(process->waitForFinished(15000));
        return QString::fromUtf8(process->readAllStandardOutput()).trimmed();
    }

    QTemporaryDir dir_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(SingleInstanceProcessTest, SecondStartActivatesTheRunningWindowAndEnds)
{
    QByteArray firstOutput;
    QProcess* first = StartFirst(QStringLiteral("first"), firstOutput);

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(RunSecond(), "AlreadyRunningActivated");
    // The bound lies below the three seconds after which a second start gives up, so a timeout
    // cannot pass for an answer.
    EXPECT_LT(timer.elapsed(), 2500) << "the running instance answers at once";
    // The two numbers are the parameters that the in-process test below expects with
    // UM_SHOW_ACTIVATE.
    EXPECT_TRUE(WaitForOutput(first, firstOutput, "activated 100 515\n")) << firstOutput.constData();
    EXPECT_EQ(first->state(), QProcess::Running);

    // Every further start does the same.
    EXPECT_EQ(RunSecond(), "AlreadyRunningActivated");
    // firstOutput still holds the first line, so this asks for exactly one more activation in
    // direct succession.
    EXPECT_TRUE(WaitForOutput(first, firstOutput, "activated 100 515\nactivated 100 515\n"));
}

TEST_F(SingleInstanceProcessTest, RunningInstanceWithoutAnsweringWindowGivesNoWindow)
{
    struct Case {
        const char* mode;
        qint64 minMs;
        qint64 maxMs;
    };
    // No window: answered at once. No event loop: the second start gives up after ~3 s.
    const Case cases[] = {
        {"first-nowindow", 0, 2500},
        {"first-hung", 2500, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QByteArray output;
        QProcess* first = StartFirst(QString::fromLatin1(c.mode), output);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(RunSecond(), "AlreadyRunningNoWindow");
        EXPECT_GE(timer.elapsed(), c.minMs);
        EXPECT_LT(timer.elapsed(), c.maxMs);
        // The next case uses the same instance name, so this holder has to be gone before another
        // one starts.
        first->kill();
        first->waitForFinished(5000);
    }
}

TEST_F(SingleInstanceProcessTest, KilledInstanceDoesNotBlockTheNextStart)
{
    QByteArray output;
    QProcess* first = StartFirst(QStringLiteral("first"), output);
    first->kill(); // SIGKILL: no destructor runs
    ASSERT_TRUE(first->waitForFinished(5000));
    // Made of the instance name and the user's id. The check that follows proves that there really
    // is a stale socket for the next start to deal with.
    const QString socketPath = dir_.filePath(TestInstanceName() + QStringLiteral("-%1.sock").arg(::geteuid()));
    EXPECT_TRUE(QFileInfo::exists(socketPath)) << "the killed instance leaves its socket file";

    // The next start takes over, clears the stale socket and can be activated itself.
    QByteArray nextOutput;
    StartFirst(QStringLiteral("first"), nextOutput);
    // Only a new holder that has replaced the old socket with its own can give this answer.
    EXPECT_EQ(RunSecond(), "AlreadyRunningActivated");
}

// ---------------------------------------------------------------------------
// One instance inside the test process.

class SingleInstanceTest : public QtAppTest {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QTemporaryDir dir_;
};

TEST_F(SingleInstanceTest, LockFolderThatCannotBeUsedGivesFailed)
{
    QFile plain(dir_.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString readOnly = dir_.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkdir(readOnly));
    // The folder can be entered and listed, but no lock file can be made in it.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0500), 0);

    struct Case {
        const char* what;
        QString dir;
        QString name;
        bool skipAsRoot;
    };
    const Case cases[] = {
        {"missing folder", dir_.filePath(QStringLiteral("missing")), TestInstanceName(), false},
        {"folder below a file", dir_.filePath(QStringLiteral("plain/sub")), TestInstanceName(), false},
        {"read-only folder", readOnly, TestInstanceName(), true},
        {"name with a slash", dir_.path(), QStringLiteral("../escape"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.skipAsRoot && ::geteuid() == 0)
            continue; // root writes anywhere
        // Set before the instance is built, so that the folder is in place whenever the instance
        // looks it up.
        ScopedEnv env("TESSEL_RUNTIME_DIR", QFile::encodeName(c.dir));
        SingleInstance instance(c.name);
        // A folder that cannot be used must not look like a running program: the result is Failed,
        // with a text that says why.
        EXPECT_EQ(instance.Acquire(), SingleInstance::Result::Failed);
        EXPECT_FALSE(instance.IsHeld());
        EXPECT_FALSE(instance.ErrorText().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("escape.lock"))));
}

TEST_F(SingleInstanceTest, EndOfTheHolderRemovesSocketAndFreesTheLock)
{
    ScopedEnv env("TESSEL_RUNTIME_DIR", QFile::encodeName(dir_.path()));
    // Held by pointer so that the test can end the holder at a chosen point.
    auto first = std::make_unique<SingleInstance>(TestInstanceName());
    ASSERT_EQ(first->Acquire(), SingleInstance::Result::Acquired);
    EXPECT_EQ(first->Acquire(), SingleInstance::Result::Acquired) << "asking again keeps the lock";
    // Copied now, because the object that knows the path is gone when the path is checked again.
    const QString socketPath = first->SocketPath();
    EXPECT_TRUE(QFileInfo::exists(socketPath));
    // Qt reports the owner's rights twice, as Owner and as User for the current user. Comparing
    // for equality also rules out any right for group or others.
    EXPECT_TRUE(QFileInfo(socketPath).permissions() == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser))
        << "only the user may connect";
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(socketPath));

    SingleInstance next(TestInstanceName());
    EXPECT_EQ(next.Acquire(), SingleInstance::Result::Acquired);
}

TEST_F(SingleInstanceTest, HolderWithoutActivationServerStillRuns)
{
    ScopedEnv env("TESSEL_RUNTIME_DIR", QFile::encodeName(dir_.path()));
    // The lock file name fits, the socket path does not fit a local socket address.
    SingleInstance instance(TestInstanceName() + QString(110, QLatin1Char('x')));
    // The 110 added characters alone are more than the 108 bytes Linux has for a socket path. The
    // lock is what counts, so the result is Acquired although there is an error text; callers have
    // to go by the result and not by the text.
    EXPECT_EQ(instance.Acquire(), SingleInstance::Result::Acquired);
    EXPECT_TRUE(instance.IsHeld());
    EXPECT_FALSE(instance.ErrorText().isEmpty());
    QObject window;
    // Without a server there is nothing to connect the window to, and the call must simply do no
    // harm.
    instance.SetActivationWindow(&window);
}

// Keeps the three numbers of each posted message. The cast to UmEvent is valid only after the type
// check, and all other events go on to QObject.
class CountingWindow : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() != UmEvent::EventType())
            return QObject::event(e);
        const auto* um = static_cast<UmEvent*>(e);
        received.push_back({um->Msg(), um->WParam(), um->LParam()});
        return true;
    }

    struct Message {
        int msg;
        quintptr w;
        qintptr l;
    };
    std::vector<Message> received;
};

TEST_F(SingleInstanceTest, OnlyTheExactRequestActivatesTheWindow)
{
    ScopedEnv env("TESSEL_RUNTIME_DIR", QFile::encodeName(dir_.path()));
    SingleInstance instance(TestInstanceName());
    ASSERT_EQ(instance.Acquire(), SingleInstance::Result::Acquired);
    CountingWindow window;
    instance.SetActivationWindow(&window);

    // Sends the bytes as a peer and collects the answer until the instance hangs up.
    auto exchange = [&](const QByteArray& request) {
        QLocalSocket peer;
        peer.connectToServer(instance.SocketPath());
        EXPECT_TRUE(peer.waitForConnected(2000));
        peer.write(request);
        QByteArray answer;
        // The instance runs on this same thread, so it can read and answer only while the loop
        // turns; blocking on the peer instead would stop both sides.
        EXPECT_TRUE(SpinUntil([&] {
            answer += peer.readAll();
            return peer.state() == QLocalSocket::UnconnectedState;
        })) << "the instance ends every conversation";
        // Picks up bytes that arrived together with the end of the connection.
        return answer + peer.readAll();
    };

    EXPECT_EQ(exchange("hello\n"), "");
    // Differs from the real request only in the last letter's case, so the comparison has to be
    // exact.
    EXPECT_EQ(exchange("tessel-activatE\n"), "");
    EXPECT_EQ(exchange(QByteArray(1 << 20, 't')), "") << "a flood is cut off, not stored";
    // Gives a message posted by mistake time to arrive; without this the empty list would prove
    // nothing.
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(window.received.empty());

    EXPECT_EQ(exchange("tessel-activate\n"), "ok\n");
    // The answer can reach the peer before the posted message reaches the window, so the loop has
    // to go on turning.
    ASSERT_TRUE(SpinUntil([&] { return !window.received.empty(); }));
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].msg, UM_SHOW_ACTIVATE);
    EXPECT_EQ(window.received[0].w, 100u);
    EXPECT_EQ(window.received[0].l, 515);

    instance.SetActivationWindow(nullptr);
    EXPECT_EQ(exchange("tessel-activate\n"), "none\n");
    {
        auto gone = std::make_unique<CountingWindow>();
        // The window is destroyed at the end of this block without the instance being told, so the
        // instance has to notice it by itself.
        instance.SetActivationWindow(gone.get());
    }
    EXPECT_EQ(exchange("tessel-activate\n"), "none\n") << "a destroyed window is no window";
}

TEST_F(SingleInstanceTest, PrivateFolderIsCreatedTightenedOrRefused)
{
    // lstat looks at the link and not at its target. A path that does not exist gives 0, which
    // cannot be taken for 0700.
    auto mode = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
    };
    const QString created = dir_.filePath(QStringLiteral("new"));
    EXPECT_TRUE(PreparePrivateDir(created));
    EXPECT_EQ(mode(created), 0700u);

    const QString wide = dir_.filePath(QStringLiteral("wide"));
    ASSERT_TRUE(QDir().mkdir(wide));
    // Set by chmod, because the mode mkdir gives depends on the process's umask.
    ASSERT_EQ(::chmod(QFile::encodeName(wide).constData(), 0777), 0);
    EXPECT_TRUE(PreparePrivateDir(wide));
    EXPECT_EQ(mode(wide), 0700u);

    const QString link = dir_.filePath(QStringLiteral("link"));
    // The link leads to a folder that was just accepted, so the refusal is for being a link and
    // not for what it points to.
    ASSERT_TRUE(QFile::link(created, link));
    const QString file = dir_.filePath(QStringLiteral("file"));
    QFile(file).open(QIODevice::WriteOnly);
    for (const QString& bad : {link, file}) {
        QString error;
        EXPECT_FALSE(PreparePrivateDir(bad, &error)) << qPrintable(bad);
        EXPECT_FALSE(error.isEmpty());
    }
    // Only root can give a folder to another user, so this part runs for root alone.
    if (::geteuid() == 0) {
        const QString foreign = dir_.filePath(QStringLiteral("foreign"));
        ASSERT_TRUE(QDir().mkdir(foreign));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        EXPECT_FALSE(PreparePrivateDir(foreign)) << "a folder of another user is refused";
    }
}

// ---------------------------------------------------------------------------
// Posted messages.

// Records what arrives and on which thread; registered for posts from any thread.
class RecordingWindow : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() != UmEvent::EventType())
            return QObject::event(e);
        const auto* um = static_cast<UmEvent*>(e);
        lParams.push_back(um->LParam());
        // thread() is the thread the window belongs to; the note is kept and checked by the test
        // later.
        if (QThread::currentThread() != thread())
            wrongThread = true;
        // The pointer is null when the event carries no payload of this type. The first star gives
        // the shared pointer, the second the number. Only the number is copied, so the window does
        // not prolong the payload's life.
        if (const auto* payload = um->PayloadAs<std::shared_ptr<int>>())
            payloadSeen = **payload;
        return true;
    }

    std::vector<qintptr> lParams;
    bool wrongThread = false;
    int payloadSeen = 0;
    // Declared last, so it is destroyed first: the handle stops working before the lists above and
    // the QObject itself are taken down.
    WindowRegistration registration{this};
};

using UmEventTest = QtAppTest;

TEST_F(UmEventTest, PostToAWindowThatIsGoneFailsAndFreesThePayload)
{
    struct Case {
        const char* what;
        std::function<WindowHandle()> makeGone;
    };
    // Each function returns a handle that is already dead. Unregistering twice must be harmless,
    // and in the last case nobody unregisters, so the destruction of the object alone has to end
    // the handle.
    const Case cases[] = {
        {"no window", [] { return WindowHandle::None; }},
        {"unregistered", [] {
             QObject window;
             const WindowHandle handle = RegisterWindow(&window);
             UnregisterWindow(handle);
             UnregisterWindow(handle);
             return handle;
         }},
        {"destroyed with its registration", [] {
             RecordingWindow window;
             return window.registration.Handle();
         }},
        {"destroyed while still registered", [] {
             QObject window;
             return RegisterWindow(&window);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowHandle handle = c.makeGone();
        auto payload = std::make_shared<int>(7);
        std::weak_ptr<int> watch = payload;
        // The payload is moved in, so nothing here holds it any longer, and the weak pointer shows
        // whether the failed post let it go.
        EXPECT_FALSE(PostUm(handle, UM_RELOAD, 1, 2, std::move(payload)));
        EXPECT_TRUE(watch.expired());
    }
    // The cast picks the overload that takes an object and not a handle.
    EXPECT_FALSE(PostUm(static_cast<QObject*>(nullptr), UM_RELOAD, 1, 2));

    // A new window never answers to an old handle.
    QObject window;
    const WindowHandle first = RegisterWindow(&window);
    UnregisterWindow(first);
    // The same object gets a different handle the second time, so an old handle does not come back
    // to life with it.
    const WindowHandle second = RegisterWindow(&window);
    EXPECT_NE(first, second);
    EXPECT_FALSE(PostUm(first, UM_RELOAD, 0, 0));
    // True means the message was queued. It is not delivered in this test and is dropped when the
    // window is destroyed.
    EXPECT_TRUE(PostUm(second, UM_RELOAD, 0, 0));
    UnregisterWindow(second);
}

TEST_F(UmEventTest, PayloadLivesExactlyAsLongAsTheEvent)
{
    std::weak_ptr<int> delivered;
    {
        RecordingWindow window;
        auto payload = std::make_shared<int>(42);
        delivered = payload;
        // After the move the local pointer is empty, so from here on only the event keeps the
        // payload alive.
        ASSERT_TRUE(PostUm(window.registration.Handle(), UM_LOAD_DONE, 0, 1, std::move(payload)));
        EXPECT_FALSE(delivered.expired()) << "held by the pending event";
        ASSERT_TRUE(SpinUntil([&] { return !window.lParams.empty(); }));
        EXPECT_EQ(window.payloadSeen, 42);
        EXPECT_TRUE(delivered.expired()) << "freed with the delivered event";
    }

    std::weak_ptr<int> dropped;
    {
        auto window = std::make_unique<RecordingWindow>();
        auto payload = std::make_shared<int>(1);
        dropped = payload;
        ASSERT_TRUE(PostUm(window.get(), UM_LOAD_DONE, 0, 1, std::move(payload)));
        // Qt removes the events still pending for an object when that object is destroyed, and the
        // payload has to go with them.
        window.reset(); // before delivery
        EXPECT_TRUE(dropped.expired()) << "freed with the dropped event";
    }
    // One more turn of the loop, in which nothing may reach the window that is gone.
    QCoreApplication::processEvents();
}

TEST_F(UmEventTest, PostsFromAWorkerArriveInOrderOnTheWindowThread)
{
    RecordingWindow window;
    const WindowHandle handle = window.registration.Handle();
    constexpr int kCount = 200;
    // The worker gets a copy of the handle and does not touch the window object.
    std::thread worker([handle] {
        for (int i = 0; i < kCount; ++i)
            PostUm(handle, UM_PROGRESS, 0, i);
    });
    // Joined before the loop turns, so all 200 posts are waiting by then and were accepted without
    // the window's thread doing anything.
    worker.join();
    ASSERT_TRUE(SpinUntil([&] { return window.lParams.size() == kCount; }));
    EXPECT_FALSE(window.wrongThread);
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(window.lParams[i], i);
}

TEST_F(UmEventTest, WindowDestroyedWhileAWorkerPostsIsSafe)
{
    // Where the destruction falls among the posts depends on timing, so it is tried 20 times.
    for (int round = 0; round < 20; ++round) {
        auto window = std::make_unique<RecordingWindow>();
        const WindowHandle handle = window->registration.Handle();
        std::atomic<bool> started = false;
        std::atomic<int> posted = 0;
        std::thread worker([&] {
            started = true;
            while (PostUm(handle, UM_PROGRESS, 0, 0, std::make_shared<int>(round)))
                ++posted;
        });
        // The window must not be destroyed before the worker runs, or posting and destruction
        // would not overlap.
        while (!started)
            std::this_thread::yield();
        QCoreApplication::processEvents();
        // Has to come before the join: the worker stops only when a post fails, so the other order
        // would wait forever.
        window.reset();
        worker.join(); // ends only because posts fail once the window is gone
        EXPECT_FALSE(PostUm(handle, UM_PROGRESS, 0, 0));
    }
}

} // namespace
