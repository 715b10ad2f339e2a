#pragma once
// The reminder settings page: the WARNING thresholds of cfg.ini.

#include <QString>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QSpinBox;

// The page's fields as cfg.ini gives them and as they are written back.
struct ReminderSettings {
    QString mem;
    QString birth;
    QString book;
    QString bkKuCun;
    QString ciKa;
    int expDays = 30;
    QString keShiLeft;
    bool boot = false;
};

ReminderSettings LoadReminderSettings();
// Writes every key, the thresholds as typed; false when a write failed.
bool SaveReminderSettings(const ReminderSettings& s);

class CDlgBaseWarnings : public QWidget {
    Q_OBJECT

public:
    explicit CDlgBaseWarnings(QWidget* parent = nullptr);

    ReminderSettings Form() const;
    void ShowSettings(const ReminderSettings& s);
    // "保存": writes the form and says so.
    void Save();

    QLineEdit* MemEdit() const { return m_mem; }
    QLineEdit* BirthEdit() const { return m_birth; }
    QLineEdit* BookEdit() const { return m_book; }
    QLineEdit* BkKuCunEdit() const { return m_bkKuCun; }
    QLineEdit* CiKaEdit() const { return m_ciKa; }
    QSpinBox* ExpDaysEdit() const { return m_expDays; }
    QLineEdit* KeShiLeftEdit() const { return m_keShiLeft; }
    QCheckBox* BootCheck() const { return m_boot; }

private:
    QLineEdit* m_mem = nullptr;
    QLineEdit* m_birth = nullptr;
    QLineEdit* m_book = nullptr;
    QLineEdit* m_bkKuCun = nullptr;
    QLineEdit* m_ciKa = nullptr;
    QSpinBox* m_expDays = nullptr;
    QLineEdit* m_keShiLeft = nullptr;
    QCheckBox* m_boot = nullptr;
};
