/*
 * Builds a throwaway database, drives the template builder window over it as a user would, and
 * saves pictures of that window, of filter field dialogs and of the about box. Control runs from
 * shootTemplateBuilder to makeDatabase, then buildTemplate, whose filter fields the first dialog
 * picture reuses. The tables have to exist before the window is constructed on the database. The
 * process's current directory is shared state, moved to a temporary folder for the duration and
 * put back at the end.
 */
#include "Shots.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "model/ExpFilter.h"
#include "ui/FAcercaDe.h"
#include "ui/FFilterField.h"
#include "ui/FMainTemplate.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

namespace shots {

namespace {

const char *const schema[] = {
    "CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(60), "
    "NIF CHAR(9), ALTA DATE, SALDO DOUBLE PRECISION, ACTIVO BOOLEAN, NOTAS BLOB SUB_TYPE TEXT)",
    "CREATE TABLE DIRECCIONES (CODIGO INTEGER NOT NULL, LINEA SMALLINT NOT NULL, "
    "CALLE VARCHAR(80), CIUDAD VARCHAR(40), PRIMARY KEY (CODIGO, LINEA))",
    "CREATE TABLE VENTAS (NUMERO INTEGER NOT NULL PRIMARY KEY, CODIGO INTEGER, FECHA TIMESTAMP, "
    "IMPORTE NUMERIC(15,2))",
    "CREATE TABLE FAMILIAS (FAMILIA INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40))",
    "CREATE TABLE ARTICULOS (ARTICULO VARCHAR(13) NOT NULL PRIMARY KEY, FAMILIA INTEGER, "
    "DESCRIPCION VARCHAR(60), PRECIO NUMERIC(15,2))",
    "CREATE TABLE TARIFAS (ARTICULO VARCHAR(13) NOT NULL, TARIFA SMALLINT NOT NULL, "
    "PRECIO NUMERIC(15,2), PRIMARY KEY (ARTICULO, TARIFA))",
    "CREATE TABLE MOVIMIENTOS_CAJA (FECHA TIMESTAMP, IMPORTE NUMERIC(15,2), CONCEPTO VARCHAR(40))",
    "CREATE TABLE PROVEEDORES (PROVEEDOR INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(60))",
};

// Each statement runs in a transaction of its own, so a failure in one table leaves the earlier
// ones committed. The table and column names here must match the texts that buildTemplate selects.
void makeDatabase(const std::string &name)
{
    dravel::db::Connection::createDatabase(name);
    dravel::db::Connection connection;
    connection.setDatabaseName(name);
    connection.open();
    for (const char *ddl : schema) {
        dravel::db::Transaction transaction(connection);
        dravel::db::Statement statement(transaction);
        statement.setSql(ddl);
        statement.execute();
        transaction.commit();
    }
}

// Replaces the selection with the items whose whole text matches. The Select flag adds to what is
// already selected, hence the clearing first; an empty list just clears. A text with no match is
// skipped silently, so a mistyped name shows up only later, through what the action did not do.
void selectOnly(QListWidget *list, const QStringList &texts)
{
    list->clearSelection();
    for (const QString &text : texts)
        for (QListWidgetItem *item : list->findItems(text, Qt::MatchExactly))
            list->setCurrentItem(item, QItemSelectionModel::Select);
}

// A template of two masters with slaves and filter fields, CLIENTES shown.
void buildTemplate(dravel::TFMainTemplate &window)
{
    using dravel::Value;
    auto &tpl = window.exportTemplate();
    // The actions take no arguments: the list selections are their input. Tables become masters
    // first, because the slave and filter steps below select a master by name.
    selectOnly(named<QListWidget>(window, "lbTables"), {"CLIENTES", "ARTICULOS"});
    window.runAction(named<QAction>(window, "acPasarTablaMaestra"));

    selectOnly(named<dravel::BuilderList>(window, "lbMasterTables"), {"ARTICULOS"});
    selectOnly(named<QListWidget>(window, "lbTables"), {"TARIFAS"});
    window.runAction(named<QAction>(window, "acPasarTablaEsclava"));
    selectOnly(named<dravel::BuilderList>(window, "lbFields"), {"FAMILIA"});
    window.runAction(named<QAction>(window, "acPasarCampoFiltro"));

    selectOnly(named<dravel::BuilderList>(window, "lbMasterTables"), {"CLIENTES"});
    selectOnly(named<QListWidget>(window, "lbTables"), {"DIRECCIONES", "VENTAS"});
    window.runAction(named<QAction>(window, "acPasarTablaEsclava"));
    // Selected again after the slave action, so the fields step does not depend on what that
    // action left selected.
    selectOnly(named<dravel::BuilderList>(window, "lbMasterTables"), {"CLIENTES"});
    selectOnly(named<dravel::BuilderList>(window, "lbFields"), {"CODIGO", "ALTA"});
    window.runAction(named<QAction>(window, "acPasarCampoFiltro"));

    auto &clientes = *tpl.MasterTables[static_cast<size_t>(tpl.IndexOfMaster("CLIENTES"))];
    // Guards the two indexed accesses below. CODIGO is expected at 0 and ALTA at 1.
    if (clientes.Filter->FilterFields.size() != 2)
        throw std::runtime_error("the filter fields of CLIENTES were not added");
    clientes.Alias = "Clientes";
    auto &codigo = *clientes.Filter->FilterFields[0];
    codigo.Alias = "Cliente";
    codigo.Min = Value::integer(1);
    codigo.Max = Value::integer(5000);
    auto &alta = *clientes.Filter->FilterFields[1];
    alta.Alias = "Fecha de alta";
    // Dates are day counts: 45291 - 44927 = 364, from the first to the last day of a 365-day year.
    alta.Min = Value::dateTime(44927); // 01/01/2023
    alta.Max = Value::dateTime(45291); // 31/12/2023

    named<QLineEdit>(window, "edName")->setText("Clientes y artículos");
    named<QLineEdit>(window, "edAuthor")->setText("Administración");
    window.runAction(named<QAction>(window, "acSave"));

    // Show CLIENTES with its key field selected, as after a click.
    selectOnly(named<dravel::BuilderList>(window, "lbMasterTables"), {"CLIENTES"});
    selectOnly(named<QListWidget>(window, "lbTables"), {});
    named<dravel::BuilderList>(window, "lbFields")->item(0)->setSelected(true);
    named<dravel::BuilderList>(window, "lbFields")->item(3)->setSelected(true);
    named<dravel::BuilderList>(window, "lbFields")->setFocus();
}

// The filter-field dialog with a date, a time and a date-time bound, each
// given as the template file writes it.
void shootBoundEditors(dravel::TFMainTemplate &window, const QString &folder)
{
    struct Bound
    {
        const char *name;
        uint8_t type;
        const char *min;
        const char *max;
        const char *file;
    };
    const Bound bounds[] = {
        {"ALTA", 9, "15/06/2023", "31/12/2023", "filter-field-date.png"},
        {"HORA", 10, "09:30:00", "14:45:30", "filter-field-time.png"},
        {"FECHA", 11, "15/06/2023 14:10:00", "16/06/2023 08:00:00", "filter-field-datetime.png"},
    };
    // Every pass builds a fresh field, not tied to the template or the database, so HORA needs no
    // column. The dialog is declared after the field it was given and is therefore destroyed
    // before it.
    for (const Bound &bound : bounds) {
        dravel::TFilterField field;
        field.Field->Name = bound.name;
        field.Field->Type = bound.type;
        field.Min = dravel::Value::text(bound.min);
        field.Max = dravel::Value::text(bound.max);
        dravel::TFFilterField dialog(&window, field);
        save(&dialog, folder, bound.file);
    }
}

} // namespace

void shootTemplateBuilder(const QString &folder)
{
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    // A relative folder is resolved against the earlier directory, since the current one has
    // already changed; an absolute one comes back unchanged.
    const QString absoluteFolder = QDir(previous).absoluteFilePath(folder);
    try {
        makeDatabase(work.filePath("pos.fdb").toStdString());
        dravel::TFMainTemplate window(work.filePath("pos.fdb").toStdString());
        window.show();
        buildTemplate(window);
        save(&window, absoluteFolder, "template-builder.png");

        auto &tpl = window.exportTemplate();
        auto &clientes = *tpl.MasterTables[static_cast<size_t>(tpl.IndexOfMaster("CLIENTES"))];
        dravel::TFFilterField dialog(&window, *clientes.Filter->FilterFields[0]);
        save(&dialog, absoluteFolder, "filter-field-dialog.png");
        shootBoundEditors(window, absoluteFolder);

        dravel::TFAcercaDe about(&window);
        save(&about, absoluteFolder, "builder-about.png");
    } catch (const std::exception &e) {
        // A failure is only reported: pictures already saved stay, the remaining ones are skipped
        // and the caller carries on.
        std::fprintf(stderr, "screenshots: template builder: %s\n", e.what());
    }
    // Runs once the window is gone and before the temporary folder is removed, so the process is
    // not left in a deleted directory.
    QDir::setCurrent(previous);
}

} // namespace shots
