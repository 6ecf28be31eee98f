#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Firebird {
class IAttachment;
}

namespace dravel::db {

// A connection to one database. The name is a plain path (embedded engine,
// no server, no password needed) or host:path / host/port:path (TCP).
// Callers always give and get Windows-1252 texts; on the wire they travel in
// the connection's character set.
class Connection
{
public:
    // UTF-8 lets every column be read whatever its characters (those that
    // Windows-1252 cannot hold arrive as "?"). Windows-1252 hands the data
    // file's bytes to the server unchanged, so OCTETS and NONE columns get
    // exactly the bytes the file holds; an import uses it.
    // None hands every column over in its own character set, untouched by
    // the server's conversions (which turn the five unassigned Windows-1252
    // bytes into NUL on their way to UTF-8): callers then convert each value
    // themselves, and give and get their texts in UTF-8.
    enum class CharacterSet
    {
        Utf8,
        Win1252,
        None
    };

    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setDatabaseName(std::string name) { m_databaseName = std::move(name); }
    const std::string &databaseName() const { return m_databaseName; }
    // Whether the name reaches a server over the network (host:path,
    // host/port:path, inet://...) rather than the embedded engine.
    bool isRemote() const;
    // Default "SYSDBA"; the password defaults to the environment's
    // ISC_PASSWORD, as Firebird's own tools take it.
    void setUserName(std::string user) { m_userName = std::move(user); }
    const std::string &userName() const { return m_userName; }
    void setPassword(std::string password) { m_password = std::move(password); }
    // Compresses what travels over the network (zlib, in the client and the
    // server). It pays where the link is slow rather than far: rows of text
    // shrink to a fraction, but both ends spend CPU time on every packet.
    // Takes effect at the next open; the embedded engine ignores it.
    void setWireCompression(bool on) { m_wireCompression = on; }
    bool wireCompression() const { return m_wireCompression; }
    // Whether the open connection's traffic is compressed: false when the
    // client or the server could not (no zlib at hand), or it was not asked.
    bool isWireCompressed();
    // Takes effect at the next open.
    void setCharacterSet(CharacterSet set) { m_characterSet = set; }
    CharacterSet characterSet() const { return m_characterSet; }
    // Windows-1252 to the connection's character set and back; unchanged
    // on a NONE connection, whose callers speak UTF-8 (SQL names are plain
    // ASCII in either).
    std::string toConnection(std::string_view win1252) const;
    std::string fromConnection(std::string_view text) const;
    // The character set id of texts bound as parameters.
    unsigned characterSetId() const;

    // Throws dravel::Error with the server's message.
    void open();
    // Rolls back nothing by itself: transactions on the connection must be
    // ended first (their owners do so when destroyed).
    void close();
    bool isOpen() const { return m_attachment != nullptr; }
    // Asks the server to stop the call running on this connection, from
    // another thread: that call then fails with dravel::Interrupted
    // (Cancelled). Does nothing while closed; never throws.
    void cancelOperation() noexcept;

    // The user tables (no views, no system tables), sorted by name, without
    // trailing blanks. Opens the connection when it is closed.
    std::vector<std::string> tableNames();
    // 1 or 3; read once per open.
    int sqlDialect();
    // The major version of the engine that runs the statements (3 for
    // Firebird 3.0, 4 for 4.0, ...): what its SQL offers. Read once per open.
    int engineMajorVersion();

    // The database's default character set ("UTF8", "WIN1252", "NONE", ...).
    std::string defaultCharacterSet();

    // Creates an empty database (dialect 3).
    static void createDatabase(const std::string &name, const std::string &userName = "SYSDBA",
                               const std::string &password = {},
                               const std::string &defaultCharacterSet = "UTF8");

    Firebird::IAttachment *attachment();

private:
    std::string m_databaseName;
    std::string m_userName = "SYSDBA";
    std::string m_password;
    Firebird::IAttachment *m_attachment = nullptr;
    std::mutex m_attaching; // open and close against cancelOperation from another thread
    int m_dialect = 0;
    int m_engineMajor = 0;
    CharacterSet m_characterSet = CharacterSet::Utf8;
    bool m_wireCompression = false;
};

} // namespace dravel::db
