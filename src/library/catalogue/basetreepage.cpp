/*
 * Runs a tree of records beside four command buttons, leaving the meaning of each command to the
 * derived page. Fill turns a flat list of placements into tree items, reusing the items already
 * shown by their keys. The commands, the double click and the catalogue notices all wait for
 * m_bLoaded, which SetLoaded turns on. The items carry bare pointers to records the page does not
 * own, so whatever replaces the records has to be followed by another Fill.
 */
#include "library/catalogue/basetreepage.h"

#include "data/text/textutil.h"
#include "shell/session.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

CBaseTreePage::CBaseTreePage(QWidget* parent, bool linesAtRoot) : QWidget(parent)
{
    // Taken once, at construction: FollowCatalogue compares later notices with this number, so the
    // page stays with the branch it was opened for. Without a cache it is 0.
    m_nBranchId = Session().HasCache() ? Session().Cache().curBranchId : 0;
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(linesAtRoot);
    m_btnAdd = new QPushButton(QStringLiteral("添加"), this);
    m_btnModify = new QPushButton(QStringLiteral("修改"), this);
    m_btnDelete = new QPushButton(QStringLiteral("删除"), this);
    m_btnClear = new QPushButton(QStringLiteral("清空"), this);
    // The lambdas reach the virtual handlers only at a click, when the derived page is fully
    // built; calling a pure virtual from this constructor itself would fail.
    connect(m_btnAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_btnModify, &QPushButton::clicked, this, [this] { OnModify(); });
    connect(m_btnDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_btnClear, &QPushButton::clicked, this, [this] { OnClearAll(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        // The tree is not disabled while the list is on its way, so the double click needs the
        // test that the disabled buttons make needless.
        if (m_bLoaded)
            OnModify();
    });
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_btnAdd, m_btnModify, m_btnDelete, m_btnClear})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);
    UpdateButtons();
}

void* CBaseTreePage::DataOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).value<void*>() : nullptr;
}

namespace {
// The role of an item's key: the record's own, kept in the item so that it is read without the
// record, which an edit of the session's list may already have freed.
constexpr int kKeyRole = Qt::UserRole + 1;

// Every item, children before their parent.
void CollectItems(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>& out)
{
    // The order lets Fill detach each item when it has no children left. Every item then stands
    // alone and can be kept or deleted without taking a subtree along.
    for (int c = 0; c < item->childCount(); ++c)
        CollectItems(item->child(c), out);
    out.push_back(item);
}
} // namespace

// Works in steps that depend on their order: note what is open and selected, take all items out,
// put them back or make new ones in placement order, delete the leftovers, then restore the noted
// state.
void CBaseTreePage::Fill(const std::vector<TreePlacement>& placements, const std::function<QString(std::size_t)>& textOf,
                         const std::function<void*(std::size_t)>& dataOf, const std::function<QString(std::size_t)>& keyOf)
{
    std::vector<QTreeWidgetItem*> shown;
    for (int t = 0; t < m_tree->topLevelItemCount(); ++t)
        CollectItems(m_tree->topLevelItem(t), shown);
    QHash<QString, QTreeWidgetItem*> byKey;
    QSet<QString> open;
    QString selected;
    for (QTreeWidgetItem* item : shown) {
        const QString key = item->data(0, kKeyRole).toString();
        byKey.insert(key, item);
        // Expansion and selection belong to the view, not to the item, so they have to be read
        // before the items are taken out.
        if (item->isExpanded())
            open.insert(key);
        if (item->isSelected())
            selected = key;
    }
    // Lasts until the function returns, so listeners to the tree's signals hear nothing of the
    // selection and expansion changes made while it is half built.
    const QSignalBlocker quiet(m_tree);
    for (QTreeWidgetItem* item : shown) {
        if (QTreeWidgetItem* parent = item->parent())
            parent->removeChild(item);
        else
            m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(item));
    }
    std::vector<QTreeWidgetItem*> items;
    items.reserve(placements.size());
    for (const TreePlacement& p : placements) {
        // p.parent is a position in placements, not a list index, so a parent must come before its
        // children. With parents -1, 0, 0 the first item is top level and the other two go under
        // it.
        QTreeWidgetItem* parent = p.parent >= 0 ? items[static_cast<std::size_t>(p.parent)] : nullptr;
        const QString key = keyOf(p.index);
        // take also removes the key from the map: a key placed a second time gets a new item, and
        // what remains at the end is no longer placed.
        QTreeWidgetItem* item = byKey.take(key);
        if (!item) {
            items.push_back(AddItem(parent, textOf(p.index), dataOf(p.index), key));
            continue;
        }
        if (parent)
            parent->addChild(item);
        else
            m_tree->addTopLevelItem(item);
        item->setText(0, textOf(p.index));
        // The key is unchanged, but the record behind it may be a new object, so the old pointer
        // must not stay.
        item->setData(0, Qt::UserRole, QVariant::fromValue(dataOf(p.index)));
        items.push_back(item);
    }
    qDeleteAll(byKey);
    // Restored only once the tree is complete. New items have keys not in open and so start
    // closed; an empty key is never selected again.
    for (QTreeWidgetItem* item : items) {
        const QString key = item->data(0, kKeyRole).toString();
        item->setExpanded(open.contains(key));
        item->setSelected(!selected.isEmpty() && key == selected);
    }
    if (QTreeWidgetItem* first = m_tree->topLevelItem(0))
        first->setExpanded(true);
}

void CBaseTreePage::FollowCatalogue(std::function<void()> rebuild)
{
    // Both conditions are tested at each notice, not at connection, so the call may come before
    // SetLoaded. With the page as context, the connection ends when the page is destroyed.
    connect(&Session(), &CSession::catalogueChanged, this, [this, rebuild = std::move(rebuild)](int branchId) {
        if (branchId == m_nBranchId && m_bLoaded)
            rebuild();
    });
}

QTreeWidgetItem* CBaseTreePage::AddItem(QTreeWidgetItem* parent, const QString& text, void* data, const QString& key)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, QVariant::fromValue(data));
    item->setData(0, kKeyRole, key);
    return item;
}

QTreeWidgetItem* CBaseTreePage::SelectedItem() const
{
    const auto selected = m_tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

bool CBaseTreePage::IsFirstTopLevel(const QTreeWidgetItem* item) const
{
    // The null test matters on an empty tree, where topLevelItem(0) is null too and a null item
    // would pass as the first.
    return item && item == m_tree->topLevelItem(0);
}

void CBaseTreePage::SetLoaded()
{
    m_bLoaded = true;
    UpdateButtons();
}

void CBaseTreePage::SetClearEnabled(bool enabled)
{
    m_bClearUsed = enabled;
    UpdateButtons();
}

void CBaseTreePage::UpdateButtons()
{
    for (QPushButton* b : {m_btnAdd, m_btnModify, m_btnDelete})
        b->setEnabled(m_bLoaded);
    // The two flags are kept apart so that SetClearEnabled can be called before or after SetLoaded
    // with the same outcome.
    m_btnClear->setEnabled(m_bLoaded && m_bClearUsed);
}
