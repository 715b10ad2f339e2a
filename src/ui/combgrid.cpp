#include "ui/combgrid.h"

#include "ui/deferredrows.h"
#include "ui/dropdown.h"
#include "ui/gridfilter.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <memory>
#include <vector>

bool GridRowMatchesFilter(const QStringList& cellTexts, const QString& filterUpper)
{
    if (filterUpper.isEmpty())
        return true;
    for (const QString& cell : cellTexts) {
        QString text = cell.toUpper();
        text.remove(QLatin1Char(' '));
        if (text.contains(filterUpper))
            return true;
    }
    return false;
}

// The rows' filter keys back to back in large blocks: one allocation for thousands of keys
// instead of one a row, and a filter's pass over every row reads them in order.
class PopupGridKeys {
public:
    // Room for up to size characters; Commit keeps those used. Nothing moves until Clear.
    char16_t* Reserve(qsizetype size)
    {
        if (size > left) {
            const qsizetype chars = std::max(size, kBlockChars);
            blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(static_cast<size_t>(chars)));
            next = blocks.back().get();
            left = chars;
        }
        return next;
    }
    QStringView Commit(const char16_t* at, qsizetype used)
    {
        next += used;
        left -= used;
        return QStringView(at, used);
    }
    void Clear()
    {
        blocks.clear();
        next = nullptr;
        left = 0;
    }

private:
    static constexpr qsizetype kBlockChars = 64 * 1024;
    std::vector<std::unique_ptr<char16_t[]>> blocks;
    char16_t* next = nullptr;
    qsizetype left = 0;
};

namespace {

// A cell as the filter compares it: upper-cased, every blank removed.
QString FilterKey(const QString& cell)
{
    QString key = cell.toUpper();
    key.remove(QLatin1Char(' '));
    return key;
}

// Stands between the cells of a row's key: a filter without it matches the key exactly
// where it matches one of the cells.
constexpr QChar kKeySeparator(u'\u0001');

// The cells joined by the separator, upper-cased, every blank removed, kept in the store. The
// usual cells (ASCII, kana and Han, whose upper case is one character or none) are copied in
// one pass.
QStringView MakeKey(const QStringList& cells, PopupGridKeys& store)
{
    qsizetype length = cells.size();
    for (const QString& cell : cells)
        length += cell.size();
    char16_t* const start = store.Reserve(length);
    char16_t* out = start;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            *out++ = kKeySeparator.unicode();
        for (const QChar c : cells[i]) {
            const char16_t u = c.unicode();
            if (u >= u'a' && u <= u'z') {
                *out++ = char16_t(u - 0x20);
            } else if (u < 0x80 || HasNoLetterCase(c)) {
                if (u != u' ')
                    *out++ = u;
            } else {
                // Other scripts have special upper cases (one letter to two): the long way.
                QString key = cells.join(kKeySeparator).toUpper();
                key.remove(QLatin1Char(' '));
                char16_t* const at = store.Reserve(key.size());
                std::copy_n(key.utf16(), key.size(), at);
                return store.Commit(at, key.size());
            }
        }
    }
    return store.Commit(start, out - start);
}

} // namespace

// The popup's rows. Rows added reach the proxy and the view in one insertion, on the next
// turn of the event loop or as soon as the grid is asked about what it shows.
struct PopupGridRow {
    QStringList cells;
    bool Matches(const QString& filterUpper) const
    {
        if (!filterUpper.contains(kKeySeparator))
            return key.contains(filterUpper);
        for (const QString& cell : cells)
            if (FilterKey(cell).contains(filterUpper))
                return true;
        return false;
    }
    // The cells as the filter compares them, in one text (one search a row) in the model's
    // store, made as the row is added: the cells are at hand then, and a picker of every
    // cached member filters at its first keystroke without reading 100,000 rows' cells.
    QStringView key;
    void* data = nullptr;
    qintptr firstCellData = 0;
    QColor color;
};

class CPopupGridModel : public DeferredRowsModel<PopupGridRow> {
public:
    using DeferredRowsModel::DeferredRowsModel;
    using Row = PopupGridRow;

    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_headers.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const Row& row = m_rows[index.row()];
        if (role == Qt::DisplayRole)
            return index.column() < row.cells.size() ? row.cells[index.column()] : QString();
        if (role == Qt::ForegroundRole && row.color.isValid())
            return row.color;
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return section >= 0 && section < m_headers.size() ? m_headers[section] : QString();
        return section + 1;
    }

    void SetHeaders(const QStringList& headers)
    {
        beginResetModel();
        m_headers = headers;
        endResetModel();
    }

    void Changed(int row)
    {
        if (IsShown(row))
            emit dataChanged(index(row, 0), index(row, int(m_headers.size()) - 1));
    }

    int Columns() const { return int(m_headers.size()); }
    Row& At(int row) { return m_rows[row]; }
    const Row& At(int row) const { return m_rows[row]; }
    PopupGridKeys& Keys() { return m_keys; }
    // The rows go before the keys they point into.
    void Clear()
    {
        ClearRows();
        m_keys.Clear();
    }

private:
    QStringList m_headers;
    PopupGridKeys m_keys;
};

// Hides the rows none of whose cells contains the filter; a new filter re-filters all rows
// at once, as one change of layout: removing and inserting the rows block by block costs the
// view a walk over all its rows for every block, and a filter such as one digit leaves
// tens of thousands of blocks.
class CPopupGridProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void SetFilter(const QString& filterUpper)
    {
        if (filterUpper == m_filter)
            return;
        m_filter = filterUpper;
        invalidate();
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override
    {
        if (m_filter.isEmpty())
            return true;
        const auto* model = static_cast<const CPopupGridModel*>(sourceModel());
        return model->At(sourceRow).Matches(m_filter);
    }

private:
    QString m_filter;
};

CPopupGridCtrl::CPopupGridCtrl()
    : m_pModel(new CPopupGridModel(this)), m_pProxy(new CPopupGridProxy(this))
{
    m_pProxy->setSourceModel(m_pModel);
    setModel(m_pProxy);
    setObjectName(QStringLiteral("popupGrid%1").arg(CCombGrid::kPopupId));
    // The keys reach the popup itself, which hands them to the combo's edit field.
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(true);
    setStyleSheet(QStringLiteral(
        "QTableView { background: #FFFFFF; alternate-background-color: #F3F6FA; color: #202020;"
        " gridline-color: #D8DEE6; border: 1px solid #8FA3BC; }"
        "QTableView::item:selected { background: #CFE3F7; color: #101010; }"
        "QHeaderView::section { background: #E6ECF3; color: #303030; border: 0;"
        " border-right: 1px solid #C8D2DE; border-bottom: 1px solid #C8D2DE; padding: 3px; }"));
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const QModelIndex source = m_pProxy->mapToSource(index);
        if (source.isValid())
            emit cellDoubleClicked(source.row(), source.column());
    });
}

CPopupGridCtrl::~CPopupGridCtrl() = default;

void CPopupGridCtrl::SetColumns(const QStringList& headers) { m_pModel->SetHeaders(headers); }

int CPopupGridCtrl::AddRow(const QStringList& cells, void* rowData, qintptr firstCellData)
{
    CPopupGridModel::Row row;
    row.cells = cells.mid(0, m_pModel->Columns());
    row.data = rowData;
    row.firstCellData = row.cells.isEmpty() ? 0 : firstCellData;
    row.key = MakeKey(row.cells, m_pModel->Keys());
    return m_pModel->AppendRow(std::move(row));
}

void CPopupGridCtrl::SetRowData(int row, void* rowData)
{
    if (m_pModel->HasRow(row))
        m_pModel->At(row).data = rowData;
}

void* CPopupGridCtrl::RowData(int row) const { return m_pModel->HasRow(row) ? m_pModel->At(row).data : nullptr; }

qintptr CPopupGridCtrl::FirstCellData(int row) const
{
    return m_pModel->HasRow(row) ? m_pModel->At(row).firstCellData : 0;
}

QStringList CPopupGridCtrl::RowTexts(int row) const
{
    QStringList texts;
    for (int col = 0; col < columnCount(); ++col)
        texts << CellText(row, col);
    return texts;
}

QString CPopupGridCtrl::CellText(int row, int column) const
{
    if (!m_pModel->HasRow(row) || column < 0)
        return {};
    const QStringList& cells = m_pModel->At(row).cells;
    return column < cells.size() ? cells[column] : QString();
}

void CPopupGridCtrl::SetRowTextColor(int row, const QColor& color)
{
    if (!m_pModel->HasRow(row))
        return;
    m_pModel->At(row).color = color;
    m_pModel->Changed(row);
}

QColor CPopupGridCtrl::RowTextColor(int row) const { return m_pModel->HasRow(row) ? m_pModel->At(row).color : QColor(); }

void CPopupGridCtrl::RemoveAll()
{
    m_pModel->Clear();
}

int CPopupGridCtrl::rowCount() const { return m_pModel->AllRows(); }

int CPopupGridCtrl::columnCount() const { return m_pModel->Columns(); }

void CPopupGridCtrl::Flush() const { m_pModel->FlushRows(); }

QModelIndex CPopupGridCtrl::ViewIndex(int row, int column) const
{
    Flush();
    if (!m_pModel->HasRow(row) || column < 0 || column >= m_pModel->Columns())
        return {};
    return m_pProxy->mapFromSource(m_pModel->index(row, column));
}

bool CPopupGridCtrl::isRowHidden(int row) const { return !ViewIndex(row, 0).isValid(); }

void CPopupGridCtrl::setCurrentCell(int row, int column)
{
    const QModelIndex at = ViewIndex(row, column);
    if (at.isValid())
        setCurrentIndex(at);
}

int CPopupGridCtrl::currentRow() const
{
    Flush();
    const QModelIndex source = m_pProxy->mapToSource(currentIndex());
    return source.isValid() ? source.row() : -1;
}

QRect CPopupGridCtrl::CellRect(int row, int column) const
{
    const QModelIndex at = ViewIndex(row, column);
    return at.isValid() ? visualRect(at) : QRect();
}

void CPopupGridCtrl::SetFilter(const QString& text)
{
    Flush();
    m_strFilter = text.toUpper();
    m_pProxy->SetFilter(m_strFilter);
    const QModelIndex first = m_pProxy->index(0, 0);
    m_nFirstMatch = first.isValid() ? m_pProxy->mapToSource(first).row() : -1;
    if (first.isValid()) {
        setCurrentIndex(first);
        selectRow(0);
        scrollTo(first);
    } else {
        setCurrentIndex(QModelIndex());
        clearSelection();
    }
}

int CPopupGridCtrl::CurrentRow() const { return currentRow(); }

void CPopupGridCtrl::MoveCurrent(int step)
{
    Flush();
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const QModelIndex next = m_pProxy->index(current.row() + step, 0);
    if (!next.isValid())
        return;
    setCurrentIndex(next);
    selectRow(next.row());
}

void CPopupGridCtrl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        hide();
    QTableView::changeEvent(event);
}

void CPopupGridCtrl::hideEvent(QHideEvent* event)
{
    QTableView::hideEvent(event);
    emit hidden();
}

void CPopupGridCtrl::showEvent(QShowEvent* event)
{
    Flush();
    QTableView::showEvent(event);
}

CMyEdit::CMyEdit(CCombGrid* combo) : m_combo(combo) {}

void CMyEdit::keyPressEvent(QKeyEvent* event)
{
    // The picker's keys go on to the combo, which handles every key that reaches the picker
    // (a session hands them to the combo, the edit's focus proxy, or to the open popup).
    if (!m_combo->m_bForwardingKey && CCombGrid::IsPickerKey(event->key())) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CMyEdit::focusOutEvent(QFocusEvent* event)
{
    // The popup opening takes the keyboard, not the focus: typing goes on into this field.
    if (event->reason() != Qt::PopupFocusReason)
        m_combo->OnEditFocusLost();
    QLineEdit::focusOutEvent(event);
}

CCombGrid::CCombGrid(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

CCombGrid::~CCombGrid() = default;

bool CCombGrid::InitGrid()
{
    if (m_pGrid)
        return true;
    m_pGrid = std::make_unique<CPopupGridCtrl>();
    MakeDropDown(*m_pGrid, *this);
    m_pGrid->resize(0, 0);
    m_pGrid->installEventFilter(this);
    // Closed by the popup machinery itself (a click elsewhere, the application deactivated).
    connect(m_pGrid.get(), &CPopupGridCtrl::hidden, this, [this] {
        if (m_bDropped) {
            m_bDropped = false;
            emit selEndCancel();
        }
    });
    connect(m_pGrid.get(), &CPopupGridCtrl::cellDoubleClicked, this, [this](int, int) { ChooseCurrent(); });
    m_edit = new CMyEdit(this);
    setLineEdit(m_edit);
    setCompleter(nullptr);
    connect(m_edit, &QLineEdit::textEdited, this, &CCombGrid::OnEditChange);
    m_nDropWidth = 600;
    m_nDropHeight = 300;
    return true;
}

QString CCombGrid::GetText()
{
    if (m_edit)
        m_strText = m_edit->text();
    return m_strText;
}

void CCombGrid::SetText(const QString& text)
{
    if (!m_edit)
        return;
    m_edit->setText(text);  // textEdited is not emitted for this
    m_strText = text;
}

bool CCombGrid::IsPopupVisible() const
{
    return m_pGrid && m_pGrid->isVisible();
}

void CCombGrid::ShowDropDown(bool show)
{
    if (!m_pGrid)
        return;
    if (show) {
        m_pGrid->show();
        m_pGrid->raise();
    } else {
        m_bDropped = false;
        m_pGrid->hide();
    }
}

void CCombGrid::showPopup()
{
    if (m_pGrid)
        OpenPopup();
    else
        QComboBox::showPopup();
}

void CCombGrid::hidePopup()
{
    if (m_pGrid)
        ClosePopup();
    else
        QComboBox::hidePopup();
}

void CCombGrid::OpenPopup()
{
    if (!m_pGrid || !m_edit)
        return;
    m_bDropped = true;
    const QRect edit(m_edit->mapToGlobal(QPoint(0, 0)), m_edit->size());
    const int bottom = edit.bottom() + 1;
    const QRect wanted(QPoint(edit.left() - 2, bottom + 6), QPoint(edit.right() + m_nDropWidth, bottom + m_nDropHeight - 1));
    m_pGrid->setGeometry(FitDropDown(wanted, edit, *this));
    if (!m_pGrid->isVisible())
        m_pGrid->setAttribute(Qt::WA_NoMouseReplay, false);
    m_pGrid->show();
    m_pGrid->raise();
    m_pGrid->SetFilter(m_edit->text());
}

void CCombGrid::ClosePopup()
{
    if (!m_pGrid)
        return;
    const bool wasDropped = m_bDropped;
    ShowDropDown(false);
    if (wasDropped)
        emit selEndCancel();
}

void CCombGrid::ChooseCurrent()
{
    if (!m_pGrid)
        return;
    const int row = m_pGrid->CurrentRow();
    if (row < 0)
        return;
    m_pSelData = m_pGrid->RowData(row);
    m_nSelItemData = m_pGrid->FirstCellData(row);
    SetText(m_pGrid->CellText(row, m_nTextCol));
    ShowDropDown(false);  // a choice, not a cancel
    emit selEndOk();
}

void CCombGrid::OnEditChange(const QString& text)
{
    if (!m_bFilterOnType) {
        setCurrentIndex(-1);
        ClosePopup();
        return;
    }
    // Editing back to exactly the chosen text keeps the choice.
    if (text != m_strText)
        m_pSelData = nullptr;
    emit editChange(text);
    OpenPopup();
}

bool CCombGrid::IsPickerKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_F4:
        return true;
    default:
        return false;
    }
}

bool CCombGrid::HandleEditKey(QKeyEvent* event)
{
    m_bFilterOnType = true;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (IsPopupVisible()) {
            ChooseCurrent();
            return true;
        }
        emit selChange();
        return false;  // the dialog may still use Enter
    case Qt::Key_Escape:
        if (IsPopupVisible()) {
            ClosePopup();
            return true;
        }
        return false;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_pGrid)
            m_pGrid->MoveCurrent(event->key() == Qt::Key_Up ? -1 : 1);
        return true;
    case Qt::Key_F4:
        if (IsPopupVisible())
            ClosePopup();
        else
            OpenPopup();
        return true;  // the combo would toggle it back
    default:
        return false;
    }
}

void CCombGrid::OnEditFocusLost()
{
    if (IsPopupVisible())
        ClosePopup();
}

void CCombGrid::mousePressEvent(QMouseEvent* event)
{
    if (!m_pGrid || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (m_edit)
        m_edit->setFocus(Qt::MouseFocusReason);
    if (IsPopupVisible())
        ClosePopup();
    else
        OpenPopup();
    event->accept();
}

void CCombGrid::keyPressEvent(QKeyEvent* event)
{
    if (HandleEditKey(event)) {
        event->accept();
        return;
    }
    // QComboBox hands the rest to the edit field.
    m_bForwardingKey = true;
    QComboBox::keyPressEvent(event);
    m_bForwardingKey = false;
}

bool CCombGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_pGrid || watched != m_pGrid.get())
        return QComboBox::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
        // While the popup is open the keys come to it: typing goes on in the edit field.
        QCoreApplication::sendEvent(this, event);
        return true;
    default:
        break;
    }
    if (IsPressOutside(*m_pGrid, event, *this)) {
        ClosePopup();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}
