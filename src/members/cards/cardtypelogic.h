#pragma once
// The decisions of the card-type page and editor, callable without a window.

#include "data/records/records_members.h"

#include <QString>
#include <QStringList>

class CDBRemote;

// The editor's values for a new type.
CardTypeRec NewCardTypeDefaults(int companyId, int branchId);

// The problems of a type about to be saved, one text each, in the order they are shown.
QStringList CardTypeProblems(const CardTypeRec& rec);

// Only a counted card uses its number of uses.
bool CardTypeUsesTimes(int mode);

// A new type in one transaction; the server gives the per-branch id. On failure the store
// is rolled back and `error` holds its reason.
[[nodiscard]] int SaveNewCardType(CDBRemote& store, CardTypeRec& rec, QString& error);

enum class CardTypeDeleteResult { Deleted, InUse, CountFailed, DeleteFailed };

// Deletes the type unless a card of the branch (any status) still carries it, counted under the
// type's lock; a type gone meanwhile fails as CountFailed with the store's text.
CardTypeDeleteResult DeleteUnusedCardType(CDBRemote& store, const CardTypeRec& rec, int branchId, QString& error);
