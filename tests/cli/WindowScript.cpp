// Plays a person at the export/import window of `dravel window export`:
// preloaded into the command (LD_PRELOAD), it starts when the library makes
// its QApplication and reaches the window's parts by their object names, as
// accessibility tools do. What it does comes from the environment:
//
//   DRAVEL_WINDOW_RUN   "export" (ticks the first master, validates and
//                       exports) or "import"
//   DRAVEL_WINDOW_FILE  the answer to the run's file dialog (without it the
//                       dialog is cancelled)
//   DRAVEL_WINDOW_QUIT  quits the application (QCoreApplication::exit, as a
//                       host program does) once an incident holding this
//                       text appears
//
// Each incident is printed on stderr as "incidente: <text>" the moment the
// window lists it, so that a test can strike at the right moment.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

namespace {

struct Script
{
    QByteArray run = qgetenv("DRAVEL_WINDOW_RUN");
    QString file = qEnvironmentVariable("DRAVEL_WINDOW_FILE");
    QString quitAt = qEnvironmentVariable("DRAVEL_WINDOW_QUIT");
    QPointer<QWidget> window;
    int step = 0;
    int printed = 0;
    bool quitting = false;
};

void quit(Script &script, const char *why)
{
    if (script.quitting)
        return;
    script.quitting = true;
    std::fprintf(stderr, "guion: la aplicación termina (%s)\n", why);
    QCoreApplication::exit(0);
}

void printIncidents(Script &script, QTreeWidget *list)
{
    const int column = list->columnCount() - 1;
    if (list->topLevelItemCount() < script.printed)
        script.printed = 0; // an import clears the list first
    for (; script.printed < list->topLevelItemCount(); ++script.printed) {
        const QString text = list->topLevelItem(script.printed)->text(column);
        if (text.isEmpty())
            return; // its text comes in a moment
        std::fprintf(stderr, "incidente: %s\n", text.toUtf8().constData());
        if (!script.quitAt.isEmpty() && text.contains(script.quitAt))
            quit(script, "incidente");
    }
}

// The next thing a person does once the window has taken in the last one.
void act(Script &script)
{
    QWidget *w = script.window;
    QAction *action = w->findChild<QAction *>("acDravel");
    if (script.run == "export") {
        if (script.step == 0) {
            w->findChild<QListWidget *>("lbMasterTables")->item(0)->setCheckState(Qt::Checked);
            script.step = 1;
        } else if (script.step == 1 && w->findChild<QAction *>("acValidate")->isEnabled()) {
            w->findChild<QAction *>("acValidate")->trigger();
            script.step = 2;
        } else if (script.step == 2 && action->isEnabled()) {
            script.step = 3;
            QTimer::singleShot(0, action, &QAction::trigger);
        }
    } else if (script.run == "import") {
        if (script.step == 0) {
            w->findChild<QCheckBox *>("cbImportar")->click();
            script.step = 1;
        } else if (script.step == 1 && action->isEnabled()) {
            script.step = 2;
            QTimer::singleShot(0, action, &QAction::trigger);
        }
    }
}

// A question is answered yes; a file dialog with DRAVEL_WINDOW_FILE, or
// cancelled without it.
void answerDialogs(Script &script)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        if (auto *box = qobject_cast<QMessageBox *>(top)) {
            if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                yes->click();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(top)) {
            if (script.file.isEmpty()) {
                dialog->reject();
            } else {
                // Typed into its name box, as a person does.
                if (auto *name = dialog->findChild<QLineEdit *>("fileNameEdit"))
                    name->setText(script.file);
                static_cast<QDialog *>(dialog)->accept(); // as its button does
            }
        }
    }
}

void start()
{
    if (qEnvironmentVariableIsEmpty("DRAVEL_WINDOW_RUN"))
        return;
    auto script = new Script;
    auto timer = new QTimer(qApp);
    QObject::connect(qApp, &QObject::destroyed, [script] { delete script; });
    QObject::connect(timer, &QTimer::timeout, [script] {
        if (!script->window) {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->objectName() == "FMain" && top->isVisible())
                    script->window = top;
            if (!script->window)
                return;
            auto list = script->window->findChild<QTreeWidget *>("lvExportInfo");
            QObject::connect(list->model(), &QAbstractItemModel::dataChanged, list,
                             [script, list] { printIncidents(*script, list); });
        }
        answerDialogs(*script);
        if (!script->quitting)
            act(*script);
    });
    timer->start(50);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
