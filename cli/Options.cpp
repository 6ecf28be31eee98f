/*
 * Sorts the arguments of one verb into named values and positional arguments in a single pass of
 * the constructor; the lookups then read what it stored. A switch is kept as the value "1", so one
 * map answers for switches and valued options alike. Repeated options pile up in the order given.
 */
#include "Options.h"

namespace dravel::cli {

Options::Options(const std::vector<std::string> &args, const std::set<std::string> &valued,
                 const std::set<std::string> &flags)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (!arg.starts_with("--") || arg == "--") {
            m_positional.push_back(arg);
            m_positions.push_back(i + 1);
            continue;
        }
        std::string name = arg.substr(2);
        std::string inlineValue;
        bool hasInline = false;
        // The first "=" splits, so "--filter=A.B=1..2" gives the name "filter" and the value
        // "A.B=1..2".
        if (auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
            hasInline = true;
        }
        if (flags.count(name)) {
            m_values[name].push_back("1");
        } else if (valued.count(name)) {
            if (!hasInline && i + 1 >= args.size())
                throw UsageError("falta el valor de --" + name);
            // ++i also takes the next argument out of the loop, whatever it looks like: after
            // "--user", even "--help" is a value.
            m_values[name].push_back(hasInline ? inlineValue : args[++i]);
        } else {
            // Only the name: the value may be a secret (--password=...).
            throw UsageError("opción desconocida: --" + name);
        }
    }
}

UsageError Options::unexpected(size_t k) const
{
    // Its text is not repeated: a password typed in the wrong place would
    // end up in the terminal and in logs.
    return UsageError("argumento inesperado en la posición " + std::to_string(m_positions.at(k)) +
                      " tras el verbo (no se muestra)");
}

std::string Options::value(const std::string &name) const
{
    auto it = m_values.find(name);
    if (it == m_values.end())
        throw UsageError("falta la opción --" + name);
    // The list has an entry here: the constructor creates a key only to push a value.
    return it->second.back();
}

std::string Options::value(const std::string &name, const std::string &fallback) const
{
    auto it = m_values.find(name);
    return it == m_values.end() ? fallback : it->second.back();
}

const std::vector<std::string> &Options::values(const std::string &name) const
{
    // Static, because a reference to it is returned.
    static const std::vector<std::string> none;
    auto it = m_values.find(name);
    return it == m_values.end() ? none : it->second;
}

} // namespace dravel::cli
