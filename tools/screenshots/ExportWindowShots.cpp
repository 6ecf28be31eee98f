// The export/import window after a validation, after an export and after
// an import with a failing row, on a small embedded database made for the
// pictures.
#include "Shots.h"

#include "db/CodePage.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "model/ExportTemplate.h"
#include "ui/FMain.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace shots {

namespace {

// The window's run works on a thread of its own; the picture shows its end.
void waitForTheRun(dravel::TFMain &window)
{
    // WaitForMoreEvents sleeps until an event arrives, so running() is tested again after each
    // batch instead of in a busy loop.
    while (window.running())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    window.updateActions();
}

using namespace dravel;

// Answers the export's save dialog and the import's open dialog with fixed
// files; no other dialog is expected.
class AnsweringPrompts : public DialogPrompts
{
public:
    AnsweringPrompts(QString file, QString importFile)
        : m_file(std::move(file)), m_importFile(std::move(importFile))
    {
    }
    QString saveFileName(QWidget *, const FileDialog &) override { return m_file; }
    QString openFileName(QWidget *, const FileDialog &) override { return m_importFile; }
    // Printing instead of opening a message box keeps the program going: nobody is there to close
    // a modal dialog.
    void error(QWidget *, const QString &text) override
    {
        std::fprintf(stderr, "screenshots: %s\n", qPrintable(text));
    }

private:
    QString m_file;
    QString m_importFile;
};

// Leaves three tables and no PEDIDOS, which the import's second row counts on. Exceptions pass
// through to the handler in shootExportWindow.
void createDatabase(const std::string &name)
{
    db::Connection::createDatabase(name);
    db::Connection connection;
    connection.setDatabaseName(name);
    connection.open();
    const char *statements[] = {
        "CREATE TABLE CLIENTES (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40), "
        "ALTA DATE)",
        "CREATE TABLE VENTAS (NUMERO INTEGER NOT NULL PRIMARY KEY, CODIGO INTEGER, "
        "FECHA TIMESTAMP, IMPORTE DOUBLE PRECISION)",
        "CREATE TABLE ARTICULOS (REFERENCIA VARCHAR(20) NOT NULL PRIMARY KEY, "
        "DESCRIPCION VARCHAR(60))",
        "INSERT INTO CLIENTES VALUES (1, 'Ana Muñoz', '2021-03-15')",
        "INSERT INTO CLIENTES VALUES (2, 'Luis Pérez', '2022-07-01')",
        "INSERT INTO CLIENTES VALUES (3, 'Eva Díaz', '2023-11-20')",
        "INSERT INTO VENTAS VALUES (100, 1, '2024-01-10 10:30:00', 25.5)",
        "INSERT INTO VENTAS VALUES (101, 2, '2024-02-03 18:05:00', 12.0)",
        "INSERT INTO ARTICULOS VALUES ('A-1', 'Café molido')",
    };
    for (const char *sql : statements) {
        // One transaction per statement, so a table is committed before the first INSERT that uses
        // it. The statement is declared after its transaction and is therefore destroyed before
        // it.
        db::Transaction transaction(connection);
        db::Statement statement(transaction);
        // The literals are UTF-8 but the text goes in as Windows-1252: the ñ of Muñoz shrinks from
        // two bytes (C3 B1) to one (F1).
        statement.setSql(utf8ToWin1252(sql));
        statement.execute();
        transaction.commit();
    }
    connection.close();
}

// The type code has to fit the column made in createDatabase: writeTemplate passes 3 for INTEGER,
// 24 for VARCHAR, 9 for DATE, 11 for TIMESTAMP and 6 for DOUBLE PRECISION.
std::unique_ptr<TTableField> field(const char *name, uint8_t type, bool key = false)
{
    auto f = std::make_unique<TTableField>();
    f->Name = name;
    f->Type = type;
    f->PrimaryKey = key;
    return f;
}

// Builds a second TTableField for the column instead of sharing the one in master.Fields, as each
// is held by its own unique_ptr. master.Filter must already exist, since it is dereferenced here.
void addFilterField(TExpMasterTable &master, const char *name, uint8_t type, const char *alias,
                    const char *min, const char *max)
{
    auto filterField = std::make_unique<TFilterField>();
    filterField->Field = field(name, type);
    filterField->Alias = utf8ToWin1252(alias);
    // Bounds are given as text whatever the column's type, and dates are written day first, unlike
    // the year-first dates in the INSERT statements.
    filterField->Min = Value::text(min);
    filterField->Max = Value::text(max);
    // The link back to the filter is set before the push_back, because filterField is null once it
    // has been moved.
    filterField->Filter = master.Filter.get();
    master.Filter->FilterFields.push_back(std::move(filterField));
}

std::unique_ptr<TExpMasterTable> master(const char *table, const char *alias)
{
    auto m = std::make_unique<TExpMasterTable>();
    m->TableName = table;
    m->Alias = utf8ToWin1252(alias);
    return m;
}

// shootExportWindow picks tables by their row in the window's list, so keep the order of the
// tables here in step with it.
void writeTemplate(const std::string &path)
{
    TExportTemplate tpl;
    tpl.Name = utf8ToWin1252("Traspaso de clientes y ventas");
    tpl.Author = "Oficina";
    auto clientes = master("CLIENTES", "Clientes");
    clientes->Fields.push_back(field("CODIGO", 3, true));
    clientes->Fields.push_back(field("NOMBRE", 24));
    clientes->Fields.push_back(field("ALTA", 9));
    // Clients 1 (2021-03-15) and 2 (2022-07-01) lie inside both ranges; client 3 (2023-11-20) lies
    // outside both.
    addFilterField(*clientes, "CODIGO", 3, "Código", "1", "2");
    addFilterField(*clientes, "ALTA", 9, "Fecha de alta", "01/01/2021", "31/12/2022");
    auto ventas = master("VENTAS", "Ventas");
    ventas->Fields.push_back(field("NUMERO", 3, true));
    ventas->Fields.push_back(field("CODIGO", 3));
    ventas->Fields.push_back(field("FECHA", 11));
    ventas->Fields.push_back(field("IMPORTE", 6));
    addFilterField(*ventas, "FECHA", 11, "Fecha", "01/01/2024 00:00", "31/03/2024 23:59");
    auto articulos = master("ARTICULOS", "");
    articulos->Fields.push_back(field("REFERENCIA", 24, true));
    articulos->Fields.push_back(field("DESCRIPCION", 24));
    tpl.MasterTables.push_back(std::move(clientes));
    tpl.MasterTables.push_back(std::move(ventas));
    tpl.MasterTables.push_back(std::move(articulos));
    // Save() takes no path, so FileName has to be set first.
    tpl.FileName = path;
    tpl.Save();
}

} // namespace

// Takes one window through validation, export and import in turn, so each picture builds on the
// state before it. An exception is reported and skips the pictures still to come.
void shootExportWindow(const QString &folder)
{
    // Declared outside the try block so that the folder outlives the window and its database; it
    // is deleted with its contents on return.
    QTemporaryDir work;
    // The window keeps its placement in the user's folder: not the pictures'.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", work.path().toLocal8Bit());
    const std::string database = work.filePath("ventas.fdb").toStdString();
    const std::string templateFile = work.filePath("clientes.vmt").toStdString();
    try {
        createDatabase(database);
        writeTemplate(templateFile);
        // Two rows for the import, the second for a table this database
        // lacks: the picture shows its error row.
        const QString importFile = work.filePath("pedidos.vmd");
        {
            // The inner block closes the file, and so flushes it, before the window can read it.
            QFile data(importFile);
            data.open(QIODevice::WriteOnly);
            // Code 4 is free, as createDatabase uses 1 to 3, so the first row does not clash with
            // an existing key.
            data.write("INSERT INTO CLIENTES (CODIGO, NOMBRE) VALUES ('4', 'Sol');\r\n"
                       "INSERT INTO PEDIDOS (NUMERO) VALUES ('7');\r\n");
        }
        // Declared before the window, so it is destroyed after it.
        AnsweringPrompts answers(work.filePath("clientes_2024.vmd"), importFile);
        setPrompts(&answers);

        TFMain window(nullptr, database, templateFile);
        window.show();
        QApplication::processEvents();
        named<QListWidget>(window, "lbMasterTables")->item(0)->setCheckState(Qt::Checked);
        named<QListWidget>(window, "lbMasterTables")->item(1)->setCheckState(Qt::Checked);
        named<QListWidget>(window, "lbMasterTables")->setCurrentRow(0);
        window.updateActions();
        named<QAction>(window, "acValidate")->trigger();
        // No wait is needed here, unlike after the two runs below: the picture shows what
        // trigger() has done by the time it returns.
        window.updateActions();
        save(&window, folder, "export-window-validated.png");

        named<QAction>(window, "acDravel")->trigger();
        waitForTheRun(window);
        save(&window, folder, "export-window-exported.png");

        // The import writes its error log in the current folder.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(work.path());
        // click() acts as a user would and emits clicked(), which setChecked() does not. The same
        // acDravel action then runs the import instead of the export.
        named<QCheckBox>(window, "cbImportar")->click();
        window.updateActions();
        named<QAction>(window, "acDravel")->trigger();
        waitForTheRun(window);
        // Must come before save(): a relative output folder such as the default "docs" would
        // otherwise be looked up inside the temporary folder.
        QDir::setCurrent(previous);
        save(&window, folder, "export-window-imported.png");
        window.close();
        setPrompts(nullptr);
    } catch (const std::exception &failure) {
        // The locals of the try block are already gone here, answers among them, so the prompts
        // must not go on pointing at it.
        setPrompts(nullptr);
        std::fprintf(stderr, "screenshots: %s\n", failure.what());
    }
    // qgetenv gives an empty array for an unset variable and for an empty one, so both end up
    // unset.
    if (config.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", config);
}

} // namespace shots
