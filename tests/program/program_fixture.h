#pragma once
// The whole program on the suite's database: the modules' real pages behind the main window's
// dispatcher, a user logged in with every right, the cache filled from the server as the
// start-up leaves it, and the modal dialogs answered by a driver instead of a person.

#include "app/tesseldlg.h"
#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/remotesettings.h"
#include "data/store/cardstore.h"
#include "data/store/memberstore.h"
#include "data/store/orgstore.h"
#include "platform/appdir.h"
#include "platform/messages.h"
#include "platform/worker.h"
#include "shell/carts.h"
#include "shell/pageregistry.h"
#include "shell/memberdialogs.h"
#include "shell/session.h"
#include "support/msg_recorder.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "widget_support/desk_session.h"
#include "widget_support/widget_keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace programtest {

using widgetkeys::SendKey;
using widgetkeys::SendText;

// While it lives, hands every modal dialog that comes up over the main window to act, once per
// dialog (act answers it: accept, reject, close).
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget*)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || qobject_cast<CTesselDlg*>(modal))
                return;
            for (const QPointer<QWidget>& done : m_handled)
                if (done == modal)
                    return;
            m_handled.emplace_back(modal);
            ++m_count;
            m_act(modal);
        });
        m_timer.start();
    }
    // How many dialogs came up.
    int Count() const { return m_count; }

private:
    std::function<void(QWidget*)> m_act;
    std::vector<QPointer<QWidget>> m_handled;
    int m_count = 0;
    QTimer m_timer;
};

class ProgramTest : public testsupport::RemoteStoreTest {
protected:
    void SetUp() override
    {
        RemoteStoreTest::SetUp();
        if (HasFatalFailure())
            return;
        // OpenRemoteStore reads the program folder's remote.ini: this suite's database.
        ASSERT_TRUE(SaveRemoteSettings(db->Settings()));
        const QString shipped = QStringLiteral(TESSEL_SOURCE_DIR "/resources/skin/default/");
        ASSERT_TRUE(QDir().mkpath(g_appDir + "skin/default"));
        for (const char* file : {"leftTree.xml", "top.xml"})
            ASSERT_TRUE(QFile::copy(shipped + file, g_appDir + "skin/default/" + file)) << file;
        // The modules install their payment dialog and copy releaser; both come back after.
        previousRunner = SetPaymentRunner({});
        previousReleaser = SetHeldCopyReleaser({});
        ClearPageRegistry();
    }

    void TearDown() override
    {
        WaitForWorkers();
        dlg.reset();
        WaitForWorkers();
        QCoreApplication::sendPostedEvents();
        ClearPageRegistry();
        SetPaymentRunner(previousRunner);
        SetHeldCopyReleaser(previousReleaser);
    }

    // The login as the start-up leaves it: the staff account (super user's role), the
    // company and its branches, and each branch's card types, members and active cards
    // read from the server.
    void LogIn(int companyId, const QString& companyName, int branchId, int teacherId, const QString& teacherName)
    {
        testsupport::LogIn({.company = companyId, .companyName = companyName, .current = branchId,
                            .user = [&](TeacherRec& u) {
                                u.uTeacherId = teacherId;
                                u.uCompId = companyId;
                                u.strName = teacherName;
                                u.uRoleId = 1;
                                u.uDefaultLibId = branchId;
                            }});
        AppCache loaded;
        loaded.companyId = companyId;
        ASSERT_EQ(COrgStore(*store).LoadBranchesIntoCache(loaded), 0) << store->GetLastErrorText().toStdString();
        ASSERT_NE(loaded.FindBranch(branchId), nullptr);
        for (auto& [id, branch] : loaded.branches) {
            ASSERT_EQ(CMemberStore(*store).LoadCardTypes(branch->cardTypes, id), 0) << store->GetLastErrorText().toStdString();
            ASSERT_EQ(CMemberStore(*store).LoadMembers(branch->members, id), 0) << store->GetLastErrorText().toStdString();
            ASSERT_EQ(CCardStore(*store).LoadActiveCards(branch->cards, id), 0) << store->GetLastErrorText().toStdString();
        }
        Session().AdoptBranches(std::move(loaded.branches));
    }

    CTesselDlg& OpenMainWindow()
    {
        dlg = std::make_unique<CTesselDlg>();
        g_mainDlg = dlg.get();
        EXPECT_TRUE(dlg->OnInitDialog());
        return *dlg;
    }

    // Posts a navigation command as the tree and the top bar do, and lets it arrive.
    void Post(int code, int argument = 0)
    {
        PostUm(dlg.get(), UM_NAV_COMMAND, static_cast<quintptr>(code), argument);
        QCoreApplication::sendPostedEvents(dlg.get(), UmEvent::EventType());
    }

    // Lets every worker end and its answer arrive, for the chains of loads a page starts.
    static void Settle()
    {
        for (int round = 0; round < 5; ++round) {
            WaitForWorkers();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Visible top-level windows other than the main window.
    std::vector<QWidget*> OtherVisibleWindows() const
    {
        std::vector<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != dlg.get())
                out.push_back(w);
        return out;
    }

    PaymentRunner previousRunner;
    HeldCopyReleaser previousReleaser;
    testsupport::MsgRecorder recorder;
    std::unique_ptr<CTesselDlg> dlg;
};

} // namespace programtest
