#pragma once

namespace codepage {

// For a program's main, first thing: takes the environment's locale, with a
// UTF-8 character type when the environment's is not (LANG unset, C or
// POSIX, a Latin-1 locale). The programs read their arguments and write
// their messages in UTF-8, and Firebird's embedded engine opens a database
// file by its name converted to the process's character type, which a name
// like "año/s.fdb" needs to be UTF-8. The choice goes into the environment
// too, so that Qt, which sets the locale again from it when its application
// starts, keeps it and prints nothing about it (Qt 6.8 switches to UTF-8 by
// itself, with four lines on stderr). The other categories stay as the
// environment gives them.
void useUtf8Locale();

} // namespace codepage
