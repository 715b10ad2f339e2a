#include "ui/combgrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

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

namespace {
constexpr int kRowDataRole = Qt::UserRole;
constexpr int kCellDataRole = Qt::UserRole + 1;
}  // namespace

CPopupGridCtrl::CPopupGridCtrl()
{
    // A tool window that never takes the focus, so typing stays in the combo's edit field.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("popupGrid%1").arg(CCombGrid::kPopupId));
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setStretchLastSection(true);
    setStyleSheet(QStringLiteral(
        "QTableWidget { background: #FFFFFF; alternate-background-color: #F3F6FA; color: #202020;"
        " gridline-color: #D8DEE6; border: 1px solid #8FA3BC; }"
        "QTableWidget::item:selected { background: #CFE3F7; color: #101010; }"
        "QHeaderView::section { background: #E6ECF3; color: #303030; border: 0;"
        " border-right: 1px solid #C8D2DE; border-bottom: 1px solid #C8D2DE; padding: 3px; }"));
}

void CPopupGridCtrl::SetColumns(const QStringList& headers)
{
    setColumnCount(int(headers.size()));
    setHorizontalHeaderLabels(headers);
}

int CPopupGridCtrl::AddRow(const QStringList& cells, void* rowData, qintptr firstCellData)
{
    const int row = rowCount();
    insertRow(row);
    for (int col = 0; col < cells.size() && col < columnCount(); ++col)
        setItem(row, col, new QTableWidgetItem(cells[col]));
    if (QTableWidgetItem* first = item(row, 0))
        first->setData(kCellDataRole, QVariant::fromValue<qlonglong>(firstCellData));
    SetRowData(row, rowData);
    return row;
}

void CPopupGridCtrl::SetRowData(int row, void* rowData)
{
    if (row < 0 || row >= rowCount())
        return;
    // The vertical header item exists whether or not the row has cells.
    QTableWidgetItem* header = verticalHeaderItem(row);
    if (!header) {
        header = new QTableWidgetItem(QString::number(row + 1));
        setVerticalHeaderItem(row, header);
    }
    header->setData(kRowDataRole, QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(rowData)));
}

void* CPopupGridCtrl::RowData(int row) const
{
    const QTableWidgetItem* header = row >= 0 && row < rowCount() ? verticalHeaderItem(row) : nullptr;
    return header ? reinterpret_cast<void*>(quintptr(header->data(kRowDataRole).toULongLong())) : nullptr;
}

qintptr CPopupGridCtrl::FirstCellData(int row) const
{
    const QTableWidgetItem* first = row >= 0 && row < rowCount() ? item(row, 0) : nullptr;
    return first ? qintptr(first->data(kCellDataRole).toLongLong()) : 0;
}

QStringList CPopupGridCtrl::RowTexts(int row) const
{
    QStringList texts;
    for (int col = 0; col < columnCount(); ++col) {
        const QTableWidgetItem* cell = item(row, col);
        texts << (cell ? cell->text() : QString());
    }
    return texts;
}

void CPopupGridCtrl::SetFilter(const QString& text)
{
    m_strFilter = text.toUpper();
    m_nFirstMatch = -1;
    for (int row = 0; row < rowCount(); ++row) {
        const bool shown = GridRowMatchesFilter(RowTexts(row), m_strFilter);
        setRowHidden(row, !shown);
        if (shown && m_nFirstMatch < 0)
            m_nFirstMatch = row;
    }
    if (m_nFirstMatch >= 0) {
        setCurrentCell(m_nFirstMatch, 0);
        selectRow(m_nFirstMatch);
        scrollToItem(item(m_nFirstMatch, 0));
    } else {
        setCurrentIndex(QModelIndex());
        clearSelection();
    }
}

int CPopupGridCtrl::CurrentRow() const
{
    const int row = currentRow();
    return row >= 0 && row < rowCount() && !isRowHidden(row) ? row : -1;
}

void CPopupGridCtrl::MoveCurrent(int step)
{
    int row = currentRow();
    for (int next = row + step; next >= 0 && next < rowCount(); next += step) {
        if (!isRowHidden(next)) {
            setCurrentCell(next, 0);
            selectRow(next);
            return;
        }
    }
}

void CPopupGridCtrl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        hide();
    QTableWidget::changeEvent(event);
}

CMyEdit::CMyEdit(CCombGrid* combo) : m_combo(combo) {}

void CMyEdit::keyPressEvent(QKeyEvent* event)
{
    if (!m_combo->m_bForwardingKey && m_combo->HandleEditKey(event))
        return;
    QLineEdit::keyPressEvent(event);
}

void CMyEdit::focusOutEvent(QFocusEvent* event)
{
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
    m_pGrid->resize(0, 0);
    connect(m_pGrid.get(), &QTableWidget::cellDoubleClicked, this, [this](int, int) { ChooseCurrent(); });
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
    const QPoint topLeft = m_edit->mapToGlobal(QPoint(0, 0));
    const int left = topLeft.x();
    const int right = left + m_edit->width();
    const int bottom = topLeft.y() + m_edit->height();
    m_pGrid->setGeometry(QRect(QPoint(left - 2, bottom + 6), QPoint(right + m_nDropWidth - 1, bottom + m_nDropHeight - 1)));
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
    const QTableWidgetItem* cell = m_pGrid->item(row, m_nTextCol);
    SetText(cell ? cell->text() : QString());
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
    m_bForwardingKey = true;
    QComboBox::keyPressEvent(event);
    m_bForwardingKey = false;
}
