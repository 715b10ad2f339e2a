#pragma once
// "图书调出": the librarian finds copies of the current branch, collects them in a transfer list
// and moves them to another branch of the company. Search and transfer run on workers; the
// window changes its lists only when their messages come back.

#include "library/transfers/booktransfer.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class CDlgBookChangeLib : public QDialog {
    Q_OBJECT

public:
    explicit CDlgBookChangeLib(QWidget* parent = nullptr);
    ~CDlgBookChangeLib() override;

    void OnFind();
    void OnConfirm();
    // ">" / ">>" and "<" / "<<".
    void OnToTransfer(bool all);
    void OnToResults(bool all);

    const BookTransferLists& Lists() const { return m_lists; }
    QLineEdit* SearchEdit() const { return m_search; }
    QComboBox* BranchPicker() const { return m_branch; }
    QPushButton* FindButton() const { return m_btnFind; }
    QPushButton* ConfirmButton() const { return m_btnConfirm; }
    QLabel* CountLabel() const { return m_count; }

protected:
    bool event(QEvent* e) override;

private:
    void ShowLists();
    void ShowWarnings(const QStringList& warnings);
    int ChosenBranch() const;

    WindowRegistration m_reg{this};
    BookTransferLists m_lists;
    QLineEdit* m_search = nullptr;
    QPushButton* m_btnFind = nullptr;
    QListWidget* m_results = nullptr;
    QListWidget* m_transfer = nullptr;
    QLabel* m_count = nullptr;
    QComboBox* m_branch = nullptr;
    QPushButton* m_btnConfirm = nullptr;
};

// Runs the transfer window modally (the book list's "馆间调书").
void RunBookTransfer(QWidget* parent);
