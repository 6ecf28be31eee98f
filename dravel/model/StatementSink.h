#pragma once

#include <string>
#include <vector>

namespace dravel {

// An ordered list of statement texts (Windows-1252).
using StatementList = std::vector<std::string>;

// Where an export hands each statement as soon as it is made.
class StatementSink
{
public:
    virtual ~StatementSink() = default;
    virtual void add(std::string statement) = 0;
};

class StatementListSink : public StatementSink
{
public:
    explicit StatementListSink(StatementList &list) : m_list(list) {}
    void add(std::string statement) override { m_list.push_back(std::move(statement)); }

private:
    StatementList &m_list;
};

} // namespace dravel
