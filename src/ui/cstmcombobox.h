#pragma once
// Combo whose drop-down is a small borderless dialog holding a tree of the caller's records
// (each with a key and a name): a click on an item below the top level puts the item's
// path into the edit field and keeps its record.

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <memory>

class QPushButton;

// The text shown for a chosen item: namesFromTop runs from the top-level ancestor down to
// the item. The top level is left out; each ancestor between it and the item is cut to its
// first 10 characters and followed by "…/".
QString PopupTreePath(const QStringList& namesFromTop);

class CPopupTree : public QTreeWidget {
    Q_OBJECT

public:
    using QTreeWidget::QTreeWidget;

signals:
    void mousePressed();
    void keyPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class CPopupDlgCtrl : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 134;
    static constexpr int kTreeId = 1108;

    CPopupDlgCtrl(QWidget* ownerCombo);

    // Inserts an item under parent (null: top level) for the caller's record (not owned);
    // the item shows text, or the name when text is empty.
    QTreeWidgetItem* InsertItem(QTreeWidgetItem* parent, const QString& key, const QString& name, void* record,
                                const QString& text = {});
    static QString ItemKey(const QTreeWidgetItem* item);
    static QString ItemName(const QTreeWidgetItem* item);
    static void* ItemRecord(const QTreeWidgetItem* item);
    // The item's path as the combo shows it.
    static QString ItemPath(const QTreeWidgetItem* item);

    // Depth-first from start over it and its following siblings (children first) for the
    // item whose key equals key exactly; null when none.
    QTreeWidgetItem* FindTreeItem(QTreeWidgetItem* start, const QString& key) const;

    CPopupTree* Tree() const { return m_tree; }

    bool m_bClicked = false;

signals:
    // The tree's selection changed while the popup is shown.
    void itemSelected(QTreeWidgetItem* item);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void LayOut();

    CPopupTree* m_tree;        // child
    QPushButton* m_btnClose;   // id 1, kept hidden
    QPushButton* m_btnHidden;  // id 2
    QWidget* m_pCombo;
    bool m_bInitialised = false;
};

class CCstmComboBox;

// The combo's edit field: every key press decides whether typing opens the popup.
class CCstmEditCombo : public QLineEdit {
    Q_OBJECT

public:
    explicit CCstmEditCombo(CCstmComboBox* combo);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CCstmComboBox* m_combo;
};

class CCstmComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit CCstmComboBox(QWidget* parent = nullptr);
    ~CCstmComboBox() override;

    // Creates the popup; false when it exists already.
    bool InitPopup();
    void SetText(const QString& text);
    QString GetText() const { return m_strText; }

    void OpenPopup();
    void ClosePopup();
    bool IsPopupVisible() const;

    void showPopup() override;
    void hidePopup() override;

    // Key handling of the edit field; true when the key is consumed.
    bool HandleEditKey(QKeyEvent* event);

    std::unique_ptr<CPopupDlgCtrl> m_pPopup;
    CCstmEditCombo* m_edit = nullptr;  // owned by the combo as its line edit
    bool m_bTypeOpens = true;
    int m_nDropHeight = 150;
    int m_nDropWidth = 0;
    void* m_pSelData = nullptr;
    QString m_strText;

signals:
    // A selection change in the popup's tree (delivered after a click's choice is applied).
    void selChange();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnEditChange();
    void OnTreeSelection(QTreeWidgetItem* item);
};
