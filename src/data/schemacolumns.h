#pragma once
// The character lengths of the server's text columns (read from server/schema.sql at build
// time), so that a form never sends more than a column holds.

#include <QString>
#include <QStringList>

#include <initializer_list>

struct SchemaColumn {
    const char* table; // lower case: the server runs with lower_case_table_names=1
    const char* column;
    int length;
};

extern const SchemaColumn kSchemaColumns[];
extern const int kSchemaColumnCount;

// The length of a text column; 0 for a column that is not a text column of the schema.
[[nodiscard]] int SchemaColumnLength(const char* table, const char* column);

// One text bound for a column, and the name the user knows it by.
struct ColumnText {
    const char* table;
    const char* column;
    QString text;
    QString label;
};

// "<label>的长度不能超过<n>个字" for every text longer than its column, in the order given;
// empty when all fit.
QStringList ColumnLengthProblems(std::initializer_list<ColumnText> texts);
