#pragma once
// The server work of the start-up and the login: the one place of the shell's start that opens
// connections. The login's look-up and its lock on the account, the login log, the server's
// settings and the start-up synchronisation's connection.

#include <QString>

#include <functional>
#include <memory>

class CDBRemote;
struct TeacherRec;

class CStartService {
public:
    using StoreOpener = std::function<std::unique_ptr<CDBRemote>()>;
    // The store comes from OpenRemoteStore unless a test gives its own opener.
    explicit CStartService(StoreOpener opener = {});

    // The login's connection, kept while one press of 登录 is checked; null without a server.
    std::unique_ptr<CDBRemote> OpenLoginStore() const;
    // The synchronisation's connection, shared with its worker until the cache file is current;
    // null without a server.
    std::shared_ptr<CDBRemote> OpenSyncStore() const;
    // The server's settings into g_sysConfig: 0, -1 without a server, or the store's code.
    int LoadServerConfig() const;
    // One line of the company's login log (a worker's; nothing is told when it fails).
    void AddLoginLog(int companyId, const QString& company, const QString& clientVersion, const QString& user,
                     const QString& ip) const;

private:
    std::unique_ptr<CDBRemote> Open() const;

    StoreOpener m_opener;
};
