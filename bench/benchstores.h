// The stores of a bench that runs against the server: a private copy of the schema and three
// connections to it (set-up, the raw side, the program side). Message boxes go to stderr, so
// a bench never waits for an answer.
#pragma once

#include "pairbench.h"

#include "data/dbremote.h"
#include "platform/msgbox.h"
#include "support/test_server.h"

#include <QString>

#include <cstdio>
#include <memory>

namespace pairbench {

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
