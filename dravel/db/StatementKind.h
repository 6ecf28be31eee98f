#pragma once

namespace dravel::db {

// Throws dravel::Error ("Sentencia no permitida en un fichero de datos") for
// a prepared statement type that would end, replace or start the
// transaction a Statement runs in, or undo part of it (savepoints).
void refuseTransactionControl(unsigned statementType);

} // namespace dravel::db
