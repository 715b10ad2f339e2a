#pragma once
// The publishers (one list for all companies; third tab of the base data window), and the
// dialog that edits one publisher.

#include "data/appcache.h"
#include "ui/recordrows.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class CFilterBarGridCtrl;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlgPublish : public QDialog {
    Q_OBJECT

public:
    explicit CDlgPublish(const PublisherRec* publisher, QWidget* parent = nullptr);

    // Read back after OK; the name is trimmed.
    QString m_strName;
    QString m_strIsbn;
    QString m_strCity;

    QLineEdit* NumberEdit() const { return m_editNumber; }
    QLineEdit* NameEdit() const { return m_editName; }
    QLineEdit* CodeEdit() const { return m_editCode; }
    QLineEdit* CityEdit() const { return m_editCity; }

public slots:
    void accept() override;

private:
    QLineEdit* m_editNumber = nullptr;
    QLabel* m_labelNumber = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editCode = nullptr;
    QLineEdit* m_editCity = nullptr;
};

class CDlgBasePublisher : public QWidget {
    Q_OBJECT

public:
    explicit CDlgBasePublisher(QWidget* parent = nullptr);
    ~CDlgBasePublisher() override;

    // The publishers are in the cache: the grid shows them.
    void OnLoadDone(int stage);
    bool Loaded() const { return m_bLoaded; }

    using EditorRunner = std::function<bool(CDlgPublish& dialog)>;
    void SetEditorRunner(EditorRunner runner) { m_runEditor = std::move(runner); }

    CFilterBarGridCtrl* Grid() const { return m_grid; }
    QPushButton* AddButton() const { return m_btnAdd; }
    QPushButton* ModifyButton() const { return m_btnModify; }
    QPushButton* ImportButton() const { return m_btnImport; }

    void OnAdd();
    void OnModify();
    void OnImport();

private:
    static RecordKey<PublisherRec> PublisherKey();
    void AddGridRow(PublisherRec& rec);
    void ShowRow(int row, const PublisherRec& rec);
    void SetLoaded();
    // The grid drawn again from the session's publishers, the selected one kept by its id.
    void ShowPublishers();

    QPushButton* m_btnAdd;
    QPushButton* m_btnModify;
    QPushButton* m_btnImport;
    CFilterBarGridCtrl* m_grid;
    // A row holds its publisher's id: the list in the session is the one the rows show.
    CRecordRows<PublisherRec> m_rows{*m_grid, {}, PublisherKey()};
    EditorRunner m_runEditor;
    bool m_bLoaded = false;
};
