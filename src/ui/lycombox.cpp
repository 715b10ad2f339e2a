/*
 * Paints an editable combo box by hand, with a delete cross on the hovered row of its list. Its
 * eventFilter watches three widgets: mouse events of the list's viewport drive the hover and the
 * delete press, the popup frame's show and hide start and end a drop-down, and moves of the line
 * edit are answered by PlaceEdit. The hover state lives in the combo and LyComboDelegate reads it
 * while painting, so SetHover repaints the rows it touches. A chosen row or a completed click on a
 * cross goes to the parent widget through PostToOwner. No row is removed here; the owner is only
 * told.
 */
#include "ui/lycombox.h"

#include "platform/messages.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QFrame>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

#include <any>
#include <utility>

namespace {

const QColor kHotFill(222, 234, 198);
const QColor kHotText(255, 255, 255);
const QColor kItemFill(255, 255, 255);
const QColor kItemText(0, 0, 0);
const QColor kItemOutline(255, 255, 255);
const QColor kListFrame(109, 161, 10);
const QColor kDeleteIcon(110, 110, 110);
const QColor kArrow(96, 96, 96);
const QColor kArrowHot(61, 123, 173);
const QColor kButtonHotFill(229, 241, 251);

// The four sides, and the single pixels that soften the corners where they meet.
struct BorderColours {
    QColor left, top, right, bottom;
    QColor corner, topNext, topInside;  // top-left / top-right corners
    QColor bottomCorner, bottomInside;  // bottom-left / bottom-right corners
};

const BorderColours kBorderNormal{{226, 227, 234}, {171, 173, 179}, {219, 223, 230}, {227, 233, 239},
                                  {214, 215, 217}, {187, 189, 194}, {233, 236, 240},
                                  {235, 235, 238}, {233, 236, 240}};
const BorderColours kBorderHot{{181, 207, 231}, {61, 123, 173}, {164, 201, 227}, {183, 217, 237},
                               {173, 196, 215}, {92, 147, 188}, {198, 222, 236},
                               {218, 228, 237}, {198, 222, 238}};

// The order matters: the top and bottom lines cover the ends of the side lines, and the dots then
// cover the corners of all four, which makes the frame look slightly rounded.
void DrawFlatBorder(QPainter& p, const QRect& r, const BorderColours& c)
{
    const int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    p.setPen(c.left);
    p.drawLine(l, t, l, b);
    p.setPen(c.right);
    p.drawLine(rt, t, rt, b);
    p.setPen(c.top);
    p.drawLine(l, t, rt, t);
    p.setPen(c.bottom);
    p.drawLine(l, b, rt, b);
    const auto dot = [&p](int x, int y, const QColor& colour) {
        p.setPen(colour);
        p.drawPoint(x, y);
    };
    dot(l, t, c.corner);
    dot(rt, t, c.corner);
    dot(l + 1, t, c.topNext);
    dot(rt - 1, t, c.topNext);
    dot(l + 1, t + 1, c.topInside);
    dot(rt - 1, t + 1, c.topInside);
    dot(l, b, c.bottomCorner);
    dot(rt, b, c.bottomCorner);
    dot(l + 1, b - 1, c.bottomInside);
    dot(rt - 1, b - 1, c.bottomInside);
}

// A small solid down-pointing triangle, pixel-exact (no antialiasing).
void DrawButton(QPainter& p, const QRect& button, bool hot)
{
    if (hot)
        p.fillRect(button, kButtonHotFill);
    p.setPen(hot ? kArrowHot : kArrow);
    const QPoint c = button.center();
    // Four lines, each a pixel shorter at both ends than the one above: 7, 5, 3 and 1 pixels wide.
    for (int i = 0; i < 4; ++i)
        p.drawLine(c.x() - 3 + i, c.y() - 1 + i, c.x() + 3 - i, c.y() - 1 + i);
}

void DrawDeleteIcon(QPainter& p, const QRect& icon)
{
    // The painter is left with antialiasing on; the delegate's save and restore take it back
    // before the next row.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kDeleteIcon, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QRectF r = QRectF(icon).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

// Draws a row from the combo's hover state instead of the view's selection flags. Being a child of
// the combo, it does not outlive the pointer it holds.
class LyComboDelegate : public QStyledItemDelegate {
public:
    explicit LyComboDelegate(CLYComBox* combo) : QStyledItemDelegate(combo), m_combo(combo) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool hot = index.row() == m_combo->HoverIndex();
        // A row highlighted by the keyboard gets the hot fill but no cross; that needs the mouse
        // on it.
        const bool icon = hot && m_combo->PointerOverItem() && !m_combo->NoDeleteIcon();
        const QRect r = option.rect;
        p->save();
        p->fillRect(r, hot ? kHotFill : kItemFill);
        p->setPen(kItemOutline);
        p->setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom edges one pixel outside the given size, so
        // the rectangle is reduced to stay within the row.
        p->drawRect(r.adjusted(0, 0, -1, -1));

        // The text gives up the delete strip only while the cross shows, so a long name is elided
        // earlier on the hovered row.
        const QRect textRect = r.adjusted(3, 0, icon ? -CLYComBox::kDeleteAreaWidth : 0, 0);
        const QFont font = m_combo->ListFont();
        const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, textRect.width());
        p->setFont(font);
        p->setPen(hot ? kHotText : kItemText);
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if (icon)
            DrawDeleteIcon(*p, CLYComBox::DeleteIconRect(r));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {CLYComBox::kItemWidth, m_combo->ItemHeight()};
    }

private:
    CLYComBox* m_combo;
};

}  // namespace

CLYComBox::CLYComBox(QWidget* parent) : QComboBox(parent), m_editFont(font()), m_listFont(font())
{
    // Comes first because lineEdit() is null until the combo is editable.
    setEditable(true);
    // The user name is free text: Enter must not add it to the remembered logins.
    setInsertPolicy(QComboBox::NoInsert);
    // Completion is our own and off until asked for.
    setCompleter(nullptr);
    // Without tracking, moves arrive only with a button held, and the button would not light up
    // under the mouse.
    setMouseTracking(true);
    setItemDelegate(new LyComboDelegate(this));

    QLineEdit* edit = lineEdit();
    QPalette editPalette = edit->palette();
    editPalette.setColor(QPalette::Base, Qt::white);
    editPalette.setColor(QPalette::Text, kItemText);
    edit->setPalette(editPalette);
    edit->installEventFilter(this);
    // textEdited reports typing only. The texts set by the hover preview and by the completion
    // itself do not come back through it.
    connect(edit, &QLineEdit::textEdited, this, &CLYComBox::OnEditTextEdited);

    // Installed after the popup's own filter, so ours sees the clicks first.
    view()->setMouseTracking(true);
    view()->viewport()->installEventFilter(this);
    m_container = qobject_cast<QFrame*>(view()->parentWidget());
    if (m_container)
        m_container->installEventFilter(this);
    // Follows the keyboard. A mouse move has already set the same row through the viewport filter,
    // and the test skips its echo, which would otherwise take the cross away again.
    connect(view()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.row() != m_hoverIndex)
                    SetHover(current.row(), false);
            });
    // activated is sent for a choice by the user, not for setCurrentIndex, so a completion while
    // typing does not reach the owner.
    connect(this, &QComboBox::activated, this, [this](int row) { PostToOwner(row, false); });
    ApplyListLook();
}

// The size is in tenths of a point and its sign is ignored: 90 and -90 both give 9 points, and 0
// keeps the default size.
void CLYComBox::SetFontFace(const QString& face, int sizeTenths)
{
    QFont f(face);
    if (sizeTenths != 0)
        f.setPointSizeF(qAbs(sizeTenths) / 10.0);
    f.setWeight(QFont::Normal);
    m_editFont = f;
    m_listFont = f;
    setFont(m_editFont);
    view()->setFont(m_listFont);
    view()->doItemsLayout();
}

void CLYComBox::SetItemHeight(int height)
{
    // Heights below 1 become 1. The delegate's sizeHint reads this value, so the rows are laid out
    // anew.
    m_itemHeight = qMax(1, height);
    view()->doItemsLayout();
}

// Turns off more than the picture: presses on the strip then select like any other, and
// PostToOwner sends nothing, not even for a plain choice.
void CLYComBox::SetNoDeleteIcon(bool on)
{
    m_bNoDeleteIcon = on;
    view()->viewport()->update();
}

bool CLYComBox::BorderHot() const
{
    // Mouse or focus lights the border, and a held left button puts it back to the normal colours.
    return (m_mouseOver || m_bFocused) && !m_bPressed;
}

QRect CLYComBox::DeleteArea(const QRect& itemRect)
{
    // right() is the last pixel inside the row, hence the + 1: in a row of width w at 0, the strip
    // runs from w - kDeleteAreaWidth to w - 1. It takes the full row height, so the clickable area
    // is larger than the cross.
    return {itemRect.right() + 1 - kDeleteAreaWidth, itemRect.top(), kDeleteAreaWidth, itemRect.height()};
}

QRect CLYComBox::DeleteIconRect(const QRect& itemRect)
{
    constexpr int w = 8, h = 7;
    // Starts at the left edge of the strip and is centred in height: a row of 21 pixels leaves 7
    // above and 7 below the cross.
    return {itemRect.right() + 1 - kDeleteAreaWidth, itemRect.top() + (itemRect.height() - h) / 2, w, h};
}

void CLYComBox::showPopup()
{
    ApplyListLook();  // the combo resets the popup's palette on style and palette changes
    QComboBox::showPopup();
}

QRect CLYComBox::EditRect() const
{
    // Leaves the painted border free at the top, left and bottom. The limits at 0 keep a very
    // small combo from getting a negative size.
    return {3, 1, qMax(0, width() - 3 - kButtonWidth), qMax(0, height() - 2)};
}

QRect CLYComBox::ButtonRect() const
{
    // One pixel narrower than kButtonWidth, so that it ends just inside the right border line.
    return {width() - kButtonWidth, 1, kButtonWidth - 1, qMax(0, height() - 2)};
}

void CLYComBox::PlaceEdit()
{
    // Setting the geometry sends move and resize events, which eventFilter answers by calling this
    // again; the comparison ends that loop.
    if (QLineEdit* edit = lineEdit(); edit && edit->geometry() != EditRect())
        edit->setGeometry(EditRect());
}

void CLYComBox::ApplyListLook()
{
    QAbstractItemView* list = view();
    list->setFrameShape(QFrame::NoFrame);
    list->setFont(m_listFont);
    QPalette listPalette = list->palette();
    listPalette.setColor(QPalette::Base, kItemFill);
    list->setPalette(listPalette);
    if (m_container) {
        m_container->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_container->setLineWidth(1);
        QPalette framePalette = m_container->palette();
        // A plain QFrame box is drawn in the WindowText colour, so this sets the colour of the
        // frame, not of a text.
        framePalette.setColor(QPalette::WindowText, kListFrame);
        framePalette.setColor(QPalette::Window, kItemFill);
        m_container->setPalette(framePalette);
    }
}

void CLYComBox::RepaintRow(int row)
{
    // Row -1 stands for no row, as before the first hover.
    if (row < 0)
        return;
    const QModelIndex index = model()->index(row, modelColumn(), rootModelIndex());
    view()->viewport()->update(view()->visualRect(index));
}

void CLYComBox::SetHover(int row, bool pointerOver)
{
    // Takes the row to highlight and whether the mouse is on it. Both old values are kept for the
    // comparisons below, and without a row the pointer flag is forced to false, so the preview
    // does not ask for the text of row -1.
    const int oldRow = std::exchange(m_hoverIndex, row);
    const bool oldPointer = std::exchange(m_pointerOverItem, pointerOver && row >= 0);
    // Moving the mouse over the list shows the hovered name in the edit field at once.
    if (m_pointerOverItem && (row != oldRow || !oldPointer))
        setEditText(itemText(row));
    if (row == oldRow && m_pointerOverItem == oldPointer)
        return;
    // Both rows change their look: the old one loses the highlight, the new one gains it.
    RepaintRow(oldRow);
    RepaintRow(row);
}

void CLYComBox::OnDropDown()
{
    m_bDropped = true;
    // Must be taken before the first hover replaces the text, since OnCloseUp puts this one back.
    m_textBeforeDrop = currentText();
    m_hoverIndex = view()->currentIndex().row();
    m_pointerOverItem = false;
    m_deletePressRow = -1;
    update();
}

void CLYComBox::OnCloseUp()
{
    m_bDropped = false;
    // The release after a press that opened the list can go to the popup instead of the combo, so
    // the pressed state ends here as well.
    m_bPressed = false;
    m_pointerOverItem = false;
    m_deletePressRow = -1;
    // Closing without a choice puts the name back that the hover preview replaced; a choice
    // sets its own text right after.
    if (currentText() != m_textBeforeDrop)
        setEditText(m_textBeforeDrop);
    update();
}

bool CLYComBox::FilterViewport(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QModelIndex index = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (index.isValid())
            SetHover(index.row(), true);
        else
            SetHover(m_hoverIndex, false);
        return false;  // the popup still moves its current row along
    }
    case QEvent::Leave:
        SetHover(m_hoverIndex, false);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A new press forgets an earlier one that was not completed.
        m_deletePressRow = -1;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || m_bNoDeleteIcon)
            return false;
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = view()->indexAt(pos);
        if (!index.isValid() || !DeleteArea(view()->visualRect(index)).contains(pos))
            return false;
        // Remembers the row for the release and swallows the press, so the popup does not take it
        // as the start of a choice.
        m_deletePressRow = index.row();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (m_deletePressRow < 0)
            return false;
        // A press on a delete icon never selects; the release only completes the request.
        const int row = std::exchange(m_deletePressRow, -1);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = view()->indexAt(pos);
        // Counts only when the release lands on the strip of the same row. Off the rows,
        // index.row() is -1 and cannot match, since row is at least 0.
        if (mouse->button() == Qt::LeftButton && index.row() == row &&
            DeleteArea(view()->visualRect(index)).contains(pos)) {
            // Closed first, so that OnCloseUp has put the previewed text back before anyone hears
            // of the request. OnCloseUp also resets the member, but row is a copy.
            hidePopup();
            emit deleteItemRequested(row);
            PostToOwner(row, true);
        }
        // Swallowed even when the mouse was dragged off the cross; the popup would otherwise
        // select the row under it.
        return true;
    }
    default:
        return false;
    }
}

bool CLYComBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view()->viewport()) {
        if (FilterViewport(event))
            return true;
    } else if (watched == m_container) {
        // The frame's own events cover a close by choice, by Escape or by a click elsewhere alike.
        if (event->type() == QEvent::Show)
            OnDropDown();
        else if (event->type() == QEvent::Hide)
            OnCloseUp();
    } else if (watched == lineEdit()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // QComboBox places the edit where its style wants it; ours leaves room for the button.
            PlaceEdit();
            break;
        case QEvent::Enter:
            // The edit lies on top of the combo, which gets no more moves once the mouse enters
            // it, so the button would stay lit.
            if (std::exchange(m_buttonHot, false))
                update();
            break;
        default:
            break;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CLYComBox::OnEditTextEdited(const QString& text)
{
    // While Delete or Backspace is down, completing would bring back the characters just removed.
    if (!m_bAutoComplete || m_bDeleting || text.isEmpty())
        return;
    // Without the case-sensitive flag the search ignores case. Typing "ad" with "Admin" in the
    // list puts "Admin" into the edit and selects the 3 characters from position 2.
    const int row = findText(text, Qt::MatchStartsWith);
    if (row < 0)
        return;
    setCurrentIndex(row);
    const QString full = itemText(row);
    setEditText(full);
    // Typing on replaces the completed part.
    lineEdit()->setSelection(int(text.size()), int(full.size() - text.size()));
}

// Tells the parent of a chosen row or a delete request. For row 3 the message carries 3 with 1 for
// a delete or 0 for a choice, and the item's data, so the receiver need not look the row up.
void CLYComBox::PostToOwner(int row, bool deleteRequest)
{
    if (m_bNoDeleteIcon || row < 0 || !parentWidget())
        return;
    PostUm(parentWidget(), UM_COMBO_DELETE_ITEM, quintptr(row), deleteRequest ? 1 : 0,
           std::any(itemData(row)));
}

// The base class is not called, so nothing of the style's own look appears; the text comes from
// the line edit, a child that paints itself.
void CLYComBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    DrawFlatBorder(p, rect(), BorderHot() ? kBorderHot : kBorderNormal);
    DrawButton(p, ButtonRect(), m_buttonHot);
}

void CLYComBox::resizeEvent(QResizeEvent* event)
{
    QComboBox::resizeEvent(event);
    PlaceEdit();
}

void CLYComBox::showEvent(QShowEvent* event)
{
    QComboBox::showEvent(event);
    PlaceEdit();
}

void CLYComBox::changeEvent(QEvent* event)
{
    // The base handles the change first, as it may move the edit; the same order holds when
    // resizing and showing.
    QComboBox::changeEvent(event);
    PlaceEdit();
}

void CLYComBox::enterEvent(QEnterEvent* event)
{
    m_mouseOver = true;
    update();
    QComboBox::enterEvent(event);
}

void CLYComBox::leaveEvent(QEvent* event)
{
    m_mouseOver = false;
    m_buttonHot = false;
    update();
    QComboBox::leaveEvent(event);
}

void CLYComBox::focusInEvent(QFocusEvent* event)
{
    m_bFocused = true;
    update();
    QComboBox::focusInEvent(event);
}

void CLYComBox::focusOutEvent(QFocusEvent* event)
{
    m_bFocused = false;
    update();
    QComboBox::focusOutEvent(event);
}

void CLYComBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QComboBox::mousePressEvent(event);
        return;
    }
    m_bPressed = true;
    update();
    // The same limit as in mouseMoveEvent, so the part that lights up is the part that opens the
    // list.
    if (event->position().x() < width() - kButtonWidth) {
        QComboBox::mousePressEvent(event);
        return;
    }
    // Our button is wider than the style's arrow, and QComboBox opens the list of an
    // editable combo only from that arrow: hand the press over at the arrow's centre.
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
    QMouseEvent moved(event->type(), QPointF(arrow.center()), event->globalPosition(), event->button(),
                      event->buttons(), event->modifiers(), event->pointingDevice());
    QComboBox::mousePressEvent(&moved);
    // The base saw only the copy, so its answer is carried over to the event Qt is waiting on.
    event->setAccepted(moved.isAccepted());
}

void CLYComBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bPressed = false;
        update();
    }
    QComboBox::mouseReleaseEvent(event);
}

void CLYComBox::mouseMoveEvent(QMouseEvent* event)
{
    const bool hot = event->position().x() >= width() - kButtonWidth;
    if (hot != m_buttonHot) {
        m_buttonHot = hot;
        update();
    }
    QComboBox::mouseMoveEvent(event);
}

void CLYComBox::keyPressEvent(QKeyEvent* event)
{
    // Set before the base call, which hands the key to the edit: OnEditTextEdited runs inside that
    // call and must already see the flag.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        m_bDeleting = true;
    QComboBox::keyPressEvent(event);
}

void CLYComBox::keyReleaseEvent(QKeyEvent* event)
{
    // Ends the pause in completion; typing after the key is released completes again.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        m_bDeleting = false;
    QComboBox::keyReleaseEvent(event);
}
