#pragma once

#include <memory>

class QApplication;

namespace dravel {

// The QApplication of one entry-point call: the host's when it has one,
// else one made for the call and destroyed when the call returns.
class HostApplication
{
public:
    HostApplication();
    ~HostApplication();
    HostApplication(const HostApplication &) = delete;
    HostApplication &operator=(const HostApplication &) = delete;

private:
    std::unique_ptr<QApplication> m_own;
};

} // namespace dravel
