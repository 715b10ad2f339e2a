#pragma once
// The modal picker of a range of days that queries and reports open before they load.

#include <QDateTime>
#include <QDialog>
#include <QString>

class QDateEdit;

class CDlgFromTo : public QDialog {
    Q_OBJECT

public:
    // Opens on the 30 days up to now.
    explicit CDlgFromTo(QWidget* parent = nullptr);

    // The chosen first and last day (with the time of day they opened with); set by OK.
    QDateTime m_tmFrom;
    QDateTime m_tmTo;

    // from = the first day "%Y-%m-%d 00:00:00", to = the last day "%Y-%m-%d 23:59:59".
    void GetRange(QString& from, QString& to) const;

    QDateEdit* FromPicker() const { return m_fromPicker; }
    QDateEdit* ToPicker() const { return m_toPicker; }

public slots:
    void accept() override;

private:
    QDateEdit* m_fromPicker = nullptr;
    QDateEdit* m_toPicker = nullptr;
};

// Runs the picker modally; true with the chosen first and last day after OK.
bool AskDayRange(QWidget* parent, QDate& first, QDate& last);

// The day range texts of GetRange, for any two days.
void DayRangeTexts(const QDate& from, const QDate& to, QString& fromText, QString& toText);
