/*
 * Checks what a live Firebird database yields when its schema is read into a template's objects:
 * first the list of tables, then each table's fields with a type code and a primary-key mark. The
 * fixture builds a temporary database from one list of DDL statements and wires the template to
 * it, and a bool parameter runs the same tests on the embedded engine and on the private server.
 * Tables are listed first and their fields loaded afterwards, either on request or together with
 * the listing. The plain tests at the end need less: one an empty database, the other no database
 * at all.
 */
#include "support/TempDatabase.h"

#include "db/Error.h"
#include "db/FieldType.h"
#include "db/TableSchema.h"
#include "model/ExportTemplate.h"

#include <gtest/gtest.h>

using namespace dravel;

namespace {

// The statements run in order, so the index and the view come after their tables. LINEAS declares
// its key as (LINEA, PEDIDO), the reverse of its column order; SIN_CLAVE has a unique and an
// ordinary index but no primary key; the quoted "Mixed" and "codigo" keep their letter case.
const std::initializer_list<std::string> schema = {
    "CREATE TABLE TIPOS (C_SMALL SMALLINT NOT NULL PRIMARY KEY, C_INT INTEGER, C_BIG BIGINT, "
    "C_N42 NUMERIC(4,2), C_N92 NUMERIC(9,2), C_N95 NUMERIC(9,5), C_N184 NUMERIC(18,4), "
    "C_N186 NUMERIC(18,6), C_FLOAT FLOAT, C_DOUBLE DOUBLE PRECISION, C_CHAR CHAR(5), "
    "C_VARCHAR VARCHAR(20), C_OCT CHAR(4) CHARACTER SET OCTETS, "
    "C_VOCT VARCHAR(4) CHARACTER SET OCTETS, C_DATE DATE, C_TIME TIME, C_STAMP TIMESTAMP, "
    "C_BOOL BOOLEAN, C_MEMO BLOB SUB_TYPE TEXT, C_BLOB BLOB SUB_TYPE BINARY, C_ARRAY INTEGER[3], "
    "C_N40 NUMERIC(4,0), C_D30 DECIMAL(3,0), C_N90 NUMERIC(9,0), C_N180 DECIMAL(18,0))",
    "CREATE TABLE LINEAS (PEDIDO INTEGER NOT NULL, LINEA INTEGER NOT NULL, CODIGO VARCHAR(10), "
    "CONSTRAINT PK_LINEAS PRIMARY KEY (LINEA, PEDIDO))",
    "CREATE TABLE SIN_CLAVE (A INTEGER, B INTEGER UNIQUE)",
    "CREATE INDEX IX_SIN_CLAVE ON SIN_CLAVE (A)",
    "CREATE VIEW V_TIPOS AS SELECT C_INT FROM TIPOS",
    "CREATE TABLE \"Mixed\" (\"codigo\" INTEGER NOT NULL PRIMARY KEY)",
};

// A plain copy of the three attributes under test. With the defaulted comparison whole vectors can
// be compared, so a missing, extra or misplaced column fails a test as well as a wrong type.
struct Column
{
    std::string name;
    int type;
    bool key;
    bool operator==(const Column &) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it when a comparison of
// columns fails; without it the elements would be printed as raw bytes.
void PrintTo(const Column &c, std::ostream *out)
{
    *out << c.name << ":" << c.type << (c.key ? ":PK" : "");
}

class SchemaReading : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the null pointers of a skipped
        // fixture are not touched. The embedded variant does not ask for the server.
        if (GetParam() && test::serverAddress().empty())
            GTEST_SKIP() << "no private server (DRAVEL_TEST_SERVER)";
        database = std::make_unique<test::TempDatabase>(schema, GetParam());
        schemaTable = std::make_unique<db::TableSchema>(database->connection());
        tpl.Database->IBDatabase = &database->connection();
        tpl.Database->SchemaTable = schemaTable.get();
    }

    // Lists the tables without fields, looks the name up and takes the table at the same index, as
    // TableNames and Tables run in parallel. The name has to match in letter case too. The fields
    // come back in the order LoadFields left them.
    std::vector<Column> columnsOf(const std::string &table)
    {
        tpl.Database->LoadTables(false);
        auto &names = tpl.Database->TableNames;
        auto it = std::find(names.begin(), names.end(), table);
        EXPECT_NE(it, names.end()) << table;
        TExpTable &t = *tpl.Database->Tables[static_cast<size_t>(it - names.begin())];
        t.LoadFields();
        std::vector<Column> columns;
        for (const auto &f : t.Fields) {
            EXPECT_EQ(f->Table, &t);
            columns.push_back({f->Name, f->Type, f->PrimaryKey});
        }
        return columns;
    }

    // Declaration order matters: members are destroyed in reverse, so the template goes first,
    // then the schema reader it points to, and last the database whose connection both use.
    std::unique_ptr<test::TempDatabase> database;
    std::unique_ptr<db::TableSchema> schemaTable;
    TExportTemplate tpl;
};

} // namespace

TEST_P(SchemaReading, ListsUserTablesSortedWithoutViews)
{
    EXPECT_EQ(tpl.Database->LoadTables(false), 4);
    EXPECT_EQ(tpl.Database->TableNames,
              (std::vector<std::string>{"LINEAS", "Mixed", "SIN_CLAVE", "TIPOS"}));
    // Stops the test here on a wrong size, because the loop below indexes up to 3.
    ASSERT_EQ(tpl.Database->Tables.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tpl.Database->Tables[i]->TableName, tpl.Database->TableNames[i]);
        EXPECT_EQ(tpl.Database->Tables[i]->Database, tpl.Database.get());
        EXPECT_TRUE(tpl.Database->Tables[i]->Fields.empty());
    }
    // A second listing replaces the first one's objects.
    EXPECT_EQ(tpl.Database->LoadTables(true), 4);
    EXPECT_EQ(tpl.Database->Tables.size(), 4u);
    // With true the fields are loaded along with the listing, whereas the first call left them
    // empty.
    EXPECT_FALSE(tpl.Database->Tables[0]->Fields.empty());
}

// For fixed-point columns with decimals the scale decides, not the precision: NUMERIC(18,4) is
// ftBCD in spite of its 18 digits, while NUMERIC(9,5), with a fifth decimal, becomes ftFMTBcd.
TEST_P(SchemaReading, GivesEachColumnTypeItsCode)
{
    std::vector<Column> expected = {
        {"C_SMALL", ftSmallint, true},
        {"C_INT", ftInteger, false},
        {"C_BIG", ftLargeint, false},
        {"C_N42", ftBCD, false},
        {"C_N92", ftBCD, false},
        {"C_N95", ftFMTBcd, false},
        {"C_N184", ftBCD, false},
        {"C_N186", ftFMTBcd, false},
        {"C_FLOAT", ftFloat, false},
        {"C_DOUBLE", ftFloat, false},
        {"C_CHAR", ftWideString, false},
        {"C_VARCHAR", ftWideString, false},
        {"C_OCT", ftBytes, false},
        {"C_VOCT", ftVarBytes, false},
        {"C_DATE", ftDate, false},
        {"C_TIME", ftTime, false},
        {"C_STAMP", ftDateTime, false},
        {"C_BOOL", ftBoolean, false},
        {"C_MEMO", ftWideMemo, false},
        {"C_BLOB", ftBlob, false},
        {"C_ARRAY", ftUnknown, false},
        // Stored as SMALLINT, a NUMERIC is told by its sub-type, whatever
        // its scale; wider storage (DECIMAL(3,0) is an INTEGER) keeps the
        // integer's code.
        {"C_N40", ftBCD, false},
        {"C_D30", ftInteger, false},
        {"C_N90", ftInteger, false},
        {"C_N180", ftLargeint, false},
    };
    EXPECT_EQ(columnsOf("TIPOS"), expected);
}

TEST_P(SchemaReading, FlagsEveryColumnOfThePrimaryKeyOnly)
{
    // Both key columns are flagged and stay in column order, PEDIDO before LINEA, although the
    // constraint names them the other way round.
    EXPECT_EQ(columnsOf("LINEAS"), (std::vector<Column>{{"PEDIDO", ftInteger, true},
                                                        {"LINEA", ftInteger, true},
                                                        {"CODIGO", ftWideString, false}}));
    // Unique and ordinary indexes flag nothing.
    EXPECT_EQ(columnsOf("SIN_CLAVE"),
              (std::vector<Column>{{"A", ftInteger, false}, {"B", ftInteger, false}}));
    EXPECT_EQ(columnsOf("Mixed"), (std::vector<Column>{{"codigo", ftInteger, true}}));
}

// The key lookup ignores letter case but the column lookup does not, so "pedido" ends up flagged
// as key and still without a type. The table has no Database here: SchemaTable alone is enough for
// a refresh.
TEST_P(SchemaReading, RefreshesOneFieldAndMatchesKeysWithoutCase)
{
    TExpTable table;
    table.TableName = "LINEAS";
    table.SchemaTable = schemaTable.get();
    TTableField f;
    f.Name = "pedido"; // differs from the key column only in letter case
    f.Table = &table;
    f.RefreshFromDatabase();
    EXPECT_TRUE(f.PrimaryKey);
    EXPECT_EQ(f.Type, ftUnknown); // no column of exactly that name
    EXPECT_FALSE(schemaTable->isOpen());

    table.TableName = "NO_EXISTE";
    EXPECT_THROW(f.RefreshFromDatabase(), Error);
    // The shared reader must be closed after the exception too, or the next use would find it open
    // on the failed table.
    EXPECT_FALSE(schemaTable->isOpen());
}

// TIPOS exists and the reader is set, yet without a Database link loading leaves the list empty
// and does not throw.
TEST_P(SchemaReading, TablesWithoutDatabaseLinkLoadNoFields)
{
    TExpMasterTable master;
    master.TableName = "TIPOS";
    master.SchemaTable = schemaTable.get();
    master.LoadFields();
    EXPECT_TRUE(master.Fields.empty());
}

INSTANTIATE_TEST_SUITE_P(, SchemaReading, testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Server" : "Embedded"; });

// The system tables of a fresh database do not count as user tables, so the listing is empty and
// gives 0 rather than an error.
TEST(SchemaReadingEmpty, EmptyDatabaseListsNothing)
{
    test::TempDatabase database;
    db::TableSchema schemaTable(database.connection());
    TExportTemplate tpl;
    tpl.Database->IBDatabase = &database.connection();
    tpl.Database->SchemaTable = &schemaTable;
    EXPECT_EQ(tpl.Database->LoadTables(false), 0);
    EXPECT_TRUE(tpl.Database->TableNames.empty());
    EXPECT_TRUE(tpl.Database->Tables.empty());
}

// Firebird 4's column types, as the system tables describe them (type,
// sub-type, scale): on a 3.0 engine too, since no column is needed.
TEST(SchemaReadingTypes, Firebird4TypesGetTheirCodes)
{
    struct Case
    {
        int fieldType;
        int subType;
        // Negative, as Firebird stores it: NUMERIC(38,4) has scale -4.
        int scale;
        uint8_t code;
    };
    const Case cases[] = {
        {26, 0, 0, ftFMTBcd},          // INT128
        {26, 1, -4, ftFMTBcd},         // NUMERIC(38,4)
        {26, 2, 0, ftFMTBcd},          // DECIMAL(19,0)
        {24, 0, 0, ftFMTBcd},          // DECFLOAT(16)
        {25, 0, 0, ftFMTBcd},          // DECFLOAT(34)
        {28, 0, 0, ftTimeStampOffset}, // TIME WITH TIME ZONE
        {29, 0, 0, ftTimeStampOffset}, // TIMESTAMP WITH TIME ZONE
        {16, 1, -4, ftBCD},            // NUMERIC(18,4), as before
    };
    // The function is static and works from the numbers alone, so no connection is opened.
    for (const Case &c : cases)
        EXPECT_EQ(db::TableSchema::typeCode(c.fieldType, c.subType, c.scale, 0, false, 3), c.code)
            << c.fieldType << " " << c.scale;
}
