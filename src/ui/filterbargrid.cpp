/*
 * Shows rows in a table with one filter box under each column header, a footer of label and value
 * pairs, and export and print of its contents. Values go into the row model, the proxy hides the
 * rows that the filter texts reject, and the view draws what is left. Row numbers in the grid's
 * interface are model rows, so clicks and selections are mapped back through the proxy. Added rows
 * may still wait for their insertion, so functions that ask about shown rows flush first. Changes
 * near the top schedule one column fit, which measures texts in short slices.
 */
#include "ui/filterbargrid.h"

#include "ui/deferredrows.h"

#include "platform/filedialog.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/workbook.h"
#include "ui/gridfilter.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QDir>
#include <QPainter>
#include <QStandardPaths>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

// Both colours are used on paper too: this one behind the printed header row, the next for the
// printed cell frames.
const QColor CFilterBarGridCtrl::kFooterBack(230, 230, 230);
const QColor CFilterBarGridCtrl::kGridLines(200, 210, 220);
const QString CFilterBarGridCtrl::kFilterEmptyText = QStringLiteral("<全部>");

namespace {

// The gap lies inside the advance: at full size a value ends 50 - 10 = 40 pixels before the next
// label begins.
constexpr int kLabelValueGap = 10;
constexpr int kItemAdvance = 50;  // label width + value width + this, per item
// The least spacing of a footer too wide for its grid.
constexpr int kMinLabelValueGap = 4;
constexpr int kMinItemAdvance = 16;

// Returned by reference, so that SetPrinterChooser can replace the one chooser that all grids
// share. The default asks with the system print dialog and is made on first use.
PrinterChooser& CurrentPrinterChooser()
{
    static PrinterChooser chooser = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    return chooser;
}

} // namespace

// Returns the chooser that was in force, so that a caller can put it back afterwards. With an
// empty function set, Print returns false without printing.
PrinterChooser SetPrinterChooser(PrinterChooser chooser)
{
    return std::exchange(CurrentPrinterChooser(), std::move(chooser));
}

// Places the items from left to right in the map's key order. Text is measured through textWidth
// alone, so the layout needs no widget. The positions are top left corners, not baselines.
std::vector<FooterPlacement> LayoutFooter(const std::map<QString, FooterItem>& items, const QRect& footer,
                                          const std::function<int(const QString&)>& textWidth, int textHeight)
{
    std::vector<FooterPlacement> placed;
    if (items.empty() || footer.height() <= 0)
        return placed;
    const int n = static_cast<int>(items.size());
    int texts = 0;
    for (const auto& [label, item] : items)
        texts += textWidth(item.label) + textWidth(item.value);
    // With texts of 240 pixels, two items and a footer of 300, full spacing would need 340. The
    // advance becomes (300 - 240) / 2 = 30, the gap 30 * 10 / 50 = 6, and the total is 300 again.
    int advance = kItemAdvance;
    int gap = kLabelValueGap;
    if (texts + n * kItemAdvance > footer.width()) {
        // Too wide to centre: narrower gaps first, then from the left edge, the value that
        // crosses the right edge cut short; never a label or value cut at the left.
        advance = std::clamp((footer.width() - texts) / n, kMinItemAdvance, kItemAdvance);
        gap = std::max(kMinLabelValueGap, advance * kLabelValueGap / kItemAdvance);
    }
    // The advance behind the last item is counted as well, so a centred footer sits slightly left
    // of the true middle.
    const int total = texts + n * advance;
    int x = footer.left() + std::max(0, (footer.width() - total) / 2);
    const int y = footer.top() + (footer.height() - textHeight) / 2;
    for (const auto& [label, item] : items) {
        const int labelWidth = textWidth(item.label);
        const int valueX = x + labelWidth + gap;
        // QRect::right() is the last pixel inside the rectangle, hence the 1: with a right edge of
        // 299 and a value starting at 280, the room is 20 pixels.
        const int room = footer.right() + 1 - valueX;
        // Reached only when even the least advance is too wide. An item whose value has no room
        // for an ellipsis is dropped, label included, and the loop ends because later items would
        // lie still further right.
        if (total > footer.width() && (valueX > footer.right() || room < textWidth(QStringLiteral("…"))))
            break;
        FooterPlacement p{item.label, item.value, item.labelColor, item.valueColor, QPoint(x, y), QPoint(valueX, y)};
        // The width is set for a cut value only. The painter takes a negative width as "draw the
        // value whole".
        if (textWidth(item.value) > room)
            p.valueWidth = room;
        placed.push_back(std::move(p));
        x += labelWidth + textWidth(item.value) + advance;
    }
    return placed;
}

// ---------------------------------------------------------------------------------------
// Rows and their page values. Rows that a page adds reach the proxy and the view in one
// insertion, on the next turn of the event loop or as soon as the grid is asked about its
// shown rows: a fill of many rows then costs one filter pass and one header update, not one
// per row and cell.
struct FilterBarGridRow {
    quintptr data = 0;
    std::vector<QVariant> cells;
    QColor textColor; // invalid: the view's own
};

// Holds the cells by row, with names, alignments and colours in vectors parallel to the columns. A
// column inserted into one of them must go into the others and into each row's cells, since data()
// indexes them without a check.
class CFilterBarGridModel : public DeferredRowsModel<FilterBarGridRow> {
public:
    using DeferredRowsModel::DeferredRowsModel;
    using Row = FilterBarGridRow;

    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }

    // A column's colour is tested before the row's, so it wins where both are set. Without either,
    // the role stays empty and the view uses its palette. EditRole gives the stored value with its
    // type, DisplayRole its text.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const QVariant& value = m_rows[index.row()].cells[index.column()];
        if (role == Qt::DisplayRole)
            return value.toString();
        if (role == Qt::EditRole)
            return value;
        if (role == Qt::ForegroundRole && m_columnColors[index.column()].isValid())
            return m_columnColors[index.column()];
        if (role == Qt::ForegroundRole && m_rows[index.row()].textColor.isValid())
            return m_rows[index.row()].textColor;
        if (role == Qt::TextAlignmentRole && m_alignments[index.column()])
            return m_alignments[index.column()];
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return section >= 0 && section < int(m_columns.size()) ? m_columns[section] : QString();
        // Rows are counted from 1 for the reader: row 0 is headed "1".
        return section + 1;
    }

    void InsertColumn(int index, const QString& name)
    {
        beginInsertColumns({}, index, index);
        m_columns.insert(m_columns.begin() + index, name);
        m_alignments.insert(m_alignments.begin() + index, 0);
        m_columnColors.insert(m_columnColors.begin() + index, QColor());
        // Rows that still wait for their insertion are in m_rows too and get the new cell as well.
        // Without it their cells would be one short when the column is read.
        for (Row& row : m_rows)
            row.cells.insert(row.cells.begin() + index, QVariant());
        endInsertColumns();
    }

    // The cells are sized to the present columns, and the returned row number can be used at once
    // to set values, before the proxy and the view know of the row.
    int AddRow(quintptr data) { return AppendRow({data, std::vector<QVariant>(m_columns.size()), QColor()}); }

    void SetValue(int row, int column, const QVariant& value)
    {
        m_rows[row].cells[column] = value;
        // The views have no index for a waiting row, so a change signal for it would name a row
        // they do not hold.
        if (!IsShown(row))
            return;  // tested by the proxy when flushed
        const QModelIndex at = index(row, column);
        emit dataChanged(at, at);
    }

    void SetTextColor(int row, const QColor& color)
    {
        m_rows[row].textColor = color;
        // Naming the foreground role matters: the grid takes a change of this role alone as one
        // that cannot alter a text's width, and skips the column fit.
        if (IsShown(row))
            emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::ForegroundRole});
    }
    const QColor& TextColor(int row) const { return m_rows[row].textColor; }
    // No change signal is sent, so the new alignment shows when the cells are next painted.
    void SetAlignment(int column, Qt::Alignment alignment) { m_alignments[column] = int(alignment); }
    void SetColumnColor(int column, const QColor& color)
    {
        m_columnColors[column] = color;
        // Without rows there is no valid last index to report, and nothing is on screen to
        // repaint.
        if (rowCount() > 0)
            emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::ForegroundRole});
    }


    // Checks against the stored rows, waiting ones included. Value() has no check of its own, so
    // callers with an outside row or column come here first.
    bool Has(int row, int column) const
    {
        return row >= 0 && row < int(m_rows.size()) && column >= 0 && column < int(m_columns.size());
    }
    const QVariant& Value(int row, int column) const { return m_rows[row].cells[column]; }
    quintptr Data(int row) const { return m_rows[row].data; }
    void SetData(int row, quintptr data) { m_rows[row].data = data; }
    const QString& ColumnName(int column) const { return m_columns[column]; }

private:
    std::vector<QString> m_columns;
    std::vector<int> m_alignments; // per column, 0: the view's own
    std::vector<QColor> m_columnColors; // per column, invalid: the row's
};

// ---------------------------------------------------------------------------------------
// Hides the rows that the filter bar's texts reject. A changed filter re-filters all rows
// at once: removing and inserting the rows block by block costs the row header a walk
// over all its sections for every block.
class CFilterBarGridProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // A column beyond the present filters grows the list, with empty filters in between. The same
    // text again returns early and saves a pass over the rows.
    void SetFilter(int column, const QString& text)
    {
        if (column < 0)
            return;
        if (column >= int(m_filters.size()))
            m_filters.resize(column + 1);
        if (m_filters[column].Text() == text)
            return;
        m_filters[column] = GridColumnFilter(column, text);
        // The active list must be rebuilt before invalidate(), because the filter pass walks that
        // list and not m_filters.
        ListActive();
        invalidate();
    }
    QString Filter(int column) const
    {
        return column >= 0 && column < int(m_filters.size()) ? m_filters[column].Text() : QString();
    }
    // Keeps the texts with their columns when one is inserted before them: with a filter on column
    // 2, an insertion at 1 moves it to 3. An insertion behind the last filter needs no change.
    void InsertFilterColumn(int column)
    {
        if (column >= int(m_filters.size()))
            return;
        // Filters keep their text; the rule belongs to the column's new place.
        m_filters.insert(m_filters.begin() + column, GridColumnFilter());
        for (int c = column + 1; c < int(m_filters.size()); ++c)
            m_filters[c] = GridColumnFilter(c, m_filters[c].Text());
        ListActive();
    }

protected:
    // A row must pass each active filter; the first that hides it settles the matter. Runs once
    // per row on a filter pass, so work that can be saved per cell is worth saving here.
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override
    {
        const auto* model = static_cast<const CFilterBarGridModel*>(sourceModel());
        for (int c : m_active) {
            // A filter can be set on a column that the model does not have, and reading that cell
            // would go out of bounds.
            if (c >= model->columnCount())
                continue;
            const GridColumnFilter& filter = m_filters[c];
            const QVariant& value = model->Value(sourceRow, c);
            // A filter that does not need the text gets an empty string, which spares the
            // conversion. A cell that already holds a QString is read in place rather than copied;
            // only other types are converted.
            if (!filter.NeedsText()) {
                if (filter.Hides(value, QString()))
                    return false;
            } else if (value.metaType().id() == QMetaType::QString) {
                if (filter.Hides(value, *static_cast<const QString*>(value.constData())))
                    return false;
            } else if (filter.Hides(value, value.toString())) {
                return false;
            }
        }
        return true;
    }

private:
    void ListActive()
    {
        m_active.clear();
        for (int c = 0; c < int(m_filters.size()); ++c)
            if (!m_filters[c].IsEmpty())
                m_active.push_back(c);
    }

    std::vector<GridColumnFilter> m_filters;
    std::vector<int> m_active;  // columns with a filter
};

// ---------------------------------------------------------------------------------------
// The column header with one filter edit under each column.
class CFilterBarHeader : public QHeaderView {
public:
    // The boxes are placed by hand and not by a layout, so whatever shifts a section must move
    // them: resizing, reordering, a changed section count and horizontal scrolling. The onFilter
    // callback gets the column and its new text.
    CFilterBarHeader(QTableView* view, std::function<void(int, const QString&)> onFilter)
        : QHeaderView(Qt::Horizontal, view), m_onFilter(std::move(onFilter))
    {
        setSectionsClickable(true);
        connect(this, &QHeaderView::sectionResized, this, [this] { PlaceEditors(); });
        connect(this, &QHeaderView::sectionMoved, this, [this] { PlaceEditors(); });
        connect(this, &QHeaderView::sectionCountChanged, this, [this] { SyncEditors(); });
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceEditors(); });
    }

    QLineEdit* Editor(int column) const
    {
        return column >= 0 && column < int(m_editors.size()) ? m_editors[column].get() : nullptr;
    }

    // Call this after the model has its new column. The boxes behind the insertion move up by one,
    // so their connections are renewed with the new numbers before the geometry is worked out.
    void InsertEditor(int column)
    {
        auto editor = std::make_unique<QLineEdit>(this);
        editor->setPlaceholderText(CFilterBarGridCtrl::kFilterEmptyText);
        editor->setClearButtonEnabled(false);
        m_editors.insert(m_editors.begin() + column, std::move(editor));
        RewireEditors();
        updateGeometries();
    }

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        // The extra height must equal the bottom margin set in updateGeometries, or the boxes
        // would overlap the header texts or leave an empty strip.
        size.setHeight(size.height() + EditorHeight() + kPadding);
        return size;
    }

    // The width the column's header text needs, margins included.
    int TextWidth(int column) const { return sectionSizeFromContents(column).width(); }

    // The width a column needs for its empty filter box to show "<全部>" whole: the box is 2
    // pixels narrower than the column and keeps its frame and 2 pixels either side of its text.
    int EmptyFilterWidth() const
    {
        if (m_editors.empty())
            return 0;
        const QLineEdit* e = m_editors.front().get();
        const int frame = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) : 0;
        const int text = int(std::ceil(QFontMetricsF(e->font()).horizontalAdvance(CFilterBarGridCtrl::kFilterEmptyText)));
        return text + 2 * frame + 4 + 2;
    }

    // Run after a column is hidden or shown and when the section count changes. The count can
    // change before InsertEditor has added the matching box, so the loop is bounded by the boxes
    // and not by the sections.
    void SyncEditors()
    {
        for (int c = 0; c < int(m_editors.size()); ++c)
            m_editors[c]->setVisible(!isSectionHidden(c));
        PlaceEditors();
    }

protected:
    void updateGeometries() override
    {
        // The margin keeps the strip under the header texts free of sections. The boxes are
        // children of the header itself and not of its viewport, so they can lie in that strip.
        setViewportMargins(0, 0, 0, EditorHeight() + kPadding);
        QHeaderView::updateGeometries();
        PlaceEditors();
    }

private:
    static constexpr int kPadding = 4;

    int EditorHeight() const { return fontMetrics().height() + 8; }

    // Each connection captures its column number, which goes stale once a box is inserted before
    // it. Old connections to this header are cut first, otherwise one keystroke would filter two
    // columns.
    void RewireEditors()
    {
        for (int c = 0; c < int(m_editors.size()); ++c) {
            QLineEdit* editor = m_editors[c].get();
            disconnect(editor, &QLineEdit::textChanged, this, nullptr);
            connect(editor, &QLineEdit::textChanged, this, [this, c](const QString& text) { m_onFilter(c, text); });
        }
    }

    void PlaceEditors()
    {
        const int h = EditorHeight();
        const int y = height() - h - kPadding / 2;
        for (int c = 0; c < int(m_editors.size()); ++c) {
            QLineEdit* editor = m_editors[c].get();
            // A box can have no section for a moment while columns change, so it is hidden rather
            // than placed by a position that does not exist.
            if (c >= count() || isSectionHidden(c)) {
                editor->hide();
                continue;
            }
            // The viewport position includes the scroll offset. A section of 80 pixels gets a box
            // of 78, one pixel in from either side; a section narrower than 2 gets width 0 instead
            // of a negative one.
            editor->setGeometry(sectionViewportPosition(c) + 1, y, std::max(0, sectionSize(c) - 2), h);
            editor->show();
        }
    }

    std::function<void(int, const QString&)> m_onFilter;
    std::vector<std::unique_ptr<QLineEdit>> m_editors;
};

// ---------------------------------------------------------------------------------------
// The table itself: reports clicks to the grid after (double click: before) its own handling.
// Draws a cell's panel and focus frame through the style and its text with one plain
// drawText: a grid of tens of thousands of rows repaints on every keystroke of the filter
// bar, and the style's layout of each cell (check, icon and text rectangles, the text laid
// out to be elided) was most of that paint. The model's cells hold text only.
class CFilterBarGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        // Fills in the text, font, colours and alignment from the model's roles, so a row's or
        // column's text colour arrives here through the palette.
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const bool selected = opt.state & QStyle::State_Selected;
        // Disabled is tested before active, so a disabled grid in the active window is drawn with
        // the disabled colours.
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active)  ? QPalette::Normal
                                                                                 : QPalette::Inactive;
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        if (!opt.text.isEmpty()) {
            // FitColumns adds the same margin on both sides of a measured text. If one changes
            // without the other, texts that should fit are elided.
            const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
            const QRect rect = opt.rect.adjusted(margin, 0, -margin, 0);
            painter->save();
            painter->setFont(opt.font);
            painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
            painter->drawText(rect, int(opt.displayAlignment) | Qt::TextSingleLine,
                              opt.fontMetrics.elidedText(opt.text, opt.textElideMode, rect.width()));
            painter->restore();
        }
        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Only the base part is copied from the item's option; the rectangle and background
            // colour that the focus frame needs are set below.
            focus.QStyleOption::operator=(opt);
            focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor = opt.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }
};

class CFilterBarGridView : public QTableView {
public:
    CFilterBarGridView(CFilterBarGridCtrl* grid, CFilterBarGridProxy* proxy)
        : QTableView(grid), m_grid(grid), m_proxy(proxy)
    {
        setItemDelegate(new CFilterBarGridDelegate(this));
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // The row is read before the table handles the press, because that handling can scroll the
        // table or run code that changes its rows, and the position would then hit another row.
        const int row = RowAt(e->position().toPoint());
        const Qt::MouseButton button = e->button();
        // Selection handlers run inside the base call and may delete the grid, which takes this
        // view with it. After that call only the local pointer may be touched until it has been
        // tested.
        QPointer<CFilterBarGridCtrl> grid(m_grid);
        QTableView::mousePressEvent(e);
        if (!grid)
            return;
        if (button == Qt::LeftButton)
            grid->Notify(UM_GRID_CLICK, row);
        else if (button == Qt::RightButton)
            grid->Notify(UM_GRID_RCLICK, row);
    }

    // The owner hears of the double click first and may close the window in answer; the table's
    // own handling runs only if this view still exists.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QPointer<CFilterBarGridView> self(this);
        if (e->button() == Qt::LeftButton)
            m_grid->Notify(UM_GRID_DBLCLK, RowAt(e->position().toPoint()));
        if (self)
            QTableView::mouseDoubleClickEvent(e);
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        // The signal is posted, not emitted here, so a handler that closes the window runs after
        // this key event is finished with the view.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            m_grid->PostEnter();
        QTableView::keyPressEvent(e);
    }

    void resizeEvent(QResizeEvent* e) override
    {
        QTableView::resizeEvent(e);
        m_grid->FitColumns();
    }

    // Both caches depend on the font and style. The cell widths are marked for measuring again and
    // the known text widths dropped; with one of them kept, the next fit would reuse old widths.
    void changeEvent(QEvent* e) override
    {
        QTableView::changeEvent(e);
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
            m_grid->m_bContentMeasured = false;  // the texts measure otherwise now
            m_grid->m_textWidths.clear();
            m_grid->ScheduleFit();
        }
    }

private:
    // The model row at a point of the viewport, or -1 below the last row or beside the columns.
    // With rows 0 and 1 filtered out, the topmost row shown gives 2.
    int RowAt(const QPoint& pos) const
    {
        const QModelIndex at = indexAt(pos);
        return at.isValid() ? m_proxy->mapToSource(at).row() : -1;
    }

    CFilterBarGridCtrl* m_grid;
    CFilterBarGridProxy* m_proxy;
};

// ---------------------------------------------------------------------------------------
class CFilterBarGridFooter : public QWidget {
public:
    explicit CFilterBarGridFooter(const CFilterBarGridCtrl* grid, QWidget* parent) : QWidget(parent), m_grid(grid) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& items = m_grid->FooterItems();
        // With nothing to show, the painter is not even opened.
        if (items.empty() || height() <= 0)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), m_grid->FooterBackground());
        const QFontMetrics metrics = fontMetrics();
        for (const FooterPlacement& p : Placements()) {
            painter.setPen(p.labelColor);
            // drawText takes the baseline while a placement holds the top of the text, so the
            // ascent is added.
            painter.drawText(p.labelPos.x(), p.labelPos.y() + metrics.ascent(), p.label);
            painter.setPen(p.valueColor);
            painter.drawText(p.valuePos.x(), p.valuePos.y() + metrics.ascent(), ShownValue(p));
        }
    }

public:
    // Painting and the grid's FooterPlacements() both come through here, so what is reported is
    // what is drawn for the present size and font.
    std::vector<FooterPlacement> Placements() const
    {
        const QFontMetrics metrics = fontMetrics();
        return LayoutFooter(
            m_grid->FooterItems(), rect(), [&](const QString& text) { return metrics.horizontalAdvance(text); },
            metrics.height());
    }
    QString ShownValue(const FooterPlacement& p) const
    {
        return p.valueWidth < 0 ? p.value : fontMetrics().elidedText(p.value, Qt::ElideRight, p.valueWidth);
    }

private:
    const CFilterBarGridCtrl* m_grid;
};

// ---------------------------------------------------------------------------------------
CFilterBarGridCtrl::CFilterBarGridCtrl(int tag, QObject* owner, QWidget* parent)
    : QWidget(parent), m_nTag(tag), m_pOwner(owner), m_clrFooterBack(kFooterBack)
{
    m_pModel = new CFilterBarGridModel(this);
    m_pProxy = new CFilterBarGridProxy(this);
    // The proxy gets its source before the view gets the proxy, since its row filter casts the
    // source model without a test for null.
    m_pProxy->setSourceModel(m_pModel);

    m_pView = new CFilterBarGridView(this, m_pProxy);
    // The header's callback is the one way from a typed filter to the proxy. SetFilterText goes
    // through the box as well, so the box and the filter in force stay the same.
    m_pHeader = new CFilterBarHeader(m_pView, [this](int column, const QString& text) { m_pProxy->SetFilter(column, text); });
    m_pView->setHorizontalHeader(m_pHeader);
    m_pView->setModel(m_pProxy);
    m_pView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pView->verticalHeader()->setVisible(true);
    m_pView->setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(kGridLines.name()));
    // New rows or texts may need wider columns: one fit after the changes of a turn. The fit
    // measures the first kFitRows rows of the model, whatever the filter shows, so only a
    // change among those rows measures again; rows added behind them change nothing, and a
    // filter's keystroke neither measures nor fits (a narrower row header refits through the
    // view's resize, from the measured texts).
    auto contentChanged = [this] {
        m_bContentMeasured = false;
        ScheduleFit();
    };
    connect(m_pModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int) {
        if (first < kFitRows)
            ScheduleFit();  // rows are only appended: the fit measures the new ones
    });
    connect(m_pModel, &QAbstractItemModel::modelReset, this, contentChanged);
    connect(m_pModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                // A change of colour alone leaves the widths as they are. A change of values
                // forgets only the widths of the cells named, so setting one cell does not cause
                // the whole block to be measured again.
                if (topLeft.row() < kFitRows && roles != QList<int>{Qt::ForegroundRole}) {
                    ForgetCellWidths(topLeft, bottomRight);
                    ScheduleFit();
                }
            });

    m_pFooter = new CFilterBarGridFooter(this, this);
    m_pFooter->setFixedHeight(kFooterHeight);
    m_pFooter->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pView);
    layout->addWidget(m_pFooter);
}

CFilterBarGridCtrl::~CFilterBarGridCtrl() = default;

// False without a parent. The parent also becomes the owner when the constructor was given none,
// so the grid's messages then go to the window it sits in.
bool CFilterBarGridCtrl::Create(const QRect& rect, QWidget* parent, int id)
{
    if (!parent)
        return false;
    setParent(parent);
    setGeometry(rect);
    m_nId = id;
    if (!m_pOwner)
        m_pOwner = parent;
    show();
    return true;
}

// The owner is held by a guarded pointer: when it has been deleted the pointer is null, and the
// parent takes its place as receiver.
QObject* CFilterBarGridCtrl::Owner() const
{
    return m_pOwner ? m_pOwner.data() : parent();
}

// An index out of range is clamped, so a large index appends; the index used is returned. A width
// above 0 is also the least width of the column in later fits, while 0 leaves the width to the
// texts.
int CFilterBarGridCtrl::InsertColumn(int index, const QString& name, int width)
{
    index = std::clamp(index, 0, GetColumnCount());
    // The filters move first, so that any filter pass caused by the new column already finds each
    // filter under its column's new number. The box follows the model because it needs the new
    // section.
    m_pProxy->InsertFilterColumn(index);
    m_pModel->InsertColumn(index, name);
    m_pHeader->InsertEditor(index);
    m_baseWidths.insert(m_baseWidths.begin() + index, std::max(0, width));
    if (width > 0)
        m_pHeader->resizeSection(index, width);
    ScheduleFit();
    return index;
}

int CFilterBarGridCtrl::GetColumnCount() const
{
    return m_pModel->columnCount();
}

QString CFilterBarGridCtrl::GetColumnName(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_pModel->ColumnName(column) : QString();
}

// Filters take no account of visibility: a text in the box of a column that is then hidden still
// decides which rows are shown.
void CFilterBarGridCtrl::SetColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    m_pView->setColumnHidden(column, !visible);
    m_pHeader->SyncEditors();
    ScheduleFit();
}

bool CFilterBarGridCtrl::IsColumnVisible(int column) const
{
    return column >= 0 && column < GetColumnCount() && !m_pView->isColumnHidden(column);
}

void CFilterBarGridCtrl::EnableColumnAutoSize(bool on)
{
    m_bAutoSize = on;
    FitColumns();
}

void CFilterBarGridCtrl::ScheduleFit()
{
    // Many changes in one turn of the event loop lead to one fit. The flag is cleared before the
    // fit runs, so that a fit which ran out of time can schedule the next.
    if (m_bFitPending)
        return;
    m_bFitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_bFitPending = false;
        FitColumns();
    });
}

// Widens columns to fill the space, never narrows them. For needed {100, 0, 50} and 180 available,
// 30 are spare: shared out this gives {120, 0, 60}, otherwise the last column takes them: {100, 0,
// 80}. A width of 0 marks a hidden column, which stays 0.
std::vector<int> FitColumnWidths(const std::vector<int>& needed, int available, bool share)
{
    std::vector<int> widths = needed;
    int total = 0;
    int last = -1;
    for (size_t c = 0; c < widths.size(); ++c)
        if (widths[c] > 0) {
            total += widths[c];
            last = int(c);
        }
    // With no visible column, or columns that already fill the space, the widths come back as they
    // were, and a table then scrolls sideways.
    if (last < 0 || total >= available)
        return widths;
    const int extra = available - total;
    if (!share) {
        widths[size_t(last)] += extra;
        return widths;
    }
    // The spare room goes to the columns in proportion to their widths.
    int given = 0;
    for (size_t c = 0; c < widths.size(); ++c) {
        if (widths[c] <= 0)
            continue;
        // The last visible column takes what rounding left over, so the sum meets the space
        // exactly: 100 spare over three equal columns gives 33, 33 and 34. The product is taken in
        // 64 bits because printer widths can run into the thousands of units.
        const int add = int(c) == last ? extra - given : int(qint64(extra) * needed[c] / total);
        widths[c] += add;
        given += add;
    }
    return widths;
}

// The widest text of a column among its first kFitRows rows, without margins. Known widths are
// kept between fits and -1 marks a cell still to measure. When the time is up measuredAll turns
// false, and the columns after this one use known widths only.
int CFilterBarGridCtrl::ContentWidth(int column, const QElapsedTimer& budget, bool& measuredAll)
{
    const size_t columns = size_t(GetColumnCount());
    if (!m_bContentMeasured || m_cellWidths.size() != columns) {
        m_cellWidths.assign(columns, {});
        m_bContentMeasured = true;
    }
    // A fill adds rows a slice at a time: each fit measures what changed, not every row again.
    std::vector<int>& widths = m_cellWidths[size_t(column)];
    // Rows still waiting for their insertion are measured once it is made: a value set on
    // them meanwhile sends no change.
    const size_t rows = size_t(std::min(m_pModel->rowCount(), kFitRows));
    // New rows get -1 and known widths stay, so a fill of 100 rows followed by 50 more measures
    // just the 50.
    widths.resize(rows, -1);
    const QFontMetrics metrics = m_pView->fontMetrics();
    int widest = 0;
    int measured = 0;
    for (size_t r = 0; r < rows; ++r) {
        if (widths[r] < 0) {
            // The clock is read once in 32 measured cells, since asking for each would add to the
            // cost. At least 31 cells are measured before a stop, so repeated fits do come to an
            // end.
            if (measuredAll && ++measured % 32 == 0 && budget.elapsed() >= kFitSliceMs)
                measuredAll = false;
            if (!measuredAll)
                continue;  // the widths measured so far stand until the next fit
            const QVariant& value = m_pModel->Value(int(r), column);
            widths[r] = value.isValid() ? MeasuredWidth(value.toString(), metrics) : 0;
        }
        widest = std::max(widest, widths[r]);
    }
    return widest;
}

// Many cells repeat the same text, such as a state or a name, and each distinct text is measured
// once. The key is the text alone, so the cache holds for one font and is emptied when the font
// changes.
int CFilterBarGridCtrl::MeasuredWidth(const QString& text, const QFontMetrics& metrics)
{
    if (const auto it = m_textWidths.constFind(text); it != m_textWidths.constEnd())
        return *it;
    // Bounded: a grid of many distinct texts starts over rather than growing without end.
    if (m_textWidths.size() >= kMaxKnownTexts)
        m_textWidths.clear();
    const int width = metrics.horizontalAdvance(text);
    m_textWidths.insert(text, width);
    return width;
}

// Works on the part of the change that has been measured: rows from kFitRows on are never
// measured, and columns or rows without an entry yet have nothing to forget.
void CFilterBarGridCtrl::ForgetCellWidths(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    const int lastRow = std::min(bottomRight.row(), kFitRows - 1);
    for (int c = topLeft.column(); c <= bottomRight.column() && c < int(m_cellWidths.size()); ++c) {
        std::vector<int>& widths = m_cellWidths[size_t(c)];
        for (int r = topLeft.row(); r <= lastRow && r < int(widths.size()); ++r)
            widths[size_t(r)] = -1;
    }
}

// Gives each visible column the largest of its set width, header text, empty filter box and cell
// texts, then spreads the spare room. Runs from the scheduled fit and directly on a resize, where
// known widths make it cheap.
void CFilterBarGridCtrl::FitColumns()
{

    const int columns = GetColumnCount();
    if (columns == 0)
        return;
    // The text margin of the delegate on both sides, plus 2 pixels to spare. With a focus margin
    // of 2 in the style this is 2 * (2 + 1) + 2 = 8.
    const int cellMargin = 2 * (m_pView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_pView) + 1) + 2;
    std::vector<int> needed(size_t(columns), 0);
    // Measuring texts is slow (a few microseconds a cell): a fit measures for a few
    // milliseconds and leaves the rest to the next, so that a large fill never holds the
    // window for its first kFitRows rows at once.
    QElapsedTimer budget;
    budget.start();
    bool measuredAll = true;
    const int filterWidth = m_pHeader->EmptyFilterWidth();
    for (int c = 0; c < columns; ++c) {
        if (!IsColumnVisible(c))
            continue;
        // The cap applies to cell texts only: one very long text is elided in its cell instead of
        // pushing the other columns out of sight. A header text or a set width may still go beyond
        // it.
        const int text = std::min(ContentWidth(c, budget, measuredAll) + cellMargin, kMaxFitWidth);
        // The 1 keeps a visible column above 0, because FitColumnWidths takes 0 for a hidden one.
        needed[size_t(c)] = std::max({m_baseWidths[size_t(c)], m_pHeader->TextWidth(c), filterWidth, text, 1});
    }
    const std::vector<int> widths = FitColumnWidths(needed, m_pView->viewport()->width(), m_bAutoSize);
    // Only real changes are applied, since each resized section moves the filter boxes again.
    for (int c = 0; c < columns; ++c)
        if (widths[size_t(c)] > 0 && m_pHeader->sectionSize(c) != widths[size_t(c)])
            m_pHeader->resizeSection(c, widths[size_t(c)]);
    // The widths found so far are already in use; the next turn goes on measuring, so during a
    // large fill the columns may widen in several steps.
    if (!measuredAll)
        ScheduleFit();
}

int CFilterBarGridCtrl::AddRow(quintptr data)
{
    return m_pModel->AddRow(data);
}

// Texts beyond the last column are ignored, and columns without a text keep an empty value.
int CFilterBarGridCtrl::AddRow(const QStringList& texts, quintptr data)
{
    const int row = m_pModel->AddRow(data);
    for (int c = 0; c < std::min<int>(int(texts.size()), GetColumnCount()); ++c)
        m_pModel->SetValue(row, c, texts[c]);
    return row;
}

int CFilterBarGridCtrl::GetRowCount() const
{
    return m_pModel->AllRows();
}

void CFilterBarGridCtrl::SetRowData(int row, quintptr data)
{
    if (m_pModel->HasRow(row))
        m_pModel->SetData(row, data);
}

// 0 for a row that does not exist, which a caller cannot tell from a row stored with 0.
quintptr CFilterBarGridCtrl::GetRowData(int row) const
{
    return m_pModel->HasRow(row) ? m_pModel->Data(row) : 0;
}

void CFilterBarGridCtrl::SetItemValue(int row, int column, const QVariant& value)
{
    if (m_pModel->Has(row, column))
        m_pModel->SetValue(row, column, value);
}

void CFilterBarGridCtrl::SetRowTextColor(int row, const QColor& color)
{
    if (m_pModel->HasRow(row))
        m_pModel->SetTextColor(row, color);
}

QColor CFilterBarGridCtrl::GetRowTextColor(int row) const
{
    return m_pModel->HasRow(row) ? m_pModel->TextColor(row) : QColor();
}

void CFilterBarGridCtrl::SetColumnTextColor(int column, const QColor& color)
{
    if (column >= 0 && column < GetColumnCount())
        m_pModel->SetColumnColor(column, color);
}

// Asks the model the same way the view does, so a column's colour comes before the row's. An
// invalid colour means that neither is set.
QColor CFilterBarGridCtrl::GetItemTextColor(int row, int column) const
{
    if (!m_pModel->Has(row, column))
        return {};
    const QVariant color = m_pModel->data(m_pModel->index(row, column), Qt::ForegroundRole);
    return color.isValid() ? color.value<QColor>() : QColor();
}

void CFilterBarGridCtrl::SetColumnAlignment(int column, Qt::Alignment alignment)
{
    if (column >= 0 && column < GetColumnCount())
        m_pModel->SetAlignment(column, alignment);
}

QVariant CFilterBarGridCtrl::GetItemValue(int row, int column) const
{
    return m_pModel->Has(row, column) ? m_pModel->Value(row, column) : QVariant();
}

QString CFilterBarGridCtrl::GetItemText(int row, int column) const
{
    return GetItemValue(row, column).toString();
}

void CFilterBarGridCtrl::RemoveAll()
{
    m_pModel->ClearRows();
}

// The flush comes first, so that a caller who reads or selects through the view finds the rows
// added just before.
QTableView* CFilterBarGridCtrl::View() const
{
    m_pModel->FlushRows();
    return m_pView;
}

// Model rows in the order they are seen on screen, not in the order they were clicked. The table
// selects whole rows, so one index stands for each.
std::vector<int> CFilterBarGridCtrl::GetSelectedRows() const
{
    m_pModel->FlushRows();
    std::vector<int> rows;
    const QModelIndexList selected = m_pView->selectionModel()->selectedRows();
    for (const QModelIndex& index : selected)
        rows.push_back(m_pProxy->mapToSource(index).row());
    // The selection model gives no useful order and the model's own order need not be the shown
    // one, so the rows are compared by their place in the proxy.
    std::sort(rows.begin(), rows.end(), [this](int a, int b) {
        return m_pProxy->mapFromSource(m_pModel->index(a, 0)).row() < m_pProxy->mapFromSource(m_pModel->index(b, 0)).row();
    });
    return rows;
}

// The current row counts only while it is selected: after a Ctrl+click that deselects it, focus
// stays there although other rows are selected. The topmost selected row is then given, or -1 when
// there is none.
int CFilterBarGridCtrl::GetCurSelRow() const
{
    m_pModel->FlushRows();
    const QModelIndex current = m_pView->selectionModel()->currentIndex();
    if (current.isValid() && m_pView->selectionModel()->isRowSelected(current.row(), current.parent()))
        return m_pProxy->mapToSource(current).row();
    const std::vector<int> rows = GetSelectedRows();
    return rows.empty() ? -1 : rows.front();
}

// Replaces the selection by this row and makes it current. A row hidden by a filter has no index
// in the proxy, and the selection then stays as it was.
void CFilterBarGridCtrl::SelectRow(int row)
{
    if (!m_pModel->HasRow(row) || GetColumnCount() == 0)
        return;
    // A row just added has no model index until the flush, so the mapping below would find
    // nothing.
    m_pModel->FlushRows();
    const QModelIndex at = m_pProxy->mapFromSource(m_pModel->index(row, 0));
    if (at.isValid())
        m_pView->selectionModel()->setCurrentIndex(
            at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The text is put into the box, whose change signal filters the rows. A column without a box
// passes its text straight to the proxy.
void CFilterBarGridCtrl::SetFilterText(int column, const QString& text)
{
    if (QLineEdit* editor = m_pHeader->Editor(column))
        editor->setText(text);  // the edit's change applies it
    else
        m_pProxy->SetFilter(column, text);
}

QString CFilterBarGridCtrl::GetFilterText(int column) const
{
    return m_pProxy->Filter(column);
}

// False for a row that does not exist and for one that a filter hides. The proxy holds no index
// for either.
bool CFilterBarGridCtrl::IsRowShown(int row) const
{
    m_pModel->FlushRows();
    return m_pModel->HasRow(row) && m_pProxy->mapFromSource(m_pModel->index(row, 0)).isValid();
}

int CFilterBarGridCtrl::GetShownRowCount() const
{
    m_pModel->FlushRows();
    return m_pProxy->rowCount();
}

std::vector<FooterPlacement> CFilterBarGridCtrl::FooterPlacements() const
{
    return m_pFooter->Placements();
}

QString CFilterBarGridCtrl::FooterShownValue(const FooterPlacement& placement) const
{
    return m_pFooter->ShownValue(placement);
}

QWidget* CFilterBarGridCtrl::FooterWidget() const
{
    return m_pFooter;
}

// Room for the header with its filter boxes, the rows at their default height, the frame, a
// horizontal scroll bar and the footer. The last two are counted even while hidden, so that their
// appearance does not cover a row.
int CFilterBarGridCtrl::HeightForRows(int rows) const
{
    const int bar = m_pView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pView);
    return m_pView->horizontalHeader()->sizeHint().height() + rows * m_pView->verticalHeader()->defaultSectionSize() +
           2 * m_pView->frameWidth() + bar + kFooterHeight;
}

// An item with the same label is replaced, not added. The map sorts by label, so the items stand
// in that order whatever the order of the calls.
void CFilterBarGridCtrl::SetFooterItem(const QString& label, const QString& value, const QColor& valueColor,
                                       const QColor& labelColor)
{
    m_footerItems[label] = FooterItem{label, value, labelColor, valueColor};
    UpdateFooter();
}

void CFilterBarGridCtrl::UpdateFooter()
{
    m_pFooter->setVisible(!m_footerItems.empty());
    m_pFooter->update();
}

// Tells the owner by message first and the connected slots by signal after. The row is a model
// row, or -1 for a click beside the rows, which reaches the owner as 0 in place of a hit.
void CFilterBarGridCtrl::Notify(int msg, int row)
{
    QPointer<CFilterBarGridCtrl> self(this);
    if (QObject* owner = Owner()) {
        // The hit lives on this stack frame, so a receiver that needs the row or its data later
        // must copy them during the message.
        GridRowHit hit;
        if (row >= 0)
            hit = {row, GetRowData(row)};
        SendUm(owner, msg, quintptr(qintptr(m_nTag)), row >= 0 ? reinterpret_cast<qintptr>(&hit) : 0);
    }
    // The owner's handler may have deleted the grid, and no member may be touched then. It may
    // also have changed the rows: the signal still carries the number from the moment of the
    // click.
    if (!self)
        return;
    switch (msg) {
    case UM_GRID_CLICK:
        emit gridClicked(m_nTag, row);
        break;
    case UM_GRID_DBLCLK:
        emit gridDoubleClicked(m_nTag, row);
        break;
    case UM_GRID_RCLICK:
        emit gridRightClicked(m_nTag, row);
        break;
    default:
        break;
    }
}

// Queued with the grid as its context, so the call is dropped if the grid is destroyed before its
// turn. The signal carries the id from Create, unlike the mouse signals, which carry the tag.
void CFilterBarGridCtrl::PostEnter()
{
    QMetaObject::invokeMethod(this, [this] { emit enterPressed(m_nId); }, Qt::QueuedConnection);
}

namespace {
// Shared by all exports and kept in memory only, so it starts empty in each run of the program.
QString& LastExportFolder()
{
    static QString folder;
    return folder;
}
} // namespace

// Where the next export dialog opens: the last folder used, else the documents folder, else the
// home folder. The first two are tested on each call, because a folder on a removed drive or share
// may be gone by now.
QString ExportFolder()
{
    // A folder that is not there would open the dialog in the process's working folder.
    const QString& last = LastExportFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void SetExportFolder(const QString& folder)
{
    LastExportFolder() = folder;
}

// Asks for a file, writes the headers and rows, and opens the result. True means that the file was
// written, even if no program could open it; false covers a cancelled dialog, a refused overwrite
// and a failed write.
bool ExportTableToExcel(const QString& defaultName, const QString& sheetName, const QStringList& headers,
                        const std::vector<QStringList>& rows)
{
    FileDialogRequest request;
    request.save = true;
    request.title = QStringLiteral("导出为excel文档");
    // Never in the process's working folder.
    const QString folder = ExportFolder();
    request.defaultName = folder.isEmpty() ? defaultName : QDir(folder).filePath(defaultName);
    request.defaultExt = QStringLiteral("xls");
    request.filter = QStringLiteral("XLS Files(*.xls)|*.xls|XLSX Files(*.xlsx)|*.xlsx||");
    const QString path = RunFileDialog(request);
    if (path.isEmpty())
        return false;
    // Remembered before the writing, so a failed export also opens the next dialog in the chosen
    // folder.
    SetExportFolder(QFileInfo(path).absolutePath());

    // The binary format whatever extension was chosen, while the rows fit it.
    const WbTableTarget target = ChooseTableTarget(path, static_cast<int>(rows.size()) + 1, headers.size());
    const QString caption = QStringLiteral("提示");
    // The user picked path in the dialog but has not seen a target that differs from it, so a file
    // already there is replaced only after a Yes.
    if (target.path != path && QFileInfo::exists(target.path) &&
        ShowMessageBox(QStringLiteral("文件 %1 已存在，是否覆盖？").arg(target.path), caption,
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    QString error;
    if (!WriteTableAs(target.format, target.path, sheetName, headers, rows, true, error)) {
        ShowMessageBox(QStringLiteral("导出失败：%1").arg(error), caption, MB_OK | MB_ICONERROR);
        return false;
    }
    // The limit shown to the user is one row less than the format's, because the header takes a
    // row. The same header row is the 1 added when the target is chosen.
    if (target.format == WbFormat::Xlsx)
        ShowMessageBox(QStringLiteral("数据超过 .xls 格式的容量（%1 行、%2 列），已按 .xlsx 格式导出到：%3")
                           .arg(kXlsMaxRows - 1)
                           .arg(kXlsMaxCols)
                           .arg(target.path),
                       caption, MB_OK | MB_ICONINFORMATION);
    if (!OpenFileWithShell(target.path))
        ShowMessageBox(QStringLiteral("文件已保存到：\r\n%1").arg(target.path), caption, MB_OK);
    return true;
}

// Writes the rows of the model, including those that a filter hides; printing, in contrast, takes
// only the shown ones.
bool CFilterBarGridCtrl::ExportToExcel(const QString& title, const QString& sheetName)
{
    // Hidden columns stay empty, so every cell keeps its grid column.
    const int columns = GetColumnCount();
    QStringList headers;
    for (int c = 0; c < columns; ++c)
        headers << (IsColumnVisible(c) ? GetColumnName(c) : QString());
    std::vector<QStringList> rows;
    rows.reserve(GetRowCount());
    for (int r = 0; r < GetRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << (IsColumnVisible(c) ? GetItemText(r, c) : QString());
        rows.push_back(std::move(cells));
    }
    return ExportTableToExcel(title, sheetName, headers, rows);
}

// False when no chooser is set, when the user cancels, or when the printing itself fails, so a
// caller cannot tell these apart.
bool CFilterBarGridCtrl::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!CurrentPrinterChooser() || !CurrentPrinterChooser()(printer, this))
        return false;
    return PrintTo(printer);
}

// Draws a table of the visible columns and shown rows, with the header repeated on each page. The
// widths and the font size are settled before the first row, since the pages share one set of
// column positions.
bool CFilterBarGridCtrl::PrintTo(QPrinter& printer) const
{
    m_pModel->FlushRows();
    std::vector<int> columns;
    for (int c = 0; c < GetColumnCount(); ++c)
        if (IsColumnVisible(c))
            columns.push_back(c);

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = painter.viewport();
    // Each column as wide as its widest text on paper (the screen's widths say nothing of the
    // printer's font); when the texts do not fit across the page, the font is made smaller.
    auto naturalWidths = [&](std::vector<int>& out) {
        QFont bold = painter.font();
        bold.setBold(true);
        const QFontMetrics plain = painter.fontMetrics();
        const QFontMetrics header(bold, painter.device());
        // The padding covers the 4 units that drawRow leaves free on either side, and an average
        // character more.
        const int pad = plain.averageCharWidth() + 8;
        out.assign(columns.size(), 0);
        int total = 0;
        for (size_t i = 0; i < columns.size(); ++i) {
            int w = header.horizontalAdvance(GetColumnName(columns[i]));
            for (int r = 0; r < GetRowCount(); ++r)
                w = std::max(w, plain.horizontalAdvance(GetItemText(r, columns[i])));
            out[i] = w + pad;
            total += out[i];
        }
        return total;
    };
    std::vector<int> widths;
    int total = naturalWidths(widths);
    // One step is rarely exact, as glyph widths are rounded and part of the padding does not
    // shrink, so up to four are taken. At 10 points with a total of 1250 on a page of 1000, the
    // first gives 10 * 1000 / 1250 * 0.98 = 7.84 points.
    for (int shrink = 0; shrink < 4 && total > page.width(); ++shrink) {
        QFont smaller = painter.font();
        // A font set in pixels reports no point size, and 10 is then the starting point.
        const qreal point = smaller.pointSizeF() > 0 ? smaller.pointSizeF() : 10.0;
        smaller.setPointSizeF(std::max<qreal>(4.0, point * page.width() / total * 0.98));
        // At the floor of 4 points the font no longer gets smaller, and further rounds would only
        // measure the same again.
        if (smaller.pointSizeF() >= point)
            break;
        painter.setFont(smaller);
        total = naturalWidths(widths);
    }
    // Spare width is shared out, so a narrow table still fills the page from edge to edge.
    widths = FitColumnWidths(widths, page.width(), true);
    const QFontMetrics metrics = painter.fontMetrics();
    const int rowHeight = metrics.height() * 3 / 2;
    std::vector<int> lefts;
    int x = page.left();
    for (int w : widths) {
        lefts.push_back(x);
        x += w;
    }

    // The text comes from a function of the grid column, so the header and the data rows share one
    // drawing routine. The pen changes twice per cell, because frame and text have different
    // colours.
    auto drawRow = [&](int top, const std::function<QString(int)>& text, bool header) {
        for (size_t i = 0; i < columns.size(); ++i) {
            const QRect cell(lefts[i], top, widths[i], rowHeight);
            if (header)
                painter.fillRect(cell, kFooterBack);
            painter.setPen(kGridLines);
            painter.drawRect(cell);
            painter.setPen(Qt::black);
            painter.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, text(columns[i]));
        }
    };
    auto drawHeader = [&](int top) {
        QFont bold = painter.font();
        // The plain font is put back after the header, or the data rows would be printed bold,
        // wider than they were measured.
        const QFont normal = bold;
        bold.setBold(true);
        painter.setFont(bold);
        drawRow(top, [this](int c) { return GetColumnName(c); }, true);
        painter.setFont(normal);
    };

    int y = page.top();
    drawHeader(y);
    y += rowHeight;
    for (int shown = 0; shown < m_pProxy->rowCount(); ++shown) {
        // Tested before a row is drawn, so no row is split between pages. The header takes the
        // first row of the new page as well.
        if (y + rowHeight > page.bottom()) {
            if (!printer.newPage()) {
                // The painter is closed by hand on a failed page, so that it lets go of the
                // caller's printer before this function returns.
                painter.end();
                return false;
            }
            y = page.top();
            drawHeader(y);
            y += rowHeight;
        }
        // The loop runs over the shown rows, and each is mapped to its model row because
        // GetItemText counts in those.
        const int row = m_pProxy->mapToSource(m_pProxy->index(shown, 0)).row();
        drawRow(y, [this, row](int c) { return GetItemText(row, c); }, false);
        y += rowHeight;
    }
    return painter.end();
}
