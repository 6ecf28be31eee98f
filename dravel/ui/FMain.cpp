#include "FMain.h"

#include "db/Cancellation.h"
#include "db/CodePage.h"
#include "db/Error.h"
#include "EditColours.h"
#include "FilterEditors.h"
#include "Icons.h"
#include "IncidentList.h"
#include "IniBoolean.h"
#include "MainStatusBar.h"
#include "model/ExportTemplate.h"
#include "Prompts.h"
#include "transfer/DataFileCheck.h"
#include "transfer/Runs.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>
#include <thread>

namespace dravel {

namespace {

QPointer<TFMain> currentWindow;

const QColor exportModeColour(240, 240, 240);
const QColor importModeColour(202, 198, 189);
// Greyed text on either mode's colour: the style's own grey is nearly the
// import colour itself; this keeps a contrast above 3:1 on both.
const QColor disabledText(96, 96, 96);
const QColor bandDark(31, 60, 110);
const QColor bandLight(96, 136, 196);

constexpr int filterRowHeight = 30;
constexpr int minimumEditorLeft = 100;
constexpr int maximumEditorLeft = 250;
constexpr int fieldNamesWidth = 95;
constexpr int defaultHeight = 600;

const char *minimumPrefix = "ControlMin";
const char *maximumPrefix = "ControlMax";
const char *dataFileFilter =
    "Fichero de Exportación de Datos Velmor (*.vmd);;Todos los ficheros (*.*)";
const char *placementGroup = "FMain";

QString fromWin1252(const std::string &text)
{
    return QString::fromStdString(win1252ToUtf8(text));
}

QString messageOf(const std::exception &failure)
{
    if (dynamic_cast<const Error *>(&failure))
        return fromWin1252(failure.what());
    return QString::fromLocal8Bit(failure.what());
}

QString gradientSheet(const char *name)
{
    return QString("#%1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %2, stop:1 "
                   "%3); }")
        .arg(name, bandDark.name(), bandLight.name());
}

QFrame *band(const char *name, QWidget *parent)
{
    auto frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(gradientSheet(name));
    return frame;
}

QLabel *whiteLabel(const QString &text, QWidget *parent, bool bold = false)
{
    auto label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

void readableWhenDisabled(QWidget *widget)
{
    QPalette palette = widget->palette();
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    // The greyed current row: the style's white on its grey is below 3:1.
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::black);
    widget->setPalette(palette);
}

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

// The editor kinds that take the focus colour.
bool isColouredEditor(QWidget *widget)
{
    if (auto edit = qobject_cast<QLineEdit *>(widget))
        return !edit->isReadOnly();
    if (auto memo = qobject_cast<QPlainTextEdit *>(widget))
        return !memo->isReadOnly();
    if (auto picker = qobject_cast<QDateTimeEdit *>(widget))
        return !picker->isReadOnly();
    return qobject_cast<QCheckBox *>(widget) != nullptr;
}

std::string toPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Runs `ask` on the thread of `window` and returns its answer: the run
// that asks has a thread of its own, and dialogs live on the window's.
template <class Ask>
auto onWindowThread(QWidget *window, Ask ask)
{
    if (QThread::currentThread() == window->thread())
        return ask();
    decltype(ask()) answer{};
    QMetaObject::invokeMethod(window, [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
    return answer;
}

// How the window's runs ask for their files. A run cancelled meanwhile asks
// for nothing and gets a cancellation.
class WindowRunPrompts : public RunPrompts
{
public:
    explicit WindowRunPrompts(QWidget *parent) : m_parent(parent) {}

    std::optional<std::string> chooseExportFile() override
    {
        Prompts::FileDialog dialog;
        dialog.caption = QStringLiteral("Guardar Fichero de Exportación ...");
        dialog.filter = QString::fromUtf8(dataFileFilter);
        dialog.defaultSuffix = QStringLiteral("vmd");
        dialog.confirmOverwrite = true;
        return chosen(onWindowThread(m_parent, [&] {
            return cancelRequested() ? QString() : prompts().saveFileName(m_parent, dialog);
        }));
    }

    std::optional<std::string> chooseImportFile() override
    {
        Prompts::FileDialog dialog;
        dialog.caption = QStringLiteral("Abrir Fichero de Exportación ...");
        dialog.filter = QString::fromUtf8(dataFileFilter);
        dialog.defaultSuffix = QStringLiteral("vmd");
        std::optional<std::string> path = chosen(onWindowThread(m_parent, [&] {
            return cancelRequested() ? QString() : prompts().openFileName(m_parent, dialog);
        }));
        // The import runs any SQL the file holds: a template or a script
        // chosen by mistake must not reach the database.
        if (path && !looksLikeDataFile(*path))
            throw Error("El fichero "_w + utf8ToWin1252(*path) +
                        " no es un fichero de datos: su primera sentencia no es INSERT ni UPDATE");
        return path;
    }

    void showNoResults() override
    {
        onWindowThread(m_parent, [this] {
            prompts().information(m_parent, QStringLiteral("Exportación de Datos"),
                                  QStringLiteral("No ha habido resultados!"));
            return true;
        });
    }

private:
    static std::optional<std::string> chosen(const QString &path)
    {
        if (path.isEmpty())
            return std::nullopt;
        return toPath(path);
    }

    QWidget *m_parent;
};

// Runs `body` on a thread of its own while this thread goes on with the
// window's events, and returns once it has ended; its failure is thrown
// here. The window stays live during a long server call (Escape can cancel
// it), and the run never waits for painting: the status bar shows what the
// run counted at most once per interval, which is as often as a person sees
// a change.
void runBesideTheWindow(MainStatusBar *statusBar, const std::function<void()> &body)
{
    constexpr int interval = 40; // ms
    statusBar->setDeferred(true);
    QEventLoop loop;
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, statusBar, &MainStatusBar::showProgress);
    progress.start(interval);
    std::exception_ptr failure;
    std::thread run([&] {
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
        // Posted after everything the run sent to the window, so it all is
        // shown before the loop ends.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    run.join();
    progress.stop();
    statusBar->setDeferred(false);
    if (failure)
        std::rethrow_exception(failure);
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

    createActions();
    createComponents();

    Exporter = std::make_unique<TTableExporter>();
    Exporter->ProcessBar = sbMain->pbProcessIE;
    Exporter->TableBar = sbMain->pbTableProcess;
    Exporter->StatusBar = sbMain;
    Exporter->ResetProgress(0);
    sbMain->pbTableProcess->setPosition(0);
    Exporter->Template->Database->Query = &Query;
    Exporter->Incident = AddIncident;
    cbUpdateTable->setChecked(false);
    lbTemplateName->clear();

    loadTemplate();
    fillMasterList();
    connect(qApp, &QApplication::focusChanged, this, &TFMain::activeControlChange);
    // Enable rules are evaluated whenever the event loop has nothing else to do.
    if (auto dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TFMain::updateActions);
    updateActions();
    currentWindow = this;
}

TFMain::~TFMain()
{
    disconnect(qApp, &QApplication::focusChanged, this, &TFMain::activeControlChange);
    CurrentMaster = nullptr;
    Exporter.reset();
}

void TFMain::createActions()
{
    auto action = [this](const char *name, const QString &text, const QIcon &icon = {}) {
        auto a = new QAction(icon, text, this);
        a->setObjectName(name);
        addAction(a);
        return a;
    };
    acValidate =
        action("acValidate", QStringLiteral("&Validar"), icons::action(icons::Action::Validate));
    acDravel =
        action("acDravel", QStringLiteral("&Exportar"), icons::action(icons::Action::Export));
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
    acCheckUpdateTable = action("acCheckUpdateTable", QString());
    acCheckUpdateTable->setCheckable(true);
    acCheckUpdateTable->setToolTip(
        QStringLiteral("Indica si los datos de la tabla\nserán actualizados o añadidos."));

    for (QAction *a : {acSelectAll, acDeselectAll, acSelecInvert})
        a->setShortcutContext(Qt::WindowShortcut);

    connect(acValidate, &QAction::triggered, this, &TFMain::acValidateExecute);
    connect(acDravel, &QAction::triggered, this, &TFMain::acDravelExecute);
    connect(acExit, &QAction::triggered, this, [this] {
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
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    sbMain = new MainStatusBar(this);
    sbMain->setObjectName("sbMain");
    layout->addWidget(sbMain);
}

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

    auto buttonRow = new QHBoxLayout;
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
    connect(mode, &QButtonGroup::buttonToggled, this, [this] { updateActions(); });
    buttonRow->addWidget(btnValidate);
    buttonRow->addWidget(btnExportar);
    buttonRow->addSpacing(16);
    buttonRow->addWidget(cbExportar);
    buttonRow->addWidget(cbImportar);
    buttonRow->addStretch(1);
    buttonRow->addWidget(dxButton1);
    grid->addLayout(buttonRow, 1, 0, 1, 2);

    grid->addWidget(captionLabel(QStringLiteral("Datos a Exportar ...:"), area), 2, 0);
    auto updateRow = new QHBoxLayout;
    updateRow->setSpacing(6);
    updateRow->addWidget(captionLabel(QStringLiteral("Actualización:"), area));
    cbUpdateTable = new QCheckBox(area);
    cbUpdateTable->setObjectName("cbUpdateTable");
    cbUpdateTable->setToolTip(acCheckUpdateTable->toolTip());
    updateRow->addWidget(cbUpdateTable);
    updateRow->addStretch(1);
    grid->addLayout(updateRow, 2, 1);
    connect(cbUpdateTable, &QCheckBox::clicked, this, [this](bool checked) {
        updateActions();
        if (!acCheckUpdateTable->isEnabled()) {
            cbUpdateTable->setChecked(acCheckUpdateTable->isChecked());
            return;
        }
        acCheckUpdateTable->setChecked(checked);
        CurrentMaster->UpdateMode = checked;
    });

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
    connect(lbMasterTables, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        lbMasterTablesClickCheck(lbMasterTables->row(item), item->checkState() == Qt::Checked);
    });
    grid->addWidget(lbMasterTables, 3, 0, Qt::AlignTop);

    auto filterColumn = new QVBoxLayout;
    filterColumn->setSpacing(1);
    pnFilterTitle = band("pnFilterTitle", area);
    pnFilterTitle->setFixedHeight(22);
    GPanel2 = new QFrame(pnFilterTitle);
    GPanel2->setObjectName("GPanel2");
    GPanel2->setGeometry(0, 0, fieldNamesWidth, 22);
    auto fieldsCaption = whiteLabel(QStringLiteral("Campos:"), GPanel2, true);
    fieldsCaption->setGeometry(5, 0, fieldNamesWidth - 5, 22);
    auto minimumCaption = whiteLabel(QStringLiteral("Mínimo"), pnFilterTitle, true);
    minimumCaption->setGeometry(minimumEditorLeft, 0, 100, 22);
    auto maximumCaption = whiteLabel(QStringLiteral("Máximo"), pnFilterTitle, true);
    maximumCaption->setGeometry(maximumEditorLeft, 0, 100, 22);
    filterColumn->addWidget(pnFilterTitle);

    sbFiltro = new QScrollArea(area);
    sbFiltro->setObjectName("sbFiltro");
    sbFiltro->setWidgetResizable(true);
    sbFiltro->setFrameShape(QFrame::StyledPanel);
    auto filterArea = new QWidget;
    filterArea->setObjectName("sbFiltroContents");
    filterArea->setAutoFillBackground(true);
    readableWhenDisabled(filterArea);
    filterArea->installEventFilter(this);
    sbFiltro->setWidget(filterArea);
    pnFieldNames = new QWidget(filterArea);
    pnFieldNames->setObjectName("pnFieldNames");
    pnFieldNames->setStyleSheet(
        QString("#pnFieldNames { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, "
                "stop:1 %2); }")
            .arg(bandDark.name(), bandLight.name()));
    pnFieldNames->setAttribute(Qt::WA_StyledBackground);
    pnFieldNames->setGeometry(0, 0, fieldNamesWidth, 0);
    filterColumn->addWidget(sbFiltro);
    filterColumn->addStretch(1);
    grid->addLayout(filterColumn, 3, 1);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
    return area;
}

void TFMain::loadTemplate()
{
    TExportTemplate &tpl = *Exporter->Template;
    tpl.FileName = TemplateFile;
    std::error_code error;
    if (!std::filesystem::is_regular_file(TemplateFile, error)) {
        prompts().error(this, "El fichero de plantilla " + QFile::decodeName(TemplateFile.c_str()) +
                                  " no existe");
        return;
    }
    tpl.Load(); // a template that does not read ends the window's creation
    typeTemplateBounds();
    lbTemplateName->setText(fromWin1252(tpl.Name));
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
                if (bound->kind() != Value::Kind::Text || bound->textValue().empty())
                    continue;
                std::unique_ptr<QWidget> editor(CreateEditor(*field, nullptr));
                try {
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
    const QSignalBlocker blocker(lbMasterTables);
    const int row = lbMasterTables->currentRow();
    lbMasterTables->clear();
    for (const auto &master : Exporter->Template->MasterTables) {
        auto item = new QListWidgetItem(fromWin1252(master->DisplayName()), lbMasterTables);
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
    const bool exportMode = !importMode();
    const TExportTemplate &tpl = *Exporter->Template;
    const int selected = tpl.SelectedCount();
    const int total = static_cast<int>(tpl.MasterTables.size());
    bool anyTicked = false;
    for (int i = 0; i < lbMasterTables->count() && !anyTicked; ++i)
        anyTicked = lbMasterTables->item(i)->checkState() == Qt::Checked;

    acValidate->setEnabled(anyTicked && exportMode && !Busy);

    const int tag = exportMode ? 0 : 1;
    if (acDravel->data().toInt() != tag || acDravel->text().isEmpty()) {
        acDravel->setText(exportMode ? QStringLiteral("&Exportar") : QStringLiteral("&Importar"));
        acDravel->setIconText(acDravel->text());
        acDravel->setIcon(
            icons::action(exportMode ? icons::Action::Export : icons::Action::Import));
        acDravel->setData(tag);
    }
    acDravel->setEnabled(exportMode ? Validated && !Busy : !Busy);
    const QColor colour = exportMode ? exportModeColour : importModeColour;
    setBase(lbMasterTables, colour);
    QPalette areaPalette = sbFiltro->widget()->palette();
    if (areaPalette.color(QPalette::Window) != colour) {
        areaPalette.setColor(QPalette::Window, colour);
        sbFiltro->widget()->setPalette(areaPalette);
    }
    lbMasterTables->setEnabled(exportMode && !Busy);
    sbFiltro->setEnabled(exportMode && !Busy);
    cbExportar->setEnabled(!Busy);
    cbImportar->setEnabled(!Busy);

    acExit->setEnabled(!Busy);
    acSelectAll->setEnabled(selected < total && !Busy);
    acDeselectAll->setEnabled(selected > 0 && !Busy);
    acSelecInvert->setEnabled(selected > 0 && !Busy);
    acCheckUpdateTable->setEnabled(CurrentMaster != nullptr && !Busy);
    cbUpdateTable->setEnabled(acCheckUpdateTable->isEnabled());
}

void TFMain::guarded(const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &failure) {
        prompts().error(this, messageOf(failure));
    }
}

QWidget *TFMain::filterEditor(const std::string &fieldName, bool maximum) const
{
    const QString name = QString(maximum ? maximumPrefix : minimumPrefix) + fromWin1252(fieldName);
    return sbFiltro->widget()->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
}

void TFMain::storeFilterValues(bool removeEditors)
{
    if (!CurrentMaster)
        return;
    for (const auto &field : CurrentMaster->Filter->FilterFields) {
        for (bool maximum : {false, true}) {
            QWidget *editor = filterEditor(field->Field->Name, maximum);
            if (!editor)
                continue;
            (maximum ? field->Max : field->Min) = GetEditorValue(editor);
            if (removeEditors) {
                // Freed later: it may be the widget whose focus change is
                // being handled right now.
                editor->setObjectName(QString());
                editor->hide();
                editor->deleteLater();
            }
        }
    }
    if (removeEditors) {
        // Labels never hold the focus: they can go at once.
        for (QWidget *label : pnFieldNames->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            delete label;
    }
}

void TFMain::lbMasterTablesClick()
{
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_rebuilding};

    Validated = false;
    storeFilterValues(true);
    const int row = lbMasterTables->currentRow();
    if (row >= 0 && row < static_cast<int>(Exporter->Template->MasterTables.size())) {
        CurrentMaster = Exporter->Template->MasterTables[static_cast<size_t>(row)].get();
        cbUpdateTable->setChecked(CurrentMaster->UpdateMode);
        acCheckUpdateTable->setChecked(CurrentMaster->UpdateMode);
        buildFilterEditors(*CurrentMaster);
    }
}

void TFMain::buildFilterEditors(TExpMasterTable &master)
{
    QWidget *area = sbFiltro->widget();
    const int labelHeight = 2 * fontMetrics().height();
    std::optional<QString> failure;
    int r = 0;
    for (const auto &field : master.Filter->FilterFields) {
        ++r;
        const QString fieldName = fromWin1252(field->Field->Name);
        for (bool maximum : {false, true}) {
            QWidget *editor = CreateEditor(*field, area);
            editor->setObjectName((maximum ? maximumPrefix : minimumPrefix) + fieldName);
            editor->move(maximum ? maximumEditorLeft : minimumEditorLeft, filterRowHeight * r);
            if (!qobject_cast<QPlainTextEdit *>(editor))
                editor->resize(editor->width(),
                               std::min(editor->sizeHint().height(), filterRowHeight - 2));
            // Pickers and the date-time mask show their whole text whatever
            // the style's font.
            if (qobject_cast<QDateTimeEdit *>(editor))
                editor->resize(std::max(editor->width(), editor->sizeHint().width()),
                               editor->height());
            if (auto mask = qobject_cast<DateTimeMaskEdit *>(editor))
                editor->resize(std::max(editor->width(), mask->fontMetrics().horizontalAdvance(
                                                             QStringLiteral("00/00/0000 - 00:00")) +
                                                             12),
                               editor->height());
            const Value &bound = maximum ? field->Max : field->Min;
            if (!bound.isEmpty()) {
                try {
                    SetEditorValue(editor, bound);
                } catch (const std::exception &e) {
                    if (!failure)
                        failure = messageOf(e);
                }
            }

            auto label = whiteLabel(fromWin1252(field->DisplayName()), pnFieldNames);
            label->setGeometry(5, editor->y() + 3, 65, labelHeight);
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
            label->setWordWrap(true);
            label->setAttribute(Qt::WA_TranslucentBackground);
            label->show();

            auto changed = [this] { Validated = false; };
            if (auto box = qobject_cast<QCheckBox *>(editor))
                connect(box, &QCheckBox::clicked, this, changed);
            else if (auto edit = qobject_cast<QLineEdit *>(editor))
                connect(edit, &QLineEdit::textChanged, this, changed);
            else if (auto memo = qobject_cast<QPlainTextEdit *>(editor))
                connect(memo, &QPlainTextEdit::textChanged, this, changed);
            else if (auto picker = qobject_cast<QDateTimeEdit *>(editor))
                connect(picker, &QDateTimeEdit::dateTimeChanged, this, changed);
            editor->installEventFilter(this);
            for (QWidget *part : editor->findChildren<QWidget *>())
                part->installEventFilter(this);
            editor->show();
        }
    }
    area->setMinimumHeight(filterRowHeight * (r + 1) + 4);
    pnFieldNames->setGeometry(0, 0, fieldNamesWidth,
                              std::max(area->height(), area->minimumHeight()));
    pnFieldNames->lower();
    if (failure)
        prompts().error(this, *failure);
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
    updateActions();
    if (!action->isEnabled())
        return;
    for (auto &master : Exporter->Template->MasterTables)
        master->Selected = selected(master->Selected);
    fillMasterList();
    updateActions();
}

void TFMain::acValidateExecute()
{
    updateActions();
    if (!acValidate->isEnabled())
        return;
    guarded([this] {
        // The editors hold what was typed since the last time they were read.
        storeFilterValues(false);
        lvExportInfo->clear();
        for (const auto &master : Exporter->Template->MasterTables)
            if (master->Selected)
                addIncident("Tabla " + master->DisplayName(), master->Filter.get(),
                            IncidentKind::Information);
        Validated = true;
    });
    updateActions();
}

void TFMain::reconnect(bool forImport)
{
    // Every run starts on a fresh connection without an open transaction.
    Query.setSql({});
    SQL.close();
    try {
        IBTransaction1.rollback();
        IBDatabase1.close();
    } catch (const Error &) {
        // A connection that was lost cannot be ended cleanly; it is opened again below.
    }
    if (forImport) {
        openImportConnection(IBDatabase1);
    } else {
        IBDatabase1.setCharacterSet(db::Connection::CharacterSet::Utf8);
        IBDatabase1.open();
    }
}

void TFMain::endReadTransaction()
{
    // The export only read: ending its transaction keeps the server from
    // holding old record versions while the window stays open. A connection
    // lost meanwhile was already reported by the run, and the next run
    // connects again.
    Query.setSql({});
    try {
        IBTransaction1.rollback();
    } catch (const Error &) {
    }
}

void TFMain::acDravelExecute()
{
    updateActions();
    if (!acDravel->isEnabled())
        return;
    Busy = true;
    for (QAction *action : {acDravel, acValidate, acExit})
        action->setEnabled(false);
    updateActions();
    const bool forImport = importMode();
    // The run reports from its own thread: its incidents are queued to this
    // one, in order.
    const IncidentCallback incident = Exporter->Incident;
    Exporter->Incident = [this](const std::string &message, const TExpFilter *filter,
                                IncidentKind kind) {
        QMetaObject::invokeMethod(
            this, [this, message, filter, kind] { addIncident(message, filter, kind); },
            Qt::QueuedConnection);
    };
    if (forImport)
        lvExportInfo->clear();
    try {
        WindowRunPrompts files(this);
        runBesideTheWindow(sbMain, [&] {
            reconnect(forImport);
            if (forImport) {
                Exporter->SQL = &SQL;
                RunImport(*Exporter, files, "error.log");
            } else {
                RunExport(*Exporter, files);
                endReadTransaction();
            }
        });
        Exporter->Incident = incident;
    } catch (const std::exception &failure) {
        // The list is the run's record: the failure stays in it once the
        // box is closed.
        Exporter->Incident = incident;
        const QString message = messageOf(failure);
        addIncident(utf8ToWin1252(message.toStdString()), nullptr, IncidentKind::Problem);
        prompts().error(this, message);
    }
    Busy = false;
    updateActions();
}

void TFMain::addIncident(const std::string &message, const TExpFilter *filter,
                         IncidentKind kind)
{
    lvExportInfo->addIncident(message, filter, kind);
}

void TFMain::activeControlChange(QWidget *old, QWidget *now)
{
    QWidget *area = sbFiltro->widget();
    if (!Busy && old && now && area->isAncestorOf(old) && !area->isAncestorOf(now) &&
        now->window() == this)
        guarded([this] { lbMasterTablesClick(); });
    for (QWidget *control : area->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!isColouredEditor(control))
            continue;
        const bool focused = control == now || control->isAncestorOf(now);
        setBase(control, focused ? editFocusColour : QApplication::palette().color(QPalette::Base));
    }
}

bool TFMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lbMasterTables->viewport() && event->type() == QEvent::MouseButtonPress) {
        m_rowChangedByPress = false;
    } else if (watched == lbMasterTables && event->type() == QEvent::Resize) {
        fitFilterArea();
    } else if (watched == sbFiltro->widget() && event->type() == QEvent::Resize) {
        pnFieldNames->resize(fieldNamesWidth, sbFiltro->widget()->height());
    } else if (event->type() == QEvent::KeyPress) {
        auto key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            auto widget = qobject_cast<QWidget *>(watched);
            if (widget && sbFiltro->widget()->isAncestorOf(widget)) {
                focusNextPrevChild(key != Qt::Key_Escape);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFMain::fitFilterArea()
{
    sbFiltro->setFixedHeight(std::max(0, lbMasterTables->height() - pnFilterTitle->height() - 1));
}

void TFMain::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close this window; only its exit action does. During a
    // run it cancels the run, which then ends with nothing written or
    // committed: between rows through the flag, and during a long server
    // call (a slow SELECT, a row locked by another user) through the
    // connection.
    if (event->key() == Qt::Key_Escape) {
        if (Busy) {
            requestCancel();
            IBDatabase1.cancelOperation();
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFMain::closeEvent(QCloseEvent *event)
{
    if (Busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFMain::reject()
{
    done(CancelResult);
}

void TFMain::done(int result)
{
    if (Busy)
        return;
    savePlacement();
    disconnect(qApp, &QApplication::focusChanged, this, &TFMain::activeControlChange);
    QDialog::done(result);
}

void TFMain::showEvent(QShowEvent *event)
{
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

QString TFMain::placementFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("DV_IB.ini"));
}

void TFMain::restorePlacement()
{
    QSettings settings(placementFile(), QSettings::IniFormat);
    settings.beginGroup(placementGroup);
    const int height = settings.value("Height", defaultHeight).toInt();
    resize(width(), std::max(height, minimumHeight()));
    // Over an owner the window opens centred on it; alone, where it was left.
    // Left and Top are the client area's corner both ways: before the window
    // is mapped its frame is unknown, so a frame corner restored as the
    // client's would move the window down by the title bar on every open.
    if (!parentWidget() && settings.contains("Left") && settings.contains("Top")) {
        const QPoint at(settings.value("Left").toInt(), settings.value("Top").toInt());
        if (QApplication::screenAt(at + QPoint(20, 20)))
            setGeometry(QRect(at, size()));
    }
    if (readIniBoolean(settings.value("Maximized").toString()).value_or(false))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFMain::savePlacement()
{
    QSettings settings(placementFile(), QSettings::IniFormat);
    settings.beginGroup(placementGroup);
    const QRect client = normalGeometry().isValid() ? normalGeometry() : geometry();
    settings.setValue("Left", client.left());
    settings.setValue("Top", client.top());
    settings.setValue("Width", client.width());
    settings.setValue("Height", client.height());
    settings.setValue("Maximized",
                      writeIniBoolean(isMaximized(), settings.value("Maximized").toString()));
}

void AddIncident(const std::string &message, const TExpFilter *filter, IncidentKind kind)
{
    if (currentWindow)
        currentWindow->addIncident(message, filter, kind);
}

TFMain *currentMainForm()
{
    return currentWindow;
}

} // namespace dravel
