/*
 * Runs the export and import window: it loads a template, lets the user tick master tables and
 * type filter bounds, and validates them before an export. Exporter owns the template; the list
 * rows are indexes into its MasterTables, and CurrentMaster points at the one whose editors are
 * shown. Typed bounds live in the filter area until storeFilterValues() puts them in the template,
 * so code that needs them stores first. Validated opens the export, and editing a filter, ticking
 * a row or choosing a master clears it. Busy holds back the controls and turns closing into a
 * cancel.
 */
#include "FMain.h"

#include "db/Error.h"
#include "EditColours.h"
#include "FilterArea.h"
#include "FilterEditors.h"
#include "FMainLook.h"
#include "Icons.h"
#include "IncidentList.h"
#include "MainStatusBar.h"
#include "model/ExportTemplate.h"
#include "model/ValueText.h"
#include "Prompts.h"
#include "Win1252Text.h"
#include "WindowRun.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace dravel {

using namespace mainlook;

namespace {

// The window that AddIncident() writes to. The latest one constructed takes the place, and
// QPointer turns null by itself when that window is destroyed.
QPointer<TFMain> currentWindow;

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QToolButton *actionButton(const char *name, QAction *action, QWidget *parent)
{
    auto button = new QToolButton(parent);
    button->setObjectName(name);
    // The button follows the action's text, icon, tooltip and enabled state from here on, so
    // updateActions() need not touch the buttons.
    button->setDefaultAction(action);
    button->setIconSize(QSize(22, 22));
    button->setToolButtonStyle(action->text().isEmpty() ? Qt::ToolButtonIconOnly
                                                        : Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // Clicking takes the focus, so that leaving the filter area stores what
    // was typed before the action runs.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

TFMain::TFMain(QWidget *owner, const std::string &databaseName, const std::string &templateFile)
    : QDialog(owner), TemplateFile(templateFile), IBTransaction1(IBDatabase1),
      Query(IBTransaction1), SQL(IBTransaction1)
{
    setObjectName("FMain");
    setWindowTitle(QStringLiteral("Exportación Datos Firebird"));
    setWindowIcon(icons::window());
    setFixedWidth(600);
    setMinimumHeight(550);
    resize(600, defaultHeight);
    IBDatabase1.setDatabaseName(databaseName);

    // The actions come first: the tool buttons take them as default actions and createUpdateRow()
    // copies the tooltip of acCheckUpdateTable.
    createActions();
    createComponents();

    // Made after the components, because it is given the status bar and its two progress bars.
    // Until this line Exporter is null, so nothing earlier in the constructor may reach
    // updateActions() or the master list's handlers.
    Exporter = std::make_unique<TTableExporter>();
    Exporter->ProcessBar = sbMain->pbProcessIE;
    Exporter->TableBar = sbMain->pbTableProcess;
    Exporter->StatusBar = sbMain;
    Exporter->ResetProgress(0);
    sbMain->pbTableProcess->setPosition(0);
    Exporter->Template->Database->Query = &Query;
    Exporter->SQL = &SQL;
    // The runs report from their own thread: their incidents are queued to
    // this one, in order.
    Exporter->Incident = [this](const std::string &message, const TExpFilter *filter,
                                IncidentKind kind) {
        // The message is captured by value, as the run's string may be gone when the call is
        // delivered. The filter travels as a bare pointer and must still exist then. With this
        // window as context, calls still queued when it is destroyed are dropped.
        QMetaObject::invokeMethod(
            this, [this, message, filter, kind] { addIncident(message, filter, kind); },
            Qt::QueuedConnection);
    };
    // Polls the progress about 25 times a second once started; it is not started here.
    m_progress = new QTimer(this);
    m_progress->setInterval(40); // ms
    connect(m_progress, &QTimer::timeout, sbMain, &MainStatusBar::showProgress);
    cbUpdateTable->setChecked(false);
    lbTemplateName->clear();

    // The list is filled from the template, so loading goes first. The focus connection is made
    // after both, when the members that activeControlChange() uses are ready.
    loadTemplate();
    fillMasterList();
    connect(qApp, &QApplication::focusChanged, this, &TFMain::activeControlChange);
    // Enable rules are evaluated whenever the event loop has nothing else to do.
    if (auto dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TFMain::updateActions);
    // The first evaluation is made directly, so that the window does not appear with the actions'
    // default states before the event loop first goes idle.
    updateActions();
    currentWindow = this;
}

TFMain::~TFMain()
{
    endRunBeforeLeaving();
    // The child widgets are deleted later, by the base classes, and the focus can move while that
    // happens; activeControlChange() must no longer be called by then.
    disconnect(qApp, &QApplication::focusChanged, this, &TFMain::activeControlChange);
    // Points into the template that Exporter holds, so it is cleared before Exporter goes. The
    // explicit reset also ends Exporter while the Query and SQL objects it was given still exist.
    CurrentMaster = nullptr;
    Exporter.reset();
}

void TFMain::createActions()
{
    auto action = [this](const char *name, const QString &text, const QIcon &icon = {}) {
        auto a = new QAction(icon, text, this);
        a->setObjectName(name);
        // Adding the action to the window makes its shortcut work without the popup menu having
        // been opened.
        addAction(a);
        return a;
    };
    acValidate =
        action("acValidate", QStringLiteral("&Validar"), icons::action(icons::Action::Validate));
    acDravel =
        action("acDravel", QStringLiteral("&Exportar"), icons::action(icons::Action::Export));
    // The data holds the mode the button shows, 0 for export and 1 for import; updateActions()
    // compares it to see whether text and icon must change.
    acDravel->setData(0);
    // A tool button shows the icon text, which drops the "&" of the text;
    // given explicitly, the buttons underline the letter and take Alt+letter.
    acValidate->setIconText(acValidate->text());
    acDravel->setIconText(acDravel->text());
    acExit = action("acExit", QString(), icons::action(icons::Action::Exit));
    acExit->setToolTip(QStringLiteral("Salir"));
    acSelectAll = action("acSelectAll", QStringLiteral("Seleccionar Todo"));
    acSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    acDeselectAll = action("acDeselectAll", QStringLiteral("Anular Selección"));
    acDeselectAll->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_A));
    acSelecInvert = action("acSelecInvert", QStringLiteral("Invertir Selección"));
    acSelecInvert->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    // Has no handler of its own: it holds the enabled and checked state that the check box
    // cbUpdateTable follows.
    acCheckUpdateTable = action("acCheckUpdateTable", QString());
    acCheckUpdateTable->setCheckable(true);
    acCheckUpdateTable->setToolTip(
        QStringLiteral("Indica si los datos de la tabla\nserán actualizados o añadidos."));

    for (QAction *a : {acSelectAll, acDeselectAll, acSelecInvert})
        a->setShortcutContext(Qt::WindowShortcut);

    connect(acValidate, &QAction::triggered, this, &TFMain::acValidateExecute);
    connect(acDravel, &QAction::triggered, this, &TFMain::acDravelExecute);
    connect(acExit, &QAction::triggered, this, [this] {
        // The enabled state may be as old as the last idle moment, so it is evaluated again before
        // it is trusted. The other handlers begin the same way.
        updateActions();
        if (acExit->isEnabled())
            close();
    });
    connect(acSelectAll, &QAction::triggered, this,
            [this] { setSelection(acSelectAll, [](bool) { return true; }); });
    connect(acDeselectAll, &QAction::triggered, this,
            [this] { setSelection(acDeselectAll, [](bool) { return false; }); });
    connect(acSelecInvert, &QAction::triggered, this,
            [this] { setSelection(acSelecInvert, [](bool selected) { return !selected; }); });
}

void TFMain::createComponents()
{
    auto layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnTitle = band("pnTitle", this);
    pnTitle->setFixedHeight(44);
    auto titleRow = new QHBoxLayout(pnTitle);
    titleRow->setContentsMargins(10, 4, 10, 4);
    auto titleIcon = new QLabel(pnTitle);
    titleIcon->setPixmap(icons::window().pixmap(32, 32));
    titleRow->addWidget(titleIcon);
    auto titleText = whiteLabel(QStringLiteral("Exportación Datos Firebird"), pnTitle, true);
    QFont titleFont = titleText->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleText->setFont(titleFont);
    titleRow->addWidget(titleText, 1);
    layout->addWidget(pnTitle);

    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName("splitter");
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(createTopArea());
    lvExportInfo = new IncidentList(splitter);
    lvExportInfo->setObjectName("lvExportInfo");
    lvExportInfo->setMinimumHeight(80);
    splitter->addWidget(lvExportInfo);
    // Extra height goes to the incident list; the area above keeps its size when the window grows.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    sbMain = new MainStatusBar(this);
    sbMain->setObjectName("sbMain");
    layout->addWidget(sbMain);
}

// Above the splitter: the template's name, the buttons and the mode, then
// the master list beside the filter area.
QWidget *TFMain::createTopArea()
{
    auto area = new QWidget(this);
    auto grid = new QGridLayout(area);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    auto templateRow = new QHBoxLayout;
    templateRow->setSpacing(6);
    templateRow->addWidget(captionLabel(QStringLiteral("Plantilla ...:"), area));
    lbTemplateName = new QLabel(area);
    lbTemplateName->setObjectName("lbTemplateName");
    templateRow->addWidget(lbTemplateName, 1);
    grid->addLayout(templateRow, 0, 0, 1, 2);
    grid->addLayout(createButtonRow(area), 1, 0, 1, 2);
    grid->addWidget(captionLabel(QStringLiteral("Datos a Exportar ...:"), area), 2, 0);
    grid->addLayout(createUpdateRow(area), 2, 1);
    grid->addWidget(createMasterList(area), 3, 0, Qt::AlignTop);

    filterArea = new FilterArea(area);
    // A validation vouches for the bounds as they were, so an edit undoes it and the export closes
    // at the next updateActions().
    connect(filterArea, &FilterArea::changed, this, [this] { Validated = false; });
    grid->addWidget(filterArea, 3, 1);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    return area;
}

// The run's buttons, the mode ("Exportar" or "Importar") and the exit.
QLayout *TFMain::createButtonRow(QWidget *area)
{
    auto row = new QHBoxLayout;
    btnValidate = actionButton("btnValidate", acValidate, area);
    btnExportar = actionButton("btnExportar", acDravel, area);
    dxButton1 = actionButton("dxButton1", acExit, area);
    cbExportar = new QCheckBox(QStringLiteral("Exportar"), area);
    cbExportar->setObjectName("cbExportar");
    cbImportar = new QCheckBox(QStringLiteral("Importar"), area);
    cbImportar->setObjectName("cbImportar");
    auto mode = new QButtonGroup(area);
    mode->setExclusive(true);
    mode->addButton(cbExportar);
    mode->addButton(cbImportar);
    cbExportar->setChecked(true);
    // Connected after the initial tick above on purpose: that tick would call updateActions()
    // while Exporter is still null.
    connect(mode, &QButtonGroup::buttonToggled, this, [this] { updateActions(); });
    row->addWidget(btnValidate);
    row->addWidget(btnExportar);
    row->addSpacing(16);
    row->addWidget(cbExportar);
    row->addWidget(cbImportar);
    row->addStretch(1);
    row->addWidget(dxButton1);
    return row;
}

// "Actualización:" and the current master's update mode.
QLayout *TFMain::createUpdateRow(QWidget *area)
{
    auto row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(captionLabel(QStringLiteral("Actualización:"), area));
    cbUpdateTable = new QCheckBox(area);
    cbUpdateTable->setObjectName("cbUpdateTable");
    cbUpdateTable->setToolTip(acCheckUpdateTable->toolTip());
    row->addWidget(cbUpdateTable);
    row->addStretch(1);
    // Uses clicked, which a setChecked() in code does not send, so showing another master's mode
    // never writes back to a master. If the action turns out to be disabled, the tick the click
    // has just changed is put back. Past that test CurrentMaster is not null, because
    // updateActions() enables the action only with a master.
    connect(cbUpdateTable, &QCheckBox::clicked, this, [this](bool checked) {
        updateActions();
        if (!acCheckUpdateTable->isEnabled()) {
            cbUpdateTable->setChecked(acCheckUpdateTable->isChecked());
            return;
        }
        acCheckUpdateTable->setChecked(checked);
        CurrentMaster->UpdateMode = checked;
    });
    return row;
}

// The master tables, ticked when selected, with the selection actions in
// their popup menu.
QListWidget *TFMain::createMasterList(QWidget *area)
{
    lbMasterTables = new QListWidget(area);
    lbMasterTables->setObjectName("lbMasterTables");
    lbMasterTables->setFixedWidth(170);
    lbMasterTables->setMinimumHeight(150);
    lbMasterTables->setAutoFillBackground(true);
    readableWhenDisabled(lbMasterTables);
    lbMasterTables->setContextMenuPolicy(Qt::CustomContextMenu);
    lbMasterTables->installEventFilter(this);
    pmMasterTables = new QMenu(this);
    pmMasterTables->setObjectName("pmMasterTables");
    pmMasterTables->addActions({acSelectAll, acDeselectAll, acSelecInvert});
    connect(lbMasterTables, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        updateActions();
        pmMasterTables->popup(lbMasterTables->viewport()->mapToGlobal(at));
    });
    // Together with the event filter this builds the filter area once per click. Clicking another
    // row: the press sets the flag to false, the row change sets it to true and builds, and the
    // release finds it true and does nothing. Clicking the current row: the press sets false, no
    // row changes, and the release builds.
    connect(lbMasterTables, &QListWidget::currentRowChanged, this, [this] {
        m_rowChangedByPress = true;
        guarded([this] { lbMasterTablesClick(); });
    });
    // A click on the master already current changes no row but is a click on
    // a master all the same: its filter area is built again and the
    // validation is undone, as for any other.
    lbMasterTables->viewport()->installEventFilter(this);
    connect(lbMasterTables, &QListWidget::itemClicked, this, [this] {
        if (!m_rowChangedByPress)
            guarded([this] { lbMasterTablesClick(); });
    });
    // Sent for changes of an item in general, which is why the tick is read from the item.
    // fillMasterList() blocks it while it sets the ticks itself.
    connect(lbMasterTables, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        lbMasterTablesClickCheck(lbMasterTables->row(item), item->checkState() == Qt::Checked);
    });
    return lbMasterTables;
}

void TFMain::loadTemplate()
{
    TExportTemplate &tpl = *Exporter->Template;
    tpl.FileName = TemplateFile;
    std::error_code error;
    // With the error code this overload does not throw, so a path that cannot be examined is
    // treated like a missing file: the user is told and the window opens with no masters.
    if (!std::filesystem::is_regular_file(TemplateFile, error)) {
        prompts().error(this, "El fichero de plantilla " + QFile::decodeName(TemplateFile.c_str()) +
                                  " no existe");
        return;
    }
    tpl.Load(); // a template that does not read ends the window's creation
    // Has to follow Load(), which brings the bounds, and comes before any filter area is built
    // from them.
    typeTemplateBounds();
    lbTemplateName->setText(toQString(tpl.Name));
    sbMain->setTemplateName(QFileInfo(QFile::decodeName(TemplateFile.c_str())).fileName());
}

void TFMain::typeTemplateBounds()
{
    // The file holds the bounds as the user typed them; the SQL needs them as
    // the field's kind, also for the masters whose editors are never shown.
    // They are read as their editors read them; a bound that does not read
    // stays a text and is reported when its editors are shown.
    for (const auto &master : Exporter->Template->MasterTables) {
        for (const auto &field : master->Filter->FilterFields) {
            for (Value *bound : {&field->Min, &field->Max}) {
                // An empty text is an unset bound and stays one; passed through an editor it could
                // come back as the editor's initial value.
                if (bound->kind() != Value::Kind::Text || bound->textValue().empty())
                    continue;
                // A parentless editor that is never shown serves as the converter, one for each
                // bound, and is deleted at the end of the pass.
                std::unique_ptr<QWidget> editor(CreateEditor(*field, nullptr));
                try {
                    // The bound is assigned only after both calls have succeeded, so an Error from
                    // either leaves the text as it was in the file.
                    SetEditorValue(editor.get(), *bound);
                    *bound = GetEditorValue(editor.get());
                } catch (const Error &) {
                }
            }
        }
    }
}

void TFMain::fillMasterList()
{
    // Without the blocker, clear() would report a change of current row and start a rebuild of the
    // filter area, and each tick set below would come back as a click on it.
    const QSignalBlocker blocker(lbMasterTables);
    const int row = lbMasterTables->currentRow();
    lbMasterTables->clear();
    // Rows are added in the order of MasterTables and none is skipped: row 2 is MasterTables[2],
    // which the click handlers rely on.
    for (const auto &master : Exporter->Template->MasterTables) {
        auto item = new QListWidgetItem(toQString(master->DisplayName()), lbMasterTables);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(master->Selected ? Qt::Checked : Qt::Unchecked);
    }
    // Keep the highlighted row: refilling changes no filter area.
    if (row >= 0 && row < lbMasterTables->count())
        lbMasterTables->setCurrentRow(row);
}

bool TFMain::importMode() const
{
    return cbImportar->isChecked();
}

void TFMain::updateActions()
{
    // Runs at each idle moment of the event loop and at the start of handlers, so it must stay
    // cheap and may only derive state from the mode, the ticks, CurrentMaster, Validated and Busy.
    // It stores nothing in the template.
    const bool exportMode = !importMode();
    const TExportTemplate &tpl = *Exporter->Template;
    const int selected = tpl.SelectedCount();
    const int total = static_cast<int>(tpl.MasterTables.size());
    bool anyTicked = false;
    for (int i = 0; i < lbMasterTables->count() && !anyTicked; ++i)
        anyTicked = lbMasterTables->item(i)->checkState() == Qt::Checked;

    acValidate->setEnabled(anyTicked && exportMode && !Busy);

    const int tag = exportMode ? 0 : 1;
    // Only a change of mode sets the text and icon; otherwise the action would announce a change
    // on every idle pass.
    if (acDravel->data().toInt() != tag || acDravel->text().isEmpty()) {
        acDravel->setText(exportMode ? QStringLiteral("&Exportar") : QStringLiteral("&Importar"));
        acDravel->setIconText(acDravel->text());
        acDravel->setIcon(
            icons::action(exportMode ? icons::Action::Export : icons::Action::Import));
        acDravel->setData(tag);
    }
    // An export needs a validation that still holds, while an import only needs that no run is
    // going on.
    acDravel->setEnabled(exportMode ? Validated && !Busy : !Busy);
    const QColor colour = exportMode ? exportModeColour : importModeColour;
    setBase(lbMasterTables, colour);
    lbMasterTables->setEnabled(exportMode && !Busy);
    filterArea->setMode(colour, exportMode && !Busy);
    cbExportar->setEnabled(!Busy);
    cbImportar->setEnabled(!Busy);

    acExit->setEnabled(!Busy);
    // With 2 of 5 masters selected all three actions are enabled; with 5 of 5 "select all" is off;
    // with 0 of 5 it is the only one on.
    acSelectAll->setEnabled(selected < total && !Busy);
    acDeselectAll->setEnabled(selected > 0 && !Busy);
    acSelecInvert->setEnabled(selected > 0 && !Busy);
    acCheckUpdateTable->setEnabled(CurrentMaster != nullptr && !Busy);
    cbUpdateTable->setEnabled(acCheckUpdateTable->isEnabled());
}

void TFMain::guarded(const std::function<void()> &body)
{
    // Handlers are called from Qt's event loop, which exceptions must not cross. The body is left
    // at the throw, so steps after it do not happen; acValidateExecute() counts on that.
    try {
        body();
    } catch (const std::exception &failure) {
        prompts().error(this, messageOf(failure));
    }
}

void TFMain::storeFilterValues(bool removeEditors)
{
    if (CurrentMaster)
        filterArea->store(*CurrentMaster, removeEditors);
}

void TFMain::lbMasterTablesClick()
{
    // Removing the editor that has the focus moves the focus, which brings activeControlChange()
    // back here in the middle of the rebuild. The nested call must do nothing.
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    // Clears the flag on every way out, exceptions included; left at true, it would stop all later
    // rebuilds.
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_rebuilding};

    Validated = false;
    // Must come before CurrentMaster changes: the editors still hold the previous master's bounds,
    // which would otherwise be stored in the new one.
    storeFilterValues(true);
    const int row = lbMasterTables->currentRow();
    // No current row gives -1, and then no editors are built.
    if (row >= 0 && row < static_cast<int>(Exporter->Template->MasterTables.size())) {
        CurrentMaster = Exporter->Template->MasterTables[static_cast<size_t>(row)].get();
        cbUpdateTable->setChecked(CurrentMaster->UpdateMode);
        acCheckUpdateTable->setChecked(CurrentMaster->UpdateMode);
        // A failure to build comes back as a text, not as an exception, and is shown with the new
        // master already current.
        if (std::optional<QString> failure = filterArea->build(*CurrentMaster))
            prompts().error(this, *failure);
    }
}

void TFMain::lbMasterTablesClickCheck(int row, bool ticked)
{
    auto &masters = Exporter->Template->MasterTables;
    if (row < 0 || row >= static_cast<int>(masters.size()))
        return;
    masters[static_cast<size_t>(row)]->Selected = ticked;
    Validated = false;
}

void TFMain::setSelection(QAction *action, const std::function<bool(bool)> &selected)
{
    // Evaluated afresh, because the shortcut may arrive before the loop has been idle since the
    // last change.
    updateActions();
    if (!action->isEnabled())
        return;
    for (auto &master : Exporter->Template->MasterTables)
        master->Selected = selected(master->Selected);
    // The template is changed first and the list redrawn from it. With ticks yes, no, yes,
    // inverting stores no, yes, no and the rows then show that.
    fillMasterList();
    updateActions();
}

void TFMain::acValidateExecute()
{
    updateActions();
    if (!acValidate->isEnabled())
        return;
    // A bound that is refused throws out of this body, so neither the list of tables nor Validated
    // = true is reached, and guarded() shows the message.
    guarded([this] {
        // The editors hold what was typed since the last time they were read.
        storeFilterValues(false);
        // A refused validation leaves no list of the previous one, whose
        // bounds are no longer those in the editors.
        lvExportInfo->clear();
        // The bounds of all ticked masters are checked before the first line is added, so the list
        // is either complete or empty.
        checkFilterBounds();
        for (const auto &master : Exporter->Template->MasterTables)
            if (master->Selected)
                addIncident("Tabla " + master->DisplayName(), master->Filter.get(),
                            IncidentKind::Information);
        Validated = true;
    });
    updateActions();
}

void TFMain::checkFilterBounds()
{
    // Each bound is read by the reader of the builder and the command, and
    // refused as they refuse it, before a run could send it to the server
    // (which would fail on it in its own words, or read it as something
    // else). Read, it is kept in its kind.
    for (const auto &master : Exporter->Template->MasterTables) {
        // Masters that are not ticked are passed over, so an unreadable bound in one of them does
        // not hold up the others.
        if (!master->Selected)
            continue;
        for (const auto &field : master->Filter->FilterFields) {
            const std::string where =
                "El filtro " + field->DisplayName() + " de " + master->DisplayName() + ": ";
            for (bool maximum : {false, true}) {
                Value &bound = maximum ? field->Max : field->Min;
                // Bounds that typeTemplateBounds(), the editors or an earlier validation already
                // turned into another kind need no second reading.
                if (bound.kind() != Value::Kind::Text)
                    continue;
                try {
                    // When reading throws, the assignment does not happen and the bound keeps the
                    // text as typed.
                    bound = boundFromText(bound.textValue(), field->Field->Type);
                } catch (const Error &e) {
                    // The focus is set before the throw. The new Error puts the filter and the
                    // table in front of the reader's own words, since the master may not be the
                    // one on screen.
                    focusEditor(*master, *field, maximum);
                    throw Error(where + e.what());
                }
            }
            // Compared after both have been read, so the order is that of the field's type and not
            // of their text.
            if (boundsReversed(field->Min, field->Max, field->Field->Type)) {
                focusEditor(*master, *field, false);
                // These messages are Windows-1252 bytes in a std::string, hence the escapes for
                // the accented letters. A hex escape also takes in hex digits that follow it, so a
                // letter from a to f or a digit right after one needs a split literal.
                throw Error(where + "el m\xEDnimo (" + valueToText(field->Min) +
                            ") est\xE1 por encima del m\xE1ximo (" + valueToText(field->Max) + ")");
            }
        }
    }
}

void TFMain::focusEditor(const TExpMasterTable &master, const TFilterField &field, bool maximum)
{
    // Only the current master has editors on screen. For another one the focus stays where it is
    // and the message alone tells which table is meant.
    if (&master != CurrentMaster)
        return;
    if (QWidget *editor = filterArea->editor(field.Field->Name, maximum))
        editor->setFocus();
}

void TFMain::addIncident(const std::string &message, const TExpFilter *filter,
                         IncidentKind kind)
{
    // Touches a widget, so it belongs to the window's thread; the Incident callback set in the
    // constructor queues its calls for that reason.
    lvExportInfo->addIncident(message, filter, kind);
}

void TFMain::activeControlChange(QWidget *old, QWidget *now)
{
    // Leaving the filter area for another control of this window stores the bounds and builds the
    // area again. Either pointer is null when the program gains or loses the focus, and a message
    // box is a window of its own; neither case counts as leaving.
    if (!Busy && old && now && filterArea->holds(old) && !filterArea->holds(now) &&
        now->window() == this)
        guarded([this] { lbMasterTablesClick(); });
    filterArea->showFocus(now);
}

bool TFMain::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the press before the list does, so the flag is already false when the press
    // changes the row. The event is passed on in both cases.
    if (watched == lbMasterTables->viewport() && event->type() == QEvent::MouseButtonPress)
        m_rowChangedByPress = false;
    else if (watched == lbMasterTables && event->type() == QEvent::Resize)
        fitFilterArea();
    return QDialog::eventFilter(watched, event);
}

void TFMain::fitFilterArea()
{
    filterArea->fitBeside(lbMasterTables->height());
}

void TFMain::closeEvent(QCloseEvent *event)
{
    // A run cannot be left at once: it is told to stop, the wanted result is remembered, and the
    // window stays open for now.
    if (Busy) {
        cancelRun();
        m_closeResult = CancelResult;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFMain::reject()
{
    // Escape comes here, and so does the close box through QDialog::closeEvent(), so both reach
    // the Busy test and the saving of the placement in done().
    done(CancelResult);
}

void TFMain::done(int result)
{
    if (Busy) {
        cancelRun();
        m_closeResult = result;
        return;
    }
    // Saved while the window is still shown. The focus connection is cut next, because hiding the
    // window moves the focus and would otherwise rebuild the filter area.
    savePlacement();
    disconnect(qApp, &QApplication::focusChanged, this, &TFMain::activeControlChange);
    QDialog::done(result);
}

void TFMain::showEvent(QShowEvent *event)
{
    // The placement is restored on the first showing only; later ones leave the window where the
    // user put it.
    if (!m_placed) {
        m_placed = true;
        restorePlacement();
        // The first key a person presses goes to the masters: with nothing
        // validated yet the only enabled button would be the exit, and Space
        // would close the window.
        lbMasterTables->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(event);
    fitFilterArea();
}

void AddIncident(const std::string &message, const TExpFilter *filter, IncidentKind kind)
{
    // Writes straight to the list without queuing, so callers must be in the window's thread. With
    // no window alive the message is dropped.
    if (currentWindow)
        currentWindow->addIncident(message, filter, kind);
}

} // namespace dravel
