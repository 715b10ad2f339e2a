#pragma once
// The records behind a list grid's rows, typed: a row keeps a reference to its record (the
// record itself, or its id to look up again where a reload may replace the record), and its
// cells come from a small description of the columns. Pages ask for the record of a row and
// never see the grid's row value.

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
        const quintptr slot = m_grid.GetRowData(row);
        if (slot == 0 || slot > m_refs.size())
            return;
        m_refs[slot - 1] = RefOf(rec);
        Show(row, rec);
    }

    void Clear()
    {
        m_grid.RemoveAll();
        m_refs.clear();
    }

    // The record of a model row; null for no row, a row of someone else, or a record gone.
    T* At(int row) const
    {
        if (row < 0 || row >= m_grid.GetRowCount())
            return nullptr;
        const quintptr slot = m_grid.GetRowData(row);
        if (slot == 0 || slot > m_refs.size())
            return nullptr;
        const Ref& ref = m_refs[slot - 1];
        return m_key.find ? m_key.find(ref.id) : ref.rec;
    }
    // The id a keyed row was added with (0 for none).
    int IdAt(int row) const
    {
        if (row < 0 || row >= m_grid.GetRowCount())
            return 0;
        const quintptr slot = m_grid.GetRowData(row);
        return slot == 0 || slot > m_refs.size() ? 0 : m_refs[slot - 1].id;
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
    struct Ref {
        T* rec = nullptr; // rows without a key
        int id = 0;       // rows with a key
    };

    Ref RefOf(T& rec) const { return m_key.id ? Ref{nullptr, m_key.id(rec)} : Ref{&rec, 0}; }

    int AddRef(T& rec)
    {
        m_refs.push_back(RefOf(rec));
        return m_grid.AddRow(static_cast<quintptr>(m_refs.size()));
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
    std::vector<Ref> m_refs; // the grid's row value is the slot here, plus one
};
