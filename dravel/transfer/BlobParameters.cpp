#include "BlobParameters.h"

namespace dravel {

namespace {

constexpr std::string_view marker = "::BLOB::";

// Reads the literal that opens at `start`; returns the position after its
// closing quote, or npos when it never closes.
size_t readLiteral(std::string_view text, size_t start, std::string &content)
{
    for (size_t i = start + 1; i < text.size(); ++i) {
        if (text[i] != '\'') {
            content += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\'') {
            content += '\'';
            ++i;
        } else {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

} // namespace

BlobBoundStatement bindBlobLiterals(std::string_view text)
{
    BlobBoundStatement result;
    result.sql.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\'') {
            // An ordinary literal: copied whole, markers inside it are text.
            std::string ignored;
            size_t end = readLiteral(text, i, ignored);
            end = end == std::string_view::npos ? text.size() : end;
            result.sql.append(text.substr(i, end - i));
            i = end;
        } else if (text.substr(i, marker.size()) == marker && i + marker.size() < text.size()
                   && text[i + marker.size()] == '\'') {
            std::string content;
            size_t end = readLiteral(text, i + marker.size(), content);
            if (end == std::string_view::npos) {
                result.sql.append(text.substr(i));
                break;
            }
            result.blobs.push_back(std::move(content));
            result.sql += ":BLOB" + std::to_string(result.blobs.size());
            i = end;
        } else {
            result.sql += text[i++];
        }
    }
    return result;
}

} // namespace dravel
