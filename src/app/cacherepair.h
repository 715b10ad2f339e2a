#pragma once
// A company cache file that cannot be used is set aside for the administrator and made anew;
// the server holds every row it held, and the next synchronisation copies them all again.

#include "local/dblocal.h"

#include <QString>

// Builds the tables of a new cache file of the company in the open store from init.dll and
// marks it version 11, the company's and in use. False with the caption of the error box; the
// store's error text says why.
bool BuildCacheFile(CDBLocal& store, int companyId, QString& caption);

// Closes the store, moves its file aside under a name beside it and builds a new one of the
// company at the same path, open in the same store. told is what the desk is to be shown either
// way; false when no new file stands (the store is then closed).
bool RebuildCacheFile(CDBLocal& store, int companyId, LocalFileState state, const QString& reason, QString& told);

// The caption of the boxes that tell of a cache file set aside.
inline const QString kCacheRebuiltCaption = QStringLiteral("缓存文件损坏");

// What a desk is told when another process holds the cache file's lock at the start: most
// likely another copy of the program started from the same folder.
QString CacheFileHeldText(const QString& path, const QString& reason);

// What a desk is told when steps of the synchronisation failed on a file kept.
QString SyncIncompleteText(int failedSteps);
