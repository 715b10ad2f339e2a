#pragma once
// The card-type list page: the current branch's cached card types, with add, modify and
// delete under their rights.

#include "data/records/records_members.h"
#include "ui/setuplistpage.h"

#include <QWidget>

#include <functional>

// Runs the editor on a record (null: a new type); true when it was saved. A new type is then
// in the cache and `added` points at it.
using CardTypeEditorRunner = std::function<bool(CardTypeRec* rec, CardTypeRec*& added, QWidget* parent)>;

class CDlgBKCardClsManage : public CSetupListPage<CardTypeRec> {
    Q_OBJECT

public:
    explicit CDlgBKCardClsManage(QWidget* parent = nullptr);

    void SetEditorRunner(CardTypeEditorRunner runner) { m_runEditor = std::move(runner); }
    void OnRefresh() { Fill(); }

private:
    static SetupListDescription<CardTypeRec> Describe(CDlgBKCardClsManage* self);
    // The list drawn again from the cache, the selected type still selected.
    void Relist();
    bool Remove(CardTypeRec& rec);

    int m_branchId = 0;
    CardTypeEditorRunner m_runEditor;
};

std::unique_ptr<QWidget> CreateCardTypesPage(QWidget* parent);
