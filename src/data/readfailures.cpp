/*
 * Gathers the names of lists whose read failed and words them, with one reason, as a single
 * message.
 */
#include "data/readfailures.h"

#include "data/dbremote.h"

int ReadFailures::Note(int rc, const QString& list, const CDBRemote& store)
{
    return Note(rc, list, rc != 0 ? store.GetLastErrorText() : QString());
}

int ReadFailures::Note(int rc, const QString& list, const QString& reason)
{
    if (rc == 0)
        return rc;
    // Tested before the append, so later failures keep the first reason.
    if (m_lists.isEmpty())
        m_reason = reason;
    m_lists << list;
    return rc;
}

QString ReadFailures::Text() const
{
    return QStringLiteral("%1读取失败，列表显示为空并不表示没有记录：\r\n%2").arg(m_lists.join(QStringLiteral("、")), m_reason);
}
