#pragma once
// The company's cache file of this workstation, opened after the login.

#include "local/dblocal.h"

#include <QString>
#include <memory>

// Null until OpenCacheDatabase succeeded; freed at exit.
extern std::unique_ptr<CDBLocal> g_localStore;

// The cache file of a company: the folder "cach" of the program folder, "comp<id>.cach".
QString CacheFilePath(int companyId);
