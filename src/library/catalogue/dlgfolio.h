#pragma once
// The book list page: a paged, searchable grid of the current branch's copies with add,
// change, delete and recommendation, and the lists of copies without cover or summary.

#include "data/records/records_library.h"
#include "library/catalogue/foliologic.h"
#include "ui/recordrows.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CDlgBookInfoEdit;
struct FolioPage;
class CFilterBarGridCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The recommendation of one copy: its title, ISBN, author and publisher, and the reason.
class CDlgBookTuiJian : public QDialog {
    Q_OBJECT

public:
    CDlgBookTuiJian(const LibBookRec& copy, QWidget* parent = nullptr);

    QString Reason() const;
    QLineEdit* ReasonEdit() const { return m_editReason; }
    // An empty reason must be confirmed.
    void accept() override;

private:
    QLineEdit* m_editReason;
};

// Runs an editor the page has set up; the default runs it modally.
using BookEditorRunner = std::function<void(CDlgBookInfoEdit& editor)>;
// Asks for the recommendation reason; false when cancelled.
using RecommendRunner = std::function<bool(const LibBookRec& copy, QString& reason, QWidget* parent)>;

class CDlgFolio : public QWidget {
    Q_OBJECT

public:
    explicit CDlgFolio(bool addOnShow, QWidget* parent = nullptr);
    ~CDlgFolio() override;

    void SetEditorRunner(BookEditorRunner runner) { m_runEditor = std::move(runner); }
    void SetRecommendRunner(RecommendRunner runner) { m_runRecommend = std::move(runner); }

    void LoadPage();
    void ListMissingInfo(int kind);
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnRecommend();
    void OnUnrecommend();

    CFilterBarGridCtrl* Grid() const { return m_grid; }
    QLineEdit* SearchEdit() const { return m_editSearch; }
    QLineEdit* PageSizeEdit() const { return m_editPageSize; }
    QComboBox* PageList() const { return m_cmbPage; }
    QCheckBox* RecommendedOnlyBox() const { return m_chkRecommended; }
    QLabel* TotalLabel() const { return m_lblTotal; }
    QLabel* PagesLabel() const { return m_lblPages; }
    QLabel* ShownLabel() const { return m_lblShown; }
    QPushButton* TransferButton() const { return m_btnTransfer; }
    // The records of the grid's rows, in row order.
    const std::vector<std::unique_ptr<LibBookRec>>& Rows() const { return m_rows; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void ClearRows();
    // Empties the grid, runs the load and shows what it brought.
    void RunLoad(const QString& noConnectionCaption, const QString& footerLabel, const std::function<FolioPage()>& load);
    void ShowRows();
    void ShowPaging(const FolioPaging& paging);
    // An add or a delete moves the last load's total; before any load it stays unknown.
    void MoveTotal(int delta);
    void RefreshRow(const LibBookRec* copy);
    LibBookRec* CurrentCopy() const;
    void RunEditor(LibBookRec* copy);
    void SetRecommendation(bool recommend);
    void ShowContextMenu();

    int m_nBranchId = 0;
    bool m_bAddOnShow;
    int m_nMissingKind = 0;
    std::vector<std::unique_ptr<LibBookRec>> m_rows;
    std::unique_ptr<CRecordRows<LibBookRec>> m_shown; // the grid's rows over m_rows
    QString m_footerLabel; // the row-count footer of the list last loaded
    std::optional<FolioPaging> m_paging; // the totals of the list last loaded
    BookEditorRunner m_runEditor;
    RecommendRunner m_runRecommend;

    QLineEdit* m_editSearch;
    QPushButton* m_btnQuery;
    QCheckBox* m_chkRecommended;
    QPushButton* m_btnAdd;
    QPushButton* m_btnOps;
    QPushButton* m_btnTransfer;
    CFilterBarGridCtrl* m_grid;
    QWidget* m_pagingBar;
    QLabel* m_lblTotal;
    QLineEdit* m_editPageSize;
    QLabel* m_lblPages;
    QComboBox* m_cmbPage;
    QLabel* m_lblShown;
    std::vector<QWidget*> m_countParts; // the total and the pages with their words
};

std::unique_ptr<QWidget> CreateBookListPage(bool addOnShow);
