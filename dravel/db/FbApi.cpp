#include "FbApi.h"

#include "CodePage.h"
#include "Interrupted.h"
#include "StatusClass.h"

#include <vector>

namespace dravel::fb {

Firebird::IMaster *master()
{
    static Firebird::IMaster *m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil *util()
{
    static Firebird::IUtil *u = master()->getUtilInterface();
    return u;
}

Firebird::IProvider *provider()
{
    static Firebird::IProvider *p = master()->getDispatcher();
    return p;
}

std::string formatStatus(Firebird::IStatus *status)
{
    std::vector<char> buffer(512);
    for (;;) {
        unsigned length = util()->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()),
                                               status);
        if (length < buffer.size() - 1 || buffer.size() >= 1 << 20)
            return utf8ToWin1252(
                std::string_view(buffer.data(), std::min<size_t>(length, buffer.size())));
        buffer.resize(buffer.size() * 2);
    }
}

void throwStatus(Firebird::IStatus *status)
{
    std::string message = formatStatus(status);
    switch (classifyStatus(status->getErrors())) {
    case StatusClass::ConnectionLost:
        throw Interrupted(Interrupted::Reason::ConnectionLost, message);
    case StatusClass::Cancelled:
        throw Interrupted(Interrupted::Reason::Cancelled, message);
    case StatusClass::Statement:
        break;
    }
    throw Error(message);
}

} // namespace dravel::fb
