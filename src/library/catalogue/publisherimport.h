#pragma once
// The publishers' workbook import: one publisher per row under the grid's column names
// "名称", "出版社代码" and "城市"; a name the server already holds is not added again.

#include "data/appcache.h"
#include "ui/workbookimport.h"

#include <QSet>

class CActRunner;

class PublisherImporter : public WorkbookRowImporter {
public:
    PublisherImporter();
    ~PublisherImporter() override;

    // Opens the worker's store and reads the names the server holds.
    bool Begin(QString& error) override;
    QString ImportRow(const WbImportRow& row) override;
    void End() override;
    // Window thread: the stored publishers join the cache's list.
    void Finish() override;

    const RecordList<PublisherRec>& Stored() const { return m_stored; }

private:
    std::unique_ptr<CActRunner> m_runner; // the worker's connection, each row one act on it
    QSet<QString> m_names;
    RecordList<PublisherRec> m_stored;
};
