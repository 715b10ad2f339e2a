#pragma once
// Combo whose drop-down is a tree of the caller's records: a choice (click, Enter, or an
// arrow key on the closed combo) keeps the item's record and text in the combo, then sends
// UM_TREE_SELECT with the record to the parent (handled before the choice returns).

#include <QComboBox>
#include <QPointer>
#include <QString>
#include <QTreeWidget>

class CMyTreeCtrl : public QTreeWidget {
    Q_OBJECT

public:
    static constexpr int kTreeId = 1000;

    CMyTreeCtrl();
    ~CMyTreeCtrl() override;

    // Inserts an item under parent (null: top level) carrying the caller's record (not owned).
    QTreeWidgetItem* InsertItem(const QString& text, void* data, QTreeWidgetItem* parent = nullptr);
    static void* ItemData(const QTreeWidgetItem* item);

    // Hides the tree, then tells m_pNotifyWnd about m_hCurItem and gives the focus back.
    void Choose();
    // True when pos lies on the expand button of an item with children.
    bool OnExpandButton(const QPoint& pos) const;

    QTreeWidgetItem* m_hCurItem = nullptr;
    QPointer<QWidget> m_pFocusWnd;
    QPointer<QWidget> m_pNotifyWnd;
    QWidget* m_pOwnerCombo = nullptr;  // focus loss over it does not hide the tree

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class CComboBoxTree : public QComboBox {
    Q_OBJECT

public:
    explicit CComboBoxTree(QWidget* parent = nullptr);

    // Makes the tree ready: width dropWidth (0 or less: the combo's width), height 400;
    // the parent gets UM_TREE_SELECT.
    void InitTree(int dropWidth, int ignored = 0);
    QString GetText() const { return m_strText; }
    void SetText(const QString& text) { m_strText = text; }
    // The record of the last chosen item, or null before a choice.
    void* GetSelData() const { return m_pSelData; }
    void KeepChoice(const QTreeWidgetItem* item);

    void ShowTree();
    void HideTree() { m_tree.hide(); }
    bool IsTreeVisible() const { return m_tree.isVisible(); }

    void showPopup() override;
    void hidePopup() override;

    QString m_strText;
    void* m_pSelData = nullptr;
    CMyTreeCtrl m_tree;
    int m_nDropHeight = 100;
    int m_nDropWidth = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ToggleTree();
    int TreeWidth() const;
    void Step(bool forward);

    bool m_bTreeReady = false;
};
