#pragma once

namespace dravel {

// The date, time and number conventions that the template file and the
// filter editors share. One value for the whole program, so a file written
// here always reads back here: dates are day first (dd/mm/yyyy), times
// hh:mm:ss, decimals written with a comma.
struct RegionalSettings
{
    char dateSeparator = '/';
    char timeSeparator = ':';
    char decimalSeparator = ',';
};

const RegionalSettings &regionalSettings();

} // namespace dravel
