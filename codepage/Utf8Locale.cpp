#include "codepage/Utf8Locale.h"

#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <string>
#include <strings.h>

namespace codepage {

namespace {

bool characterTypeIsUtf8()
{
    const char *codeset = nl_langinfo(CODESET);
    return ::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "utf8") == 0;
}

// LC_ALL outranks every LC_* variable: it is spread over the categories it
// stood for, so that LC_CTYPE alone can differ.
void spreadLcAll()
{
    const char *all = std::getenv("LC_ALL");
    if (!all || !*all)
        return;
    const std::string value = all;
    for (const char *name :
         {"LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_PAPER",
          "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
        ::setenv(name, value.c_str(), 1);
    ::unsetenv("LC_ALL");
}

} // namespace

void useUtf8Locale()
{
    if (!std::setlocale(LC_ALL, ""))
        std::setlocale(LC_ALL, "C");
    if (characterTypeIsUtf8())
        return;
    // The same language in UTF-8 where it is installed ("es_ES.ISO-8859-1"
    // gives "es_ES.UTF-8"), else C.UTF-8, which glibc always has.
    const std::string current = std::setlocale(LC_CTYPE, nullptr);
    const std::string language = current.substr(0, current.find_first_of(".@"));
    for (const std::string &candidate : {language + ".UTF-8", std::string("C.UTF-8")}) {
        if (std::setlocale(LC_CTYPE, candidate.c_str())) {
            spreadLcAll();
            ::setenv("LC_CTYPE", candidate.c_str(), 1);
            return;
        }
    }
}

} // namespace codepage
