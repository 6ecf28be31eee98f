#include "FbApi.h"

#include "CodePage.h"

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

std::vector<intptr_t> statusCodes(Firebird::IStatus *status)
{
    std::vector<intptr_t> codes;
    const intptr_t *v = status->getErrors();
    while (v && *v != isc_arg_end) {
        intptr_t kind = v[0];
        if (kind == isc_arg_gds)
            codes.push_back(v[1]);
        // Every argument takes two slots but the counted string, which takes three.
        v += kind == isc_arg_cstring ? 3 : 2;
    }
    return codes;
}

} // namespace dravel::fb

namespace dravel {

bool Error::isForeignKeyViolation() const
{
    for (intptr_t code : m_serverCodes)
        if (code == isc_foreign_key)
            return true;
    return false;
}

} // namespace dravel
