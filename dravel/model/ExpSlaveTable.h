#pragma once

#include "ExpTable.h"

namespace dravel {

class TExpMasterTable;

// A table whose rows travel with its master's, chosen by the master's filter.
class TExpSlaveTable : public TExpTable
{
public:
    TExpMasterTable *Master = nullptr; // not owned

protected:
    std::vector<std::string> keyNamesForUpdate() const override;
};

} // namespace dravel
