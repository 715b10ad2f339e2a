/*
 * Creates a student through the member editor, stores the record on the server and then files it
 * in the session cache. It returns the cached record, or null when the user cancels or a step
 * fails.
 */
#include "school/newstudent.h"

#include "data/appcache.h"
#include "data/dbremote.h"
#include "data/textutil.h"
#include "platform/msgbox.h"
#include "shell/memberdialogs.h"
#include "shell/session.h"

MemberRec* CreateStudentWithEditor(const QString& name, int branchId, int companyId, QWidget* parent, bool* added)
{
    if (added)
        *added = false;
    if (!Session().HasCache())
        return nullptr;
    MemberRec rec;
    rec.mem_strName = name;
    int existing = 0;
    if (!RunMemberEditor(rec, parent, existing))
        return nullptr;
    // The editor settled on a member already on file: nothing is sent, and added stays false.
    if (existing != 0)
        return Session().Cache().FindCachedMember(existing);
    // Set after the editor, so the caller's branch and company replace whatever rec held.
    rec.mem_uLibId = branchId;
    rec.mem_uCompId = companyId;
    auto store = OpenRemoteStore();
    if (!store) {
        MsgBox(QStringLiteral("连接服务器失败（可能是网速太慢）"), QStringLiteral("警告"), MB_OK);
        return nullptr;
    }
    if (store->AddNewMember(rec) != 0) {
        MsgBox(store->GetLastErrorText(), QStringLiteral("错误"), MB_OK);
        return nullptr;
    }
    MemberRec* filed = Session().PutMember(rec);
    if (!filed)
        return nullptr;
    if (added)
        *added = true;
    return filed;
}
