#include "app/cacherepair.h"

#include "app/tesselapp.h"
#include "shell/cachefiles.h"

#include <QFile>

namespace {

QString WhyUnusable(LocalFileState state, const QString& reason)
{
    switch (state) {
    case LocalFileState::ReadOnly:
        return QStringLiteral("缓存文件不能写入（%1）").arg(reason);
    case LocalFileState::Newer:
        return QStringLiteral("缓存文件由较新版本的程序建立（版本 %1）").arg(reason);
    case LocalFileState::OtherCompany:
        return QStringLiteral("缓存文件属于另一个公司（公司编号 %1）").arg(reason);
    default:
        return QStringLiteral("缓存文件已损坏（%1）").arg(reason);
    }
}

} // namespace

bool BuildCacheFile(CDBLocal& store, int companyId, QString& caption)
{
    if (store.Create() != 0) {
        caption = QStringLiteral("创建缓存文件失败");
        return false;
    }
    if (store.RunScript(g_initScriptPath) != 0) {
        caption = QStringLiteral("构建缓存文件失败");
        FailureIsHarmless(store.Close());
        // A half-made file would be taken for a good one at the next start.
        QFile::remove(store.Path());
        return false;
    }
    FailureIsHarmless(store.SetVersion(kCacheSchemaVersion));
    // Without the record the next start reads it from the rows the file holds.
    FailureIsHarmless(store.RecordCompany(companyId));
    // A file that cannot take the mark is full: the start goes on with what it holds.
    FailureIsHarmless(store.MarkInUse());
    store.SetBusyTimeout(kCacheFileBusyMs);
    return true;
}

bool RebuildCacheFile(CDBLocal& store, int companyId, LocalFileState state, const QString& reason, QString& told)
{
    const QString why = WhyUnusable(state, reason);
    FailureIsHarmless(store.Close());
    QString aside, error;
    if (!SetAsideDamagedFile(store.Path(), aside, error)) {
        told = QStringLiteral("%1，%2。请关闭使用该文件的程序或检查文件夹的权限，然后重新启动。").arg(why, error);
        return false;
    }
    QString caption;
    if (!BuildCacheFile(store, companyId, caption)) {
        told = QStringLiteral("%1，已改名为 %2 保留，但新的缓存文件不能建立：%3").arg(why, aside, store.GetLastErrorText());
        return false;
    }
    told = QStringLiteral("%1，已改名为 %2 保留，并重新建立缓存文件；数据从服务器重新取得。").arg(why, aside);
    return true;
}

QString CacheFileHeldText(const QString& path, const QString& reason)
{
    return QStringLiteral("缓存文件 %1 正被另一个程序使用（%2），多半是从同一个文件夹启动的另一个本程序。"
                          "请关闭那个程序后再启动。")
        .arg(path, reason);
}

QString SyncIncompleteText(int failedSteps)
{
    return QStringLiteral("从服务器同步数据时有 %1 项未完成，本次显示的会员、书卡等信息可能不是最新的；"
                          "下次启动时会再次同步。")
        .arg(failedSteps);
}
