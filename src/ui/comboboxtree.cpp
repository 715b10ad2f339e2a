/*
 * Gives a combo a tree of the caller's records as its drop-down. A press or Enter in the tree
 * stores the item in m_hCurItem and calls Choose, which hides the tree, copies record and text
 * into the combo and only then sends UM_TREE_SELECT. Arrow keys on the combo do the same through
 * Step without opening the tree, moving on from m_hCurItem. InitTree has to run first, since
 * ShowTree does nothing before it. The message handler could destroy these widgets, so a QPointer
 * is checked after sending.
 */
#include "ui/comboboxtree.h"

#include "platform/messages.h"
#include "ui/dropdown.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {
constexpr int kDataRole = Qt::UserRole;
}

CMyTreeCtrl::CMyTreeCtrl()
{
    setObjectName(QStringLiteral("tree%1").arg(kTreeId));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without tracking, move events arrive only while a button is held, and the highlight set in
    // mouseMoveEvent would not follow the pointer.
    setMouseTracking(true);
    setFrameShape(QFrame::Box);
}

CMyTreeCtrl::~CMyTreeCtrl()
{
    m_hCurItem = nullptr;
    clear();
}

QTreeWidgetItem* CMyTreeCtrl::InsertItem(const QString& text, void* data, QTreeWidgetItem* parent)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, kDataRole, QVariant::fromValue(data));
    return item;
}

void* CMyTreeCtrl::ItemData(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kDataRole).value<void*>() : nullptr;
}

// The tree is hidden and KeepChoice has run before the message goes out, so a handler that asks
// the combo gets the new record and text. With no item nothing is sent, but the focus still goes
// back.
void CMyTreeCtrl::Choose()
{
    hide();
    if (!m_pNotifyWnd)
        return;
    if (m_hCurItem) {
        if (auto* combo = qobject_cast<CComboBoxTree*>(m_pOwnerCombo))
            combo->KeepChoice(m_hCurItem);
        QPointer<CMyTreeCtrl> self(this);
        SendUm(m_pNotifyWnd.data(), UM_TREE_SELECT, reinterpret_cast<quintptr>(ItemData(m_hCurItem)), 0);
        if (!self)
            return;
    }
    if (m_pFocusWnd)
        m_pFocusWnd->setFocus(Qt::OtherFocusReason);
}

bool CMyTreeCtrl::OnExpandButton(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return false;
    const QTreeWidgetItem* item = itemFromIndex(index);
    if (!item || item->childCount() == 0)
        return false;
    const QRect content = visualRect(index);
    // The button is the strip one indentation wide left of the item's content: with content at x =
    // 40 and an indentation of 20, x = 20 to 39 hits, while 19 and 40 do not.
    return pos.x() < content.left() && pos.x() >= content.left() - indentation();
}

bool CMyTreeCtrl::event(QEvent* event)
{
    if (m_pOwnerCombo && isVisible() && IsPressOutside(*this, event, *m_pOwnerCombo)) {
        hide();
        return true;
    }
    return QTreeWidget::event(event);
}

void CMyTreeCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // Hovering moves just the highlight; m_hCurItem keeps the last choice until a press or Enter.
    if (QTreeWidgetItem* hot = itemAt(event->position().toPoint()); hot && hot != currentItem())
        setCurrentItem(hot);
    QTreeWidget::mouseMoveEvent(event);
}

void CMyTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || OnExpandButton(event->position().toPoint())) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    QTreeWidgetItem* hit = itemAt(event->position().toPoint());
    // A press on empty space below the rows takes the highlighted item instead.
    m_hCurItem = hit ? hit : currentItem();
    if (hit)
        setCurrentItem(hit);
    event->accept();
    Choose();
}

void CMyTreeCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isVisible()) {
        event->accept();  // the press chose and hid the tree
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void CMyTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is a click, also on a button.
    mousePressEvent(event);
}

void CMyTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_hCurItem = currentItem();
        Choose();
        return;
    case Qt::Key_Escape:
        // m_hCurItem is not touched, so the earlier choice stands.
        hide();
        return;
    default:
        QTreeWidget::keyPressEvent(event);
    }
}

void CMyTreeCtrl::focusOutEvent(QFocusEvent* event)
{
    QTreeWidget::focusOutEvent(event);
    // With the pointer over the combo the tree stays open, so that a press there finds it visible
    // and ToggleTree closes it; hidden here, it would be opened again at once.
    if (m_pOwnerCombo && m_pOwnerCombo->rect().contains(m_pOwnerCombo->mapFromGlobal(QCursor::pos())))
        return;
    hide();
}

CComboBoxTree::CComboBoxTree(QWidget* parent) : QComboBox(parent)
{
    MakeDropDown(m_tree, *this);
}

void CComboBoxTree::InitTree(int dropWidth, int)
{
    m_tree.m_pNotifyWnd = parentWidget();
    m_tree.m_pFocusWnd = this;
    m_tree.m_pOwnerCombo = this;
    m_nDropWidth = dropWidth > 0 ? dropWidth : width();
    m_nDropHeight = 400;
    m_bTreeReady = true;
}

// The width that shows every item of the tree whole, at its depth, beside a scroll bar.
int CComboBoxTree::TreeWidth() const
{
    const int margin = 2 * (m_tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &m_tree) + 1) + 4;
    const int frame = 2 * m_tree.frameWidth();
    const int scrollBar = m_tree.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &m_tree);
    int widest = 0;
    // The iterator also visits children of collapsed nodes, so expanding one needs no wider tree.
    // With decorated roots a child of a top-level item has depth 2: at an indentation of 20 and 80
    // pixels of text it asks for 120.
    for (QTreeWidgetItemIterator it(const_cast<CMyTreeCtrl*>(&m_tree)); *it; ++it) {
        int depth = m_tree.rootIsDecorated() ? 1 : 0;
        for (const QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            ++depth;
        widest = std::max(widest, depth * m_tree.indentation() + m_tree.fontMetrics().horizontalAdvance((*it)->text(0)));
    }
    return widest + margin + frame + scrollBar;
}

void CComboBoxTree::ShowTree()
{
    if (!m_bTreeReady)
        return;
    const QRect combo(mapToGlobal(QPoint(0, 0)), size());
    // bottom() is the combo's last pixel row, so a combo at y = 100 and 24 high ends at 123 and
    // the tree is wanted from 125, one row clear.
    const QRect wanted(combo.left(), combo.bottom() + 2, std::max({m_nDropWidth, width(), TreeWidth()}),
                       m_nDropHeight);
    m_tree.setGeometry(FitDropDown(wanted, combo, *this));
    if (!m_tree.isVisible())
        m_tree.setAttribute(Qt::WA_NoMouseReplay, false);
    m_tree.show();
    m_tree.raise();
    m_tree.setFocus(Qt::PopupFocusReason);
}

void CComboBoxTree::ToggleTree()
{
    if (m_tree.isVisible())
        HideTree();
    else
        ShowTree();
}

void CComboBoxTree::showPopup()
{
    ShowTree();
}

void CComboBoxTree::hidePopup()
{
    HideTree();
}

void CComboBoxTree::KeepChoice(const QTreeWidgetItem* item)
{
    m_pSelData = CMyTreeCtrl::ItemData(item);
    m_strText = item->text(0);
}

void CComboBoxTree::Step(bool forward)
{
    QTreeWidgetItem* cur = m_tree.m_hCurItem;
    QTreeWidgetItem* next = nullptr;
    // Moves by displayed rows, so children of a collapsed node are skipped. Past either end next
    // stays null: the choice is kept and no message goes out.
    if (cur)
        next = forward ? m_tree.itemBelow(cur) : m_tree.itemAbove(cur);
    else if (forward)
        next = m_tree.topLevelItem(0);  // nothing chosen yet: start at the first item
    if (!next)
        return;
    m_tree.m_hCurItem = next;
    m_tree.setCurrentItem(next);
    KeepChoice(next);
    QPointer<CComboBoxTree> self(this);
    if (m_tree.m_pNotifyWnd)
        SendUm(m_tree.m_pNotifyWnd.data(), UM_TREE_SELECT, reinterpret_cast<quintptr>(CMyTreeCtrl::ItemData(next)), 0);
    if (!self)
        return;
    setFocus(Qt::OtherFocusReason);
    update();
}

void CComboBoxTree::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        ToggleTree();
        event->accept();
        return;
    }
    QComboBox::mousePressEvent(event);
}

void CComboBoxTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void CComboBoxTree::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Tested before the switch, where a plain Down would step the choice.
    if (key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
        ShowTree();
        return;
    }
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Right:
        Step(true);
        return;
    case Qt::Key_Up:
    case Qt::Key_Left:
        Step(false);
        return;
    default:
        QComboBox::keyPressEvent(event);
    }
}
