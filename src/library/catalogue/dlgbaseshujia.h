#pragma once
// The shelves of the current branch as a tree (second tab of the base data window), and the
// dialog that edits one shelf.

#include "library/catalogue/basetreepage.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CDlgShuJiaModify : public QDialog {
    Q_OBJECT

public:
    // parent may be null (a top-level shelf).
    CDlgShuJiaModify(const ShelfRec* shelf, const ShelfRec* parent, QWidget* parent_ = nullptr);

    // Read back after OK.
    int m_nId = 0;
    QString m_strName;
    QString m_strDesc;

    QLineEdit* NumberEdit() const { return m_editNumber; }
    QLineEdit* NameEdit() const { return m_editName; }
    QLineEdit* ParentEdit() const { return m_editParent; }
    QPlainTextEdit* DescEdit() const { return m_editDesc; }
    QPushButton* SaveButton() const { return m_btnSave; }

public slots:
    void accept() override;

private:
    void OnEdited();

    const ShelfRec* m_pShelf;
    QLineEdit* m_editNumber = nullptr;
    QLabel* m_labelNumber = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editParent = nullptr;
    QPlainTextEdit* m_editDesc = nullptr;
    QPushButton* m_btnSave = nullptr;
};

class CDlgBaseShuJia : public CBaseTreePage {
    Q_OBJECT

public:
    explicit CDlgBaseShuJia(QWidget* parent = nullptr);

    // The shelves are in the cache: the tree is built again from them.
    void OnLoadDone(int stage);

    // Runs the shelf dialog; tests replace it. True on OK.
    using EditorRunner = std::function<bool(CDlgShuJiaModify& dialog)>;
    void SetEditorRunner(EditorRunner runner) { m_runEditor = std::move(runner); }

    void OnAdd() override;
    void OnModify() override;
    void OnDelete() override;
    void OnClearAll() override;

private:
    const RecordList<ShelfRec>* Shelves() const;
    // False (with the message) when the page's branch is not cached.
    bool Rebuild();

    EditorRunner m_runEditor;
};
