/*
 * Injects commit faults into the code under test by way of a CutProxy. ProxyForStores starts the
 * proxy, saves settings that lead to it and hands it a killer; RunUnderEachCommitFault then arms
 * one fault per round, between its two callbacks.
 */
#include "commit_faults.h"

#include "data/remotesettings.h"
#include "data/text/textutil.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

const std::vector<CommitFault>& AllCommitFaults()
{
    static const std::vector<CommitFault> all = {CommitFault::KillBefore, CommitFault::KillOnceSent,
                                                 CommitFault::CutBefore, CommitFault::CutAtAnswer};
    return all;
}

const char* NameOf(CommitFault fault)
{
    switch (fault) {
    case CommitFault::KillBefore: return "KILL before the commit";
    case CommitFault::KillOnceSent: return "KILL once the commit is sent";
    case CommitFault::CutBefore: return "line cut before the commit";
    case CommitFault::CutAtAnswer: return "line cut at the commit's answer";
    }
    return "?";
}

RemoteSettings ThroughProxy(const RemoteSettings& direct, const CutProxy& proxy)
{
    RemoteSettings s = direct;
    s.host = QStringLiteral("127.0.0.1");
    s.port = proxy.Port();
    return s;
}

void SetDirectKiller(CutProxy& proxy, const RemoteSettings& direct)
{
    // The settings are captured by value, so the killer does not depend on the caller's object
    // staying alive. Its connection goes straight to the server, so the KILL does not pass through
    // the proxy.
    proxy.SetKiller([direct](unsigned long thread) {
        CDBRemote killer(direct);
        ASSERT_EQ(killer.Open(), 0) << killer.GetLastErrorText().toStdString();
        ASSERT_EQ(killer.ExecuteUtf8(StrFormat("KILL %lu", thread)), 0) << killer.GetLastErrorText().toStdString();
    });
}

void ArmCommitFault(CommitFault fault, CutProxy& proxy)
{
    switch (fault) {
    case CommitFault::KillBefore: proxy.CutNextCommit(CutProxy::Cut::KillBeforeCommit); break;
    case CommitFault::KillOnceSent: proxy.CutNextCommit(CutProxy::Cut::KillOnceSent); break;
    case CommitFault::CutBefore: proxy.CutNextCommit(CutProxy::Cut::BeforeCommit); break;
    case CommitFault::CutAtAnswer: proxy.CutNextCommit(CutProxy::Cut::AtCommitAnswer); break;
    }
}

std::unique_ptr<CutProxy> ProxyForStores(const RemoteSettings& direct)
{
    auto proxy = std::make_unique<CutProxy>("127.0.0.1", direct.port);
    // A proxy that failed to start returns here before the saved settings are touched.
    if (!proxy->Ok() || !SaveRemoteSettings(ThroughProxy(direct, *proxy)))
        return nullptr;
    SetDirectKiller(*proxy, direct);
    return proxy;
}

void RunUnderEachCommitFault(CutProxy& proxy, int rounds, const std::function<void(int n)>& prepare,
                             const std::function<void(int n)>& act)
{
    int n = 0;
    for (CommitFault fault : AllCommitFaults()) {
        SCOPED_TRACE(NameOf(fault));
        // The number n is not reset between faults: with rounds 3 the second fault gets 3, 4 and
        // 5, so act can build unique keys from it.
        for (int i = 0; i < rounds; ++i, ++n) {
            prepare(n);
            // Armed after prepare, so that a commit made there does not use up the fault.
            ArmCommitFault(fault, proxy);
            act(n);
        }
    }
}

} // namespace testsupport
