#pragma once
// A page's edit after its dialog, written as ChangedColumnsUpdate words it: only the columns of
// `columns` that the desk changed, and only while each still holds what the page read; when
// another desk came first nothing is written and the text says so ("<what>已被其他操作修改…").

#include "data/records/columntable.h"
#include "data/dbremote.h"

#include <QString>

#include <initializer_list>

template <class Rec>
[[nodiscard]] int WriteEditedColumns(CDBRemote& store, const ColumnTable<Rec>& table, const ColumnSet<Rec>& columns, const Rec& read,
                       const Rec& edited, const char* then, std::initializer_list<const char*> unconditioned,
                       const QString& what)
{
    const BoundStatement update =
        ChangedColumnsUpdate(table.ServerTable(), columns, table.Select(kKeyColumn), read, edited, then, unconditioned);
    return store.ExecuteBoundOnOneRow(update, ChangedElsewhereText(what));
}

// A page's delete after its confirmation: the row of the record's key, only while each column of
// `held` still holds what the page read; otherwise nothing is deleted and the text says so.
template <class Rec>
[[nodiscard]] int DeleteRowAsRead(CDBRemote& store, const ColumnTable<Rec>& table, const ColumnSet<Rec>& held, const Rec& read,
                    const QString& what)
{
    const ColumnSet<Rec> key = table.Select(kKeyColumn);
    BoundStatement erase;
    erase.sql = std::string("delete from ") + table.ServerTable() + " where " + key.Where();
    for (const ColumnDef<Rec>* c : held.Columns())
        erase.sql += " and " + StillHoldsCondition(c->name, c->kind, c->flags, c->decimals);
    erase.sql += ";";
    erase.texts = key.ServerTexts(read);
    held.AppendServerTexts(read, erase.texts);
    return store.ExecuteBoundOnOneRow(erase, ChangedElsewhereText(what));
}
