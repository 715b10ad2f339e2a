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
