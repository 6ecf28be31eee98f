#pragma once

#include <string_view>

namespace dravel::db {

// Throws dravel::Error ("Sentencia no permitida en un fichero de datos") for
// a prepared statement type that would end, replace or start the
// transaction a Statement runs in, or undo part of it (savepoints).
void refuseTransactionControl(unsigned statementType);

// Whether a prepared statement only adds or changes rows of one table: an
// INSERT, UPDATE or UPDATE OR INSERT as its text begins and as the server
// typed it. DELETE, MERGE, DDL, GRANT, procedures and blocks (which may run
// anything, in transactions of their own too) are not.
bool isDataStatement(unsigned statementType, std::string_view sql);

// Throws dravel::Error ("Sentencia no permitida en un fichero de datos")
// when isDataStatement() is false.
void refuseNonDataStatement(unsigned statementType, std::string_view sql);

// The server reads a statement's text only up to its first NUL byte, so a
// NUL would send a shorter statement than the one written (an UPDATE
// without its WHERE). Throws dravel::Error when `sql` holds one.
void refuseNulBytes(std::string_view sql);

} // namespace dravel::db
