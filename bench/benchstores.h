// The stores of a bench that runs against the server: a private copy of the schema and three
// connections to it (set-up, the raw side, the program side). Message boxes go to stderr, so
// a bench never waits for an answer.
#pragma once

#include "pairbench.h"

#include "data/dbremote.h"
#include "platform/msgbox.h"
#include "support/test_server.h"

#include <QString>

#include <mysql.h>

#include <cstdio>
#include <memory>
#include <string>

namespace pairbench {

// The stored result of a statement run raw through the C API; the bench stops on an error.
inline MYSQL_RES* RawQuery(MYSQL* c, const std::string& sql)
{
    if (mysql_real_query(c, sql.data(), sql.size()) != 0)
        Die(mysql_error(c));
    MYSQL_RES* res = mysql_store_result(c);
    if (!res)
        Die(mysql_error(c));
    return res;
}

struct BenchStores {
    std::unique_ptr<testsupport::TestDatabase> db = OpenDatabase();
    CDBRemote admin{db->Settings()};
    CDBRemote raw{db->Settings()};
    CDBRemote program{db->Settings()};

    BenchStores()
    {
        if (admin.Open() != 0 || raw.Open() != 0 || program.Open() != 0)
            Die("cannot connect");
    }

private:
    static std::unique_ptr<testsupport::TestDatabase> OpenDatabase()
    {
        SetMsgBoxHandler([](const QString& text, const QString&, int) {
            std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
            return IDOK;
        });
        auto db = std::make_unique<testsupport::TestDatabase>();
        if (!db->Ok())
            Die(db->Error());
        return db;
    }
};

} // namespace pairbench
