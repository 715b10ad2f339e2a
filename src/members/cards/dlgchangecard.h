#pragma once
// The make-up of a change to a dearer card type: deposit and fee to collect and the new expiry,
// all three open to correction. The caller sets them before DoModal and reads them after IDOK.

#include <QDialog>
#include <QString>

class QDateEdit;
class QPushButton;
class QSpinBox;

class CDlgChangeCard : public QDialog {
    Q_OBJECT

public:
    explicit CDlgChangeCard(QWidget* parent = nullptr);

    // IDOK or IDCANCEL.
    int DoModal();
    void accept() override;
    void showEvent(QShowEvent* event) override;

    unsigned int m_uYaJin = 0;
    unsigned int m_uHuiFei = 0;
    QString m_strExpDate; // "yyyy-MM-dd"

    QSpinBox* DepositEdit() const { return m_editYaJin; }
    QSpinBox* FeeEdit() const { return m_editHuiFei; }
    QDateEdit* ExpiryEdit() const { return m_dateExp; }
    QPushButton* OkButton() const { return m_ok; }

private:
    QSpinBox* m_editYaJin;
    QSpinBox* m_editHuiFei;
    QDateEdit* m_dateExp;
    QPushButton* m_ok;
};
