// The set-up pages' rules without a window: the "HH:MM--HH:MM" text of a time band (its OK check
// and its typing mask), the class band texts and change marks, and the editors' checks.
#include "school/setup/classlogic.h"
#include "school/setup/classroomlogic.h"
#include "school/setup/courselogic.h"
#include "school/setup/timebandlogic.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeBandText, OkCheckTable)
{
    struct Case {
        const char* text;
        const char* message; // "" passes
        // A half-open range of characters to select, with 0, 0 for none. In "HH:MM--HH:MM" the
        // four numbers start at 0, 3, 7 and 10, so a wrong last minute is selected from 10 to 12.
        int selStart, selEnd;
    };
    // The form is checked first, then the numbers from left to right, then the order of the two
    // times. "24:00--25:00" has two bad hours, and the first one is reported and selected.
    const Case cases[] = {
        {"08:30--10:00", "", 0, 0},
        {"00:00--23:59", "", 0, 0},
        {"8:30--10:00", "格式应该是 HH:MM--HH:MM", 0, 0},
        {"08:30--10:000", "格式应该是 HH:MM--HH:MM", 0, 0},
        {"", "格式应该是 HH:MM--HH:MM", 0, 0},
        // Texts of the right length that the numbers could be misread from.
        {"-1:00--02:00", "格式应该是 HH:MM--HH:MM", 0, 0},
        {"ab:cd--ef:gh", "格式应该是 HH:MM--HH:MM", 0, 0},
        {"08.30--10.00", "格式应该是 HH:MM--HH:MM", 0, 0},
        {"24:00--25:00", "小时不能大于23", 0, 2},
        {"08:60--10:00", "分不能大于59", 3, 5},
        {"08:30--24:00", "小时不能大于23", 7, 9},
        {"08:30--10:75", "分不能大于59", 10, 12},
        {"10:00--10:00", "开始时间必须小于结束时间", 0, 0},
        {"11:00--10:00", "开始时间必须小于结束时间", 0, 0},
    };
    for (const Case& c : cases) {
        const TimeBandTextCheck check = CheckTimeBandText(QString::fromUtf8(c.text));
        EXPECT_EQ(check.message, QString::fromUtf8(c.message)) << c.text;
        // Two empty ranges count as equal wherever they lie; positions are compared once either
        // side selects something.
        if (check.selEnd > check.selStart || c.selEnd > c.selStart) {
            EXPECT_EQ(check.selStart, c.selStart) << c.text;
            EXPECT_EQ(check.selEnd, c.selEnd) << c.text;
        }
    }
}

TEST(TimeBandText, TypingMaskTable)
{
    struct Case {
        const char* typed; // the field's text after the keystroke
        const char* text;  // what the mask leaves
        // -1 where the typed text is left alone; where the mask rewrites it, the caret goes to the
        // end of the new text, as 10 for "05:30--04:".
        int caret;
        const char* message;
    };
    // A first digit that can only be a whole hour is completed at once: 5 becomes "05:", while 1
    // and 2 wait, since 10 to 23 may follow. A digit that takes a number out of range is dropped
    // again, so "25" falls back to "2". Separators are added as soon as a number is full.
    const Case cases[] = {
        {"5", "05:", 3, ""},
        {"1", "1", -1, ""},
        {"2", "2", -1, ""},
        {"x", "x", -1, "格式应该是 HH:MM--HH:MM"},
        {"25", "2", 1, "时不能大于23"},
        {"23", "23:", 3, ""},
        {"19", "19:", 3, ""},
        {"05:3", "05:3", -1, ""},
        {"05:7", "05:", 3, "分不能大于59"},
        {"05:x", "05:", 3, "格式应该是 HH:MM--HH:MM,其中H表示小时，M表示分"},
        {"05:30", "05:30--", 7, ""},
        {"05:30-", "05:30--", 7, ""},
        {"05:30--4", "05:30--04:", 10, ""},
        {"05:30--1", "05:30--1", -1, ""},
        {"05:30--26", "05:30--2", 8, "时不能大于23"},
        {"05:30--12", "05:30--12:", 10, ""},
        {"05:30--12:8", "05:30--12:", 10, "分不能大于60"},
        {"05:30--12:4", "05:30--12:4", -1, ""},
        {"05:30--12:45", "05:30--12:45", -1, ""},
    };
    for (const Case& c : cases) {
        const TimeBandMaskStep step = ApplyTimeBandMask(QString::fromUtf8(c.typed));
        EXPECT_EQ(step.text, QString::fromUtf8(c.text)) << c.typed;
        EXPECT_EQ(step.caret, c.caret) << c.typed;
        EXPECT_EQ(step.message, QString::fromUtf8(c.message)) << c.typed;
    }
    // Digits, backspace and the full stop get through. The colon and the dash are refused as keys
    // because the mask puts them in itself.
    for (QChar ok : {u'0', u'9', u'\b', u'.'})
        EXPECT_TRUE(TimeBandKeyAllowed(ok));
    for (QChar no : {u':', u'-', u'a', u' '})
        EXPECT_FALSE(TimeBandKeyAllowed(no));
}

TEST(ClassBands, TextsAndEditorResult)
{
    ClassTimeBandRec b;
    // The arguments are the repeat mode (0 daily, 1 weekly, 2 monthly) and a zero-based index into
    // that mode's day names: 30 is the 31st and 6 is Sunday. For daily the index, here 3, is
    // ignored.
    SetClassBandFromEditor(b, 0, 3, QStringLiteral("08:30--10:00"));
    EXPECT_EQ(b.uDay, -1); // daily is stored without a day
    EXPECT_EQ(ClassBandDayText(b), QStringLiteral("每天"));
    EXPECT_EQ(b.strFrom, QStringLiteral("08:30"));
    EXPECT_EQ(b.strTo, QStringLiteral("10:00"));
    EXPECT_EQ(ClassBandTimeText(b), QStringLiteral("08:30--10:00"));
    SetClassBandFromEditor(b, 2, 30, QStringLiteral("08:30--10:00"));
    EXPECT_EQ(ClassBandDayText(b), QStringLiteral("31日"));
    SetClassBandFromEditor(b, 1, 6, QStringLiteral("08:30--10:00"));
    EXPECT_EQ(ClassBandDayText(b), QStringLiteral("周日"));
    // The band is weekly at this point; a stored day outside the week is shown as Monday.
    b.uDay = 9;
    EXPECT_EQ(ClassBandDayText(b), QStringLiteral("周一"));
    EXPECT_EQ(ClassBandDayNames(0).size(), 0);
    EXPECT_EQ(ClassBandDayNames(1).size(), 7);
    EXPECT_EQ(ClassBandDayNames(2).size(), 31);

    // Checked in the order mode, day, time, and the first gap is the one reported. Daily has no
    // day to choose, so -1 passes there.
    EXPECT_EQ(ClassBandEditorProblem(-1, 0, QStringLiteral("x")), QStringLiteral("请选择循环模式"));
    EXPECT_EQ(ClassBandEditorProblem(1, -1, QStringLiteral("x")), QStringLiteral("请选择日期"));
    EXPECT_EQ(ClassBandEditorProblem(0, -1, QString()), QStringLiteral("请选择时间段"));
    EXPECT_EQ(ClassBandEditorProblem(0, -1, QStringLiteral("08:30--10:00")), QString());
}

TEST(ClassBands, RemovingANewBandDropsItAStoredOneIsMarked)
{
    ClassBandList bands;
    bands.push_back(std::make_unique<ClassTimeBandRec>());            // read from the store
    bands.push_back(std::make_unique<ClassTimeBandRec>());            // added in this run
    bands.back()->uChangeMark = ClassTimeBandRec::kNew;
    // The list owns the bands through unique_ptr, so these pointers stay good while the list
    // shrinks. added is dangling once its band has been taken out.
    ClassTimeBandRec* stored = bands[0].get();
    ClassTimeBandRec* added = bands[1].get();
    // A band not yet in the store stays kNew when edited, since it has no stored row to change.
    MarkClassBandChanged(*added);
    EXPECT_EQ(added->uChangeMark, ClassTimeBandRec::kNew);
    // True means the band left the list, false that it stayed with a delete mark. The stored one
    // has to stay so that the save can still delete its row.
    EXPECT_TRUE(TakeClassBandOut(bands, added));
    EXPECT_FALSE(TakeClassBandOut(bands, stored));
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0]->uChangeMark, ClassTimeBandRec::kDeleted);
}

TEST(ClassForm, ProblemsAndTheEndOfTheClass)
{
    // The time is passed in, so the result does not depend on the day the test runs.
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 15));
    ClassForm f;
    // A date without a time is midnight, which at 09:15 has already passed. A class ending today
    // is therefore refused, and one ending on the 11th is accepted.
    f.end = QDateTime(QDate(2026, 3, 10), QTime(0, 0)); // today, as a stored date reads
    EXPECT_EQ(ClassFormProblems(f, now), QStringLiteral("没有选择课程\r\n没有填写班级名称\r\n起止时间不正确\r\n"));
    f.courseId = 3;
    f.name = QStringLiteral("周末班");
    EXPECT_EQ(ClassFormProblems(f, now), QStringLiteral("起止时间不正确\r\n"));
    f.end = QDateTime(QDate(2026, 3, 11), QTime(0, 0));
    EXPECT_EQ(ClassFormProblems(f, now), QString());
}

TEST(ClassForm, AChangedClassKeepsItsFeeUnlessItHadNone)
{
    CourseRec course;
    course.uXueFei = 900;
    course.uJiaoCaiFei = 50;
    ClassRec cls;
    cls.uXueFei = 600;
    cls.uTotalKeShi = 20;
    // The form starts from the class and then asks for another fee and lesson count. The class
    // already has a fee of 600, so 1234 and 99 are ignored and it keeps 600 and 20.
    ClassForm f = ClassFormOf(cls);
    f.fee = 1234;
    f.lessons = 99;
    f.name = QStringLiteral("提高班");
    TeacherRec oper;
    oper.strName = QStringLiteral("张老师");
    ApplyClassForm(cls, f, &course, oper);
    EXPECT_EQ(cls.uXueFei, 600);
    EXPECT_EQ(cls.uTotalKeShi, 20);
    EXPECT_EQ(cls.uJiaoCaiFei, 50);
    EXPECT_EQ(cls.strEditOper, QStringLiteral("张老师"));
    // Without a fee of its own the class takes the course's 900, and still not the form's 1234.
    cls.uXueFei = 0;
    ApplyClassForm(cls, f, &course, oper);
    EXPECT_EQ(cls.uXueFei, 900);
}

TEST(CourseAndRoomChecks, Problems)
{
    // Four hours is the upper limit and passes; 4.01 is refused.
    EXPECT_EQ(CourseProblems(1, QStringLiteral("口才"), 10, 4.0f), QString());
    EXPECT_EQ(CourseProblems(1, QStringLiteral("口才"), 10, 4.01f),
              QStringLiteral("每节课时长应大于0小时， 小于4小时 \r\n"));
    // All the problems are listed together, each ending in a line break. The classroom's list
    // below has breaks only between its entries.
    EXPECT_EQ(CourseProblems(0, QString(), 0, 0),
              QStringLiteral("科目 必须选择\r\n课程名不能为空\r\n课时必须大于0\r\n每节课时长应大于0小时， 小于4小时 \r\n"));
    // The defaults fill in the area but leave the three required texts empty, so a new room cannot
    // be saved as it is. A uPNum of 0 is not among its problems.
    const ClassroomRec room = NewClassroomDefaults(7);
    EXPECT_EQ(room.uMianJi, 32);
    EXPECT_EQ(room.uPNum, 0);
    EXPECT_EQ(ClassroomProblems(room), QStringLiteral("教室名必须填写\r\n联系人必须填写\r\n联系电话必须填"));
}

} // namespace
