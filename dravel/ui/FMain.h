#pragma once

#include "db/Connection.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "transfer/TableExporter.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QScrollArea;
class QSplitter;
class QToolButton;

namespace dravel {

class IncidentList;
class MainStatusBar;
class TExpMasterTable;

// The export/import window: the user ticks master tables of a template,
// enters their filter ranges, validates and exports the rows to a data file,
// or switches to import and runs a data file against the database. Every
// step is reported in the incident list. Closing it gives the modal result 2.
class TFMain : public QDialog
{
    Q_OBJECT
public:
    static constexpr int CancelResult = 2;

    // databaseName is the connection's database (a path or host:path);
    // templateFile the template to load. A missing template file is shown in
    // a message box and leaves the window empty; a template that does not
    // read throws dravel::Error. The window becomes the current one, the one
    // AddIncident writes to.
    TFMain(QWidget *owner, const std::string &databaseName, const std::string &templateFile);
    ~TFMain() override;

    std::unique_ptr<TTableExporter> Exporter;
    TExpMasterTable *CurrentMaster = nullptr;
    bool Validated = false;
    bool Busy = false;
    std::string TemplateFile;

    // The components, by the names they carry as object names too.
    QFrame *pnTitle;
    QLabel *lbTemplateName;
    QToolButton *btnValidate;
    QToolButton *btnExportar;
    QToolButton *dxButton1;
    QCheckBox *cbExportar;
    QCheckBox *cbImportar;
    QListWidget *lbMasterTables;
    QMenu *pmMasterTables;
    QCheckBox *cbUpdateTable;
    QFrame *GPanel2;
    QFrame *pnFilterTitle;
    QScrollArea *sbFiltro;
    QWidget *pnFieldNames;
    QSplitter *splitter;
    IncidentList *lvExportInfo;
    MainStatusBar *sbMain;

    QAction *acValidate;
    QAction *acDravel;
    QAction *acExit;
    QAction *acSelectAll;
    QAction *acDeselectAll;
    QAction *acSelecInvert;
    QAction *acCheckUpdateTable;

    db::Connection IBDatabase1;
    db::Transaction IBTransaction1;
    db::Query Query;
    db::Statement SQL;

    bool importMode() const;
    // The enable rules of every action; run whenever the event loop goes
    // idle and again before each action runs.
    void updateActions();
    void addIncident(const std::string &message, const TExpFilter *filter, IncidentKind kind);

    // Runs of the window; each reports its failure in the standard error box.
    void acValidateExecute();
    void acDravelExecute();
    void lbMasterTablesClick();

    // The filter area's editors, the minimum or maximum one of a field.
    QWidget *filterEditor(const std::string &fieldName, bool maximum) const;

    // The file the window's placement is kept in.
    static QString placementFile();

public slots:
    void done(int result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createComponents();
    QWidget *createTopArea();
    void createActions();
    void loadTemplate();
    void typeTemplateBounds();
    void fillMasterList();
    void storeFilterValues(bool removeEditors);
    void buildFilterEditors(TExpMasterTable &master);
    void lbMasterTablesClickCheck(int row, bool ticked);
    void setSelection(QAction *action, const std::function<bool(bool)> &selected);
    void reconnect(bool forImport);
    void endReadTransaction();
    void activeControlChange(QWidget *old, QWidget *now);
    void fitFilterArea();
    void restorePlacement();
    void savePlacement();
    // Runs `body`; a failure is shown in the standard error box.
    void guarded(const std::function<void()> &body);

    bool m_placed = false;
    bool m_rebuilding = false; // the filter area is being rebuilt
    bool m_rowChangedByPress = false; // the last mouse press changed the master
};

// Writes an incident to the current export/import window; nothing when
// there is none.
void AddIncident(const std::string &message, const TExpFilter *filter, IncidentKind kind);

// The current export/import window: the last one created and not yet gone.
TFMain *currentMainForm();

} // namespace dravel
