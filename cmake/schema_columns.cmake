# Writes the character lengths of the text columns of server/schema.sql as a C++ table, so
# that the forms limit every field to what its column holds.
# Use: cmake -DSCHEMA=<schema.sql> -DOUT=<file.cpp> -P schema_columns.cmake
file(STRINGS "${SCHEMA}" lines)
set(table "")
set(body "")
foreach(line IN LISTS lines)
  if(line MATCHES "^CREATE TABLE IF NOT EXISTS ([A-Za-z0-9_]+)")
    string(TOLOWER "${CMAKE_MATCH_1}" table)
  elseif(line MATCHES "^\\)")
    set(table "")
  elseif(table AND line MATCHES "^  ([A-Za-z0-9_]+) (VAR)?CHAR\\(([0-9]+)\\)")
    string(APPEND body "    {\"${table}\", \"${CMAKE_MATCH_1}\", ${CMAKE_MATCH_3}},\n")
  endif()
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from server/schema.sql; do not edit.\n#include \"data/schemacolumns.h\"\n\nconst SchemaColumn kSchemaColumns[] = {\n${body}};\nconst int kSchemaColumnCount = sizeof(kSchemaColumns) / sizeof(kSchemaColumns[0]);\n")
file(RENAME "${OUT}.tmp" "${OUT}")
