#pragma once
// What the two tree pages of the base data window share: the tree of records kept by the
// cache, the four buttons, and holding the changing commands until the page's list is in.

#include "library/catalogue/basedatalogic.h"
#include "library/libraryservice.h"

#include <QWidget>

#include <functional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CBaseTreePage : public QWidget {
    Q_OBJECT

public:
    QTreeWidget* Tree() const { return m_tree; }
    QPushButton* AddButton() const { return m_btnAdd; }
    QPushButton* ModifyButton() const { return m_btnModify; }
    QPushButton* DeleteButton() const { return m_btnDelete; }
    QPushButton* ClearButton() const { return m_btnClear; }
    // The page's list has come in: the commands that change it may run.
    bool Loaded() const { return m_bLoaded; }
    int BranchId() const { return m_nBranchId; }

    // The record an item carries, or null.
    static void* DataOf(const QTreeWidgetItem* item);

protected:
    CBaseTreePage(QWidget* parent, bool linesAtRoot);

    virtual void OnAdd() = 0;
    virtual void OnModify() = 0;
    virtual void OnDelete() = 0;
    virtual void OnClearAll() {}

    // Builds the tree from the placements (textOf / dataOf / keyOf by list index), then expands
    // the first top-level item. The item of a key already shown stays (moved and redrawn), and
    // with it its selection and whether it is open; items of keys no longer placed go.
    void Fill(const std::vector<TreePlacement>& placements, const std::function<QString(std::size_t)>& textOf,
              const std::function<void*(std::size_t)>& dataOf, const std::function<QString(std::size_t)>& keyOf);
    // Follows the session's notice of the branch's catalogue with rebuild, once the list is in.
    void FollowCatalogue(std::function<void()> rebuild);
    QTreeWidgetItem* SelectedItem() const;
    bool IsFirstTopLevel(const QTreeWidgetItem* item) const;
    void SetLoaded();
    // A page whose "清空" has no command keeps it disabled.
    void SetClearEnabled(bool enabled);

    int m_nBranchId = 0;

private:
    void UpdateButtons();
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, void* data, const QString& key);

    QTreeWidget* m_tree = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnModify = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnClear = nullptr;
    bool m_bLoaded = false;
    bool m_bClearUsed = true;
};
