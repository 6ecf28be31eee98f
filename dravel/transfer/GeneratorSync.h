#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

namespace db {
class Connection;
}

// A generator (sequence) raised so that the next value it gives is above
// every value already in the columns it feeds.
struct GeneratorMove
{
    std::string generator;
    int64_t oldValue = 0;
    int64_t newValue = 0;
};

// A column filled from a generator: an identity column, or one that a
// BEFORE INSERT trigger assigns from GEN_ID or NEXT VALUE FOR.
struct GeneratorUse
{
    std::string generator;
    std::string table;
    std::string column;
};

// The columns that a trigger's source assigns from a generator:
// "NEW.COL = GEN_ID(GEN, ...)" or "NEW.COL = NEXT VALUE FOR GEN", letter case
// as the server keeps unquoted names (upper), quoted names as written.
// Comments and string literals are skipped.
std::vector<GeneratorUse> generatorAssignments(std::string_view triggerSource,
                                               const std::string &table);

// Every generator of the database that feeds a column, with that column;
// the triggers are read whether active or not.
// Throws dravel::Error from the database.
std::vector<GeneratorUse> findGeneratorUses(db::Connection &connection);

// Raises every generator that feeds a column to at least the column's
// largest value, in a transaction of its own; never lowers one. Returns the
// generators it moved. Throws dravel::Error from the database.
std::vector<GeneratorMove> syncGenerators(db::Connection &connection);

} // namespace dravel
