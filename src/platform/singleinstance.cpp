/*
 * Takes an exclusive, non-blocking file lock in the runtime folder and, once it is held, answers
 * on a local socket beside it. When the lock is taken, Acquire turns client: AskRunningInstance
 * connects to that socket, sends the fixed request and maps the reply to a Result. The holder
 * serves peers from Qt signals and so needs an event loop, while the asking side uses blocking
 * waits. The socket file is cleared and created only under the lock, and goes before the lock is
 * given up.
 */
#include "platform/singleinstance.h"

#include "platform/debugout.h"
#include "platform/errortext.h"
#include "platform/messages.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The only request a peer may send, and the two answers.
const QByteArray kActivateRequest = QByteArrayLiteral("tessel-activate\n");
const QByteArray kAnswerOk = QByteArrayLiteral("ok\n");
const QByteArray kAnswerNone = QByteArrayLiteral("none\n");
constexpr int kAnswerMaxBytes = 8;

// How long a second start waits for the running one, and how long the running one keeps
// a peer that does not finish its request.
constexpr int kAskTimeoutMs = 3000;
constexpr int kPeerTimeoutMs = 3000;
constexpr int kConnectRetryMs = 50;

// The activation message of the running window.
constexpr quintptr kActivateWParam = 100;
constexpr qintptr kActivateLParam = 515;

// Callers pass errno as an argument straight after the failing call, before anything else can
// overwrite it.
QString SystemError(const QString& what, const QString& path, int error)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

bool IsUsersFolder(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// True when the other end of a connected local socket runs as this user.
bool PeerIsSameUser(qintptr fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    // A missing descriptor or a failed query counts as another user.
    if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::geteuid();
}

// The name becomes part of file names: one plain component only.
bool IsPlainName(const QString& name)
{
    // A slash would lead out of the folder, and a NUL would end the path early once it is passed
    // as a C string.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

int RemainingMs(const QDeadlineTimer& deadline)
{
    // Never negative, because Qt's waitFor functions take -1 as no time limit. With 1200 ms used,
    // 1800 are left; past the deadline it is 0.
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, kAskTimeoutMs));
}

void Drop(QLocalSocket* peer)
{
    // abort can emit disconnected, which schedules the deletion too; repeated deleteLater calls
    // are harmless. Deletion is deferred because this may run inside one of the peer's own
    // signals.
    peer->abort();
    peer->deleteLater();
}

} // namespace

bool PreparePrivateDir(const QString& dir, QString* errorText)
{
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        SetError(errorText, SystemError(QStringLiteral("cannot create folder"), dir, errno));
        return false;
    }
    // Opened without following a link, then checked and tightened through the same descriptor.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        SetError(errorText, SystemError(QStringLiteral("not a usable folder"), dir, errno));
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // Each failure text is made before the close below, which may change errno. Mode 0755 & 077
    // gives 055, so fchmod runs; 0700 gives 0 and is left alone.
    if (!ok)
        SetError(errorText, SystemError(QStringLiteral("cannot inspect folder"), dir, errno));
    else if (st.st_uid != ::geteuid()) {
        ok = false;
        SetError(errorText, QStringLiteral("folder %1 belongs to another user").arg(dir));
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        ok = false;
        SetError(errorText, SystemError(QStringLiteral("cannot restrict folder"), dir, errno));
    }
    ::close(fd);
    return ok;
}

QString UserRuntimeDir(QString* errorText)
{
    const QByteArray own = qgetenv("TESSEL_RUNTIME_DIR");
    if (!own.isEmpty())
        return QFile::decodeName(own);
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (xdg.startsWith('/') && IsUsersFolder(xdg))
        return QFile::decodeName(xdg);
    // /tmp is shared by all users, so this name may already exist and belong to someone else;
    // PreparePrivateDir then refuses it.
    const QString dir = QStringLiteral("/tmp/tessel-%1").arg(::geteuid());
    return PreparePrivateDir(dir, errorText) ? dir : QString();
}

SingleInstance::LockFd::~LockFd()
{
    Reset();
}

void SingleInstance::LockFd::Reset(int fd)
{
    // The old descriptor is closed first, so fd must not be the one already held.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

int SingleInstance::LockFd::Release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

SingleInstance::SingleInstance(const QString& name) : name_(name) {}

SingleInstance::~SingleInstance()
{
    // Closing the server removes its socket file; the lock goes only afterwards.
    server_.reset();
    lockFd_.Reset();
}

SingleInstance::Result SingleInstance::Acquire()
{
    if (IsHeld())
        return Result::Acquired;
    errorText_.clear();
    if (!IsPlainName(name_)) {
        errorText_ = QStringLiteral("invalid instance name \"%1\"").arg(name_);
        return Result::Failed;
    }
    const QString dir = UserRuntimeDir(&errorText_);
    if (dir.isEmpty())
        return Result::Failed;
    lockPath_ = dir + QLatin1Char('/') + name_ + QStringLiteral(".lock");
    socketPath_ = dir + QLatin1Char('/') + name_ + QStringLiteral("-%1.sock").arg(::geteuid());

    LockFd fd;
    // O_CLOEXEC keeps started programs from inheriting the descriptor and with it the lock.
    // Nothing here deletes the file: with the name gone, another start could create and lock a new
    // file while the old one is still locked.
    fd.Reset(::open(QFile::encodeName(lockPath_).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Get() < 0) {
        errorText_ = SystemError(QStringLiteral("cannot open lock file"), lockPath_, errno);
        return Result::Failed;
    }
    while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return AskRunningInstance();
        errorText_ = SystemError(QStringLiteral("cannot lock"), lockPath_, errno);
        return Result::Failed;
    }
    // The member owns the lock before StartServer removes an old socket file. A failed listen
    // still counts as Acquired, with the reason left in errorText_.
    lockFd_.Reset(fd.Release());
    StartServer();
    return Result::Acquired;
}

void SingleInstance::StartServer()
{
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock holder may clear a socket file left by a crashed instance.
    QLocalServer::removeServer(socketPath_);
    if (!server->listen(socketPath_)) {
        // The program still runs; a second start then reports that no window answered.
        errorText_ = QStringLiteral("cannot listen on %1: %2").arg(socketPath_, server->errorString());
        OutputDebugText(errorText_);
        return;
    }
    QLocalServer* raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, raw, [this, raw] {
        while (QLocalSocket* peer = raw->nextPendingConnection())
            Serve(peer);
    });
    server_ = std::move(server);
}

void SingleInstance::Serve(QLocalSocket* peer)
{
    if (!PeerIsSameUser(peer->socketDescriptor())) {
        Drop(peer);
        return;
    }
    peer->setReadBufferSize(kActivateRequest.size());
    QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] { OnRequestData(peer); });
    QTimer::singleShot(kPeerTimeoutMs, peer, [peer] { Drop(peer); });
    // Bytes that came before readyRead was connected might raise no further signal.
    if (peer->bytesAvailable() > 0)
        OnRequestData(peer);
}

void SingleInstance::OnRequestData(QLocalSocket* peer)
{
    if (peer->state() != QLocalSocket::ConnectedState)
        return;
    // peek leaves the bytes in place, so a request arriving in pieces is compared from its start
    // each time. "tessel-" is a prefix and waits for more; "tesla" is not, and the peer is
    // dropped.
    const QByteArray head = peer->peek(kActivateRequest.size());
    if (!kActivateRequest.startsWith(head)) {
        Drop(peer);
        return;
    }
    if (head.size() < kActivateRequest.size())
        return;
    peer->read(kActivateRequest.size());
    // Nothing more is read from this peer.
    QObject::disconnect(peer, &QLocalSocket::readyRead, nullptr, nullptr);
    // window_ turns null by itself when the window is destroyed, which gives "none". "ok" says
    // only that PostUm returned true, not that the window is already visible.
    if (window_ && PostUm(window_.data(), UM_SHOW_ACTIVATE, kActivateWParam, kActivateLParam))
        peer->write(kAnswerOk);
    else
        peer->write(kAnswerNone);
    // Unlike abort, this sends the pending answer first; the disconnected signal then deletes the
    // peer.
    peer->disconnectFromServer();
}

SingleInstance::Result SingleInstance::AskRunningInstance()
{
    const QDeadlineTimer deadline(kAskTimeoutMs);
    QLocalSocket socket;
    // The holder may have just taken the lock and not yet be listening.
    for (;;) {
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(RemainingMs(deadline)))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return Result::AlreadyRunningNoWindow;
        // A refused local connection fails at once, so without this pause the loop would spin
        // until the deadline.
        QThread::msleep(kConnectRetryMs);
    }
    if (!PeerIsSameUser(socket.socketDescriptor()))
        return Result::AlreadyRunningNoWindow;
    socket.write(kActivateRequest);
    // waitForBytesWritten returns false when nothing is left to write, so it is called only while
    // bytes are pending.
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(RemainingMs(deadline)))
        return Result::AlreadyRunningNoWindow;
    QByteArray answer;
    while (!answer.endsWith('\n') && answer.size() < kAnswerMaxBytes) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(RemainingMs(deadline)))
            break;
        answer += socket.read(kAnswerMaxBytes - answer.size());
    }
    // Only the complete "ok\n" counts; "none\n", a partial answer and silence all mean no window.
    return answer == kAnswerOk ? Result::AlreadyRunningActivated : Result::AlreadyRunningNoWindow;
}
