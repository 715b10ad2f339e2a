/*
 * Gives an editable combo a popup dialog with a tree of keyed records, where clicking a nested
 * item writes its path into the edit field. InitPopup has to run first. The tree signals each
 * mouse or key press before handling it, which sets or clears m_bClicked; the selection change
 * that follows reaches OnTreeSelection, which uses that flag to tell a choice from a keyboard
 * step. Typing in the edit field opens the popup through m_bTypeOpens and a queued call.
 */
#include "ui/cstmcombobox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int kRecordRole = Qt::UserRole;
constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kNameRole = Qt::UserRole + 2;
constexpr int kAncestorChars = 10;
}  // namespace

QString PopupTreePath(const QStringList& namesFromTop)
{
    if (namesFromTop.isEmpty())
        return {};
    QString path = namesFromTop.last();
    // Ancestors are cut to ten characters and the topmost name, at index 0, is left out: Root,
    // History of Asia, China, Maps gives "History of…/China…/Maps". Short names get the ellipsis
    // too. A single name skips the loop and is returned whole.
    for (qsizetype i = namesFromTop.size() - 2; i >= 1; --i)
        path = namesFromTop[i].left(kAncestorChars) + QStringLiteral("…/") + path;
    return path;
}

void CPopupTree::mousePressEvent(QMouseEvent* event)
{
    // Emitted before the base class handles the press, since the selection changes in there and
    // m_bClicked must already be set.
    emit mousePressed();
    QTreeWidget::mousePressEvent(event);
}

void CPopupTree::keyPressEvent(QKeyEvent* event)
{
    emit keyPressed();
    QTreeWidget::keyPressEvent(event);
}

CPopupDlgCtrl::CPopupDlgCtrl(QWidget* ownerCombo)
    : QDialog(ownerCombo, Qt::Tool | Qt::FramelessWindowHint), m_pCombo(ownerCombo)
{
    setObjectName(QStringLiteral("popupDlg%1").arg(kDialogId));
    m_tree = new CPopupTree(this);
    m_tree->setObjectName(QStringLiteral("tree%1").arg(kTreeId));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_btnClose = new QPushButton(QStringLiteral("×"), this);
    m_btnClose->hide();
    m_btnHidden = new QPushButton(this);
    m_btnHidden->hide();

    connect(m_tree, &CPopupTree::mousePressed, this, [this] { m_bClicked = true; });
    // A keyboard step must never count as the click that chooses.
    connect(m_tree, &CPopupTree::keyPressed, this, [this] { m_bClicked = false; });
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Selection changes made while the popup is hidden are not passed on to the combo.
        if (!isVisible())
            return;
        const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
        if (!selected.isEmpty())
            emit itemSelected(selected.first());
    });
    m_bInitialised = true;
    LayOut();
}

QTreeWidgetItem* CPopupDlgCtrl::InsertItem(QTreeWidgetItem* parent, const QString& key, const QString& name,
                                           void* record, const QString& text)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    // An empty text shows the name; ItemPath works from the stored name, not from the text shown.
    item->setText(0, text.isEmpty() ? name : text);
    item->setData(0, kRecordRole, QVariant::fromValue(record));
    item->setData(0, kKeyRole, key);
    item->setData(0, kNameRole, name);
    return item;
}

QString CPopupDlgCtrl::ItemKey(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kKeyRole).toString() : QString();
}

QString CPopupDlgCtrl::ItemName(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kNameRole).toString() : QString();
}

void* CPopupDlgCtrl::ItemRecord(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kRecordRole).value<void*>() : nullptr;
}

QString CPopupDlgCtrl::ItemPath(const QTreeWidgetItem* item)
{
    QStringList names;
    for (const QTreeWidgetItem* at = item; at; at = at->parent())
        names.prepend(ItemName(at));
    return PopupTreePath(names);
}

QTreeWidgetItem* CPopupDlgCtrl::FindTreeItem(QTreeWidgetItem* start, const QString& key) const
{
    if (!start)
        return nullptr;
    QTreeWidgetItem* parent = start->parent();
    const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
    const int first = parent ? parent->indexOfChild(start) : m_tree->indexOfTopLevelItem(start);
    // Covers start, its later siblings and everything beneath them, depth first, so the first of
    // duplicate keys in that order is returned. Siblings before start are not searched; pass the
    // first top-level item to search the whole tree. An index of -1, for a top-level item this
    // tree does not hold, skips the loop and gives null.
    for (int i = first; i >= 0 && i < count; ++i) {
        QTreeWidgetItem* sibling = parent ? parent->child(i) : m_tree->topLevelItem(i);
        if (ItemKey(sibling) == key)
            return sibling;
        if (sibling->childCount() > 0)
            if (QTreeWidgetItem* found = FindTreeItem(sibling->child(0), key))
                return found;
    }
    return nullptr;
}

void CPopupDlgCtrl::LayOut()
{
    // Holds off layout until the constructor has made the child widgets.
    if (!m_bInitialised)
        return;
    m_tree->setGeometry(0, 2, width(), std::max(0, height() - 6));
    m_btnClose->hide();
}

void CPopupDlgCtrl::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayOut();
}

void CPopupDlgCtrl::changeEvent(QEvent* event)
{
    // Moving to another window closes the popup and leaves the combo's text and record as they
    // were.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        hide();
    QDialog::changeEvent(event);
}

CCstmEditCombo::CCstmEditCombo(CCstmComboBox* combo) : m_combo(combo) {}

void CCstmEditCombo::keyPressEvent(QKeyEvent* event)
{
    if (m_combo->HandleEditKey(event))
        return;
    QLineEdit::keyPressEvent(event);
}

CCstmComboBox::CCstmComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

CCstmComboBox::~CCstmComboBox() = default;

bool CCstmComboBox::InitPopup()
{
    if (m_pPopup)
        return false;
    m_pPopup = std::make_unique<CPopupDlgCtrl>(this);
    m_pPopup->hide();
    connect(m_pPopup.get(), &CPopupDlgCtrl::itemSelected, this, &CCstmComboBox::OnTreeSelection);
    m_edit = new CCstmEditCombo(this);
    setLineEdit(m_edit);
    // Has to follow setLineEdit, which gives the new edit field a default completer.
    setCompleter(nullptr);
    // textEdited reports only the user's edits, so SetText does not open the popup.
    connect(m_edit, &QLineEdit::textEdited, this, &CCstmComboBox::OnEditChange);
    m_nDropWidth = m_edit->width();
    m_nDropHeight = 60;
    return true;
}

void CCstmComboBox::SetText(const QString& text)
{
    if (!m_edit)
        return;
    m_edit->setText(text);
    m_strText = text;
}

bool CCstmComboBox::IsPopupVisible() const
{
    return m_pPopup && m_pPopup->isVisible();
}

void CCstmComboBox::OpenPopup()
{
    if (!m_pPopup || !m_edit)
        return;
    m_nDropHeight = std::max(m_nDropHeight, 200);
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    const int top = topLeft.y() + height() + 4;
    // Counts the pixel rows down to the edit field's lower edge: an edit at y = 3 and 18 high
    // gives 21, so with the minimum drop height of 200 the popup becomes 200 + 21 + 4 = 225 high.
    const int editBottom = m_edit->geometry().bottom() + 1;
    m_pPopup->setGeometry(topLeft.x(), top, m_nDropWidth, m_nDropHeight + editBottom + 4);
    m_pPopup->show();
    m_pPopup->raise();
    m_pPopup->activateWindow();
    m_pPopup->Tree()->setFocus(Qt::PopupFocusReason);
    if (m_edit->text().isEmpty())
        m_edit->setCursorPosition(0);
    else
        m_edit->setSelection(1, -1);  // the first character, caret at the start
}

void CCstmComboBox::ClosePopup()
{
    if (m_pPopup)
        m_pPopup->hide();
}

void CCstmComboBox::showPopup()
{
    if (m_pPopup)
        OpenPopup();
}

void CCstmComboBox::hidePopup()
{
    ClosePopup();
}

bool CCstmComboBox::HandleEditKey(QKeyEvent* event)
{
    const int key = event->key();
    // Set before the line edit changes its text, so OnEditChange sees the flag of the same key:
    // deleting does not open the popup, typing a character does.
    m_bTypeOpens = key != Qt::Key_Delete && key != Qt::Key_Backspace;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;  // the tree does not move from the edit field
    case Qt::Key_F4:
        if (IsPopupVisible())
            ClosePopup();
        else
            OpenPopup();
        return true;
    default:
        return false;
    }
}

void CCstmComboBox::OnEditChange()
{
    if (!m_bTypeOpens || !m_pPopup)
        return;
    // Opened after the key is done, as the popup takes the focus.
    QTimer::singleShot(0, this, [this] {
        // Checked when the call runs, as several quick keys can queue it more than once.
        if (!IsPopupVisible())
            OpenPopup();
    });
}

void CCstmComboBox::OnTreeSelection(QTreeWidgetItem* item)
{
    const QString path = CPopupDlgCtrl::ItemPath(item);
    // Queued, so the page sees the choice of a click already applied.
    QTimer::singleShot(0, this, [this] { emit selChange(); });
    // Only a click on an item below the top level is a choice. A keyboard step or a top-level item
    // still leads to selChange, with text, record and popup left as they are.
    if (item->parent() && m_pPopup->m_bClicked) {
        m_pPopup->m_bClicked = false;
        SetText(path);
        m_pSelData = CPopupDlgCtrl::ItemRecord(item);
        ClosePopup();
    }
}

void CCstmComboBox::mousePressEvent(QMouseEvent* event)
{
    if (!m_pPopup) {
        event->ignore();
        return;
    }
    if (!IsPopupVisible())
        OpenPopup();
    event->accept();
}
