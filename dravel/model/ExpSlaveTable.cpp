#include "ExpSlaveTable.h"

namespace dravel {

// A slave has many rows for one master row (a customer's addresses): the
// master's key would name them all, and an UPDATE would give every one of
// them the values of each in turn. Only the slave's own key names one row;
// without it the table is left out of UPDATE and merge statements.
std::vector<std::string> TExpSlaveTable::keyNamesForUpdate() const
{
    return PrimaryKeyNames();
}

} // namespace dravel
