#pragma once
// The item classes of the company: a list with add, rename, delete and clear.

#include "data/records/records_home.h"
#include "platform/messages.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QListWidget;

// The name form of one class.
class CDlgObjClsEdit : public QDialog {
    Q_OBJECT

public:
    CDlgObjClsEdit(const QString& caption, const QString& name, QWidget* parent = nullptr);
    QString Name() const { return m_name; }
    void accept() override;

private:
    QLineEdit* m_edit;
    QString m_name;
};

// Runs the name form; true with the trimmed name when it ended with "确定".
using ClassNameRunner = std::function<bool(const QString& caption, QString& name, QWidget* parent)>;

class CDlgObjCls : public QDialog {
    Q_OBJECT

public:
    explicit CDlgObjCls(QWidget* parent = nullptr);
    ~CDlgObjCls() override;

    void SetNameRunner(ClassNameRunner runner) { m_runName = std::move(runner); }

    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnClear();

    const std::vector<std::unique_ptr<AssetClassRec>>& Classes() const { return m_list; }
    QListWidget* List() const { return m_listBox; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FillList();
    void StartLoad();

    WindowRegistration m_reg{this};
    int m_companyId = 0;
    QListWidget* m_listBox;
    std::vector<std::unique_ptr<AssetClassRec>> m_list;
    ClassNameRunner m_runName;
};

// Command objCls (1276), modal.
void RunObjClsDialog(QWidget* parent);
