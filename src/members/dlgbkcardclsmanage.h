#pragma once
// The card-type list page: the current branch's cached card types, with add, modify and
// delete under their rights.

#include "data/records_members.h"

#include <QWidget>

#include <functional>

class CFilterBarGridCtrl;
class QPushButton;

// Runs the editor on a record (null: a new type); true when it was saved. A new type is then
// in the cache and `added` points at it.
using CardTypeEditorRunner = std::function<bool(CardTypeRec* rec, CardTypeRec*& added, QWidget* parent)>;

class CDlgBKCardClsManage : public QWidget {
    Q_OBJECT

public:
    explicit CDlgBKCardClsManage(QWidget* parent = nullptr);

    void SetEditorRunner(CardTypeEditorRunner runner) { m_runEditor = std::move(runner); }

    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnRefresh();

    CFilterBarGridCtrl* Grid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Fill();
    void ShowRow(int row, const CardTypeRec& rec);
    CardTypeRec* SelectedType(const QString& noneText) const;

    int m_branchId = 0;
    QPushButton* m_btnAdd;
    CFilterBarGridCtrl* m_grid;
    CardTypeEditorRunner m_runEditor;
};

std::unique_ptr<QWidget> CreateCardTypesPage(QWidget* parent);
