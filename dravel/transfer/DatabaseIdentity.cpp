/*
 * Works out which file on this machine a connection has open, if it is on this machine at all. The
 * host is cut out of the database name, resolved, and its addresses are compared with loopback and
 * with those of the local interfaces. Only when the host proves local is the server asked for the
 * file's path; the database name serves as a fallback when that query gives nothing.
 */
#include "DatabaseIdentity.h"

#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Interrupted.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "ErrorLogPath.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>

namespace dravel {

namespace {

// Compares the address alone: ports are left out, and different families never match.
bool sameAddress(const sockaddr *a, const sockaddr *b)
{
    if (a->sa_family != b->sa_family)
        return false;
    if (a->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in *>(a)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in *>(b)->sin_addr.s_addr;
    if (a->sa_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6 *>(b)->sin6_addr,
                           sizeof(in6_addr)) == 0;
    return false;
}

// Loopback, or the "any" address, which reaches this machine too.
bool isLoopback(const sockaddr *address)
{
    if (address->sa_family == AF_INET) {
        uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in *>(address)->sin_addr.s_addr);
        return (ip >> 24) == 127 || ip == 0;
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr &ip = reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&ip) || IN6_IS_ADDR_UNSPECIFIED(&ip))
            return true;
        if (IN6_IS_ADDR_V4MAPPED(&ip))
            return ip.s6_addr[12] == 127 || (ip.s6_addr[12] == 0 && ip.s6_addr[13] == 0 &&
                                             ip.s6_addr[14] == 0 && ip.s6_addr[15] == 0);
    }
    return false;
}

} // namespace

std::string databaseHost(std::string_view name)
{
    for (std::string_view scheme : {"inet://", "inet4://", "inet6://"}) {
        if (!name.starts_with(scheme))
            continue;
        std::string_view rest = name.substr(scheme.size());
        if (rest.starts_with('['))
            return std::string(rest.substr(1, rest.find(']') - 1));
        return std::string(rest.substr(0, rest.find_first_of(":/")));
    }
    // Without a scheme, the connection class decides whether the name is remote, so a local path
    // is not cut at its first slash.
    db::Connection probe;
    probe.setDatabaseName(std::string(name));
    if (!probe.isRemote())
        return {};
    if (name.starts_with('['))
        return std::string(name.substr(1, name.find(']') - 1));
    return std::string(name.substr(0, name.find_first_of(":/")));
}

bool isThisMachine(const std::string &host)
{
    if (host.empty())
        return true;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // A host that does not resolve counts as another machine.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return false;
    std::unique_ptr<addrinfo, void (*)(addrinfo *)> addresses(found, freeaddrinfo);
    ifaddrs *interfaces = nullptr;
    // Without the interface list only the loopback test can still succeed.
    if (getifaddrs(&interfaces) != 0)
        interfaces = nullptr;
    std::unique_ptr<ifaddrs, void (*)(ifaddrs *)> own(interfaces, [](ifaddrs *i) {
        if (i)
            freeifaddrs(i);
    });
    for (addrinfo *a = found; a; a = a->ai_next) {
        if (isLoopback(a->ai_addr))
            return true;
        // An interface may have no address, so `ifa_addr` is checked before it is compared.
        for (ifaddrs *i = interfaces; i; i = i->ifa_next)
            if (i->ifa_addr && sameAddress(a->ai_addr, i->ifa_addr))
                return true;
    }
    return false;
}

std::string openDatabaseFile(db::Connection &connection)
{
    if (connection.isRemote() && !isThisMachine(databaseHost(connection.databaseName())))
        return {};
    try {
        db::Transaction transaction(connection);
        db::Query query(transaction);
        query.setSql("SELECT MON$DATABASE_NAME FROM MON$DATABASE");
        query.open();
        std::string file = query.eof() ? "" : query.value(0).textValue();
        query.close();
        transaction.commit();
        // A NONE connection hands the server's bytes; the others Windows-1252.
        if (connection.characterSet() != db::Connection::CharacterSet::None)
            file = win1252ToUtf8(file);
        while (!file.empty() && file.back() == ' ')
            file.pop_back();
        if (!file.empty())
            return file;
    } catch (const Interrupted &) {
        // An interruption must reach the caller; any other Error only leads to the fallback below.
        throw;
    } catch (const Error &) {
        // Then by its name, as well as that goes.
    }
    return localDatabaseFile(connection.databaseName());
}

} // namespace dravel
