#pragma once
// The six small catalogue dictionaries of the current branch (fourth tab of the base data
// window): one grid per kind, the kind chosen in a list box.

#include "data/appcache.h"
#include "ui/recordrows.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class CFilterBarGridCtrl;
class QListWidget;
class QPushButton;

class CDlgBaseOthers : public QWidget {
    Q_OBJECT

public:
    static constexpr int kKinds = 6;

    explicit CDlgBaseOthers(QWidget* parent = nullptr);

    // The kind's list is in the cache: its grid shows it. Other stages are ignored.
    void OnLoadDone(int kind);
    bool Loaded(int kind) const;

    // Runs the name entry for the kind; name is preset for a change. True on OK. Tests
    // replace it.
    using NameRunner = std::function<bool(int kind, bool isNew, QString& name)>;
    void SetNameRunner(NameRunner runner) { m_runName = std::move(runner); }

    int CurrentKind() const { return m_nKind; }
    void SetCurrentKind(int kind);
    CFilterBarGridCtrl* Grid(int kind) const { return m_grids[static_cast<std::size_t>(kind)]; }
    QListWidget* KindList() const { return m_kindList; }
    QPushButton* AddButton() const { return m_btnAdd; }
    QPushButton* ModifyButton() const { return m_btnModify; }
    QPushButton* DeleteButton() const { return m_btnDelete; }

    void OnAdd();
    void OnModify();
    void OnDelete();

private:
    const RecordList<VariantRec>* List(int kind) const;
    // The kind's grid drawn from the session's list, the selected entry kept.
    void ShowList(int kind);
    CRecordRows<VariantRec>& Rows(int kind) const { return *m_rows[static_cast<std::size_t>(kind)]; }
    // The visible grid's selected row and its record, or -1 and null.
    VariantRec* SelectedVariant(int& row) const;
    void UpdateButtons();

    int m_nBranchId = 0;
    int m_nKind = 0;
    QListWidget* m_kindList;
    std::array<CFilterBarGridCtrl*, kKinds> m_grids{};
    std::array<std::unique_ptr<CRecordRows<VariantRec>>, kKinds> m_rows;
    std::array<bool, kKinds> m_loaded{};
    bool m_bClicked = false;
    QPushButton* m_btnAdd;
    QPushButton* m_btnModify;
    QPushButton* m_btnDelete;
    NameRunner m_runName;
};
