/*
 * Rewrites an SQL text in one pass from left to right, copying quoted parts and comments whole and
 * replacing each named parameter by a question mark while its name is recorded in the same order.
 */
#include "SqlParameters.h"

#include <cctype>

namespace dravel::db {

namespace {

// A digit cannot start a name, so the colon in "A[1:3]" stays text.
bool isNameStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

std::string_view withoutTrailingSemicolon(std::string_view sql)
{
    size_t end = sql.find_last_not_of(" \t\r\n");
    // Only one semicolon goes: "X;; " becomes "X;". A blank text is returned unchanged.
    if (end != std::string_view::npos && sql[end] == ';')
        return sql.substr(0, end);
    return sql;
}

} // namespace

PositionalSql toPositionalParameters(std::string_view input)
{
    std::string_view sql = withoutTrailingSemicolon(input);
    PositionalSql result;
    result.sql.reserve(sql.size());
    size_t i = 0;
    auto copyUntil = [&](std::string_view closing) {
        // Without a closing mark the rest of the text is copied, so the loop still ends.
        size_t end = sql.find(closing, i);
        end = end == std::string_view::npos ? sql.size() : end + closing.size();
        result.sql.append(sql.substr(i, end - i));
        i = end;
    };
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // A doubled quote inside a literal closes and reopens it, which
            // copies the same characters.
            result.sql += c;
            ++i;
            copyUntil(std::string_view(&c, 1));
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            copyUntil("\n");
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            copyUntil("*/");
        } else if (c == ':' && i + 1 < sql.size() && isNameStart(sql[i + 1])
                   && (i == 0 || sql[i - 1] != ':')) {
            size_t end = i + 1;
            while (end < sql.size() && isNameChar(sql[end]))
                ++end;
            // Repeats are kept: "A = :ID OR B = :ID" yields two marks and the names ID, ID.
            result.names.emplace_back(sql.substr(i + 1, end - i - 1));
            result.sql += '?';
            i = end;
        } else {
            result.sql += c;
            ++i;
        }
    }
    return result;
}

} // namespace dravel::db
