#pragma once
// The lists of one page's load that could not be read. The page tells them once, when the load
// is done, so that a list left empty by a failed read is not taken for one with no rows.

#include <QString>
#include <QStringList>

class CDBRemote;

class ReadFailures {
public:
    // A read of list that returned rc: not 0 notes the list, with the store's text of the first
    // failure. Gives rc back.
    [[nodiscard]] int Note(int rc, const QString& list, const CDBRemote& store);
    // The same with the reason already taken from the store.
    [[nodiscard]] int Note(int rc, const QString& list, const QString& reason);
    bool Any() const { return !m_lists.isEmpty(); }
    // What the desk is told: every failed list, then the first reason.
    QString Text() const;

private:
    QStringList m_lists;
    QString m_reason;
};
