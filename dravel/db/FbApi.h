#pragma once

// The one place that includes the Firebird OO API; only files of this folder
// include it.

#include "Error.h"

#include <firebird/Interface.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravel::fb {

Firebird::IMaster *master();
Firebird::IUtil *util();
// The dispatcher picks the embedded engine for plain paths and the remote
// provider for host:path names.
Firebird::IProvider *provider();

// The server's formatted message of a status vector.
std::string formatStatus(Firebird::IStatus *status);
// The error codes of a status vector, in order.
std::vector<intptr_t> statusCodes(Firebird::IStatus *status);

// Writes `content` into a new BLOB of the transaction; returns its id.
ISC_QUAD writeBlob(Firebird::ThrowStatusWrapper *status, Firebird::IAttachment *attachment,
                   Firebird::ITransaction *transaction, std::string_view content);

// Throws the status as dravel::Error with the server's message, or as
// dravel::Interrupted when it says the connection is gone or the call was
// cancelled.
[[noreturn]] void throwStatus(Firebird::IStatus *status);

// A status object for one call chain; released when it goes out of scope.
class Status
{
public:
    Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}
    ~Status() { m_status->dispose(); }
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
    Firebird::ThrowStatusWrapper *operator&() { return &m_wrapper; }

private:
    Firebird::IStatus *m_status;
    Firebird::ThrowStatusWrapper m_wrapper;
};

// Runs `f` with a throwing status wrapper and turns Firebird's exception into
// the project's (see throwStatus). Calls made once per row pass a status of
// their own to reuse: making one costs as much as a small fetch.
template <class F>
decltype(auto) guarded(Status &status, F &&f)
{
    try {
        return std::forward<F>(f)(&status);
    } catch (const Firebird::FbException &e) {
        throwStatus(e.getStatus());
    }
}

template <class F>
decltype(auto) guarded(F &&f)
{
    Status status;
    return guarded(status, std::forward<F>(f));
}

// Owning pointer for reference-counted and disposable Firebird objects.
template <class T>
class Ref
{
public:
    Ref() = default;
    explicit Ref(T *p) : m_p(p) {}
    ~Ref() { reset(); }
    Ref(Ref &&o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    Ref &operator=(Ref &&o) noexcept
    {
        if (this != &o) {
            reset();
            m_p = std::exchange(o.m_p, nullptr);
        }
        return *this;
    }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;

    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T *release() { return std::exchange(m_p, nullptr); }
    void reset(T *p = nullptr)
    {
        if (m_p) {
            if constexpr (std::is_base_of_v<Firebird::IReferenceCounted, T>)
                m_p->release();
            else
                m_p->dispose();
        }
        m_p = p;
    }

private:
    T *m_p = nullptr;
};

} // namespace dravel::fb
