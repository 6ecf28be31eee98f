/*
 * Finds which columns are filled from generators and raises each generator that lags behind its
 * data. Identity columns come straight from the system tables; for triggers, the source text is
 * cut into tokens and searched for assignments to NEW columns. The uses found are then grouped by
 * generator, so that one feeding several columns is compared with the largest value among them
 * all. Reading the uses and moving the generators run in separate transactions, one after the
 * other.
 */
#include "GeneratorSync.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>

namespace dravel {

namespace {

// The kind is kept beside the text so that a quoted "NEW" or "GEN_ID", which is an ordinary
// identifier, does not match the keyword.
struct Token
{
    enum Kind
    {
        Name,
        QuotedName,
        Symbol
    } kind;
    std::string text; // names upper-cased, quoted names as written
};

bool isNameChar(char c)
{
    // The cast matters: a negative char passed to isalnum is undefined behaviour.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// A small scanner, not a parser: it keeps names and single-character symbols in order and drops
// blanks, comments and string literals. Numbers come out as Name tokens, since digits are name
// characters.
std::vector<Token> tokens(std::string_view source)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < source.size()) {
        char c = source[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (source.substr(i, 2) == "--") {
            // A comment on the last line has no newline; min turns npos into the end of the
            // source.
            i = std::min(source.find('\n', i), source.size());
        } else if (source.substr(i, 2) == "/*") {
            size_t end = source.find("*/", i + 2);
            i = end == std::string_view::npos ? source.size() : end + 2;
        } else if (c == '\'') {
            // A string literal: '' inside stands for one quote.
            for (++i; i < source.size(); ++i) {
                if (source[i] == '\'') {
                    if (i + 1 < source.size() && source[i + 1] == '\'')
                        ++i;
                    else
                        break;
                }
            }
            // Steps over the closing quote. After an unclosed literal this goes one past the end,
            // which still ends the outer loop.
            ++i;
        } else if (c == '"') {
            std::string name;
            for (++i; i < source.size(); ++i) {
                // A doubled quote inside the name adds one quote to it: "A""B" gives A"B.
                if (source[i] == '"') {
                    if (i + 1 < source.size() && source[i + 1] == '"')
                        ++i;
                    else
                        break;
                }
                name += source[i];
            }
            ++i;
            out.push_back({Token::QuotedName, name});
        } else if (isNameChar(c)) {
            std::string name;
            for (; i < source.size() && isNameChar(source[i]); ++i)
                name += static_cast<char>(std::toupper(static_cast<unsigned char>(source[i])));
            out.push_back({Token::Name, name});
        } else {
            out.push_back({Token::Symbol, std::string(1, c)});
            ++i;
        }
    }
    return out;
}

bool isBeforeInsert(int64_t triggerType)
{
    // Table triggers (database triggers start at 8192): with v = type + 1,
    // bit 0 is clear for BEFORE and each of three 2-bit slots from bit 1 on
    // names an action, 1 for INSERT, 2 UPDATE, 3 DELETE.
    if (triggerType < 1 || triggerType >= 8192)
        return false;
    int64_t v = triggerType + 1;
    if (v & 1)
        return false;
    // Type 1 gives v = 2, whose first slot is 1: BEFORE INSERT. Type 17 gives v = 18 with slots 1
    // and 2, INSERT OR UPDATE, and also counts. Type 3 gives v = 4, whose first slot is 2, so it
    // does not.
    for (int slot = 1; slot <= 3; ++slot)
        if (((v >> (2 * slot - 1)) & 3) == 1)
            return true;
    return false;
}

std::string quoted(const std::string &name, int dialect)
{
    // Below dialect 3 double quotes delimit strings, not identifiers, so the name must go in bare.
    if (dialect < 3)
        return name;
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// Expects a select that gives exactly one row, as MAX without GROUP BY and a read of RDB$DATABASE
// do: the first value is taken without a test for the end.
std::optional<int64_t> integerOf(db::Transaction &transaction, const std::string &select)
{
    db::Query query(transaction);
    query.setSql(select);
    query.open();
    Value value = query.value(0);
    // An INT128 column (or a NUMERIC of more than 18 digits) gives its
    // digits as text; a generator, 64 bits wide, reaches only those that
    // read as one.
    if (value.kind() == Value::Kind::Text) {
        const std::string &digits = value.textValue();
        int64_t number = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The whole text must be a number within 64 bits: "42" passes, while "42a", "4.5" or a
        // 20-digit value gives none.
        if (error != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
        return number;
    }
    if (value.kind() != Value::Kind::Integer)
        return std::nullopt;
    return value.integerValue();
}

} // namespace

std::vector<GeneratorUse> generatorAssignments(std::string_view triggerSource,
                                               const std::string &table)
{
    std::vector<Token> t = tokens(triggerSource);
    // The bounds test lives here, so the patterns below can look ahead past the last token and
    // simply fail to match.
    auto is = [&](size_t i, Token::Kind kind, const char *text = nullptr) {
        return i < t.size() && t[i].kind == kind && (!text || t[i].text == text);
    };
    auto isName = [&](size_t i) { return is(i, Token::Name) || is(i, Token::QuotedName); };
    std::vector<GeneratorUse> uses;
    // Written as an addition because t.size() - 4 would wrap round on a short list.
    for (size_t i = 0; i + 4 < t.size(); ++i) {
        if (!is(i, Token::Name, "NEW") || !is(i + 1, Token::Symbol, ".") || !isName(i + 2) ||
            !is(i + 3, Token::Symbol, "="))
            continue;
        // In NEW.ID = GEN_ID(G, 1) with i = 0, ID is token 2, g is 4, G is token 6 and the comma
        // token 7. In the NEXT VALUE FOR form the generator is token g + 3.
        size_t g = i + 4;
        if (is(g, Token::Name, "GEN_ID") && is(g + 1, Token::Symbol, "(") && isName(g + 2) &&
            is(g + 3, Token::Symbol, ","))
            uses.push_back({t[g + 2].text, table, t[i + 2].text});
        else if (is(g, Token::Name, "NEXT") && is(g + 1, Token::Name, "VALUE") &&
                 is(g + 2, Token::Name, "FOR") && isName(g + 3))
            uses.push_back({t[g + 3].text, table, t[i + 2].text});
    }
    return uses;
}

std::vector<GeneratorUse> findGeneratorUses(db::Connection &connection)
{
    std::vector<GeneratorUse> uses;
    db::Transaction transaction(connection);
    db::Query identities(transaction);
    identities.setSql("SELECT TRIM(TRAILING FROM RF.RDB$GENERATOR_NAME), "
                      "TRIM(TRAILING FROM RF.RDB$RELATION_NAME), "
                      "TRIM(TRAILING FROM RF.RDB$FIELD_NAME) "
                      "FROM RDB$RELATION_FIELDS RF JOIN RDB$RELATIONS R "
                      "ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                      "WHERE RF.RDB$GENERATOR_NAME IS NOT NULL AND R.RDB$SYSTEM_FLAG = 0 "
                      "ORDER BY 1, 2, 3");
    for (identities.open(); !identities.eof(); identities.next())
        uses.push_back({identities.value(0).textValue(), identities.value(1).textValue(),
                        identities.value(2).textValue()});

    // Inactive triggers too: a user switches them off for an import, so that
    // they do not rewrite the data, and on again afterwards.
    db::Query triggers(transaction);
    triggers.setSql("SELECT TRIM(TRAILING FROM RDB$RELATION_NAME), RDB$TRIGGER_TYPE, "
                    "RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
                    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$RELATION_NAME IS NOT NULL "
                    "AND RDB$TRIGGER_SOURCE IS NOT NULL "
                    "ORDER BY RDB$RELATION_NAME, RDB$TRIGGER_SEQUENCE, RDB$TRIGGER_NAME");
    for (triggers.open(); !triggers.eof(); triggers.next()) {
        // Only assignments made before an insert fill the column of a new row; triggers for other
        // events are passed over.
        if (!isBeforeInsert(triggers.value(1).integerValue()))
            continue;
        for (GeneratorUse &use :
             generatorAssignments(triggers.value(2).textValue(), triggers.value(0).textValue()))
            uses.push_back(std::move(use));
    }
    transaction.commit();
    return uses;
}

std::vector<GeneratorMove> syncGenerators(db::Connection &connection)
{
    int dialect = connection.sqlDialect();
    std::vector<GeneratorUse> uses = findGeneratorUses(connection);
    // The largest value of the columns each generator feeds, by generator
    // name; none while those columns hold no integer.
    std::map<std::string, std::optional<int64_t>> highest;
    db::Transaction transaction(connection);
    // A column may be listed twice, as identity and trigger or by two triggers; that only repeats
    // its MAX query, since the largest value is kept.
    for (const GeneratorUse &use : uses) {
        std::optional<int64_t> max =
            integerOf(transaction, "SELECT MAX(" + quoted(use.column, dialect) + ") FROM " +
                                       quoted(use.table, dialect));
        // The reference creates the entry even when this column gave no integer, so a generator
        // whose columns are all empty stays listed with no top and is skipped below.
        std::optional<int64_t> &top = highest[use.generator];
        if (max && (!top || *max > *top))
            top = max;
    }
    std::vector<GeneratorMove> moves;
    for (const auto &[generator, top] : highest) {
        if (!top)
            continue;
        std::string name = quoted(generator, dialect);
        // An increment of 0 reads the generator without moving it.
        int64_t current =
            integerOf(transaction, "SELECT GEN_ID(" + name + ", 0) FROM RDB$DATABASE").value_or(0);
        // A generator already at the top is left alone, as its next value with a positive step
        // lies above it. With columns at 40 and 70 and the generator at 55, the increment is 15
        // and the result 70.
        if (current >= *top)
            continue;
        // An increment, not a reset: a value another client takes meanwhile
        // only moves it further up.
        std::optional<int64_t> raised =
            integerOf(transaction, "SELECT GEN_ID(" + name + ", " + std::to_string(*top - current) +
                                       ") FROM RDB$DATABASE");
        // Records the value the server returned, which may exceed the top if another client drew
        // from the generator in between.
        moves.push_back({generator, current, raised.value_or(*top)});
    }
    // Generators stand outside transaction control: the increments above have taken effect already
    // and a rollback would not take them back.
    transaction.commit();
    return moves;
}

} // namespace dravel
