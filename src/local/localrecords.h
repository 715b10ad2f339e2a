#pragma once
// Rows of the account tables that only stand-alone files have.

#include <QString>

// One data bank (table dbank).
struct DbankEntry {
    int id = 0;
    QString sub;
    QString dbName;
};

// One grant of a data bank to a user under a role (USERS_POW joined with dbank and roles).
struct UserRightEntry {
    int id = 0; // USERS_POW row
    int subId = 0;
    QString sub;
    int roleId = 0;
    QString roleName;
};
