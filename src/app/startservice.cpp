/*
 * Supplies server stores for the start-up and the login, each call getting its own from the opener
 * given to the constructor or, without one, from OpenRemoteStore. The two Open...Store methods
 * hand the store to the caller; the other two use it once and drop it on return.
 */
#include "app/startservice.h"

#include "data/dbremote.h"
#include "data/store/staffstore.h"

CStartService::CStartService(StoreOpener opener) : m_opener(std::move(opener)) {}

std::unique_ptr<CDBRemote> CStartService::Open() const
{
    return m_opener ? m_opener() : OpenRemoteStore();
}

std::unique_ptr<CDBRemote> CStartService::OpenLoginStore() const
{
    return Open();
}

// The unique pointer converts to a shared one, and null stays null.
std::shared_ptr<CDBRemote> CStartService::OpenSyncStore() const
{
    return Open();
}

int CStartService::LoadServerConfig() const
{
    auto store = Open();
    if (!store)
        return -1;
    return CStaffStore(*store).LoadSysConfig();
}

void CStartService::AddLoginLog(int companyId, const QString& company, const QString& clientVersion,
                                const QString& user, const QString& ip) const
{
    if (auto store = Open())
        // A record for the managers: the login goes on without it.
        FailureIsHarmless(CStaffStore(*store).AddLoginLog(companyId, company, 0, clientVersion, user, ip));
}
