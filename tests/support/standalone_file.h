#pragma once
// A stand-alone database file of the single-workstation edition, in the layout the upgrade
// chain leaves it (version 10), generated with known rows for the import tests and bench.

#include <QString>

#include <string>

namespace testsupport {

struct StandaloneShape {
    int books = 10000;
    int members = 5000;
    int borrows = 20000;
    int openLoans = 300;      // the newest loans, on books 1..openLoans, still out
    int sales = 10;           // books the last ones, not returned
    int deposits = 20;
    int coupons = 5;
    int cashFlow = 30;        // the last 5 made on the server (uAsync 0), not taken
    int passwords = 10;       // the first members have one; the others none
    int covers = 5;           // books 1..covers have a cover in pic/
    // A member whose identity number does not fit the server's column (0: none): the member step fails.
    int badMember = 0;
};

// Figures of the generated rows, as the server should hold them after the import.
struct StandaloneFigures {
    int cardTypes = 3;
    int shelves = 5;
    int categories = 0;
    int variants = 0;
    int ownPublishers = 0;
    int titles = 0;
    long long balanceCents = 0;  // members' balances
    long long depositSum = 0;
    long long saleCents = 0;
    long long cashCents = 0;     // the entries taken (uAsync > 0)
    int cashTaken = 0;
};

// Writes the file at path (replacing one there) and its covers into the folder pic beside it.
// Empty on success, else the reason.
std::string WriteStandaloneFile(const QString& path, const StandaloneShape& shape, StandaloneFigures& figures);

} // namespace testsupport
