#include "Connection.h"

#include "CodePage.h"
#include "FbApi.h"
#include "LockFolder.h"
#include "OpenFailure.h"
#include "Query.h"
#include "Transaction.h"

#include <cstdlib>

using namespace Firebird;

namespace dravel::db {

namespace {

fb::Ref<IXpbBuilder> makeDpb(ThrowStatusWrapper *status, const std::string &user,
                             const std::string &password, const char *characterSet = "UTF8")
{
    fb::Ref<IXpbBuilder> dpb(fb::util()->getXpbBuilder(status, IXpbBuilder::DPB, nullptr, 0));
    dpb->insertString(status, isc_dpb_user_name, user.c_str());
    std::string pw = password;
    if (pw.empty()) {
        if (const char *env = std::getenv("ISC_PASSWORD"))
            pw = env;
    }
    if (!pw.empty())
        dpb->insertString(status, isc_dpb_password, pw.c_str());
    dpb->insertString(status, isc_dpb_lc_ctype, characterSet);
    // Names are UTF-8 here (the command's arguments, Qt's texts): said so,
    // the client does not convert them from the process's character type.
    dpb->insertTag(status, isc_dpb_utf8_filename);
    return dpb;
}

// The on-disk structure's major version: 12 is Firebird 3's, 13 that of
// Firebird 4 and 5, whose engines know the types Firebird 3 lacks.
int odsMajorVersion(ThrowStatusWrapper *status, IAttachment *attachment)
{
    const unsigned char items[] = {isc_info_ods_version, isc_info_end};
    unsigned char answer[16] = {};
    attachment->getInfo(status, sizeof items, items, sizeof answer, answer);
    if (answer[0] != isc_info_ods_version)
        return 0;
    unsigned length = answer[1] | (answer[2] << 8u);
    int version = 0;
    for (unsigned i = 0; i < length && i < 4 && 3 + i < sizeof answer; ++i)
        version |= answer[3 + i] << (8 * i);
    return version;
}

// Firebird 4's INT128 (and the NUMERIC and DECIMAL of 19 to 38 digits stored
// in it), DECFLOAT and the types WITH TIME ZONE reach this session as the
// server's own texts of them, which it reads back exactly: a Firebird 3
// client cannot take them natively at all ("Data type unknown"), and a
// server set to DataTypeCompatibility = 3.0 would otherwise hand them over
// as BIGINT, DOUBLE PRECISION and times without their zone.
void bindNewTypesToText(ThrowStatusWrapper *status, IAttachment *attachment)
{
    if (odsMajorVersion(status, attachment) < 13)
        return;
    for (const char *bind : {"SET BIND OF INT128 TO VARCHAR", "SET BIND OF DECFLOAT TO VARCHAR",
                             "SET BIND OF TIME ZONE TO VARCHAR"})
        attachment->execute(status, nullptr, 0, bind, SQL_DIALECT_V6, nullptr, nullptr, nullptr,
                            nullptr);
}

// Opens or creates `name` through `attach`; a file the embedded engine cannot
// open for a reason of this machine is told with what to do.
template <class Attach>
IAttachment *attachFile(const std::string &name, bool remote, Attach &&attach)
{
    if (remote)
        return fb::guarded(attach);
    fb::checkLocalFileName(name);
    try {
        return fb::guarded(attach);
    } catch (const Error &e) {
        std::string message = fb::localOpenFailure(name, e.serverCodes());
        if (message.empty())
            throw;
        throw Error(message, e.serverCodes());
    }
}

} // namespace

Connection::Connection() = default;

Connection::~Connection()
{
    // An exception leaving a destructor would end the program, and close can throw when the detach
    // fails.
    try {
        close();
    } catch (const Error &) {
        // Nothing sensible to do while tearing down.
    }
}

bool Connection::isRemote() const
{
    std::string_view name = m_databaseName;
    if (name.starts_with("inet://") || name.starts_with("inet4://") ||
        name.starts_with("inet6://") || name.starts_with("\\\\"))
        return true;
    // An IPv6 address: [::1]:path, [::1]/port:path.
    if (name.starts_with('[') &&
        (name.find("]:") != std::string_view::npos || name.find("]/") != std::string_view::npos))
        return true;
    size_t colon = name.find(':');
    // A one-letter prefix is a drive ("C:\..."), a leading "/" or "." a
    // local path that happens to hold a colon.
    return colon != std::string_view::npos && colon > 1 && !name.starts_with('/') &&
           !name.starts_with('.');
}

void Connection::open()
{
    if (m_attachment)
        return;
    if (m_databaseName.empty())
        throw Error("No se ha indicado la base de datos");
    fb::checkLockFolder(isRemote());
    IAttachment *attachment =
        attachFile(m_databaseName, isRemote(), [&](ThrowStatusWrapper *status) {
            auto dpb = makeDpb(status, m_userName, m_password,
                               m_characterSet == CharacterSet::Utf8      ? "UTF8"
                               : m_characterSet == CharacterSet::Win1252 ? "WIN1252"
                                                                         : "NONE");
            // A setting of the client's configuration, given for this
            // attachment only.
            if (m_wireCompression)
                dpb->insertString(status, isc_dpb_config, "WireCompression = true");
            IAttachment *attached =
                fb::provider()->attachDatabase(status, m_databaseName.c_str(),
                                               dpb->getBufferLength(status), dpb->getBuffer(status));
            try {
                bindNewTypesToText(status, attached);
            } catch (...) {
                // A session that cannot take them as texts is never used.
                fb::Status quiet;
                try {
                    attached->detach(&quiet);
                } catch (const Firebird::FbException &) {
                    attached->release();
                }
                throw;
            }
            return attached;
        });
    std::lock_guard lock(m_attaching);
    m_attachment = attachment;
    m_dialect = 0;
    m_engineMajor = 0;
}

void Connection::close()
{
    if (!m_attachment)
        return;
    IAttachment *attachment = nullptr;
    {
        // Only the handing over is guarded: a detach from a server that no
        // longer answers may take minutes, and a cancel from another thread
        // (a window's Escape) must not wait for it.
        std::lock_guard lock(m_attaching);
        attachment = std::exchange(m_attachment, nullptr);
    }
    fb::guarded([&](ThrowStatusWrapper *status) {
        try {
            attachment->detach(status);
        } catch (...) {
            attachment->release();
            throw;
        }
    });
}

void Connection::cancelOperation() noexcept
{
    std::lock_guard lock(m_attaching);
    IAttachment *attachment = m_attachment;
    if (!attachment)
        return;
    // A server that does not answer, or a call that already ended, is the
    // caller's to handle: the request is sent and nothing more.
    fb::Status status;
    try {
        attachment->cancelOperation(&status, fb_cancel_raise);
    } catch (const Firebird::FbException &) {
    }
}

std::string Connection::toConnection(std::string_view win1252) const
{
    return m_characterSet == CharacterSet::Utf8 ? win1252ToUtf8(win1252) : std::string(win1252);
}

std::string Connection::fromConnection(std::string_view text) const
{
    return m_characterSet == CharacterSet::Utf8 ? utf8ToWin1252(text) : std::string(text);
}

unsigned Connection::characterSetId() const
{
    // Texts given on a NONE connection are UTF-8, like its SQL.
    return m_characterSet == CharacterSet::Win1252 ? charset::win1252 : charset::utf8;
}

IAttachment *Connection::attachment()
{
    open();
    return m_attachment;
}

std::vector<std::string> Connection::tableNames()
{
    Transaction transaction(*this);
    Query query(transaction);
    // A null system flag counts as 0, so such a table is listed as a user table.
    query.setSql("SELECT TRIM(TRAILING FROM RDB$RELATION_NAME) FROM RDB$RELATIONS "
                 "WHERE RDB$VIEW_BLR IS NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                 "ORDER BY RDB$RELATION_NAME");
    std::vector<std::string> names;
    for (query.open(); !query.eof(); query.next())
        names.push_back(query.value(0).textValue());
    transaction.commit();
    return names;
}

int Connection::sqlDialect()
{
    // Zero means not read since the last open. Once read, the value is returned without a query,
    // even after close.
    if (m_dialect == 0) {
        Transaction transaction(*this);
        Query query(transaction);
        query.setSql("SELECT MON$SQL_DIALECT FROM MON$DATABASE");
        query.open();
        m_dialect = static_cast<int>(query.value(0).integerValue());
        transaction.commit();
    }
    return m_dialect;
}

bool Connection::isWireCompressed()
{
    if (!isRemote())
        return false;
    IAttachment *connection = attachment();
    const unsigned char items[] = {fb_info_conn_flags, isc_info_end};
    unsigned char answer[32] = {};
    fb::guarded([&](ThrowStatusWrapper *status) {
        connection->getInfo(status, sizeof items, items, sizeof answer, answer);
    });
    // The item, its length in two bytes, then its value.
    if (answer[0] != fb_info_conn_flags)
        return false;
    auto length = static_cast<short>(isc_portable_integer(answer + 1, 2));
    if (length <= 0 || length > 8)
        return false;
    ISC_INT64 flags = isc_portable_integer(answer + 3, length);
    return (flags & isc_dpb_addr_flag_conn_compressed) != 0;
}

int Connection::engineMajorVersion()
{
    if (m_engineMajor == 0) {
        Transaction transaction(*this);
        Query query(transaction);
        query.setSql("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE");
        query.open();
        // "4.0.5": the number before the first point.
        m_engineMajor = std::atoi(query.value(0).textValue().c_str());
        transaction.commit();
    }
    return m_engineMajor;
}

std::string Connection::defaultCharacterSet()
{
    Transaction transaction(*this);
    Query query(transaction);
    // A database without a recorded default set is reported as "NONE".
    query.setSql("SELECT TRIM(COALESCE(RDB$CHARACTER_SET_NAME, 'NONE')) FROM RDB$DATABASE");
    query.open();
    std::string name = query.value(0).textValue();
    transaction.commit();
    return name;
}

void Connection::createDatabase(const std::string &name, const std::string &userName,
                                const std::string &password, const std::string &defaultCharacterSet)
{
    Connection named;
    named.setDatabaseName(name);
    fb::checkLockFolder(named.isRemote());
    IAttachment *attachment = attachFile(name, named.isRemote(), [&](ThrowStatusWrapper *status) {
        auto dpb = makeDpb(status, userName, password);
        dpb->insertInt(status, isc_dpb_sql_dialect, 3);
        dpb->insertString(status, isc_dpb_set_db_charset, defaultCharacterSet.c_str());
        return fb::provider()->createDatabase(status, name.c_str(), dpb->getBufferLength(status),
                                              dpb->getBuffer(status));
    });
    fb::guarded([&](ThrowStatusWrapper *status) { attachment->detach(status); });
}

} // namespace dravel::db
