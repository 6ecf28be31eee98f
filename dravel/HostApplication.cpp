#include "HostApplication.h"

#include <QApplication>

namespace dravel {

namespace {
// QApplication keeps references to argc and argv for its whole life.
int applicationArgc = 1;
char applicationName[] = "DravelLib";
char *applicationArgv[] = {applicationName, nullptr};
} // namespace

HostApplication::HostApplication()
{
    if (!QApplication::instance())
        m_own = std::make_unique<QApplication>(applicationArgc, applicationArgv);
}

HostApplication::~HostApplication() = default;

} // namespace dravel
