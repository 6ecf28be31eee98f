#pragma once

#include <algorithm>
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
    // A table's statements arrive whole or not at all: discardTable() drops
    // every statement added since the last beginTable().
    virtual void beginTable() = 0;
    virtual void discardTable() = 0;
};

class StatementListSink : public StatementSink
{
public:
    explicit StatementListSink(StatementList &list) : m_list(list) {}
    void add(std::string statement) override { m_list.push_back(std::move(statement)); }
    void beginTable() override { m_tableStart = m_list.size(); }
    void discardTable() override { m_list.resize(std::min(m_tableStart, m_list.size())); }

private:
    StatementList &m_list;
    size_t m_tableStart = 0;
};

} // namespace dravel
