#pragma once
// The class editor "班级编辑" with the grid of the class's weekly time bands, and the editor
// of one band "班级上课时段编辑".

#include "platform/messages.h"
#include "school/setup/classlogic.h"
#include "ui/recordrows.h"

#include <QDialog>

#include <functional>
#include <optional>

class CFilterBarGridCtrl;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;

class CDlgClsTimeBandEdit : public QDialog {
    Q_OBJECT

public:
    // mode 0 daily, 1 weekly, 2 monthly; day -1 for none; time "HH:MM--HH:MM" or empty.
    CDlgClsTimeBandEdit(int mode, int day, const QString& time, QWidget* parent = nullptr);

    int Mode() const { return m_mode; }
    int Day() const { return m_day; }
    QString Time() const { return m_time; }
    void accept() override;

    QComboBox* ModeList() const { return m_modeList; }
    QComboBox* DayList() const { return m_dayList; }
    QComboBox* TimeList() const { return m_timeList; }

protected:
    bool event(QEvent* e) override;

private:
    void FillDays(int day);
    void FillTimes();

    WindowRegistration m_reg{this};
    int m_mode;
    int m_day;
    QString m_time;
    QComboBox* m_modeList;
    QComboBox* m_dayList;
    QComboBox* m_timeList;
};

// Runs the band editor; true with the chosen cycle, day and time after OK.
using ClassBandEditorRunner = std::function<bool(int& mode, int& day, QString& time, QWidget* parent)>;

// What the class editor hands back after OK.
struct ClassEditResult {
    ClassForm form;
    std::optional<CourseRec> course; // the chosen course as it stood
    ClassBandList bands;
    ClassBandReads readBands; // the stored bands as the editor read them
};

class CDlgClassEdit : public QDialog {
    Q_OBJECT

public:
    // cls null: a new class.
    explicit CDlgClassEdit(const ClassRec* cls, QWidget* parent = nullptr);

    void SetBandEditorRunner(ClassBandEditorRunner runner) { m_runBand = std::move(runner); }
    // After OK: the form, the chosen course and the bands with their change marks.
    ClassEditResult TakeResult();

    void OnAddBand();
    void OnEditBand();
    void OnRemoveBand();
    void accept() override;

    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* CourseList() const { return m_course; }
    QDateTimeEdit* EndEdit() const { return m_end; }
    CFilterBarGridCtrl* BandGrid() const { return m_bandGrid; }
    const ClassBandList& Bands() const { return m_bands; }

protected:
    bool event(QEvent* e) override;

private:
    void FillCourses();
    void FillTeachers();
    void FillRooms();
    void OnCourseChosen(int index);
    ClassForm ReadForm() const;
    ClassTimeBandRec* SelectedBand(const QString& noneText, const QString& unboundText, const QString& caption);

    WindowRegistration m_reg{this};
    int m_classId = 0;
    ClassForm m_form;
    std::optional<CourseRec> m_selectedCourse;
    ClassBandList m_bands;
    ClassBandReads m_readBands;
    ClassBandEditorRunner m_runBand;
    QComboBox* m_course;
    QLineEdit* m_name;
    QComboBox* m_teacher;
    QComboBox* m_room;
    QLineEdit* m_planNum;
    QLineEdit* m_lessons;
    QLineEdit* m_fee;
    QDateTimeEdit* m_start;
    QDateTimeEdit* m_end;
    QLineEdit* m_memo;
    CFilterBarGridCtrl* m_bandGrid;
    CRecordRows<ClassTimeBandRec> m_bandRows;
};
