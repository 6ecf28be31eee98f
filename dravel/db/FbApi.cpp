/*
 * Gives access to the shared Firebird client interfaces and turns the status vectors of failed
 * calls into the project's exceptions. util() and provider() go through master(), so whichever is
 * called first also settles the lock folder. throwStatus joins the message from formatStatus with
 * the codes from statusCodes, and the codes choose the kind of exception.
 */
#include "FbApi.h"

#include "CodePage.h"
#include "Interrupted.h"
#include "LockFolder.h"
#include "StatusClass.h"

#include <algorithm>
#include <vector>

namespace dravel::fb {

Firebird::IMaster *master()
{
    // The folder must be chosen before the client library starts, and prepareLockFolder must not
    // call master(), which would re-enter this initialisation.
    static Firebird::IMaster *m = [] {
        prepareLockFolder();
        return Firebird::fb_get_master_interface();
    }();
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
        // A length of 511 in 512 bytes may mean a cut text, so the buffer doubles, up to 1 MiB,
        // where the text is taken as it is.
        if (length < buffer.size() - 1 || buffer.size() >= 1 << 20)
            return utf8ToWin1252(
                std::string_view(buffer.data(), std::min<size_t>(length, buffer.size())));
        buffer.resize(buffer.size() * 2);
    }
}

ISC_QUAD writeBlob(Firebird::ThrowStatusWrapper *status, Firebird::IAttachment *attachment,
                   Firebird::ITransaction *transaction, std::string_view content)
{
    ISC_QUAD id{};
    Ref<Firebird::IBlob> blob(attachment->createBlob(status, transaction, &id, 0, nullptr));
    constexpr size_t segment = 32768;
    // Empty content writes no segment but still yields a BLOB, not NULL.
    for (size_t pos = 0; pos < content.size(); pos += segment) {
        auto length = static_cast<unsigned>(std::min(segment, content.size() - pos));
        blob->putSegment(status, length, content.data() + pos);
    }
    blob->close(status);
    // A successful close has already released the interface; without this, Ref would release it a
    // second time.
    blob.release();
    return id;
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

void throwStatus(Firebird::IStatus *status)
{
    std::string message = formatStatus(status);
    std::vector<intptr_t> codes = statusCodes(status);
    switch (classifyStatus(codes)) {
    case StatusClass::ConnectionLost:
        throw Interrupted(Interrupted::Reason::ConnectionLost, message, std::move(codes));
    case StatusClass::Cancelled:
        throw Interrupted(Interrupted::Reason::Cancelled, message, std::move(codes));
    case StatusClass::Statement:
        break;
    }
    throw Error(message, std::move(codes));
}

} // namespace dravel::fb

namespace dravel {

bool Error::isForeignKeyViolation() const
{
    // Failures of our own carry no codes and so give false.
    for (intptr_t code : m_serverCodes)
        if (code == isc_foreign_key)
            return true;
    return false;
}

} // namespace dravel
