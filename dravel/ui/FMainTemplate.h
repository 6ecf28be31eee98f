#pragma once

#include "BuilderDrag.h"
#include "db/Connection.h"
#include "db/TableSchema.h"
#include "model/ExportTemplate.h"

#include <QDialog>
#include <QListWidget>
#include <QTreeWidget>

#include <functional>
#include <string>

class QAction;
class QGroupBox;
class QLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QStatusBar;

namespace dravel {

using BuilderList = BuilderDragView<QListWidget>;
using FilterFieldView = BuilderDragView<QTreeWidget>;

// The window in which a user makes a template: master tables taken from the
// database's tables, the slave tables of each master, the filter fields of
// each master, and the template's name, author and file. Owns its template,
// its connection and the schema dataset it lends to the template's database
// link.
//
// The master whose content the slave, field and filter views show is the
// current master: the focused master entry when it is selected, else the
// first selected one; none without a selection, and then those views are
// emptied. The slave and filter commands work on it alone.
class TFMainTemplate : public QDialog
{
    Q_OBJECT
public:
    // Connects to databasePath (a path or host:path) as the user named by
    // ISC_USER (default "SYSDBA") with the password of ISC_PASSWORD, and
    // lists its tables. Throws dravel::Error when the connection cannot be
    // opened or the tables cannot be listed.
    explicit TFMainTemplate(const std::string &databasePath, QWidget *parent = nullptr);
    ~TFMainTemplate() override;

    // "RutaBDExport" of the host's "export.ini"; the environment variable
    // DRAVEL_DATABASE, when set, takes its place.
    static std::string configuredDatabasePath();
    // The window the library's entry point showed last, while it exists.
    static TFMainTemplate *current();
    static void setCurrent(TFMainTemplate *window);

    TExportTemplate &exportTemplate() { return m_template; }
    db::Connection &connection() { return m_connection; }
    // See the class comment; nullptr when no master is selected.
    TExpMasterTable *currentMaster() const;

    // Evaluates every action's enable rule; runs when the event loop goes
    // idle and before every action.
    void updateActions();
    // Runs an action as keys, double clicks and drops do: only when its rule
    // holds now. Whether it ran.
    bool runAction(QAction *action);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    // The window's parts, each built by its own function; createControls
    // lays them out.
    void createControls();
    void createMenu();
    QGroupBox *createTemplateBox();
    QLayout *createTableLists();
    QLayout *createMasterLine();
    QLayout *createFieldLists();
    void createFilterFieldView();
    void createStatusBar();
    QString dragToken() const;
    void connectViews();

    // Template content.
    void acPasarTablaMaestraExecute();
    void acQuitarTablaMaestraExecute();
    void acPasarTablaEsclavaExecute();
    void acQuitarTablaEsclavaExecute();
    void acPasarCampoFiltroExecute();
    void acQuitarCampoFiltroExecute();
    void acEditFilterFieldExecute();
    void acAcercaDeExecute();
    void moveMaster(int from, int to);
    void moveFilterField(int from, int to);
    bool dropOnMasters(const QString &kind, QPoint pos) const;
    bool dropOnFilterFields(const QString &kind, QPoint pos);
    void droppedOnFilterFields(const QString &kind, QPoint pos);

    // File commands.
    void acNewTemplateExecute();
    void acLoadExecute();
    void acSaveExecute();
    void acSaveAsExecute();
    void acExitExecute();
    // Yes, No or Cancel to saving the changes.
    int askToSave(const QString &caption, const QString &text);
    void refreshTemplate();
    void updateStatusBar();

    // Views.
    void showDatabaseTable(int row);
    void showCurrentMaster();
    void showSlave(int row);
    void fillFields(const TExpTable *table, bool fromDatabase);
    void fillMasterList();
    void fillSlaveList();
    void fillFilterFields();
    // Loads a listed table's fields when it has none, under the wait cursor.
    void ensureFields(TExpTable &table);

    QAction *makeAction(const char *name, const QString &caption, const char *category, int image,
                        void (TFMainTemplate::*execute)());
    // Shows a failure of an action in the standard error box.
    void guarded(const std::function<void()> &work);

    // Controls, named as the window's designers know them; they carry the
    // names as object names too, by which tools and tests find them.
    QLineEdit *edName = nullptr;
    QLineEdit *edAuthor = nullptr;
    QLineEdit *edDestFile = nullptr;
    QListWidget *lbTables = nullptr;
    BuilderList *lbMasterTables = nullptr;
    QListWidget *lbSlaveTables = nullptr;
    BuilderList *lbFields = nullptr;
    QLabel *lbMasterTable = nullptr;
    QLineEdit *edAlias = nullptr;
    FilterFieldView *lvFilterFields = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *statusName = nullptr;
    QLabel *statusFile = nullptr;
    QMenuBar *MainMenu = nullptr;
    QMenu *pmFields = nullptr;
    QMenu *pmFilterFields = nullptr;

    QAction *acNewTemplate = nullptr;
    QAction *acSave = nullptr;
    QAction *acSaveAs = nullptr;
    QAction *acLoad = nullptr;
    QAction *acExit = nullptr;
    QAction *acPasarTablaMaestra = nullptr;
    QAction *acQuitarTablaMaestra = nullptr;
    QAction *acPasarTablaEsclava = nullptr;
    QAction *acQuitarTablaEsclava = nullptr;
    QAction *acPasarCampoFiltro = nullptr;
    QAction *acQuitarCampoFiltro = nullptr;
    QAction *acEditFilterField = nullptr;
    QAction *acAcercaDe = nullptr;

    TExportTemplate m_template;
    db::Connection m_connection;
    db::TableSchema m_schema;
    const TExpTable *m_fieldsTable = nullptr; // whose fields lbFields shows
    bool m_fieldsFromDatabase = false;
    // Set by "Nueva Plantilla" until the template is first saved or another
    // is opened.
    bool m_askBeforeReplacing = false;
};

} // namespace dravel
