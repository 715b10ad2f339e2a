#pragma once
// The book categories of the current branch as a tree (first tab of the base data window),
// and the dialog that edits one category.

#include "library/catalogue/basetreepage.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class CDlgBookClsModify : public QDialog {
    Q_OBJECT

public:
    // Edits a copy of the category's values; parent may be null.
    CDlgBookClsModify(const BookClsRec* category, const BookClsRec* parent, QWidget* parent_ = nullptr);

    // Read back after OK.
    QString m_strId;
    QString m_strName;
    double m_dZuJin = 0;
    double m_dChaoQiZuJin = 0;

    QLineEdit* CodeEdit() const { return m_editCode; }
    QLineEdit* NameEdit() const { return m_editName; }
    QLineEdit* ParentEdit() const { return m_editParent; }
    QLineEdit* RentEdit() const { return m_editRent; }
    QLineEdit* OverdueRentEdit() const { return m_editOverdue; }
    QPushButton* SaveButton() const { return m_btnSave; }

public slots:
    void accept() override;

private:
    void TakeFields();
    void OnEdited();

    const BookClsRec* m_pCategory;
    bool m_bNew;
    QLineEdit* m_editCode = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editParent = nullptr;
    QLineEdit* m_editRent = nullptr;
    QLineEdit* m_editOverdue = nullptr;
    QPushButton* m_btnSave = nullptr;
};

class CDlgBaseBkCls : public CBaseTreePage {
    Q_OBJECT

public:
    explicit CDlgBaseBkCls(QWidget* parent = nullptr);

    // The categories are in the cache: the tree is built again from them.
    void OnLoadDone(int stage);

    // Runs the category dialog; tests replace it. True on OK.
    using EditorRunner = std::function<bool(CDlgBookClsModify& dialog)>;
    void SetEditorRunner(EditorRunner runner) { m_runEditor = std::move(runner); }

    void OnAdd() override;
    void OnModify() override;
    void OnDelete() override;

private:
    const RecordList<BookClsRec>* Categories() const;
    void Rebuild();

    EditorRunner m_runEditor;
};
