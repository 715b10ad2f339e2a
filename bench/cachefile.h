// A new cache file at that path as the start-up builds it, for the benches of the sync.
#pragma once

#include "pairbench.h"

#include "local/dblocal.h"

#include <QFile>
#include <QString>

#include <memory>

namespace pairbench {

inline std::unique_ptr<CDBLocal> NewCacheFile(const QString& path)
{
    QFile::remove(path);
    auto cache = std::make_unique<CDBLocal>(path);
    if (cache->Create() != 0 || cache->RunScript(QStringLiteral(TESSEL_SOURCE_DIR "/resources/init.dll")) != 0 ||
        cache->ExecuteUtf8("replace into DBINFO(iKey,strValue)values(1,11)") != 0)
        Die("cannot build the cache file");
    return cache;
}

} // namespace pairbench
