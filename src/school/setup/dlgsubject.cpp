/*
 * Lists the company's subjects in a modal dialog and lets the user add, rename and delete them.
 * The constructor describes the list, then shows the cached map or starts a load, whose result
 * arrives as a message and reaches the session through Adopt. The description's callbacks lead to
 * Add, Modify and Remove, which pass each change to CSchoolService.
 */
#include "school/setup/dlgsubject.h"

#include "data/appcache.h"
#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "school/schoolservice.h"
#include "school/setup/setupui.h"
#include "school/setup/subjectlogic.h"
#include "shell/session.h"
#include "ui/msgtexts.h"
#include "ui/qtdialogs.h"
#include "ui/varedit.h"

namespace {
constexpr int kSubjectKind = 6;
const QString kNoTarget = QStringLiteral("主人，俺不知道修改谁啊");

// The runner m_runName starts with: the shared text entry with its kind fixed to subjects.
bool RunSubjectName(bool isNew, QString& name, QWidget* parent)
{
    return RunVarEdit(kSubjectKind, isNew, name, parent);
}
} // namespace

CDlgSubjectManage::CDlgSubjectManage(QWidget* parent)
    : CSetupListDialog(QStringLiteral("科目管理"), parent), m_runName(RunSubjectName)
{
    SetupListDescription<SubjectRec> d;
    d.columns = {FieldColumn(QStringLiteral("名称"), 150, &SubjectRec::strName),
                 FieldColumn(QStringLiteral("录入操作员"), 80, &SubjectRec::strEditOper)};
    d.FromMap([] { return Session().HasCache() ? &Session().Cache().subjects : nullptr; },
              [](const SubjectRec& s) { return s.uSubId; });
    d.modifyPick = {QStringLiteral("请先选中要修改的行吧！"), kNoTarget, QStringLiteral("数据关联错误"), kTipCaption};
    d.deletePick = {QStringLiteral("请先选中要删除的科目吧！"), kNoTarget, QStringLiteral("数据关联错误"), kTipCaption};
    d.add = [this](QWidget*) { return Add(); };
    d.modify = [this](SubjectRec& subject, QWidget*) { return Modify(subject); };
    d.remove = [this](SubjectRec& subject, QWidget*) { return Remove(subject); };
    SetUp(std::move(d));
    // m_page is created by SetUp, so this line has to follow it.
    FollowNotice(m_page, &CSession::subjectsChanged);
    const int companyId = m_companyId;
    // An empty map counts as not loaded, so a company without subjects is read again each time the
    // dialog opens.
    Load(Session().HasCache() && !Session().Cache().subjects.empty(),
         CSchoolService::SubjectsLoad(kLoadStage, companyId));
}

void CDlgSubjectManage::Adopt(const UmEvent& e)
{
    // The base class calls this after checking that the session has a cache, so the map can be
    // used without a test here.
    AdoptIfEmpty(Session().Cache().subjects, e, [](RecordMap<SubjectRec> loaded) { Session().ReplaceSubjects(std::move(loaded)); });
}

// Asks until the name is free or the user cancels, which returns null. name lives outside the
// loop, so a refused name is offered again for correction.
SubjectRec* CDlgSubjectManage::Add()
{
    QString name;
    for (;;) {
        if (!m_runName(true, name, this))
            return nullptr;
        if (!SubjectNameTaken(Session().Cache().subjects, name))
            break;
        ShowMessageBox(QStringLiteral("科目名重复"), kTipCaption, MB_OK);
    }
    auto subject = std::make_unique<SubjectRec>();
    subject->strName = name;
    subject->strEditOper = Session().User().strName;
    subject->uCompId = m_companyId;
    SubjectRec* filed = nullptr;
    CSchoolService(this).AddSubject(*subject, &filed);
    return filed;
}

bool CDlgSubjectManage::Modify(SubjectRec& subject)
{
    QString name = subject.strName;
    if (!m_runName(false, name, this))
        return false;
    // The cached subject takes the change only once the server has it.
    SubjectRec changed = subject;
    changed.strName = name;
    changed.strEditOper = Session().User().strName;
    // The service gets both records: the cached one to update and the copy with the new name and
    // operator.
    return CSchoolService(this).ModifySubject(subject, changed);
}

bool CDlgSubjectManage::Remove(SubjectRec& subject)
{
    // Any answer but Yes leaves the subject in place.
    if (ShowMessageBox(QStringLiteral("是否真的要删除科目【%1】,删除后不可恢复").arg(subject.strName), kTipCaption, MB_YESNO) != IDYES)
        return false;
    return CSchoolService(this).DeleteSubject(subject);
}

void RunSubjectManage(QWidget* parent)
{
    CDlgSubjectManage dlg(parent);
    dlg.exec();
}
