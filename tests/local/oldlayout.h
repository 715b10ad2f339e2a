#pragma once
// Builds single-workstation files of the older layouts, version 1 to 9, the way those versions
// left them: the member table without card numbers (1, 2), with them (3 to 5), with the sync
// columns (6 on); the old card-type table (to 6) or the 17-column one (7 on); vouchers and
// the sync table from 6, the settings table from 8; the loan and cash-flow views throughout.
// The rows: three members (one cancelled, one with a password of their own, one without
// phone or password), a card type, a book of three copies with an open and a returned loan
// and a sale, two single books, a deposit, a cash-flow entry, an administrator with a clear
// password and a role.

#include "local/dblocal.h"

#include <string>

namespace localtest {

// False (with the failing statement's message in error) when the file could not be built.
bool BuildStandAloneFile(CDBLocal& store, int version, std::string& error);

// Everything in the file that an upgrade could change: its schema and every row of every
// table, as one text.
std::string DumpFile(CDBLocal& store);

} // namespace localtest
