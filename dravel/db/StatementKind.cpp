/*
 * Decides whether a statement may run, from the type code the server gave it on preparing and, for
 * data files, the first word of its text as well. The checks that take a type therefore need a
 * prepared statement, while the NUL check needs only the text and can come before anything is
 * sent. Each refusal is an exception, so returning normally means the statement passed.
 */
#include "StatementKind.h"

#include "CodePage.h"
#include "Error.h"

#include <cctype>
#include <ibase.h>

namespace dravel::db {

namespace {

[[noreturn]] void refuse()
{
    throw Error("Sentencia no permitida en un fichero de datos"_w);
}

// The first word of `sql` after blanks and comments, in capitals.
std::string firstWord(std::string_view sql)
{
    size_t i = 0;
    while (i < sql.size()) {
        if (std::isspace(static_cast<unsigned char>(sql[i]))) {
            ++i;
        } else if (sql.substr(i, 2) == "--") {
            size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (sql.substr(i, 2) == "/*") {
            size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    std::string word;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
    return word;
}

} // namespace

void refuseTransactionControl(unsigned statementType)
{
    switch (statementType) {
    case isc_info_sql_stmt_start_trans:
    case isc_info_sql_stmt_commit:
    case isc_info_sql_stmt_rollback:
    case isc_info_sql_stmt_savepoint:
        refuse();
    default:
        break;
    }
}

bool isDataStatement(unsigned statementType, std::string_view sql)
{
    if (statementType != isc_info_sql_stmt_insert && statementType != isc_info_sql_stmt_update)
        return false;
    // Both tests must agree. UPDATE OR INSERT passes because its first word is UPDATE, while MERGE
    // fails on its word whatever its type.
    std::string word = firstWord(sql);
    return word == "INSERT" || word == "UPDATE";
}

void refuseNonDataStatement(unsigned statementType, std::string_view sql)
{
    if (!isDataStatement(statementType, sql))
        refuse();
}

void refuseNulBytes(std::string_view sql)
{
    if (sql.find('\0') != std::string_view::npos)
        throw Error("Car\xE1"
                    "cter nulo fuera de un valor: la sentencia no se ha enviado");
}

} // namespace dravel::db
