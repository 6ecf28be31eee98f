#pragma once

#include "db/CodePage.h"
#include "db/Error.h"

#include <exception>
#include <stdexcept>

namespace dravel {

// Runs the body of an entry point. The library's own exception class is
// hidden from the host, and its messages are Windows-1252: whatever fails
// inside reaches the host the same way from both entry points, as a
// std::runtime_error with a UTF-8 message.
template <class Body> int convertingFailures(Body body)
{
    try {
        return body();
    } catch (const Error &failure) {
        throw std::runtime_error(win1252ToUtf8(failure.what()));
    } catch (const std::runtime_error &) {
        throw; // already the host's kind
    } catch (const std::exception &failure) {
        throw std::runtime_error(failure.what());
    } catch (...) {
        throw std::runtime_error("DravelLib: error desconocido");
    }
}

} // namespace dravel
