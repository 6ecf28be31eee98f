#include "ExpSlaveTable.h"

#include "ExpMasterTable.h"

namespace dravel {

std::vector<std::string> TExpSlaveTable::keyNamesForUpdate() const
{
    std::vector<std::string> keys = PrimaryKeyNames();
    if (keys.empty() && Master)
        keys = Master->PrimaryKeyNames();
    return keys;
}

} // namespace dravel
