#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace dravel::cli {

// A bad command line; main prints the message and exits with status 2.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// "--name value" options (repeatable ones keep every value), "--flag"
// switches and positional arguments of one verb.
class Options
{
public:
    Options(const std::vector<std::string> &args, const std::set<std::string> &valued,
            const std::set<std::string> &flags = {"help"});

    bool has(const std::string &name) const { return m_values.count(name) > 0; }
    // The last value given; throws UsageError when required and missing.
    std::string value(const std::string &name) const;
    std::string value(const std::string &name, const std::string &fallback) const;
    const std::vector<std::string> &values(const std::string &name) const;
    const std::vector<std::string> &positional() const { return m_positional; }
    // The error for the positional argument `k` that the verb does not take;
    // it names the argument's position, never its text.
    UsageError unexpected(size_t k) const;

private:
    std::map<std::string, std::vector<std::string>> m_values;
    std::vector<std::string> m_positional;
    std::vector<size_t> m_positions; // of each positional argument, from 1 after the verb
};

} // namespace dravel::cli
