#pragma once
// A table model whose added rows reach the proxy and the view in one insertion, on the next
// turn of the event loop or as soon as someone asks for them (FlushRows): a fill of many rows
// then costs one filter pass and one header update, not one per row.

#include <QAbstractTableModel>
#include <QMetaObject>

#include <vector>

template <typename Row>
class DeferredRowsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The rows the views know of; rows added since wait for FlushRows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_flushed; }

    int AppendRow(Row row)
    {
        m_rows.push_back(std::move(row));
        if (!m_flushQueued) {
            m_flushQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_flushQueued = false;
                    FlushRows();
                },
                Qt::QueuedConnection);
        }
        return int(m_rows.size()) - 1;
    }

    // Hands the rows added since the last flush to the views, in one insertion.
    void FlushRows()
    {
        const int total = int(m_rows.size());
        if (m_flushed == total)
            return;
        beginInsertRows({}, m_flushed, total - 1);
        m_flushed = total;
        endInsertRows();
    }

    void ClearRows()
    {
        // Emptying an empty model changes nothing: no reset, no refit, no repaint.
        if (m_rows.empty())
            return;
        beginResetModel();
        m_rows.clear();
        m_flushed = 0;
        endResetModel();
    }

    bool HasRow(int row) const { return row >= 0 && row < int(m_rows.size()); }
    int AllRows() const { return int(m_rows.size()); }
    // The views know of the row (a change to a row not yet flushed needs no signal).
    bool IsShown(int row) const { return row < m_flushed; }

protected:
    std::vector<Row> m_rows;

private:
    int m_flushed = 0;
    bool m_flushQueued = false;
};
