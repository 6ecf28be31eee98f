/*
 * Hands out one constant settings object, created on first call.
 */
#include "RegionalSettings.h"

namespace dravel {

const RegionalSettings &regionalSettings()
{
    static const RegionalSettings settings;
    return settings;
}

} // namespace dravel
