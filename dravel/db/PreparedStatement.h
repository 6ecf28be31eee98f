#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel::db {

class Transaction;

// A parameter value as the statement's caller has it. NULL, a text (the
// value of a quoted literal), an exact number (the type an unquoted literal
// such as -12.50 has), or the content of a BLOB.
struct ParameterValue
{
    enum class Kind
    {
        Null,
        Text,
        Exact,
        Blob
    };
    Kind kind = Kind::Null;
    std::string text;     // Text and Blob
    int64_t unscaled = 0; // Exact: -1250 for -12.50
    int scale = 0;        // Exact: digits after the point
};

// What the server expects at a parameter: the type of the column or
// expression the "?" stands for.
enum class ParameterType
{
    Text,
    Exact,
    Approximate,
    Temporal,
    Boolean,
    Blob,
    Other
};

// A statement with "?" parameters, prepared once and run many times in the
// given transaction. A text for a number or date-time parameter in one of
// the plain forms of TypedText.h is sent in the parameter's own type (so the
// server converts no text per row, and doubles come back exactly); any other
// value is sent in the form it has (texts as texts, exact numbers as scaled
// integers) and converted by the server as the equivalent literal would be.
// Every failure throws dravel::Error with the server's message and leaves the
// transaction usable.
class PreparedStatement
{
public:
    // Throws dravel::Error when the server refuses the text, or when it
    // holds a NUL byte (the server would read a shorter statement).
    PreparedStatement(Transaction &transaction, const std::string &sql);
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    size_t parameterCount() const;
    ParameterType parameterType(size_t index) const;
    // Digits after the point of an exact number parameter.
    int parameterScale(size_t index) const;
    // Whether the parameter takes bytes, not text (OCTETS, a binary BLOB).
    bool parameterTakesBytes(size_t index) const;
    bool isUpdate() const;
    // An INSERT, UPDATE or UPDATE OR INSERT (see isDataStatement in
    // StatementKind.h): what a data file may run.
    bool isDataStatement() const;
    // Runs the statement with one value per parameter; returns the number of
    // rows it changed (counted for UPDATE statements only, else 0). A text
    // longer than a parameter can carry throws before anything runs.
    uint64_t execute(const std::vector<ParameterValue> &values);
    // The parameter whose text the last execute could not put into its
    // column's character set (it then threw before anything ran); nothing
    // after any other outcome.
    std::optional<size_t> unfitText() const;
    // The output values of the last execute read as integers (the RETURNS
    // of an EXECUTE BLOCK), NULL and texts as -1; empty for statements
    // without output.
    const std::vector<int64_t> &outputs() const;
    // A text output of the last execute, in UTF-8 whatever the connection's
    // character set; nothing when it was NULL or is not a text.
    std::optional<std::string> outputText(size_t index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace dravel::db
