#pragma once
// The records behind a list grid's rows, typed: a row keeps a reference to its record (the
// record itself, or its id, as the grid's row value, to look up again where a reload may
// replace the record), and its cells come from a small description of the columns. Pages ask
// for the record of a row and never cast the grid's row value.

#include "ui/filterbargrid.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

template <class T>
struct RecordColumn {
    QString name;
    int width = 80;
    std::function<QVariant(const T&)> value; // a number stays a number for the comparisons
};

// A column showing one field of the record as it is.
template <class T, class M>
RecordColumn<T> FieldColumn(const QString& name, int width, M T::*field)
{
    return {name, width, [field](const T& r) { return QVariant::fromValue(r.*field); }};
}

// How a row finds its record again: by the record's id in a map a reload may refill.
template <class T>
struct RecordKey {
    std::function<int(const T&)> id;
    std::function<T*(int id)> find; // null when the id is no longer there
};

// The records of a map, in its order.
template <class Map>
auto MapRecords(Map* map)
{
    std::vector<typename Map::mapped_type::element_type*> out;
    if (map)
        for (const auto& [id, rec] : *map)
            if (rec)
                out.push_back(rec.get());
    return out;
}

// The record of an id in a map, or null.
template <class Map>
auto MapFind(Map* map, int id) -> typename Map::mapped_type::element_type*
{
    if (!map)
        return nullptr;
    const auto it = map->find(id);
    return it == map->end() ? nullptr : it->second.get();
}

template <class T>
class CRecordRows {
public:
    // Adds the described columns to the grid (none: the page has added its own). Without a
    // key a row holds the record itself, which must outlive the row (until the next Clear).
    CRecordRows(CFilterBarGridCtrl& grid, std::vector<RecordColumn<T>> columns = {}, RecordKey<T> key = {})
        : m_grid(grid), m_columns(std::move(columns)), m_key(std::move(key))
    {
        for (const RecordColumn<T>& c : m_columns)
            m_grid.AddColumn(c.name, c.width);
    }

    CFilterBarGridCtrl& Grid() const { return m_grid; }
    const std::vector<RecordColumn<T>>& Columns() const { return m_columns; }

    // Every row drawn in the colour the function gives its record (invalid: the view's own).
    void SetRowColor(std::function<QColor(const T&)> color) { m_color = std::move(color); }

    // A row for the record, its cells from the columns.
    int Add(T& rec)
    {
        const int row = AddRef(rec);
        Show(row, rec);
        return row;
    }
    // A row for the record with the texts given (for grids whose columns the page made).
    int Add(T& rec, const QStringList& texts)
    {
        const int row = AddRef(rec);
        for (int c = 0; c < std::min<int>(int(texts.size()), m_grid.GetColumnCount()); ++c)
            m_grid.SetItemValue(row, c, texts[c]);
        if (m_color)
            m_grid.SetRowTextColor(row, m_color(rec));
        return row;
    }
    // The row's cells (and colour) drawn again from its record; false when it has none.
    bool Show(int row)
    {
        T* rec = At(row);
        if (rec)
            Show(row, *rec);
        return rec != nullptr;
    }
    // The row now stands for rec (a record the page replaced), drawn from it.
    void Rebind(int row, T& rec)
    {
        if (row < 0 || row >= m_grid.GetRowCount())
            return;
        if (m_key.id) {
            m_grid.SetRowData(row, static_cast<quintptr>(m_key.id(rec)));
        } else {
            const quintptr slot = m_grid.GetRowData(row);
            if (slot == 0 || slot > m_ptrs.size())
                return;
            m_ptrs[slot - 1] = &rec;
        }
        Show(row, rec);
    }

    void Clear()
    {
        m_grid.RemoveAll();
        m_ptrs.clear();
    }

    // The record of a model row; null for no row, a row of someone else, or a record gone.
    T* At(int row) const
    {
        if (row < 0 || row >= m_grid.GetRowCount())
            return nullptr;
        if (m_key.find)
            return m_key.find(IdAt(row));
        const quintptr slot = m_grid.GetRowData(row);
        return slot == 0 || slot > m_ptrs.size() ? nullptr : m_ptrs[slot - 1];
    }
    // The id a keyed row holds (0 for none).
    int IdAt(int row) const
    {
        return m_key.id && row >= 0 && row < m_grid.GetRowCount() ? static_cast<int>(m_grid.GetRowData(row)) : 0;
    }
    T* Current() const { return At(m_grid.GetCurSelRow()); }
    // The records of the selected rows, in display order (rows without one left out).
    std::vector<T*> Selected() const
    {
        std::vector<T*> out;
        for (int row : m_grid.GetSelectedRows())
            if (T* rec = At(row))
                out.push_back(rec);
        return out;
    }
    // The row of a record, or -1.
    int RowOf(const T* rec) const
    {
        for (int row = 0; rec && row < m_grid.GetRowCount(); ++row)
            if (At(row) == rec)
                return row;
        return -1;
    }
    // The row of a keyed record's id, or -1.
    int RowOfId(int id) const
    {
        for (int row = 0; row < m_grid.GetRowCount(); ++row)
            if (IdAt(row) == id)
                return row;
        return -1;
    }

private:
    // A keyed row's value is the record's id; any other row's is its slot in m_ptrs, plus one.
    int AddRef(T& rec)
    {
        if (m_key.id)
            return m_grid.AddRow(static_cast<quintptr>(m_key.id(rec)));
        m_ptrs.push_back(&rec);
        return m_grid.AddRow(static_cast<quintptr>(m_ptrs.size()));
    }

    void Show(int row, const T& rec)
    {
        for (int c = 0; c < int(m_columns.size()); ++c)
            if (m_columns[size_t(c)].value)
                m_grid.SetItemValue(row, c, m_columns[size_t(c)].value(rec));
        if (m_color)
            m_grid.SetRowTextColor(row, m_color(rec));
    }

    CFilterBarGridCtrl& m_grid;
    std::vector<RecordColumn<T>> m_columns;
    RecordKey<T> m_key;
    std::function<QColor(const T&)> m_color;
    std::vector<T*> m_ptrs; // the records of rows without a key
};
