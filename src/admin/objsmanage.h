#pragma once
// The items page: the company's items by branch and class, with a summary of counts per
// class and branch, and the item form.

#include "data/records/records_home.h"
#include "platform/messages.h"
#include "ui/recordrows.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CFilterBarGridCtrl;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The values of the item form.
struct AssetForm {
    int branchId = 0;
    QString branchName;
    int clsId = 0;
    QString clsName;
    QString name;
    QString model;
    QString code;
    bool autoCode = true;
    float price = 0;
    QString color;
    QString maker;
    QString buyDate;
    QString inDate;
    int quantity = 1;
    QString remark;
};

// A new item: no branch or class, both dates today ("%Y-%m-%d"), quantity 1, automatic code.
AssetForm NewAssetForm();
AssetForm AssetFormFrom(const AssetRec& rec);
void CopyFormToAsset(const AssetForm& form, AssetRec& rec);

// The item classes the item form offers, filled once by the first items page opened.
const std::vector<std::unique_ptr<AssetClassRec>>& CachedAssetClasses();
void ResetCachedAssetClasses();

class CDlgObjEdit : public QDialog {
    Q_OBJECT

public:
    CDlgObjEdit(const AssetForm& form, bool editMode, QWidget* parent = nullptr);
    const AssetForm& Form() const { return m_form; }
    void accept() override;

private:
    void ReadForm();
    void OnAutoCode();

    AssetForm m_form;
    QComboBox* m_branch;
    QComboBox* m_cls;
    QLineEdit* m_name;
    QLineEdit* m_model;
    QLineEdit* m_code;
    QCheckBox* m_auto;
    QLineEdit* m_price;
    QLineEdit* m_color;
    QLineEdit* m_maker;
    QDateEdit* m_buyDate;
    QDateEdit* m_inDate;
    QLineEdit* m_quantity;
    QPlainTextEdit* m_remark;
};

// Runs the item form over `form`; true (form changed) when it ended with "确定".
using AssetFormRunner = std::function<bool(AssetForm& form, bool editMode, QWidget* parent)>;

class CDlgObjsManage : public QWidget {
    Q_OBJECT

public:
    explicit CDlgObjsManage(QWidget* parent = nullptr);
    ~CDlgObjsManage() override;

    void SetFormRunner(AssetFormRunner runner) { m_runForm = std::move(runner); }

    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnRefresh();
    void OnToggleSummary();
    void OnExport();

    CFilterBarGridCtrl* DetailGrid() const { return m_detail; }
    CFilterBarGridCtrl* SummaryGrid() const { return m_summary.get(); }
    bool SummaryShown() const { return m_summaryShown; }
    const std::vector<std::unique_ptr<AssetRec>>& Assets() const { return m_list; }
    QPushButton* AddButton() const { return m_btnAdd; }
    QPushButton* ModifyButton() const { return m_btnModify; }
    QPushButton* DeleteButton() const { return m_btnDelete; }
    QPushButton* SummaryButton() const { return m_btnSummary; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void StartLoad();
    void FillDetail();
    void ShowRow(int row, const AssetRec& rec);
    void NewSummaryGrid();
    void PlaceGrids();

    WindowRegistration m_reg{this};
    int m_companyId = 0;
    int m_generation = 0;
    bool m_summaryShown = false;
    QPushButton* m_btnAdd;
    QPushButton* m_btnModify;
    QPushButton* m_btnDelete;
    QPushButton* m_btnRefresh;
    QPushButton* m_btnSummary;
    QPushButton* m_btnExport;
    CFilterBarGridCtrl* m_detail;
    CRecordRows<AssetRec> m_rows{*m_detail};
    std::unique_ptr<CFilterBarGridCtrl> m_summary;
    std::vector<std::unique_ptr<AssetRec>> m_list;
    AssetFormRunner m_runForm;
};

// The page of command objManage (1277), tab "物品管理".
std::unique_ptr<QWidget> CreateObjsManagePage(QWidget* parent);
