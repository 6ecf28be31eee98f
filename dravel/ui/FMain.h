#pragma once

#include "db/Connection.h"
#include "db/Query.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "transfer/TableExporter.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLayout;
class QListWidget;
class QMenu;
class QSplitter;
class QTimer;
class QToolButton;

namespace dravel {

class FilterArea;
class IncidentList;
class MainStatusBar;
class TExpMasterTable;
class TFilterField;
struct WindowRun;

// The export/import window: the user ticks master tables of a template,
// enters their filter ranges, validates and exports the rows to a data file,
// or switches to import and runs a data file against the database. Every
// step is reported in the incident list. Closing it gives the modal result 2.
//
// Its widgets and actions carry their names as object names; that is how
// tools and tests reach them. The filter area is its own class
// (FilterArea.h); the runs are in FMainRun.cpp, the placement between
// sessions in FMainPlacement.cpp.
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

    // The enable rules of every action; run whenever the event loop goes
    // idle and again before each action runs.
    void updateActions();
    // Whether an export or import is under way.
    bool running() const { return Busy; }

    // The file the window's placement is kept in.
    static QString placementFile();

    // Compresses the connection's traffic from the next run on (each run
    // reopens the connection).
    void setWireCompression(bool on) { IBDatabase1.setWireCompression(on); }

public slots:
    void done(int result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend void AddIncident(const std::string &message, const TExpFilter *filter,
                            IncidentKind kind);

    // Building the window (FMain.cpp).
    void createComponents();
    QWidget *createTopArea();
    QLayout *createButtonRow(QWidget *area);
    QLayout *createUpdateRow(QWidget *area);
    QListWidget *createMasterList(QWidget *area);
    void createActions();

    // The template and its master list (FMain.cpp).
    void loadTemplate();
    void typeTemplateBounds();
    void fillMasterList();
    void lbMasterTablesClick();
    void lbMasterTablesClickCheck(int row, bool ticked);
    void storeFilterValues(bool removeEditors);
    void setSelection(QAction *action, const std::function<bool(bool)> &selected);
    void acValidateExecute();
    // Throws dravel::Error, in Spanish, for a bound of a ticked master that
    // does not read or a range whose minimum lies above its maximum.
    void checkFilterBounds();
    void focusEditor(const TExpMasterTable &master, const TFilterField &field, bool maximum);
    void activeControlChange(QWidget *old, QWidget *now);
    void fitFilterArea();
    bool importMode() const;
    void addIncident(const std::string &message, const TExpFilter *filter, IncidentKind kind);
    // Runs `body`; a failure is shown in the standard error box.
    void guarded(const std::function<void()> &body);

    // The runs (FMainRun.cpp). Closing the window during a run cancels it
    // and closes the window once it has ended; destroying the window
    // cancels it and waits for its end, going on with the events.
    void acDravelExecute();
    void runEnded();
    void cancelRun();
    void endRunBeforeLeaving();
    void reconnect(bool forImport);
    void endReadTransaction();

    // The window's placement between sessions (FMainPlacement.cpp).
    void restorePlacement();
    void savePlacement();
    static constexpr int defaultHeight = 600;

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
    FilterArea *filterArea; // pnFilterTitle, GPanel2, sbFiltro and pnFieldNames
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

    std::unique_ptr<WindowRun> m_run; // the run under way
    QTimer *m_progress;               // shows the run's progress while it lasts
    std::optional<int> m_closeResult; // asked to close during the run
    bool m_leaving = false;           // being destroyed: no more boxes

    bool m_placed = false;
    bool m_rebuilding = false;        // the filter area is being rebuilt
    bool m_rowChangedByPress = false; // the last mouse press changed the master
};

// Writes an incident to the current export/import window, the last one
// created and not yet gone; nothing when there is none.
void AddIncident(const std::string &message, const TExpFilter *filter, IncidentKind kind);

} // namespace dravel
