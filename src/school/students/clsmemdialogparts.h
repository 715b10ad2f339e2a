#pragma once
// Pieces the student page's move dialogs share: the worker that reads a student's enrolment
// history of one class (and his check-ins there) and the small read-only and number fields.

#include "data/appcache.h"
#include "platform/messages.h"

#include <QString>

class QLineEdit;
class QSpinBox;
class QWidget;

// What the worker hands back with UM_LOAD_DONE (payload std::shared_ptr<HistoryLoad>).
struct HistoryLoad {
    bool connected = false;
    int rc = 0;           // the history query's result
    QString error;        // the store's text when it failed
    int attendances = -1; // the check-ins counted, -1 when not asked or failed
    RecordList<ClassMemberRec> rows;
};
// The history rows of the record's class and student, in the server's order; with
// countAttendances also his check-ins of the class in its branch.
void StartHistoryLoad(WindowHandle owner, int wParam, const ClassMemberRec& rec, bool countAttendances);

class QEvent;
// The history load an event carries, or null for any other event.
const HistoryLoad* HistoryLoadOf(QEvent* e);
// False after showing why the load gave nothing: no connection (caption noConnection), or the
// store's text under failedCaption.
bool HistoryLoaded(const HistoryLoad& load, const QString& noConnection, const QString& failedCaption);

QLineEdit* ShownText(QWidget* parent, const QString& text = QString());
QSpinBox* AmountBox(QWidget* parent, int min = 0, int max = 999999);
