// The export/import window's runs: each runs on a thread of its own beside
// the window, asks for its file through the window's dialogs and reports
// into the window's incident list.
#include "FMain.h"

#include "db/Cancellation.h"
#include "db/CodePage.h"
#include "db/Error.h"
#include "FMainLook.h"
#include "IncidentList.h"
#include "MainStatusBar.h"
#include "Prompts.h"
#include "transfer/DataFileCheck.h"
#include "transfer/Runs.h"

#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

#include <exception>
#include <thread>

namespace dravel {

namespace {

const char *dataFileFilter =
    "Fichero de Exportación de Datos Velmor (*.vmd);;Todos los ficheros (*.*)";

std::string toPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Runs `ask` on the thread of `window` and returns its answer: the run
// that asks has a thread of its own, and dialogs live on the window's.
template <class Ask> auto onWindowThread(QWidget *window, Ask ask)
{
    if (QThread::currentThread() == window->thread())
        return ask();
    decltype(ask()) answer{};
    QMetaObject::invokeMethod(
        window, [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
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
        const QString message = mainlook::messageOf(failure);
        addIncident(utf8ToWin1252(message.toStdString()), nullptr, IncidentKind::Problem);
        prompts().error(this, message);
    }
    Busy = false;
    updateActions();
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

} // namespace dravel
