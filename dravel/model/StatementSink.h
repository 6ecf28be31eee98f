#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace dravel {

// An ordered list of statement texts (Windows-1252, or UTF-8 where the sink
// says so).
using StatementList = std::vector<std::string>;

// Where an export hands each statement as soon as it is made.
class StatementSink
{
public:
    virtual ~StatementSink() = default;
    // Whether the statements are UTF-8 (the file then starts with a
    // byte-order mark) rather than Windows-1252. Set before the first one.
    virtual void setUtf8(bool utf8) { m_utf8 = utf8; }
    bool utf8() const { return m_utf8; }
    virtual void add(std::string statement) = 0;
    // A table's statements arrive whole or not at all: discardTable() drops
    // every statement added since the last beginTable().
    virtual void beginTable() = 0;
    virtual void discardTable() = 0;

private:
    bool m_utf8 = false;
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
