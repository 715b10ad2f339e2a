#pragma once
// The class-hour correction dialog ("课时矫正"): lessons bought and given added (or removed) to
// a student's lessons in one class, with the reason required.

#include "school/students/clsmemmoves.h"

#include <QDialog>

#include <optional>

class QLineEdit;

class CDlgKeShiJiaoZheng : public QDialog {
    Q_OBJECT

public:
    explicit CDlgKeShiJiaoZheng(QWidget* parent = nullptr);

    // Before it runs: the row's total, consumed and given lessons.
    void SetCurrent(int total, int consumed, int given);

    // After OK.
    int CorrectedTotal() const { return m_logic->CorrectedTotal(); }
    int Added() const { return m_logic->Added(); }
    int GivenAdded() const { return m_logic->GivenAdded(); }
    QString Reason() const { return m_strReason; }

    QLineEdit* AddedEdit() const { return m_editAdded; }
    QLineEdit* GivenEdit() const { return m_editGiven; }
    QLineEdit* ReasonEdit() const { return m_editReason; }
    QLineEdit* TotalEdit() const { return m_editTotal; }

    void accept() override;

private:
    void OnAddedEdited(const QString& text);
    void OnGivenEdited(const QString& text);
    void Refused(QLineEdit* field, const QString& refusal);
    void Redraw();

    std::optional<HourCorrection> m_logic;
    QString m_strReason;
    QLineEdit* m_editTotal;
    QLineEdit* m_editAdded;
    QLineEdit* m_editGiven;
    QLineEdit* m_editReason;
};
