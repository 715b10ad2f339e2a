#pragma once
// The company's courses: the list page "课程管理" (CDlgTessel) and the editor "课程编辑".

#include "data/records/records_school.h"
#include "ui/setuplistpage.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;

class CDlgCourseEdit : public QDialog {
    Q_OBJECT

public:
    // The fields start from course (subject id, name, lessons, fees, hours per lesson).
    explicit CDlgCourseEdit(const CourseRec& course, QWidget* parent = nullptr);

    // The form's values after OK (subject id and name included).
    const CourseRec& Values() const { return m_course; }
    void accept() override;

    QComboBox* SubjectList() const { return m_subject; }
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* LessonsEdit() const { return m_lessons; }
    QLineEdit* HoursEdit() const { return m_hours; }

private:
    void FillSubjects();

    CourseRec m_course;
    QComboBox* m_subject;
    QLineEdit* m_name;
    QLineEdit* m_lessons;
    QLineEdit* m_fee;
    QLineEdit* m_material;
    QLineEdit* m_hours;
};

// Runs the editor on course; true with the edited values in course after OK.
using CourseEditorRunner = std::function<bool(CourseRec& course, QWidget* parent)>;

class CDlgTessel : public CSetupListPage<CourseRec> {
    Q_OBJECT

public:
    explicit CDlgTessel(QWidget* parent = nullptr);

    void SetEditorRunner(CourseEditorRunner runner) { m_runEditor = std::move(runner); }
    void OnRefresh();

private:
    static SetupListDescription<CourseRec> Describe(CDlgTessel* self);
    void LoadIfEmpty();
    CourseRec* Add();
    bool Modify(CourseRec& course);
    bool Remove(CourseRec& course);

    int m_companyId = 0;
    CourseEditorRunner m_runEditor;
};

std::unique_ptr<QWidget> CreateCoursesPage(QWidget* parent);
