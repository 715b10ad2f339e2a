#pragma once
// One running program per user. The lock is a file lock that the kernel drops when the
// process ends, so a crash never blocks the next start; a local socket beside it lets a
// second start ask the running one to show its window (UM_SHOW_ACTIVATE).

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// The texts the start-up shows for the results (UTF-8).
inline constexpr char kSingleInstanceFailedText[] = "创建信标对象失败，程序退出！";
inline constexpr char kSingleInstanceNotExitedText[] = "上次程序运行还未完全退出";

// The per-user folder of the lock and the socket: $TESSEL_RUNTIME_DIR when set (tests and
// private setups), else $XDG_RUNTIME_DIR when it is a folder of the user, else
// /tmp/tessel-<uid> (see PreparePrivateDir). Empty on failure, with the reason in errorText.
QString UserRuntimeDir(QString* errorText = nullptr);
// Makes dir a real folder (no symbolic link) owned by the user with mode 0700, creating it
// when missing; false with the reason when that is not possible.
bool PreparePrivateDir(const QString& dir, QString* errorText = nullptr);

class SingleInstance {
public:
    enum class Result {
        Acquired,                // the lock is ours; the activation server listens
        AlreadyRunningActivated, // the running instance accepted the activation
        AlreadyRunningNoWindow,  // it has no activation window or did not answer in time
        Failed,                  // the lock file cannot be created or opened
    };

    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock, or asks its holder to show its window. Calling it again while the
    // lock is held returns Acquired.
    Result Acquire();
    bool IsHeld() const { return lockFd_.Get() >= 0; }

    // The window that a second start brings to the front (the login dialog, then the main
    // window); null means none. Used on the thread that called Acquire.
    void SetActivationWindow(QObject* window) { window_ = window; }

    // Why Acquire failed, or why a second start cannot reach this one (no server).
    QString ErrorText() const { return errorText_; }
    QString LockPath() const { return lockPath_; }
    QString SocketPath() const { return socketPath_; }

private:
    // Owns the descriptor of the lock file; closing it drops the lock.
    class LockFd {
    public:
        LockFd() = default;
        ~LockFd();
        LockFd(const LockFd&) = delete;
        LockFd& operator=(const LockFd&) = delete;
        void Reset(int fd = -1);
        int Release();
        int Get() const { return fd_; }

    private:
        int fd_ = -1;
    };

    Result AskRunningInstance();
    void StartServer();
    void Serve(QLocalSocket* peer);
    void OnRequestData(QLocalSocket* peer);

    QString name_;
    QString lockPath_;
    QString socketPath_;
    QString errorText_;
    QPointer<QObject> window_;
    LockFd lockFd_;
    // Declared after the lock: destroyed first, so the socket file goes while the lock is held.
    std::unique_ptr<QLocalServer> server_;
};
