#include "StatementKind.h"

#include "CodePage.h"
#include "Error.h"

#include <ibase.h>

namespace dravel::db {

void refuseTransactionControl(unsigned statementType)
{
    switch (statementType) {
    case isc_info_sql_stmt_start_trans:
    case isc_info_sql_stmt_commit:
    case isc_info_sql_stmt_rollback:
    case isc_info_sql_stmt_savepoint:
        throw Error("Sentencia no permitida en un fichero de datos"_w);
    default:
        break;
    }
}

} // namespace dravel::db
