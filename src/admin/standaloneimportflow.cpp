#include "admin/standaloneimportflow.h"

#include "admin/adminservice.h"
#include "admin/dlgup2net.h"
#include "data/appcache.h"
#include "local/datatransfer.h"
#include "local/dblocal.h"
#include "platform/appdir.h"
#include "platform/filedialog.h"
#include "platform/msgbox.h"
#include "shell/session.h"
#include "ui/msgtexts.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <thread>

void RunStandaloneImport(QWidget* owner)
{
    FileDialogRequest request;
    request.title = QStringLiteral("导入单机版数据");
    request.defaultExt = QStringLiteral("db");
    request.defaultName = g_appDir + QStringLiteral("SYS.MDB");
    request.filter = QStringLiteral("单机版数据库(*.mdb)|*.mdb|单机版数据库(*.db)|*.db||");
    const QString path = RunFileDialog(request);
    if (path.isEmpty())
        return;
    // Nothing touches the file before the user has confirmed its backup.
    if (ShowMessageBox(QStringLiteral("特别注意：\r\n网络版和单机版数据格式不兼容，\r\n上传前请确保单机版的数据库和图书封面文件夹[pic]"
                                      "已经备份!\r\n请确认这些是否已经备份？"),
                       QStringLiteral("确认文件已备份"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    auto local = std::make_unique<CDBLocal>(path);
    if (local->Open() != 0) {
        ShowMessageBox(QStringLiteral("本地数据库打开失败"), kTipCaption, MB_OK);
        return;
    }
    // A file this program does not know is neither upgraded nor read.
    if (const QString refusal = StandaloneFileRefusal(*local); !refusal.isEmpty()) {
        ShowMessageBox(refusal, kTipCaption, MB_OK);
        return;
    }
    const int duplicates = local->CountDupBarcodes();
    if (duplicates < 0) {
        ShowMessageBox(local->GetLastErrorText(), kTipCaption, MB_OK);
        return;
    }
    if (duplicates > 0) {
        if (ShowMessageBox(QStringLiteral("查询到系统有自编条码有重复，是否可以按顺序重新编号？\r\n点击【是】将对图书按照录入顺序重新编码，"
                                          "点击【否】退出本次升级？"),
                           kTipCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        local->SetRenumberDuplicateBarcodes(true);
    }
    // A file the chain could not bring to the stand-alone layout would be read wrongly.
    const int reached = local->UpgradeDB();
    for (const QString& notice : local->TakeNotices())
        ShowMessageBox(notice, kTipCaption, MB_OK);
    if (reached < kStandaloneFileVersion) {
        ShowMessageBox(local->GetLastErrorText(), kTipCaption, MB_OK);
        return;
    }
    std::shared_ptr<CDBRemote> remote = CAdminService().OpenImportStore();
    if (!remote) {
        ShowMessageBox(QStringLiteral("连接网络数据库失败……"), kTipCaption, MB_OK);
        return;
    }

    auto stop = std::make_shared<std::atomic<bool>>(false);
    CDlgUp2Net progress(stop, owner);
    auto engine = std::make_unique<CDataTransfer>(remote, local.get(), Session().CompanyId(), Session().CurBranchId(),
                                                  progress.Handle());
    engine->stopFlag = stop;
    engine->operatorId = Session().User().uTeacherId;
    engine->picFolder = QDir(QFileInfo(path).absolutePath()).filePath(QStringLiteral("pic")) + QLatin1Char('/');
    QString report;
    std::thread job(ImportThread, std::move(engine), &report);
    progress.exec();
    // The window ends with the job; should it end otherwise, the job is stopped and waited
    // for: it uses both stores until it has returned.
    stop->store(true);
    job.join();
    ShowMessageBox(report, kTipCaption, MB_OK);
}
