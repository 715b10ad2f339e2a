/*
 * Adds publishers from workbook rows to the server, one call a row, and keeps the stored ones for
 * the session. Begin has to succeed first: ImportRow uses its connection and checks against the
 * names it read. End drops the connection but not the stored records, which Finish then hands
 * over.
 */
#include "library/catalogue/publisherimport.h"

#include "data/dbremote.h"
#include "data/text/pinyin.h"
#include "data/schemacolumns.h"
#include "data/store/catalogstore.h"
#include "library/catalogue/basetreepage.h"
#include "library/libraryservice.h"
#include "shell/session.h"

// Defined here because the header only declares CActRunner, and unique_ptr needs the full type to
// delete it.
PublisherImporter::PublisherImporter() = default;
PublisherImporter::~PublisherImporter() = default;

bool PublisherImporter::Begin(QString& error)
{
    m_runner = CLibraryService().KeepConnection();
    if (!m_runner) {
        error = BaseDataNoServerText();
        return false;
    }
    RecordList<PublisherRec> existing;
    if (CCatalogStore(*m_runner->Store()).ListPresses(existing) != 0) {
        error = m_runner->Store()->GetLastErrorText();
        return false;
    }
    for (const auto& p : existing)
        m_names.insert(p->ps_strName);
    return true;
}

QString PublisherImporter::ImportRow(const WbImportRow& row)
{
    auto rec = std::make_unique<PublisherRec>();
    rec->ps_strName = row.Text(QStringLiteral("名称")).trimmed();
    if (rec->ps_strName.isEmpty())
        return QStringLiteral("出版社名字必须填写");
    // Importing the same book twice adds nothing twice.
    if (m_names.contains(rec->ps_strName))
        return QStringLiteral("出版社已经存在");
    rec->ps_strIsbn = row.Text(QStringLiteral("出版社代码")).trimmed();
    rec->ps_strCity = row.Text(QStringLiteral("城市")).trimmed();
    rec->ps_strJianPin = PinyinInitials(rec->ps_strName);
    // Overlong columns are reported together, before the row is sent.
    const QStringList tooLong = ColumnLengthProblems({
        {"press", "ps_strName", rec->ps_strName, QStringLiteral("名称")},
        {"press", "ps_strIsbn", rec->ps_strIsbn, QStringLiteral("出版社代码")},
        {"press", "ps_strCity", rec->ps_strCity, QStringLiteral("城市")},
    });
    if (!tooLong.isEmpty())
        return tooLong.join(QStringLiteral("；"));
    // Another desk may have added it since the names were read.
    QString error;
    if (const int rc = CLibraryService().ImportPublisher(*m_runner, *rec, error); rc == 2)
        return QStringLiteral("出版社已经存在");
    else if (rc != 0)
        return QStringLiteral("导入失败：") + error;
    // Only a stored name is remembered: a second row with it is refused without asking the server,
    // while a row that failed may be tried again under the same name.
    m_names.insert(rec->ps_strName);
    m_stored.push_back(std::move(rec));
    return QStringLiteral("导入成功");
}

void PublisherImporter::End()
{
    m_runner.reset();
}

void PublisherImporter::Finish()
{
    Session().AddPublishers(std::move(m_stored));
    m_stored.clear();
}
