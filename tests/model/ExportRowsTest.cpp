/*
 * Exports a master table and its slave tables from a temporary database and compares the INSERT,
 * UPDATE and merge statements that come out. The fixture sets up CLIENTES with the slave VENTAS,
 * both reading through one query; a test then adjusts tables, fields and filter, builds the select
 * and the statement pattern, and exports last. The filter on the master narrows the slaves' rows
 * as well. Trouble with a table is not thrown but reported through the master's message handler,
 * so the tests look at both the statement list and the gathered incidents.
 */
#include "support/TempDatabase.h"

#include "db/Query.h"
#include "db/Transaction.h"
#include "model/ExportTemplate.h"

#include <gtest/gtest.h>

using namespace dravel;

namespace {

// Clients 1 and 2 are the usual filter range; client 3 and its sale 8 lie outside it and show
// whether the filter works. Client 1 brings a quote, a date and a BLOB, client 2 brings NULLs.
// DIRECCIONES has no primary key, which the tests on missing keys rely on.
const std::initializer_list<std::string> salesSchema = {
    "CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40), "
    "ALTA DATE, SALDO DOUBLE PRECISION, NOTAS BLOB SUB_TYPE TEXT)",
    "CREATE TABLE VENTAS (NUMERO INTEGER NOT NULL PRIMARY KEY, CODIGO INTEGER, "
    "FECHA TIMESTAMP, IMPORTE DOUBLE PRECISION)",
    "CREATE TABLE DIRECCIONES (CODIGO INTEGER, CALLE VARCHAR(40))",
    "INSERT INTO CLIENTES VALUES (1, 'O''Brien', '2021-03-15', 1250.5, 'VIP')",
    "INSERT INTO CLIENTES VALUES (2, 'Ana', NULL, 0, NULL)",
    "INSERT INTO CLIENTES VALUES (3, 'Fuera', NULL, 1, NULL)",
    "INSERT INTO VENTAS VALUES (7, 1, '2021-03-16 10:05:00', 99.9)",
    "INSERT INTO VENTAS VALUES (8, 3, '2021-03-17 11:00:00', 5)",
    "INSERT INTO DIRECCIONES VALUES (2, 'Mayor 1')",
};

// The table owns the field, and the field points back to its table. The order of the calls becomes
// the order of the columns in the statements.
void addField(TExpTable &table, const std::string &name, bool key = false)
{
    auto f = std::make_unique<TTableField>();
    f->Name = name;
    f->PrimaryKey = key;
    f->Table = &table;
    table.Fields.push_back(std::move(f));
}

struct Incident
{
    std::string message;
    IncidentKind kind;
};

// The order of the members matters: the transaction needs the database's connection and the query
// needs the transaction. The master and its slaves hold plain pointers to the query, so master is
// declared after it and destroyed before it.
class ExportRows : public testing::Test
{
protected:
    ExportRows() : database(salesSchema), transaction(database.connection()), query(transaction)
    {
        master.TableName = "CLIENTES";
        master.Query = &query;
        for (auto name : {"CODIGO", "NOMBRE", "ALTA", "SALDO", "NOTAS"})
            addField(master, name, std::string(name) == "CODIGO");
        addSlave("VENTAS", {"NUMERO", "CODIGO", "FECHA", "IMPORTE"}, "NUMERO");
        // The slaves get no handler of their own; their trouble arrives here too, under the
        // master's name.
        master.OnMessage = [this](const std::string &m, const TExpFilter *, IncidentKind kind) {
            incidents.push_back({m, kind});
        };
    }

    // The field whose name equals key is marked as primary key; with the default empty key none
    // is, and the slave counts as keyless. The returned reference stays good while more slaves are
    // added, since the vector holds pointers, but not after SlaveTables.clear().
    TExpSlaveTable &addSlave(const std::string &name, std::vector<std::string> fields,
                             const std::string &key = {})
    {
        auto slave = std::make_unique<TExpSlaveTable>();
        slave->TableName = name;
        slave->Query = &query;
        slave->Master = &master;
        for (const auto &f : fields)
            addField(*slave, f, f == key);
        master.SlaveTables.push_back(std::move(slave));
        return *master.SlaveTables.back();
    }

    // Adds a condition to those already there, so a test that wants another range must call
    // ClearFields first.
    void filterCodigo(Value min, Value max)
    {
        auto f = std::make_unique<TFilterField>();
        f->Field->Name = "CODIGO";
        f->Min = std::move(min);
        f->Max = std::move(max);
        f->Filter = master.Filter.get();
        master.Filter->FilterFields.push_back(std::move(f));
    }

    // ExportRows works from the texts built just before it, so fields, slaves and filter have to
    // be in place before this call.
    StatementList run(bool update)
    {
        master.BuildSelect();
        update ? master.BuildUpdate() : master.BuildInsert();
        return master.ExportRows(update ? StatementShape::Update : StatementShape::Insert);
    }

    test::TempDatabase database;
    db::Transaction transaction;
    db::Query query;
    TExpMasterTable master;
    std::vector<Incident> incidents;
};

} // namespace

TEST_F(ExportRows, WritesInsertStatementsForMasterThenSlaves)
{
    filterCodigo(Value::integer(1), Value::integer(2));
    // All the master's rows come before the slave's. The range 1 to 2 drops client 3 and, through
    // the CODIGO column of VENTAS, sale 8. A BLOB text is marked with ::BLOB:: before its quotes,
    // while a NULL BLOB is a plain NULL.
    StatementList expected = {
        "INSERT INTO CLIENTES(CODIGO,NOMBRE,ALTA,SALDO,NOTAS) VALUES "
        "('1','O''Brien','03/15/2021','1250.5',::BLOB::'VIP');",
        "INSERT INTO CLIENTES(CODIGO,NOMBRE,ALTA,SALDO,NOTAS) VALUES "
        "('2','Ana',NULL,'0',NULL);",
        "INSERT INTO VENTAS(NUMERO,CODIGO,FECHA,IMPORTE) VALUES "
        "('7','1','03/16/2021 10:05:00.000','99.9');",
    };
    EXPECT_EQ(run(false), expected);
    EXPECT_EQ(
        master.SelectSQL,
        "SELECT CODIGO,NOMBRE,ALTA,SALDO,NOTAS FROM CLIENTES WHERE CODIGO BETWEEN '1' AND '2'");
    EXPECT_EQ(master.SlaveTables[0]->SelectSQL,
              "SELECT NUMERO,CODIGO,FECHA,IMPORTE FROM VENTAS WHERE CODIGO BETWEEN '1' AND '2'");
    // The pattern names each value by its field between colons; the rows' literals take those
    // places.
    EXPECT_EQ(master.InsertSQL, "INSERT INTO CLIENTES(CODIGO,NOMBRE,ALTA,SALDO,NOTAS) VALUES "
                                "(:CODIGO:,:NOMBRE:,:ALTA:,:SALDO:,:NOTAS:)");
    EXPECT_TRUE(incidents.empty());
}

TEST_F(ExportRows, WritesUpdateStatementsMatchedByKey)
{
    filterCodigo(Value::integer(1), Value::integer(2));
    // The sale is selected by CODIGO, the column it shares with its master, but matched by NUMERO,
    // its own key.
    StatementList expected = {
        "UPDATE CLIENTES SET CODIGO='1',NOMBRE='O''Brien',ALTA='03/15/2021',SALDO='1250.5',"
        "NOTAS=::BLOB::'VIP' WHERE CODIGO='1';",
        "UPDATE CLIENTES SET CODIGO='2',NOMBRE='Ana',ALTA=NULL,SALDO='0',NOTAS=NULL "
        "WHERE CODIGO='2';",
        "UPDATE VENTAS SET NUMERO='7',CODIGO='1',FECHA='03/16/2021 10:05:00.000',"
        "IMPORTE='99.9' WHERE NUMERO='7';",
    };
    EXPECT_EQ(run(true), expected);
    EXPECT_EQ(master.UpdateSQL, "UPDATE CLIENTES SET CODIGO=:CODIGO:,NOMBRE=:NOMBRE:,ALTA=:ALTA:,"
                                "SALDO=:SALDO:,NOTAS=:NOTAS: WHERE CODIGO=:CODIGO:");
}

TEST_F(ExportRows, WritesMergeStatementsMatchingTheKeys)
{
    master.SlaveTables.clear();
    addSlave("DIRECCIONES", {"CODIGO", "CALLE"}, "CODIGO"); // keyed by CODIGO here
    filterCodigo(Value::integer(1), Value::integer(2));
    master.BuildSelect();
    // run knows only inserts and updates, so the merge goes through the same steps by hand.
    master.BuildMerge();
    StatementList list = master.ExportRows(StatementShape::Merge);
    // MATCHING names its columns itself, so the mark on the CODIGO field is enough for
    // DIRECCIONES, though the table has no key in the database.
    StatementList expected = {
        "UPDATE OR INSERT INTO CLIENTES(CODIGO,NOMBRE,ALTA,SALDO,NOTAS) VALUES "
        "('1','O''Brien','03/15/2021','1250.5',::BLOB::'VIP') MATCHING (CODIGO);",
        "UPDATE OR INSERT INTO CLIENTES(CODIGO,NOMBRE,ALTA,SALDO,NOTAS) VALUES "
        "('2','Ana',NULL,'0',NULL) MATCHING (CODIGO);",
        "UPDATE OR INSERT INTO DIRECCIONES(CODIGO,CALLE) VALUES ('2','Mayor 1') MATCHING (CODIGO);",
    };
    EXPECT_EQ(list, expected);
    EXPECT_TRUE(incidents.empty());

    // Run on rows that changed or are gone, they bring them back (the BLOB
    // literal needs the import's binding, so the first row stays out here).
    database.exec(std::vector<std::string>{"UPDATE DIRECCIONES SET CALLE = 'y'",
                                           "DELETE FROM CLIENTES WHERE CODIGO = 2"});
    // Of the two statements left, client 2's has to insert, its row being deleted, and the
    // address's has to update, turning 'y' back into 'Mayor 1'.
    database.exec(std::vector<std::string>(list.begin() + 1, list.end()));
    EXPECT_EQ(database.column("SELECT NOMBRE FROM CLIENTES WHERE CODIGO = 2"),
              std::vector<std::string>{"Ana"});
    EXPECT_EQ(database.column("SELECT CALLE FROM DIRECCIONES"),
              std::vector<std::string>{"Mayor 1"});
}

TEST_F(ExportRows, MergeLeavesOutTablesWithoutKeyOrWithoutTheKeyField)
{
    master.SlaveTables.clear();
    addSlave("DIRECCIONES", {"CALLE"});           // no key field at all
    addSlave("VENTAS", {"NUMERO", "CODIGO"}, ""); // no key of its own: its master's
                                                  // would name many of its rows
    filterCodigo(Value::integer(1), Value::integer(2));
    master.BuildSelect();
    master.BuildMerge();
    StatementList list = master.ExportRows(StatementShape::Merge);
    EXPECT_EQ(list.size(), 2u); // the master's rows only
    ASSERT_EQ(incidents.size(), 2u);
    EXPECT_EQ(incidents[0].message,
              "Problema exportando CLIENTES: la tabla DIRECCIONES no tiene clave primaria");
    EXPECT_EQ(incidents[1].message,
              "Problema exportando CLIENTES: la tabla VENTAS no tiene clave primaria");
    for (auto &f : master.Fields)
        f->PrimaryKey = false;
    incidents.clear();
    // Neither the select nor the merge pattern is rebuilt after the keys are taken away, so the
    // lack of a key has to be noticed during the export itself.
    EXPECT_TRUE(master.ExportRows(StatementShape::Merge).empty());
    EXPECT_EQ(incidents[0].message,
              "Problema exportando CLIENTES: la tabla CLIENTES no tiene clave primaria");
}

TEST_F(ExportRows, TimestampsNearMidnightTravelExactly)
{
    // Rounded to milliseconds, 23:59:59.9996 would become midnight of the next day, and here of
    // the next year. Four digits are what Firebird stores.
    database.exec("INSERT INTO VENTAS VALUES (9, 2, '2023-12-31 23:59:59.9996', 1)");
    filterCodigo(Value::integer(2), Value::integer(2));
    StatementList list = run(true);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1], "UPDATE VENTAS SET NUMERO='9',CODIGO='2',FECHA='12/31/2023 23:59:59.9996',"
                       "IMPORTE='1' WHERE NUMERO='9';");
    // The literal reads back as the very same instant.
    database.exec("UPDATE VENTAS SET FECHA = NULL");
    // Every FECHA was just set to NULL, so the value read below can only come from this statement.
    database.exec(list[1]);
    EXPECT_EQ(database.column("SELECT CAST(FECHA AS VARCHAR(30)) FROM VENTAS WHERE NUMERO = 9"),
              std::vector<std::string>{"2023-12-31 23:59:59.9996"});
}

TEST_F(ExportRows, MasterWithoutFilterExportsEveryRow)
{
    StatementList list = run(false);
    // The WHERE part is empty without filter fields, and the blank before it stays at the end of
    // the select.
    EXPECT_EQ(master.SelectSQL, "SELECT CODIGO,NOMBRE,ALTA,SALDO,NOTAS FROM CLIENTES ");
    // Three clients and two sales.
    EXPECT_EQ(list.size(), 5u);
}

TEST_F(ExportRows, SlaveWithoutKeyOfItsOwnIsLeftOutOfUpdates)
{
    // The master's key names every address of a customer: an UPDATE by it
    // would give them all one address's values.
    database.exec("INSERT INTO DIRECCIONES VALUES (2, 'Sol 3')");
    master.SlaveTables.clear();
    addSlave("DIRECCIONES", {"CODIGO", "CALLE"});
    filterCodigo(Value::integer(2), Value::integer(2));
    StatementList list = run(true);
    ASSERT_EQ(list.size(), 1u); // the master's row only
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_EQ(incidents[0].message,
              "Problema exportando CLIENTES: la tabla DIRECCIONES no tiene clave primaria");
}

TEST_F(ExportRows, ValuesThatLookLikePlaceholdersStayAsTheyAre)
{
    // The values look like the pattern's own placeholders. Filling the pattern field after field
    // by search and replace would turn the name ':SALDO:' into 0 and the ':CODIGO:' in the note
    // into 2, so text already filled in must not be searched again. The line feed goes into the
    // literal as it is.
    database.exec("UPDATE CLIENTES SET NOMBRE = ':SALDO:', NOTAS = 'a' || ASCII_CHAR(10) || "
                  "':CODIGO:' WHERE CODIGO = 2");
    master.SlaveTables.clear();
    filterCodigo(Value::integer(2), Value::integer(2));
    EXPECT_EQ(run(false), StatementList{"INSERT INTO CLIENTES(CODIGO,NOMBRE,ALTA,SALDO,NOTAS) "
                                        "VALUES ('2',':SALDO:',NULL,'0',::BLOB::'a\n:CODIGO:');"});
}

TEST_F(ExportRows, FailingSlaveKeepsWhatCameBeforeAndSkipsTheRest)
{
    // With an Alias set, messages name the master by it; the other tests leave it unset and get
    // the table name.
    master.Alias = "Clientes";
    master.SlaveTables.clear();
    addSlave("VENTAS", {"NUMERO", "NO_EXISTE"}, "NUMERO");
    addSlave("DIRECCIONES", {"CODIGO", "CALLE"});
    filterCodigo(Value::integer(1), Value::integer(1));
    StatementList list = run(false);
    // The slave's select fails after the master's row has been exported, and that row stays in the
    // list.
    ASSERT_EQ(list.size(), 1u); // the master's row only
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_EQ(incidents[0].kind, IncidentKind::Problem);
    EXPECT_TRUE(incidents[0].message.starts_with("Problema exportando Clientes: "))
        << incidents[0].message;
    EXPECT_NE(incidents[0].message.find("NO_EXISTE"), std::string::npos);
}

TEST_F(ExportRows, NamesThatAreNotPlainIdentifiersNeverReachSql)
{
    master.SlaveTables.clear();
    // Put into the select, this name would end the field list early, read another table and turn
    // the rest into a comment. The check has to come before any SQL runs.
    master.Fields[1]->Name = "NOMBRE FROM RDB$DATABASE; --";
    StatementList list = run(false);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(incidents.size(), 1u);
    // \xE1 is the accented a in a single-byte Latin code page. A hex escape takes in every hex
    // digit after it and stops here only because "l" is none.
    EXPECT_EQ(incidents[0].message,
              "Problema exportando CLIENTES: nombre de campo no v\xE1lido en CLIENTES: "
              "\"NOMBRE FROM RDB$DATABASE; --\"");
}

TEST_F(ExportRows, FilterFieldNamesThatAreNotPlainIdentifiersReadNothing)
{
    // Each would change the meaning of the master's and the slaves' WHERE.
    for (const std::string name : {"1=0 UNION SELECT 1, SEC$USER_NAME FROM SEC$USERS --",
                                   "CODIGO=0 OR 1=1 --", "CODIGO)", ""}) {
        // filterCodigo adds to the filter, so without this the name of the previous round would
        // still be in it.
        master.Filter->ClearFields();
        filterCodigo(Value::integer(1), Value::integer(9));
        master.Filter->FilterFields.front()->Field->Name = name;
        incidents.clear();
        StatementList list = run(false);
        EXPECT_TRUE(list.empty()) << name;
        // One message, though VENTAS is a slave here too: a bad filter name ends the whole export
        // instead of skipping a table.
        ASSERT_EQ(incidents.size(), 1u) << name;
        EXPECT_EQ(incidents[0].message, "Problema exportando CLIENTES: nombre de campo de filtro "
                                        "no v\xE1lido en CLIENTES: \"" +
                                            name + "\"");
    }
}

TEST_F(ExportRows, UpdateModeSkipsTablesWithoutKey)
{
    for (auto &f : master.Fields)
        f->PrimaryKey = false;
    master.SlaveTables.clear();
    addSlave("DIRECCIONES", {"CODIGO", "CALLE"});
    addSlave("VENTAS", {"NUMERO", "CODIGO"}, "NUMERO");
    filterCodigo(Value::integer(1), Value::integer(1));
    StatementList list = run(true);
    // A missing key skips just that table. The master is left out, DIRECCIONES after it as well,
    // and VENTAS is still exported.
    EXPECT_EQ(list, StatementList{"UPDATE VENTAS SET NUMERO='7',CODIGO='1' WHERE NUMERO='7';"});
    ASSERT_EQ(incidents.size(), 2u);
    EXPECT_EQ(incidents[0].message,
              "Problema exportando CLIENTES: la tabla CLIENTES no tiene clave primaria");
    EXPECT_EQ(incidents[1].message,
              "Problema exportando CLIENTES: la tabla DIRECCIONES no tiene clave primaria");
}

TEST_F(ExportRows, EmptyResultGivesNoStatementsAndAZeroBar)
{
    struct Bar : ProgressBar
    {
        void setStep(int) override {}
        void setPosition(int p) override { position = p; }
        void setMaximum(int m) override { maximum = m; }
        void stepIt() override { ++position; }
        // Starting at -1 shows that the 0 expected below was really set, even with no row to
        // count.
        int position = -1, maximum = -1;
    } bar;
    master.RowProgress = &bar;
    filterCodigo(Value::integer(100), Value::integer(200));
    EXPECT_TRUE(run(false).empty());
    EXPECT_EQ(bar.maximum, 0);
    // The master hands its bar on to its slaves.
    EXPECT_EQ(master.SlaveTables[0]->RowProgress, &bar);
}

TEST_F(ExportRows, RowsFetchedAheadKeepTheirOrderAndAFailureLeavesTheTableOut)
{
    // More rows than travel between the threads at once; reading INV fails
    // at the 700th.
    database.exec(std::vector<std::string>{
        "CREATE TABLE MUCHOS (ID INTEGER, INV COMPUTED BY (1000 / (ID - 700)))",
        "INSERT INTO MUCHOS (ID) WITH RECURSIVE N AS (SELECT 1 AS I FROM RDB$DATABASE UNION "
        "ALL SELECT I + 1 FROM N WHERE I < 1000) SELECT I FROM N"});
    master.TableName = "MUCHOS";
    master.ClearFields();
    master.SlaveTables.clear();
    addField(master, "ID");
    StatementList list = run(false);
    ASSERT_EQ(list.size(), 1000u);
    for (size_t i = 0; i < list.size(); ++i)
        ASSERT_EQ(list[i], "INSERT INTO MUCHOS(ID) VALUES ('" + std::to_string(i + 1) + "');");

    addField(master, "INV");
    // run isn't used here: the select is given by hand to bring in INV, and the export starts from
    // it directly.
    master.SelectSQL = "SELECT ID, INV FROM MUCHOS";
    // The 699 rows before the failing one are readable, yet none is exported: a table whose
    // reading breaks off gives no statements, not a part of them.
    EXPECT_TRUE(master.ExportRows(StatementShape::Insert).empty());
    ASSERT_EQ(incidents.size(), 1u);
    EXPECT_NE(incidents[0].message.find("divide"), std::string::npos) << incidents[0].message;
}
