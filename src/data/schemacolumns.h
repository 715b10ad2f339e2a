#pragma once
// The character lengths of the server's text columns (read from server/schema.sql at build
// time), so that a form never sends more than a column holds.

struct SchemaColumn {
    const char* table; // lower case: the server runs with lower_case_table_names=1
    const char* column;
    int length;
};

extern const SchemaColumn kSchemaColumns[];
extern const int kSchemaColumnCount;

// The length of a text column; 0 for a column that is not a text column of the schema.
int SchemaColumnLength(const char* table, const char* column);
