/*
 * Decides whether an export can take just the rows written since an earlier one, and keeps on disk
 * what that decision needs. A point read from the monitoring tables tells where the database
 * stands; a small text file of key=value lines carries such a point, with a digest of the
 * selection, from one run to another. whyNotChangesOnly then sets a stored state against a fresh
 * point and digest, and the first mismatch becomes the reason it returns.
 */
#include "ChangeState.h"

#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "EndMark.h"
#include "model/AtomicFile.h"
#include "model/ExportTemplate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace dravel {

namespace {

// readChangeState compares the first line with this whole text, so changing it makes every state
// file already written count as foreign.
constexpr const char *signature = "dravel-estado 1";

// A null, or a value of another kind, counts as 0.
int64_t integerOf(const Value &value)
{
    return value.kind() == Value::Kind::Integer ? value.integerValue() : 0;
}

[[noreturn]] void notAState(const std::string &path, const std::string &why)
{
    throw Error("El fichero de estado " + utf8ToWin1252(path) + " no es un estado de dravel (" +
                why + "): no se usa ni se escribe");
}

int64_t readNumber(const std::map<std::string, std::string> &values, const std::string &key,
                   const std::string &path)
{
    auto it = values.find(key);
    // Digits only, 18 at most: the largest such number, 999999999999999999, fits in int64_t, so
    // stoll cannot overflow. A sign or a space is refused like a missing key.
    if (it == values.end() || it->second.empty() || it->second.size() > 18 ||
        !std::all_of(it->second.begin(), it->second.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        notAState(path, "falta " + key);
    return std::stoll(it->second);
}

} // namespace

ChangePoint readChangePoint(db::Connection &connection)
{
    db::Transaction transaction(connection);
    db::Query query(transaction);
    // The monitoring tables show every transaction of the database to its
    // owner and to SYSDBA, and a user's own otherwise; MON$OLDEST_ACTIVE
    // covers the others. This transaction is itself among the active ones,
    // so `since` is never above a transaction that starts after it.
    query.setSql("SELECT CAST(MON$CREATION_DATE AS VARCHAR(40)), MON$NEXT_TRANSACTION, "
                 "MON$OLDEST_ACTIVE, CURRENT_TRANSACTION, "
                 "(SELECT MIN(MON$TRANSACTION_ID) FROM MON$TRANSACTIONS WHERE MON$STATE = 1) "
                 "FROM MON$DATABASE");
    query.open();
    if (query.eof())
        throw Error("La base de datos no dice dónde está (MON$DATABASE vacía)"_w);
    ChangePoint point;
    point.created = query.value(0).textValue();
    point.next = integerOf(query.value(1));
    point.since = integerOf(query.value(3));
    // Starting from this transaction's own number, the point can only go down: with 120 there, 115
    // as the oldest active and 117 as the lowest one listed, `since` ends as 115. A null or zero
    // column is passed over, since a zero would drag the point back to the beginning.
    for (int column : {2, 4})
        if (Value v = query.value(column); v.kind() == Value::Kind::Integer && v.integerValue() > 0)
            point.since = std::min(point.since, v.integerValue());
    query.close();
    transaction.commit();
    return point;
}

std::optional<ChangeState> readChangeState(const std::string &path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return std::nullopt;
    if (!std::filesystem::is_regular_file(path, error))
        notAState(path, "no es un fichero normal");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error("No se puede leer el fichero de estado " + utf8ToWin1252(path) + ": " +
                    systemErrorText(errno));
    std::string line;
    std::map<std::string, std::string> values;
    // Stays false for an empty file, which never enters the loop, so that file is refused too.
    bool signed_ = false;
    for (int n = 0; std::getline(in, line) && n < 100; ++n) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (n == 0) {
            signed_ = line == signature;
            if (!signed_)
                break;
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        // Cut at the first "=", so a database name that holds one comes back whole: "base=a=b"
        // gives "a=b". When a key is repeated, its last line wins.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    if (!signed_)
        notAState(path, "su primera línea no es \""_w + signature + "\"");
    ChangeState state;
    state.point.created = values["creada"];
    if (state.point.created.empty())
        notAState(path, "falta creada");
    state.point.next = readNumber(values, "siguiente", path);
    state.point.since = readNumber(values, "desde", path);
    // Unlike the keys above, these two may be missing and then read as empty. An empty selection
    // equals no digest, so whyNotChangesOnly turns such a state down.
    state.selection = values["seleccion"];
    state.database = values["base"];
    return state;
}

void writeChangeState(const std::string &path, const ChangeState &state)
{
    // One line each, whatever the name holds.
    std::string database = state.database;
    std::replace_if(
        database.begin(), database.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    std::string text = std::string(signature) + "\n" +
                       "# Lo escribe dravel export --changes-since tras cada exportación; "
                       "no lo edite.\n" +
                       "base=" + database + "\n" + "creada=" + state.point.created + "\n" +
                       "siguiente=" + std::to_string(state.point.next) + "\n" +
                       "desde=" + std::to_string(state.point.since) + "\n" +
                       "seleccion=" + state.selection + "\n";
    AtomicFile::replace(path, text);
}

std::string selectionFingerprint(TExportTemplate &tpl)
{
    Sha256 hash;
    for (auto &master : tpl.MasterTables) {
        if (!master->Selected)
            continue;
        // The SELECT has to be built before its text goes into the digest. The line end added
        // after each text keeps neighbours apart: without it "AB" and "C" would hash like "A" and
        // "BC". The order of the tables counts as well.
        master->BuildSelect();
        hash.add(master->SelectSQL);
        hash.add("\n");
        for (auto &slave : master->SlaveTables) {
            hash.add(slave->SelectSQL);
            hash.add("\n");
        }
    }
    return hash.hex();
}

std::optional<std::string> whyNotChangesOnly(const ChangeState &state, const ChangePoint &now,
                                             const std::string &selection)
{
    // Checked first because transaction numbers can be compared only within one and the same
    // database.
    if (state.point.created != now.created)
        return "la base de datos no es la del estado (creada el "_w + now.created +
               ", el estado es de una creada el " + state.point.created +
               "; otro fichero o una restauración)"_w;
    // With 500 in the state, a database now at 480 has gone back in time and is refused; one still
    // at 500 passes, as nothing has started since.
    if (now.next < state.point.next)
        return "la base de datos tiene transacciones anteriores al estado (va por la "_w +
               std::to_string(now.next) + " y el estado por la " +
               std::to_string(state.point.next) + "; una copia anterior o una restauración)"_w;
    if (state.selection != selection)
        return "la selección de tablas, campos o filtros no es la del estado"_w;
    return std::nullopt;
}

} // namespace dravel
