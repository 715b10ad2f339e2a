#pragma once
// Picker combo whose drop-down is a grid filtered as the user types: the page fills the
// grid with its columns and rows (row data = a record pointer), a choice puts one cell into
// the edit field and keeps the row's record.

#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QColor>
#include <QTableView>

#include <memory>

// Row filter of the popup: a row stays visible when the filter is empty or when one of its
// cells, upper-cased and with every blank removed, contains the filter. The filter is
// compared as given (already upper-cased, blanks kept).
bool GridRowMatchesFilter(const QStringList& cellTexts, const QString& filterUpper);

class CPopupGridModel;
class CPopupGridProxy;

// The popup grid: rows live in a model of their own and a proxy hides the rows the filter
// rejects, so filling and filtering many rows (every cached card) costs one pass each.
// Rows are named by the order they were added in, whatever the filter shows.
class CPopupGridCtrl : public QTableView {
    Q_OBJECT

public:
    CPopupGridCtrl();
    ~CPopupGridCtrl() override;

    void SetColumns(const QStringList& headers);
    // Appends a row; rowData is the page's record (not owned), firstCellData the second
    // value carried by the first cell. Returns the row index.
    int AddRow(const QStringList& cells, void* rowData = nullptr, qintptr firstCellData = 0);
    void SetRowData(int row, void* rowData);
    void* RowData(int row) const;
    // The data value of the row's first cell; 0 when the row has no first cell.
    qintptr FirstCellData(int row) const;
    QStringList RowTexts(int row) const;
    QString CellText(int row, int column) const;
    // The text colour of a row (an invalid colour: the grid's own).
    void SetRowTextColor(int row, const QColor& color);
    QColor RowTextColor(int row) const;
    void RemoveAll();
    void AdjustColumns() { resizeColumnsToContents(); }
    int rowCount() const;
    int columnCount() const;
    // The row is hidden by the filter.
    bool isRowHidden(int row) const;
    void setCurrentCell(int row, int column);
    // The current row, hidden or not, or -1.
    int currentRow() const;
    // Where a cell is drawn in the viewport (empty while its row is hidden).
    QRect CellRect(int row, int column) const;

    // Filters the rows by the text (upper-cased here) and makes the first match current;
    // with no match there is no current row, so nothing hidden can be chosen.
    void SetFilter(const QString& text);
    // The visible current row, or -1.
    int CurrentRow() const;
    // Moves the current row to the next (+1) or previous (-1) visible row.
    void MoveCurrent(int step);

    int m_nFirstMatch = -1;
    QString m_strFilter;

signals:
    void cellDoubleClicked(int row, int column);
    void hidden();

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Hands the rows added since to the view, in one insertion.
    void Flush() const;
    QModelIndex ViewIndex(int row, int column) const;

    CPopupGridModel* m_pModel = nullptr; // children of the grid
    CPopupGridProxy* m_pProxy = nullptr;
};

class CCombGrid;

// The combo's edit field: leaves Up, Down, Enter, Escape and F4 to the combo.
class CMyEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CMyEdit(CCombGrid* combo);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CCombGrid* m_combo;
};

class CCombGrid : public QComboBox {
    Q_OBJECT

public:
    static constexpr int kPopupId = 291;

    explicit CCombGrid(QWidget* parent = nullptr);
    ~CCombGrid() override;

    // Creates the popup grid and attaches the edit field; once, in the page's set-up.
    bool InitGrid();
    // The edit field's text (also kept in m_strText).
    QString GetText();
    // Presets or clears the edit text without a notification; m_pSelData is kept.
    // Does nothing before InitGrid.
    void SetText(const QString& text);
    void ShowDropDown(bool show);
    bool IsPopupVisible() const;

    void showPopup() override;
    void hidePopup() override;

    // The keys the picker handles before its edit field.
    static bool IsPickerKey(int key);
    // Key handling of the picker; true when the key is consumed.
    bool HandleEditKey(QKeyEvent* event);
    void OnEditFocusLost();

    bool m_bDropped = false;
    std::unique_ptr<CPopupGridCtrl> m_pGrid;
    CMyEdit* m_edit = nullptr;  // owned by the combo as its line edit
    bool m_bFilterOnType = true;
    int m_nDropHeight = 0;
    int m_nDropWidth = 0;
    void* m_pSelData = nullptr;
    qintptr m_nSelItemData = 0;
    QString m_strText;
    int m_nTextCol = 0;

signals:
    // A row was chosen: m_pSelData, m_nSelItemData and the text are set, the popup closed.
    void selEndOk();
    // The drop-down closed without a choice.
    void selEndCancel();
    // Enter with the drop-down closed.
    void selChange();
    // The user changed the edit text (not SetText).
    void editChange(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CMyEdit;
    void OnEditChange(const QString& text);
    void OpenPopup();
    void ClosePopup();
    void ChooseCurrent();

    bool m_bForwardingKey = false;  // QComboBox hands unhandled keys back to the edit
};
