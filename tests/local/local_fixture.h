#pragma once
// Shared pieces of the local store tests: a temporary folder and small readers.

#include "local/dblocal.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <string>

// Readable failure output for wide texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace localtest {

// The init.dll of the source tree.
QString InitScriptPath();

// First column of the first row; "<none>" without a row, "<error: ...>" when the query fails.
std::string Scalar(CDBLocal& store, const std::string& sql);
// Column names of a table in order.
QStringList Columns(CDBLocal& store, const std::string& table);
// Names of the tables (or views) in the file, sorted.
QStringList SchemaNames(CDBLocal& store, const char* type);

class LocalFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    // A store on a new, empty file, open.
    std::unique_ptr<CDBLocal> NewStore(const QString& name = QStringLiteral("test.db"));
    // A new cache file built the way the start-up builds one: init.dll, then version 11.
    std::unique_ptr<CDBLocal> NewCacheFile(const QString& name = QStringLiteral("comp1.cach"));

    QTemporaryDir dir;
};

} // namespace localtest
