/*
 * Gives the move dialogs a background read of a class history and a few ready-made fields. The
 * worker fills one shared HistoryLoad and posts it to the owner window; the dialog's event handler
 * unwraps it with HistoryLoadOf and lets HistoryLoaded report a failure before using the rows. The
 * result is shared, so the worker keeps no hold on the dialog.
 */
#include "school/students/clsmemdialogparts.h"

#include "data/dbremote.h"
#include "data/store/schoolstore.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "platform/worker.h"
#include "school/students/dlgclsmemlogic.h"
#include "school/schoolservice.h"

#include <QLineEdit>
#include <QSpinBox>

void StartHistoryLoad(WindowHandle owner, int wParam, const ClassMemberRec& rec, bool countAttendances)
{
    // The record is captured by value because the worker may outlast the caller's copy.
    StartWorker([owner, wParam, rec, countAttendances] {
        auto load = std::make_shared<HistoryLoad>();
        CSchoolService().Read([&](CDBRemote& store) {
            load->connected = true;
            load->rc = ListEnrolmentHistory(store, rec, load->rows);
            if (load->rc != 0)
                load->error = store.GetLastErrorText();
            // The count is stored only if its query succeeds, so a failure leaves -1 and is not
            // mistaken for zero check-ins.
            int count = 0;
            if (countAttendances && CSchoolStore(store).CountMemberAttendances(rec.uMemId, rec.uClsId, rec.uLibId, count) == 0)
                load->attendances = count;
            return 0;
        });
        // Posted even when no connection was made; connected is then still false, and the waiting
        // dialog learns of it.
        PostUm(owner, UM_LOAD_DONE, static_cast<quintptr>(wParam), 0, load);
    });
}

const HistoryLoad* HistoryLoadOf(QEvent* e)
{
    if (e->type() != UmEvent::EventType())
        return nullptr;
    // The cast relies on the type test above; other messages of the same event type are sorted out
    // by number and payload below.
    const auto& um = static_cast<const UmEvent&>(*e);
    const auto* load = um.PayloadAs<std::shared_ptr<HistoryLoad>>();
    return um.Msg() == UM_LOAD_DONE && load ? load->get() : nullptr;
}

bool HistoryLoaded(const HistoryLoad& load, const QString& noConnection, const QString& failedCaption)
{
    // The connection is tested first, since rc is still 0 when the query never ran and would pass
    // for success.
    if (!load.connected) {
        ShowMessageBox(QStringLiteral("连接服务器失败（可能是网速太慢）"), noConnection, MB_OK);
        return false;
    }
    if (load.rc != 0) {
        ShowMessageBox(load.error, failedCaption, MB_OK);
        return false;
    }
    return true;
}

QLineEdit* ShownText(QWidget* parent, const QString& text)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setReadOnly(true);
    return edit;
}

QSpinBox* AmountBox(QWidget* parent, int min, int max)
{
    auto* box = new QSpinBox(parent);
    box->setRange(min, max);
    return box;
}
