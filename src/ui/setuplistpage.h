#pragma once
// The page of a set-up list: a row of buttons over a grid of the list's records, whose
// double-click modifies the selected record or adds one when none is selected. Each list
// (its columns, the rights, the texts when no row is chosen, its editor and store calls)
// is a description the page runs.

#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "ui/recordrows.h"

#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPushButton;

struct SetupListButton {
    QString text;
    std::function<void()> run; // empty: the button is hidden and does nothing
    bool needsRow = false;     // enabled only while a row is selected
};

// Lays the buttons out left to right from x (advanced past them) along top; a hidden one takes
// no room. Those that need a row go to rowButtons. Returns the first button made.
QPushButton* LayButtonRow(QWidget* host, const std::vector<SetupListButton>& buttons, int& x, int top,
                          std::vector<QPushButton*>& rowButtons);

// A double-click on the grid modifies the selected row, or adds one when none is selected.
void ModifyOrAddOnDoubleClick(CFilterBarGridCtrl* grid, QObject* context, std::function<void()> modify,
                              std::function<void()> add);

struct SetupListLayout {
    int buttonTop = 8;
    QMargins grid{8, 42, 8, 8}; // the grid's distance to the page's edges
    bool centredHeader = false;
    bool sortIndicator = false;
    int gridTag = 1;
    int gridId = 1;
};

// What an action says when no row is selected, and when the row's record is gone (empty:
// nothing).
struct SetupListPick {
    QString noneText;
    QString noneCaption;
    QString goneText;
    QString goneCaption;
};

// The frame every set-up list shares: buttons, grid, layout.
class CSetupListFrame : public QWidget {
    Q_OBJECT

public:
    CFilterBarGridCtrl* Grid() const { return m_grid; }
    // Buttons left to right along the top edge, after those added before.
    void AddButtons(const std::vector<SetupListButton>& buttons);
    QPushButton* FirstButton() const { return m_first; }
    int NextButtonX() const { return m_nextX; }
    // The row buttons follow the selection.
    void UpdateRowButtons();

protected:
    CSetupListFrame(const SetupListLayout& layout, QWidget* parent);
    void resizeEvent(QResizeEvent* e) override;

private:
    SetupListLayout m_layout;
    CFilterBarGridCtrl* m_grid;
    QPushButton* m_first = nullptr;
    int m_nextX = 8;
    std::vector<QPushButton*> m_rowButtons;
};

template <class T>
struct SetupListDescription {
    std::vector<RecordColumn<T>> columns;
    RecordKey<T> key;                          // rows find their record again by id
    std::function<QColor(const T&)> rowColor;  // empty: the view's own
    std::function<void()> loadIfEmpty;         // before each fill (empty: loaded elsewhere)
    std::function<std::vector<T*>()> records;  // what the list shows, in order
    int addRight = 0, modifyRight = 0, deleteRight = 0; // 0: no right asked
    // The logged-in user's rights test with its refusal box (ui/ does not know the user);
    // without it every right asked is refused.
    std::function<bool(int right)> hasRight;
    SetupListPick modifyPick, deletePick;
    // The editor and the store: the new record (kept where records() finds it) or null.
    std::function<T*(QWidget* parent)> add;
    // The editor and the store on rec: true when rec took the change.
    std::function<bool(T& rec, QWidget* parent)> modify;
    // The question and the store: true when rec is deleted and gone from the records.
    std::function<bool(T& rec, QWidget* parent)> remove;

    // Rows of a cached map (map() gives it, or null), found again by the record's id.
    template <class MapOf>
    void FromMap(MapOf map, std::function<int(const T&)> idOf)
    {
        key = {std::move(idOf), [map](int id) { return MapFind(map(), id); }};
        records = [map] { return MapRecords(map()); };
    }
};

template <class T>
class CSetupListPage : public CSetupListFrame {
public:
    CSetupListPage(SetupListDescription<T> description, const SetupListLayout& layout, QWidget* parent = nullptr)
        : CSetupListFrame(layout, parent), m_desc(std::move(description)),
          m_rows(*Grid(), m_desc.columns, m_desc.key)
    {
        if (m_desc.rowColor)
            m_rows.SetRowColor(m_desc.rowColor);
        ModifyOrAddOnDoubleClick(Grid(), this, [this] { OnModify(); }, [this] { OnAdd(); });
    }

    // The standard three: "添加", "修改", "删除" (the last two only with a row, when asked).
    std::vector<SetupListButton> EditButtons(bool needRow = false)
    {
        return {{QStringLiteral("添加"), [this] { OnAdd(); }},
                {QStringLiteral("修改"), [this] { OnModify(); }, needRow},
                {QStringLiteral("删除"), [this] { OnDelete(); }, needRow}};
    }

    const CRecordRows<T>& Rows() const { return m_rows; }

    // The records shown again, loaded first when the description says how.
    void Fill()
    {
        if (m_desc.loadIfEmpty)
            m_desc.loadIfEmpty();
        Draw();
    }
    // The list follows a notice of its records (Refill on each): the page's own acts then
    // draw nothing themselves.
    void SetFollowing(bool following) { m_following = following; }
    // The records drawn again as they are now, the selected record's row selected again.
    void Refill()
    {
        const int selected = m_rows.IdAt(Grid()->GetCurSelRow());
        Draw();
        if (const int row = selected != 0 ? m_rows.RowOfId(selected) : -1; row >= 0)
            Grid()->SelectRow(row);
        UpdateRowButtons();
    }
    // Empties the grid (a reload is on its way).
    void Clear()
    {
        m_rows.Clear();
        UpdateRowButtons();
    }

    void OnAdd()
    {
        if (!Allowed(m_desc.addRight) || !m_desc.add)
            return;
        if (T* added = m_desc.add(this); added && !m_following)
            m_rows.Add(*added);
    }

    void OnModify()
    {
        if (!Allowed(m_desc.modifyRight) || !m_desc.modify)
            return;
        T* rec = Pick(m_desc.modifyPick);
        if (!rec)
            return;
        const int row = Grid()->GetCurSelRow();
        if (m_desc.modify(*rec, this) && !m_following)
            m_rows.Show(row);
    }

    void OnDelete()
    {
        if (!Allowed(m_desc.deleteRight) || !m_desc.remove)
            return;
        T* rec = Pick(m_desc.deletePick);
        if (rec && m_desc.remove(*rec, this) && !m_following)
            Fill();
    }

    // The selected row's record; the pick's messages when there is none.
    T* Pick(const SetupListPick& pick) const
    {
        const int row = Grid()->GetCurSelRow();
        if (row < 0) {
            ShowMessageBox(pick.noneText, pick.noneCaption, MB_OK);
            return nullptr;
        }
        T* rec = m_rows.At(row);
        if (!rec && !pick.goneText.isEmpty())
            ShowMessageBox(pick.goneText, pick.goneCaption, MB_OK);
        return rec;
    }
    // Draws the row of rec again (after a change made outside the description).
    void ShowRecord(const T& rec)
    {
        const int row = m_rows.RowOf(&rec);
        if (row >= 0)
            m_rows.Show(row);
    }
    int RowOfId(int id) const { return m_rows.RowOfId(id); }

private:
    bool Allowed(int right) const { return right == 0 || (m_desc.hasRight && m_desc.hasRight(right)); }
    void Draw()
    {
        m_rows.Clear();
        if (m_desc.records)
            for (T* rec : m_desc.records())
                m_rows.Add(*rec);
        UpdateRowButtons();
    }

    SetupListDescription<T> m_desc;
    CRecordRows<T> m_rows;
    bool m_following = false;
};
