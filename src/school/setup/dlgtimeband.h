#pragma once
// The company's standard lesson times: the list "上课时间管理" and the entry of one band in the
// form "HH:MM--HH:MM".

#include "data/records/records_school.h"
#include "school/setup/setuplist.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;

class CDlgTimeBandEdit : public QDialog {
    Q_OBJECT

public:
    // An empty text is a new band.
    explicit CDlgTimeBandEdit(const QString& text, QWidget* parent = nullptr);

    QString Text() const { return m_text; }
    QLineEdit* Field() const { return m_edit; }
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void OnEdited(const QString& text);

    QLineEdit* m_edit;
    QString m_text;
};

// Runs the entry dialog on text; true with the new text after OK.
using TimeBandTextRunner = std::function<bool(QString& text, QWidget* parent)>;

class CDlgTimeBandManage : public CSetupListDialog<TimeBandRec> {
    Q_OBJECT

public:
    explicit CDlgTimeBandManage(QWidget* parent = nullptr);

    void SetTextRunner(TimeBandTextRunner runner) { m_runText = std::move(runner); }

private:
    void Adopt(const UmEvent& e) override;
    TimeBandRec* Add();
    bool Modify(TimeBandRec& band);
    bool Remove(TimeBandRec& band);

    TimeBandTextRunner m_runText;
};

// Command timeBand (1040), modal.
void RunTimeBandManage(QWidget* parent);
