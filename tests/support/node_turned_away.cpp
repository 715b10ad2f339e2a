#include "node_turned_away.h"

#include "test_server.h"

#include <gtest/gtest.h>

#include <mysql.h>

namespace testsupport {

NodeTurnsAway::~NodeTurnsAway()
{
    StopWatching();
    Serve();
}

void NodeTurnsAway::Force(CDBRemote& desk, const std::string& sql)
{
    SCOPED_TRACE("node turned away before: " + sql);
    // The node the desk is on, whichever the balancer chose.
    QString port;
    ASSERT_EQ(desk.QueryText("select @@port", port), 0) << desk.GetLastErrorText().toStdString();
    std::lock_guard<std::mutex> hold(nodeLock);
    node = ConnectAdmin(error, nullptr, false, port.toInt());
    ASSERT_TRUE(node) << error;
    begins = 0;
    EXPECT_TRUE(Run(node, "SET GLOBAL wsrep_reject_queries=ALL")) << error;
}

void NodeTurnsAway::Watch(CDBRemote& /*desk*/, const std::string& sql)
{
    if (sql.rfind("begin", 0) != 0)
        return;
    {
        std::lock_guard<std::mutex> hold(nodeLock);
        if (!node)
            return;
        // The first BEGIN after the fault is the desk's next try, which the node turns away.
        if (++begins < 2) {
            ++beginsTurnedAway;
            return;
        }
    }
    Serve();
}

void NodeTurnsAway::Rearmed()
{
    Serve();
}

void NodeTurnsAway::Serve()
{
    std::lock_guard<std::mutex> hold(nodeLock);
    if (!node)
        return;
    EXPECT_TRUE(Run(node, "SET GLOBAL wsrep_reject_queries=NONE")) << error;
    mysql_close(node);
    node = nullptr;
}

} // namespace testsupport
