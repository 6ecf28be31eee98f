/*
 * Lets the user put together an export template: tables of a database are moved into its masters
 * and slaves, and a master's fields into its filter. The constructor builds actions, widgets and
 * connections in that order, then opens the database and lists its tables. User input goes through
 * actions whose enabled state updateActions derives from the selections, or through list
 * callbacks, mostly inside guarded, which shows failures in a box. The views are filled from
 * m_template and find their objects by row number, so list order and vector order must agree.
 * m_fieldsTable and m_fieldsFromDatabase record whose fields lbFields shows.
 */
#include "FMainTemplate.h"

#include "EditColours.h"
#include "BuilderImages.h"
#include "db/Error.h"
#include "ExportIni.h"
#include "FieldListDelegate.h"
#include "ListRows.h"
#include "model/ValueText.h"
#include "Prompts.h"
#include "TitleBand.h"
#include "Win1252Text.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

namespace dravel {

namespace {

// A QPointer turns null by itself when the window is destroyed, so current() gives null afterwards
// and not a dangling pointer.
QPointer<TFMainTemplate> currentWindow;

// The least width of the two bound columns, in pixels; createFilterFieldView widens them when the
// font needs more.
constexpr int boundColumnWidth = 75;

// The buddy ties the text to its widget, for accessibility tools and for a mnemonic should the
// text have one. The label has no parent until a layout takes it.
QLabel *caption(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// The box becomes the parent of both the caption and the widget through its layout. The widget has
// the only stretch, so it takes all the extra height and the caption stays one line high.
QWidget *labelled(const QString &text, QWidget *widget)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(caption(text, widget));
    layout->addWidget(widget, 1);
    return box;
}

// The button takes icon, tooltip and enabled state from its action and follows their changes, so
// updateActions need not know the buttons.
QToolButton *actionButton(QAction *action)
{
    auto *button = new QToolButton;
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    return button;
}

// The equal stretches above and below keep the two buttons centred beside their list at any
// height.
QWidget *buttonPair(QAction *in, QAction *out)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(actionButton(in));
    layout->addWidget(actionButton(out));
    layout->addStretch();
    return box;
}

} // namespace

using namespace listrows;

namespace {

// The line a dropped row lands at: the top or the bottom edge of a row.
QLine rowEdge(const QAbstractItemView *view, const QRect &row, bool below)
{
    // QRect::bottom() is the last pixel inside the row: a row with top 40 and height 20 gives 59
    // for the lower edge and 41 for the upper one.
    const int y = below ? row.bottom() : row.top() + 1;
    return QLine(0, y, view->viewport()->width() - 1, y);
}

// The entry of a list whose content is shown: the current one when it is
// selected, else the first selected one; -1 with no selection.
int shownRow(const QListWidget *list)
{
    // With an extended selection a Ctrl+click can deselect the entry that stays current, so being
    // current is not enough.
    const QListWidgetItem *current = list->currentItem();
    if (current && current->isSelected())
        return list->row(current);
    return firstSelectedRow(list);
}

} // namespace

// Failures of opening the database or loading its tables are not caught here: an exception leaves
// the constructor, and whoever creates the window has to handle it.
TFMainTemplate::TFMainTemplate(const std::string &databasePath, QWidget *parent)
    : QDialog(parent), m_schema(m_connection)
{
    setWindowTitle(QStringLiteral("TRaspaso de datos InterBase"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setMinimumSize(670, 590);
    resize(670, 590);
    // Subtracting the window's own centre gives its top left corner. With 1920 x 1040 available
    // from (0, 0) the centres are (959, 519) and (334, 294), so the window goes to (625, 225).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // The order matters: the menus and buttons made by createControls take the action pointers,
    // and connectViews needs both actions and widgets.
    createActions();
    createControls();
    connectViews();

    edDestFile->setText(toQString(m_template.FileName));

    // An ISC_USER that is set but empty counts as not set.
    const char *user = std::getenv("ISC_USER");
    m_connection.setUserName(user && *user ? user : "SYSDBA");
    m_connection.setDatabaseName(databasePath);
    // The template's database works through the window's own connection and schema. Both pointers
    // must be in place before LoadTables, and they hold only as long as this window lives.
    m_template.Database->IBDatabase = &m_connection;
    m_template.Database->SchemaTable = &m_schema;
    m_connection.open();

    m_template.Database->LoadTables(false);
    lbTables->setUpdatesEnabled(false);
    // showDatabaseTable uses the row as an index into Database->Tables, so the entries must stay
    // in the order of the names; sorting the list would show another table's fields.
    for (const std::string &name : m_template.Database->TableNames)
        lbTables->addItem(toQString(name));
    lbTables->setUpdatesEnabled(true);

    // Filling the window is not a change by the user; with Modified false both save actions start
    // disabled.
    m_template.Modified = false;
    updateActions();
    // aboutToBlock comes each time the event loop is about to wait, so the rules run very often
    // and must stay cheap. Setting an unchanged enabled state does nothing, which lets the loop
    // come to rest.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TFMainTemplate::updateActions);
}

TFMainTemplate::~TFMainTemplate() = default;

// The environment variable wins over the ini entry as soon as it is set, even to an empty text;
// only when it is absent is the ini file asked.
std::string TFMainTemplate::configuredDatabasePath()
{
    if (const char *database = std::getenv("DRAVEL_DATABASE"))
        return database;
    return ExportIni().value("RutaBDExport");
}

TFMainTemplate *TFMainTemplate::current()
{
    return currentWindow;
}

void TFMainTemplate::setCurrent(TFMainTemplate *window)
{
    currentWindow = window;
}

// Makes an action owned by the window and wires it to the member function `execute`. Menu, button,
// shortcut and runAction all end in the triggered handler here, so the check of the rules and the
// error box are the same for each way in.
QAction *TFMainTemplate::makeAction(const char *name, const QString &text, const char *category,
                                    int image, void (TFMainTemplate::*execute)())
{
    // The number is cast to BuilderImage unchecked, so callers must pass the value of an existing
    // image.
    auto *action = new QAction(builderIcon(static_cast<BuilderImage>(image)), text, this);
    // Named like the widgets, for accessibility and test tools.
    action->setObjectName(QString::fromLatin1(name));
    action->setProperty("category", QString::fromUtf8(category));
    action->setProperty("imageIndex", image);
    connect(action, &QAction::triggered, this, [this, action, execute] {
        // The rule may have changed since the loop was last idle.
        updateActions();
        // An action that the fresh rules have just disabled is dropped silently; otherwise a
        // failure of its work ends in guarded's message box.
        if (action->isEnabled())
            guarded([this, execute] { (this->*execute)(); });
    });
    // Adding the action to the window makes its shortcut work without a menu entry and puts it
    // into actions(), which eventFilter searches for shortcuts.
    addAction(action);
    return action;
}

void TFMainTemplate::createActions()
{
    acNewTemplate = makeAction("acNewTemplate", QStringLiteral("Nueva Plantilla"), "Plantilla", 6,
                               &TFMainTemplate::acNewTemplateExecute);
    // eventFilter compares pressed keys with these shortcuts, so a new one also takes its key
    // combination away from the edit boxes.
    acNewTemplate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    acSave = makeAction("acSave", QStringLiteral("&Guardar"), "Plantilla", 0,
                        &TFMainTemplate::acSaveExecute);
    acSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    acSaveAs = makeAction("acSaveAs", QStringLiteral("&Guardar Como ..."), "Plantilla", 0,
                          &TFMainTemplate::acSaveAsExecute);
    acSaveAs->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_G));
    acLoad = makeAction("acLoad", QStringLiteral("&Abrir"), "Plantilla", 1,
                        &TFMainTemplate::acLoadExecute);
    acLoad->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    acExit = makeAction("acExit", QStringLiteral("&Salir"), "Plantilla", 2,
                        &TFMainTemplate::acExitExecute);
    acExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));

    // The four actions that move tables have no text and appear as bare icons, so the tooltip is
    // the only place that names them.
    acPasarTablaMaestra = makeAction("acPasarTablaMaestra", {}, "Tablas", 3,
                                     &TFMainTemplate::acPasarTablaMaestraExecute);
    acPasarTablaMaestra->setToolTip(QStringLiteral("Añadir a las tablas maestras"));
    acQuitarTablaMaestra = makeAction("acQuitarTablaMaestra", {}, "Tablas", 4,
                                      &TFMainTemplate::acQuitarTablaMaestraExecute);
    acQuitarTablaMaestra->setToolTip(QStringLiteral("Quitar de las tablas maestras"));
    acPasarTablaEsclava = makeAction("acPasarTablaEsclava", {}, "Tablas", 3,
                                     &TFMainTemplate::acPasarTablaEsclavaExecute);
    acPasarTablaEsclava->setToolTip(QStringLiteral("Añadir a las tablas esclavas"));
    acQuitarTablaEsclava = makeAction("acQuitarTablaEsclava", {}, "Tablas", 4,
                                      &TFMainTemplate::acQuitarTablaEsclavaExecute);
    acQuitarTablaEsclava->setToolTip(QStringLiteral("Quitar de las tablas esclavas"));

    acPasarCampoFiltro = makeAction("acPasarCampoFiltro", QStringLiteral("Añadir Campo de Filtro"),
                                    "Fitlro", 7, &TFMainTemplate::acPasarCampoFiltroExecute);
    acQuitarCampoFiltro =
        makeAction("acQuitarCampoFiltro", QStringLiteral("Quitar Campo de Filtro"), "Fitlro", 8,
                   &TFMainTemplate::acQuitarCampoFiltroExecute);
    acEditFilterField = makeAction("acEditFilterField", QStringLiteral("Editar Campo de Filtro"),
                                   "Fitlro", 9, &TFMainTemplate::acEditFilterFieldExecute);
    // Made without makeAction, as it has no image, category or enabled rule. It is therefore
    // missing from the window's actions(), but its failures still go to guarded.
    acAcercaDe = new QAction(QStringLiteral("A&cerca de ..."), this);
    acAcercaDe->setObjectName("acAcercaDe");
    connect(acAcercaDe, &QAction::triggered, this,
            [this] { guarded([this] { acAcercaDeExecute(); }); });
}

// Needs the finished actions. The bar gets its place later, when createControls hands it to the
// main layout.
void TFMainTemplate::createMenu()
{
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName("MainMenu");
    QMenu *fileMenu = MainMenu->addMenu(QStringLiteral("&Archivo"));
    fileMenu->addAction(acNewTemplate);
    fileMenu->addAction(acSave);
    fileMenu->addAction(acSaveAs);
    fileMenu->addSeparator();
    fileMenu->addAction(acLoad);
    fileMenu->addSeparator();
    fileMenu->addAction(acExit);
    MainMenu->addAction(acAcercaDe);
}

QGroupBox *TFMainTemplate::createTemplateBox()
{
    edName = new QLineEdit;
    edName->setObjectName("edName");
    edAuthor = new QLineEdit;
    edAuthor->setObjectName("edAuthor");
    edDestFile = new QLineEdit;
    edDestFile->setObjectName("edDestFile");
    edDestFile->setReadOnly(true);
    // The file box only displays a path: besides being read-only it is skipped by Tab and by
    // clicks.
    edDestFile->setFocusPolicy(Qt::NoFocus);
    // This colour lasts because the box is not among the widgets connectViews gives to
    // eventFilter, which would replace the base colour on focus changes.
    setBase(edDestFile, readOnlyColour);

    auto *templateBox = new QGroupBox(QStringLiteral("Datos Plantilla ...:"));
    auto *templateGrid = new QGridLayout(templateBox);
    templateGrid->addWidget(caption(QStringLiteral("Nombre:"), edName), 0, 0);
    templateGrid->addWidget(edName, 0, 1);
    templateGrid->addWidget(caption(QStringLiteral("Autor:"), edAuthor), 0, 2);
    templateGrid->addWidget(edAuthor, 0, 3);
    templateGrid->addWidget(caption(QStringLiteral("Fichero:"), edDestFile), 1, 0);
    // The file name takes one row and three columns, up to the right edge of the author box above.
    templateGrid->addWidget(edDestFile, 1, 1, 1, 3);
    templateGrid->setColumnStretch(1, 1);
    templateGrid->setColumnStretch(3, 1);
    return templateBox;
}

QString TFMainTemplate::dragToken() const
{
    // Drags carry the window's address, so a list takes only its own
    // window's entries.
    return QString::number(reinterpret_cast<quintptr>(this), 16);
}

QLayout *TFMainTemplate::createTableLists()
{
    lbTables = new QListWidget;
    lbTables->setObjectName("lbTables");
    lbTables->setSelectionMode(QAbstractItemView::ExtendedSelection);

    lbMasterTables = new BuilderList;
    lbMasterTables->setObjectName("lbMasterTables");
    lbMasterTables->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbMasterTables->windowToken = dragToken();
    // The kind and the window token go with a drag, and the drop callbacks set in connectViews
    // receive the kind to decide what a drop means.
    lbMasterTables->dragKind = "masters";
    lbMasterTables->enableDragDrop(true, true);

    lbSlaveTables = new QListWidget;
    lbSlaveTables->setObjectName("lbSlaveTables");
    lbSlaveTables->setSelectionMode(QAbstractItemView::ExtendedSelection);

    // Masters and slaves on the left, the buttons that move tables between
    // them and the database's tables on the right.
    auto *tablesGrid = new QGridLayout;
    tablesGrid->addWidget(labelled(QStringLiteral("Tablas Maestras:"), lbMasterTables), 0, 0);
    tablesGrid->addWidget(buttonPair(acPasarTablaMaestra, acQuitarTablaMaestra), 0, 1);
    tablesGrid->addWidget(labelled(QStringLiteral("Tablas Esclavas:"), lbSlaveTables), 1, 0);
    tablesGrid->addWidget(buttonPair(acPasarTablaEsclava, acQuitarTablaEsclava), 1, 1);
    // The database's tables span both rows, because both pairs of buttons take their tables from
    // this list.
    tablesGrid->addWidget(labelled(QStringLiteral("Lista de Tablas:"), lbTables), 0, 2, 2, 1);
    tablesGrid->setColumnStretch(0, 1);
    tablesGrid->setColumnStretch(2, 1);
    return tablesGrid;
}

QLayout *TFMainTemplate::createMasterLine()
{
    lbMasterTable = new QLabel;
    lbMasterTable->setObjectName("lbMasterTable");
    QFont bold = lbMasterTable->font();
    bold.setBold(true);
    lbMasterTable->setFont(bold);
    // Keeps room for a table name while no master is selected and the label is empty.
    lbMasterTable->setMinimumWidth(120);
    edAlias = new QLineEdit;
    edAlias->setEnabled(false); // until a master is selected
    edAlias->setObjectName("edAlias");

    auto *masterLine = new QHBoxLayout;
    masterLine->addWidget(new QLabel(QStringLiteral("Datos Tabla Maestra:")));
    masterLine->addSpacing(4);
    masterLine->addWidget(lbMasterTable, 1);
    masterLine->addWidget(caption(QStringLiteral("Alias:"), edAlias));
    masterLine->addWidget(edAlias, 1);
    return masterLine;
}

QLayout *TFMainTemplate::createFieldLists()
{
    lbFields = new BuilderList;
    lbFields->setObjectName("lbFields");
    lbFields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The delegate works with the primary key flag that fillFields stores in each item under
    // primaryKeyRole.
    lbFields->setItemDelegate(new FieldListDelegate(lbFields));
    lbFields->windowToken = dragToken();
    // The filter field view tells a drag of new fields from a reordering of its own rows by this
    // kind, so the text must match the one compared in connectViews.
    lbFields->dragKind = "fields";
    lbFields->enableDragDrop(true, false);
    // With this policy a right click only emits customContextMenuRequested; connectViews refreshes
    // the actions and opens the menu.
    lbFields->setContextMenuPolicy(Qt::CustomContextMenu);
    pmFields = new QMenu(this);
    pmFields->setObjectName("pmFields");
    pmFields->addAction(acPasarCampoFiltro);

    // Creates lvFilterFields, which the layout below already uses, and so has to come first.
    createFilterFieldView();

    auto *fieldsLine = new QHBoxLayout;
    fieldsLine->addWidget(labelled(QStringLiteral("Lista de Campos:"), lbFields), 2);
    fieldsLine->addWidget(labelled(QStringLiteral("Campos de Filtrado:"), lvFilterFields), 5);
    return fieldsLine;
}

// The column numbers are shared with fillFilterFields: 0 holds the key icon, 1 the field, 2 its
// alias, 3 and 4 the bounds. A change of order has to be made in both.
void TFMainTemplate::createFilterFieldView()
{
    lvFilterFields = new FilterFieldView;
    lvFilterFields->setObjectName("lvFilterFields");
    lvFilterFields->setRootIsDecorated(false);
    lvFilterFields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFilterFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows are not edited in place; a double click or Enter runs acEditFilterField instead.
    lvFilterFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFilterFields->setColumnCount(5);
    auto *header = new QTreeWidgetItem;
    header->setIcon(0, builderIcon(BuilderImage::Key));
    header->setText(1, QStringLiteral("Campo"));
    header->setText(2, QStringLiteral("Alias de Campo"));
    header->setText(3, QStringLiteral("Mínimo"));
    header->setText(4, QStringLiteral("Máximo"));
    header->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    header->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    lvFilterFields->setHeaderItem(header);
    // A date or a time fits its column whole in the platform's font; a
    // date-time's seconds may be clipped and read in the tooltip.
    const int boundWidth = std::max(
        boundColumnWidth,
        lvFilterFields->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) + 16);
    // If the sample date measures 70 pixels, the bound columns get 70 + 16 = 86; at 55 the sum is
    // 71 and the minimum of 75 applies.
    const int widths[] = {28, 100, 100, boundWidth, boundWidth};
    for (int column = 0; column < 5; ++column)
        lvFilterFields->setColumnWidth(column, widths[column]);
    // The last bound reaches the list's right edge rather than stopping
    // short of it.
    lvFilterFields->header()->setStretchLastSection(true);
    lvFilterFields->windowToken = dragToken();
    lvFilterFields->dragKind = "filters";
    lvFilterFields->enableDragDrop(true, true);
    lvFilterFields->setContextMenuPolicy(Qt::CustomContextMenu);
    pmFilterFields = new QMenu(this);
    pmFilterFields->setObjectName("pmFilterFields");
    pmFilterFields->addAction(acEditFilterField);
    pmFilterFields->addSeparator();
    pmFilterFields->addAction(acQuitarCampoFiltro);
}

void TFMainTemplate::createStatusBar()
{
    StatusBar = new QStatusBar;
    StatusBar->setObjectName("StatusBar");
    StatusBar->setSizeGripEnabled(false);
    statusName = new QLabel;
    statusName->setObjectName("statusName");
    statusName->setFixedWidth(200);
    statusFile = new QLabel;
    statusFile->setObjectName("statusFile");
    statusFile->setMinimumWidth(50);
    StatusBar->addWidget(statusName);
    StatusBar->addWidget(statusFile, 1);
}

// The window from top to bottom: menu, title band, the template's data, the
// table lists, the selected master's data, its fields and filter fields,
// the status bar.
void TFMainTemplate::createControls()
{
    createMenu();
    auto *band = new TitleBand(QStringLiteral("Traspaso de Datos InterBase"),
                               QColor(0x00, 0x80, 0xFF), QColor(0x00, 0x42, 0x84));
    band->setPicture(builderPixmap(BuilderImage::Filter, 24));

    // The parts are built without a parent and belong to the window only once the layouts below
    // are installed.
    QGroupBox *templateBox = createTemplateBox();
    QLayout *tablesGrid = createTableLists();
    QLayout *masterLine = createMasterLine();
    QLayout *fieldsLine = createFieldLists();
    createStatusBar();

    auto *content = new QVBoxLayout;
    content->setContentsMargins(8, 6, 8, 4);
    content->addWidget(templateBox);
    // The table lists and the field lists share the height 5 to 6: of 1100 pixels they get 500 and
    // 600, as far as their minimum sizes allow.
    content->addLayout(tablesGrid, 5);
    content->addLayout(masterLine);
    content->addLayout(fieldsLine, 6);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu);
    layout->addWidget(band);
    layout->addLayout(content, 1);
    layout->addWidget(StatusBar);

    // Tab order can be set only between widgets of the same window, so this has to follow the
    // layouts that bring them together.
    setTabOrder(edName, edAuthor);
    setTabOrder(edAuthor, lbMasterTables);
    setTabOrder(lbMasterTables, lbSlaveTables);
    setTabOrder(lbSlaveTables, lbTables);
    setTabOrder(lbTables, edAlias);
    setTabOrder(edAlias, lbFields);
    setTabOrder(lbFields, lvFilterFields);
}

void TFMainTemplate::connectViews()
{
    // The field list follows selections, never the focus alone: tabbing
    // into a list makes an entry current without selecting it.
    connect(lbTables, &QListWidget::itemSelectionChanged, this,
            [this] { guarded([this] { showDatabaseTable(shownRow(lbTables)); }); });
    // Clicking an entry that is already selected changes no selection, yet the field list may show
    // another table by then; the click brings this one's fields back.
    connect(lbTables, &QListWidget::itemClicked, this,
            [this] { guarded([this] { showDatabaseTable(shownRow(lbTables)); }); });
    // With a master selected the table becomes its slave, without one it becomes a master itself.
    // eventFilter follows the same rule for Enter and Insert.
    connect(lbTables, &QListWidget::itemDoubleClicked, this,
            [this] { runAction(currentMaster() ? acPasarTablaEsclava : acPasarTablaMaestra); });

    connect(lbMasterTables, &QListWidget::itemSelectionChanged, this,
            &TFMainTemplate::showCurrentMaster);
    connect(lbMasterTables, &QListWidget::itemClicked, this, &TFMainTemplate::showCurrentMaster);
    connect(lbMasterTables, &QListWidget::itemDoubleClicked, this,
            [this] { runAction(acQuitarTablaMaestra); });
    lbMasterTables->acceptsDrop = [this](const QString &kind, QPoint pos) {
        return dropOnMasters(kind, pos);
    };
    // The line shows where the moved master will end up. Dragging row 1 onto row 3 draws it below
    // row 3, as 3 > 1; dragging row 3 onto row 1 draws it above row 1.
    lbMasterTables->dropLine = [this](const QString &, QPoint pos) {
        const QListWidgetItem *target = lbMasterTables->itemAt(pos);
        return target ? rowEdge(lbMasterTables, lbMasterTables->visualItemRect(target),
                                lbMasterTables->row(target) > firstSelectedRow(lbMasterTables))
                      : QLine();
    };
    lbMasterTables->dropped = [this](const QString &, QPoint pos) {
        QListWidgetItem *target = lbMasterTables->itemAt(pos);
        // A drop on the empty space below the last entry has no target and moves nothing.
        if (target)
            guarded(
                [&] { moveMaster(firstSelectedRow(lbMasterTables), lbMasterTables->row(target)); });
    };

    connect(lbSlaveTables, &QListWidget::itemSelectionChanged, this,
            [this] { showSlave(shownRow(lbSlaveTables)); });
    // As in the other lists, a click on the selected slave shows its fields again after something
    // else was shown.
    connect(lbSlaveTables, &QListWidget::itemClicked, this,
            [this] { showSlave(shownRow(lbSlaveTables)); });
    connect(lbSlaveTables, &QListWidget::itemDoubleClicked, this,
            [this] { runAction(acQuitarTablaEsclava); });

    connect(lbFields, &QListWidget::itemDoubleClicked, this,
            [this] { runAction(acPasarCampoFiltro); });
    connect(lbFields, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        // The right click may just have changed the selection, so the rules run before the menu
        // shows its entries.
        updateActions();
        pmFields->popup(lbFields->viewport()->mapToGlobal(pos));
    });

    connect(lvFilterFields, &QTreeWidget::itemDoubleClicked, this,
            [this] { runAction(acEditFilterField); });
    connect(lvFilterFields, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        updateActions();
        pmFilterFields->popup(lvFilterFields->viewport()->mapToGlobal(pos));
    });
    lvFilterFields->acceptsDrop = [this](const QString &kind, QPoint pos) {
        return dropOnFilterFields(kind, pos);
    };
    lvFilterFields->dropLine = [this](const QString &kind, QPoint pos) {
        QTreeWidgetItem *target = lvFilterFields->itemAt(pos);
        if (kind == "fields") {
            // New filter fields go before the row dropped on, else last.
            if (target)
                return rowEdge(lvFilterFields, lvFilterFields->visualItemRect(target), false);
            // Below the rows the line goes under the last one; an empty list has no row to
            // measure, so its line is drawn at the top.
            const int count = lvFilterFields->topLevelItemCount();
            if (count == 0)
                return QLine(0, 1, lvFilterFields->viewport()->width(), 1);
            return rowEdge(lvFilterFields,
                           lvFilterFields->visualItemRect(lvFilterFields->topLevelItem(count - 1)),
                           true);
        }
        if (!target)
            return QLine();
        // For the view's own rows the line follows the same rule as in the master list: below the
        // target when moving down, above it when moving up.
        const int to = lvFilterFields->indexOfTopLevelItem(target);
        return rowEdge(lvFilterFields, lvFilterFields->visualItemRect(target),
                       to > firstSelectedRow(lvFilterFields));
    };
    lvFilterFields->dropped = [this](const QString &kind, QPoint pos) {
        guarded([&] { droppedOnFilterFields(kind, pos); });
    };

    // textEdited comes only from the user's typing. The setText calls in showCurrentMaster do not
    // emit it, so selecting a master neither writes an alias back nor marks the template as
    // modified.
    connect(edAlias, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (TExpMasterTable *master = currentMaster()) {
            master->Alias = fromQString(text);
            m_template.Modified = true;
        }
    });
    // Typing here only marks the template as modified, which enables saving; the text itself is
    // not copied into the template at this point.
    connect(edName, &QLineEdit::textEdited, this, [this] { m_template.Modified = true; });
    connect(edAuthor, &QLineEdit::textEdited, this, [this] { m_template.Modified = true; });

    for (QWidget *widget :
         std::initializer_list<QWidget *>{lbTables, lbMasterTables, lbSlaveTables, lbFields,
                                          lvFilterFields, edName, edAuthor, edAlias})
        widget->installEventFilter(this);
}

// Keeps exceptions from passing through Qt's event loop. The call returns normally after the box,
// so a caller cannot tell that the work failed; anything not derived from std::exception still
// passes through.
void TFMainTemplate::guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        prompts().error(this, toQString(e.what()));
    }
}

// Prefers the current entry if it is selected, else takes the first selected one, as shownRow
// does. The pointer belongs to m_template and must not be kept beyond the removal of that master.
TExpMasterTable *TFMainTemplate::currentMaster() const
{
    int row = lbMasterTables->currentRow();
    QListWidgetItem *focused = lbMasterTables->item(row);
    if (!focused || !focused->isSelected())
        row = firstSelectedRow(lbMasterTables);
    // Covers both no selection, where the row is -1, and a row beyond the template's masters.
    if (row < 0 || row >= static_cast<int>(m_template.MasterTables.size()))
        return nullptr;
    return m_template.MasterTables[static_cast<size_t>(row)].get();
}

// Derives the enabled states anew from the selections and the Modified flag, keeping no state of
// its own, so it may be called at any time. Actions not named here, such as acLoad and acExit,
// stay enabled.
void TFMainTemplate::updateActions()
{
    const bool modified = m_template.Modified;
    const bool tableSelected = hasSelection(lbTables);
    const bool masterSelected = hasSelection(lbMasterTables);
    acSave->setEnabled(modified);
    acSaveAs->setEnabled(modified);
    acPasarTablaMaestra->setEnabled(tableSelected);
    acQuitarTablaMaestra->setEnabled(masterSelected);
    // A slave is added to a master, so one entry is needed on either side.
    acPasarTablaEsclava->setEnabled(masterSelected && tableSelected);
    acQuitarTablaEsclava->setEnabled(hasSelection(lbSlaveTables));
    // The selected fields must be the current master's own: lbFields may
    // show a database table or a slave instead.
    acPasarCampoFiltro->setEnabled(masterSelected && !hasSelection(lbSlaveTables) &&
                                   hasSelection(lbFields) && currentMaster() &&
                                   m_fieldsTable == currentMaster());
    acQuitarCampoFiltro->setEnabled(hasSelection(lvFilterFields));
    acEditFilterField->setEnabled(hasSelection(lvFilterFields));
}

// Entry point for double clicks and keys. The result tells whether the action was triggered, not
// whether its work succeeded, because guarded has already handled a failure.
bool TFMainTemplate::runAction(QAction *action)
{
    updateActions();
    if (!action->isEnabled())
        return false;
    action->trigger();
    return true;
}

void TFMainTemplate::keyPressEvent(QKeyEvent *event)
{
    // A plain window: Escape does not close it, Enter presses no button.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

// Serves three purposes for the widgets registered in connectViews: the focus colours, the
// precedence of the window's shortcuts and the lists' keys. Returning true keeps the event from
// the widget.
bool TFMainTemplate::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // The keys are object names, so a renamed widget loses its own colour and gets the edit
        // boxes' colour instead.
        static const QHash<QString, QColor> colours = {
            {"lbTables", QColor(0xD6, 0xD6, 0xFE)},
            {"lbMasterTables", QColor(0xFF, 0xE6, 0xE6)},
            {"lbSlaveTables", QColor(0xFF, 0xD9, 0xC6)},
            {"lbFields", QColor(0xDD, 0xFF, 0xDD)},
            {"lvFilterFields", QColor(0xE4, 0xE4, 0xE4)},
        };
        const QColor focused = colours.value(widget->objectName(), editFocusColour);
        setBase(widget, event->type() == QEvent::FocusIn
                            ? focused
                            : QApplication::palette().color(QPalette::Base));
        // The widget still has to see the event to do its own focus handling, such as showing the
        // cursor.
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // An edit box would take Ctrl+A (Abrir), Ctrl+G or Ctrl+S for its
        // own editing; the window's commands come first. Leaving the
        // override unaccepted lets the shortcut run.
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        // Ctrl+A in edName equals the shortcut of acLoad, so the box does not get to claim it for
        // selecting its text. Actions without a shortcut are skipped.
        for (const QAction *action : actions())
            if (!action->shortcut().isEmpty() && action->shortcut() == pressed)
                return true;
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    const int key = keyEvent->key();
    if (watched == lbMasterTables && keyEvent->modifiers() == Qt::ControlModifier &&
        (key == Qt::Key_Up || key == Qt::Key_Down)) {
        // A long list of masters is reordered from the keyboard, one step
        // at a time, instead of by many drags.
        const int row = shownRow(lbMasterTables);
        // With several masters selected it would be unclear which one moves, so nothing happens.
        // The target is the neighbouring row: from row 2, Up asks for 1 and Down for 3.
        if (row >= 0 && selectedRows(lbMasterTables).size() == 1)
            guarded([&] { moveMaster(row, key == Qt::Key_Up ? row - 1 : row + 1); });
        // The key is used up even when nothing moved, so the list does not also move its current
        // entry.
        return true;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    QAction *action = nullptr;
    if (watched == lbTables && (enter || key == Qt::Key_Insert))
        action = currentMaster() ? acPasarTablaEsclava : acPasarTablaMaestra;
    else if (watched == lbMasterTables && (enter || key == Qt::Key_Delete))
        action = acQuitarTablaMaestra;
    else if (watched == lbSlaveTables && (enter || key == Qt::Key_Delete))
        action = acQuitarTablaEsclava;
    else if (watched == lbFields && enter)
        action = acPasarCampoFiltro;
    else if (watched == lvFilterFields && enter)
        action = acEditFilterField;
    else if (watched == lvFilterFields && key == Qt::Key_Delete)
        action = acQuitarCampoFiltro;
    // Other keys, such as the arrows and letters, go on to the widget itself.
    if (!action)
        return false;
    // The result does not matter: the key counts as handled even if the action is disabled.
    runAction(action);
    return true;
}

// Fields are read from the database on first use, and an empty list means not read yet. A table
// that yields no fields is therefore asked again each time.
void TFMainTemplate::ensureFields(TExpTable &table)
{
    if (!table.Fields.empty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors stack, so the wait cursor must be taken off on every way out; the guard
    // does that when LoadFields throws as well.
    auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    table.LoadFields();
}

// Fills the list and remembers whose fields it shows; all changes of lbFields' content must go
// through here, as updateActions and showSlave rely on both members. A null table empties the
// list.
void TFMainTemplate::fillFields(const TExpTable *table, bool fromDatabase)
{
    m_fieldsTable = table;
    // An empty list never counts as showing a database table, whatever the caller passed.
    m_fieldsFromDatabase = fromDatabase && table;
    lbFields->setUpdatesEnabled(false);
    lbFields->clear();
    if (table) {
        for (const auto &field : table->Fields) {
            auto *item = new QListWidgetItem(toQString(field->Name));
            // The list keeps its width; a long name is read whole here.
            item->setToolTip(item->text());
            item->setData(FieldListDelegate::primaryKeyRole, field->PrimaryKey);
            lbFields->addItem(item);
        }
    }
    lbFields->setUpdatesEnabled(true);
}

void TFMainTemplate::showDatabaseTable(int row)
{
    auto &tables = m_template.Database->Tables;
    // Row -1, meaning no selection, leaves the field list as it is.
    if (row < 0 || row >= static_cast<int>(tables.size()))
        return;
    TExpTable &table = *tables[static_cast<size_t>(row)];
    try {
        ensureFields(table);
    } catch (...) {
        fillFields(&table, true); // the fields read before the failure
        // The error goes on to the caller's guarded, which shows it after the list has been
        // filled.
        throw;
    }
    fillFields(&table, true);
}

// Brings the field list, the name and alias, the slaves and the filter fields in line with the
// selected master. A database table's fields stay on show when no master is selected.
void TFMainTemplate::showCurrentMaster()
{
    TExpMasterTable *master = currentMaster();
    if (!master) {
        // Nothing may show a master that is gone or no longer selected.
        if (!m_fieldsFromDatabase)
            fillFields(nullptr, false);
        lbMasterTable->clear();
        edAlias->clear();
    } else {
        fillFields(master, false);
        lbMasterTable->setText(toQString(master->TableName));
        edAlias->setText(toQString(master->Alias));
    }
    // Without a master there is nothing the alias could be kept in.
    edAlias->setEnabled(master != nullptr);
    // Both calls look up the current master themselves and leave their views empty when there is
    // none.
    fillSlaveList();
    fillFilterFields();
}

void TFMainTemplate::showSlave(int row)
{
    TExpMasterTable *master = currentMaster();
    if (!master)
        return;
    // With no slave selected the master's own fields come back.
    if (row < 0 || row >= static_cast<int>(master->SlaveTables.size())) {
        // Nothing is refilled if the master's fields are already shown, which keeps their
        // selection, or if the user is looking at a database table.
        if (m_fieldsTable != master && !m_fieldsFromDatabase)
            fillFields(master, false);
        return;
    }
    fillFields(master->SlaveTables[static_cast<size_t>(row)].get(), false);
}

void TFMainTemplate::fillMasterList()
{
    // Without the blocker, clearing and filling could run showCurrentMaster on a half-built list.
    // The rebuild drops the selection, so a caller that wants a master selected has to select it
    // afterwards.
    const QSignalBlocker blocker(lbMasterTables);
    lbMasterTables->setUpdatesEnabled(false);
    lbMasterTables->clear();
    for (const auto &master : m_template.MasterTables)
        lbMasterTables->addItem(toQString(master->TableName));
    lbMasterTables->setUpdatesEnabled(true);
    // The signals were blocked: the views follow the (now empty) selection.
    showCurrentMaster();
}

void TFMainTemplate::fillSlaveList()
{
    // Clearing a selected slave would otherwise call showSlave with -1 in the middle of the
    // rebuild and could replace the contents of the field list.
    const QSignalBlocker blocker(lbSlaveTables);
    lbSlaveTables->setUpdatesEnabled(false);
    lbSlaveTables->clear();
    // The entries follow the order of SlaveTables, since showSlave uses the row as its index.
    if (TExpMasterTable *master = currentMaster())
        for (const auto &slave : master->SlaveTables)
            lbSlaveTables->addItem(toQString(slave->TableName));
    lbSlaveTables->setUpdatesEnabled(true);
}

void TFMainTemplate::fillFilterFields()
{
    lvFilterFields->setUpdatesEnabled(false);
    lvFilterFields->clear();
    if (TExpMasterTable *master = currentMaster()) {
        // Relies on the master having a filter and on each filter field pointing to its field;
        // neither is checked for null.
        for (const auto &filterField : master->Filter->FilterFields) {
            auto *row = new QTreeWidgetItem(lvFilterFields);
            if (filterField->Field->PrimaryKey)
                row->setIcon(0, builderIcon(BuilderImage::Key));
            row->setText(1, toQString(filterField->Field->Name));
            row->setText(2, toQString(filterField->Alias));
            row->setText(3, toQString(valueToText(filterField->Min)));
            row->setText(4, toQString(valueToText(filterField->Max)));
            // The columns keep their widths; what they clip is read here.
            for (int column = 1; column <= 4; ++column)
                row->setToolTip(column, row->text(column));
            row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
            row->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
            // The row carries a plain pointer to the filter field, which the master's filter owns.
            // After filter fields are removed, the view has to be filled again before any row's
            // pointer is used.
            row->setData(0, Qt::UserRole, QVariant::fromValue<void *>(filterField.get()));
        }
    }
    lvFilterFields->setUpdatesEnabled(true);
}

} // namespace dravel
