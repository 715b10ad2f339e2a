/*
 * Finds a column's length by a linear search of the schema table and words a message for each text
 * that exceeds it.
 */
#include "data/schemacolumns.h"

#include <QByteArray>

int SchemaColumnLength(const char* table, const char* column)
{
    const QByteArray wanted = QByteArray(table).toLower();
    for (int i = 0; i < kSchemaColumnCount; ++i) {
        const SchemaColumn& c = kSchemaColumns[i];
        // Column names are case-insensitive on the server too.
        if (wanted == c.table && qstricmp(column, c.column) == 0)
            return c.length;
    }
    return 0;
}

QStringList ColumnLengthProblems(std::initializer_list<ColumnText> texts)
{
    QStringList problems;
    for (const ColumnText& t : texts) {
        const int length = SchemaColumnLength(t.table, t.column);
        // An unknown column has length 0 and is not checked; a text of exactly the column's length
        // passes.
        if (length > 0 && t.text.size() > length)
            problems << QStringLiteral("%1的长度不能超过%2个字").arg(t.label).arg(length);
    }
    return problems;
}
