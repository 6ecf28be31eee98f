// The export/import window's runs: each runs on a thread of its own beside
// the window, asks for its file through the window's dialogs and reports
// into the window's incident list. The window never waits for a run: it
// starts one and hears of its end as an event.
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
#include "WindowRun.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

#include <exception>
#include <utility>

namespace dravel {

namespace {

const char *dataFileFilter =
    "Fichero de Exportación de Datos Velmor (*.vmd);;Todos los ficheros (*.*)";

std::string toPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Runs `ask` on the thread of `window` and returns its answer: the run
// that asks has a thread of its own, and dialogs live on the window's. The
// window's thread never waits for the run, so it always gets to answer.
template <class Ask> auto onWindowThread(QWidget *window, Ask ask)
{
    if (QThread::currentThread() == window->thread())
        return ask();
    decltype(ask()) answer{};
    QMetaObject::invokeMethod(
        window, [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
    return answer;
}

// How the window's runs ask for their files. A run that was cancelled (by
// Escape, or because the window is closing or going) asks for nothing and
// gets a cancellation at once.
class WindowRunPrompts : public RunPrompts
{
public:
    WindowRunPrompts(QWidget *parent, const CancelToken &cancel)
        : m_parent(parent), m_cancel(cancel)
    {
    }

    std::optional<std::string> chooseExportFile() override
    {
        Prompts::FileDialog dialog;
        dialog.caption = QStringLiteral("Guardar Fichero de Exportación ...");
        dialog.filter = QString::fromUtf8(dataFileFilter);
        dialog.defaultSuffix = QStringLiteral("vmd");
        dialog.confirmOverwrite = true;
        return chosen(onWindowThread(m_parent, [&] {
            return m_cancel.requested() ? QString() : prompts().saveFileName(m_parent, dialog);
        }));
    }

    std::optional<std::string> chooseImportFile() override
    {
        Prompts::FileDialog dialog;
        dialog.caption = QStringLiteral("Abrir Fichero de Exportación ...");
        dialog.filter = QString::fromUtf8(dataFileFilter);
        dialog.defaultSuffix = QStringLiteral("vmd");
        std::optional<std::string> path = chosen(onWindowThread(m_parent, [&] {
            return m_cancel.requested() ? QString() : prompts().openFileName(m_parent, dialog);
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
            if (!m_cancel.requested())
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
    const CancelToken &m_cancel;
};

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
    m_run = std::make_unique<WindowRun>();
    m_run->forImport = importMode();
    if (m_run->forImport)
        lvExportInfo->clear();
    // The run works on a thread of its own while the window goes on with
    // its events: it stays live during a long server call (Escape can cancel
    // it), and the run never waits for painting. The status bar shows what
    // the run counted at most once per interval, which is as often as a
    // person sees a change.
    sbMain->setDeferred(true);
    m_progress->start();
    WindowRun *run = m_run.get();
    m_run->thread.reset(QThread::create([this, run] {
        CancelScope scope(run->cancel);
        try {
            WindowRunPrompts files(this, run->cancel);
            reconnect(run->forImport);
            if (run->forImport) {
                RunImport(*Exporter, files, "error.log");
            } else {
                RunExport(*Exporter, files);
                endReadTransaction();
            }
        } catch (...) {
            run->failure = std::current_exception();
        }
    }));
    // Queued behind everything the run sent to the window, so it all is
    // shown before the run counts as ended.
    connect(m_run->thread.get(), &QThread::finished, this, &TFMain::runEnded, Qt::QueuedConnection);
    m_run->thread->start();
}

void TFMain::runEnded()
{
    if (!m_run)
        return;
    m_run->thread->wait();
    const std::unique_ptr<WindowRun> run = std::move(m_run);
    m_progress->stop();
    sbMain->setDeferred(false);
    Busy = false;
    updateActions();
    const std::optional<int> closeResult = std::exchange(m_closeResult, std::nullopt);
    if (run->failure) {
        try {
            std::rethrow_exception(run->failure);
        } catch (const std::exception &failure) {
            // The list is the run's record: the failure stays in it once
            // the box is closed, and it is all that is shown when the
            // window is on its way out.
            const QString message = mainlook::messageOf(failure);
            addIncident(utf8ToWin1252(message.toStdString()), nullptr, IncidentKind::Problem);
            if (!closeResult && !m_leaving)
                prompts().error(this, message);
        }
    }
    if (closeResult && !m_leaving)
        done(*closeResult);
}

void TFMain::cancelRun()
{
    if (!m_run || m_run->cancel.requested())
        return;
    // Between rows through the token, and during a long server call (a
    // slow SELECT, a row locked by another user) through the connection.
    // Once: a close asked again and again (as a signal does) must not
    // cancel the rollback that ends the run.
    m_run->cancel.request();
    IBDatabase1.cancelOperation();
}

void TFMain::endRunBeforeLeaving()
{
    if (!m_run)
        return;
    // Whatever ended the window's loop (the host quitting, the window
    // destroyed): the run is cancelled, and the events go on (its incidents,
    // its questions, which now fail at once) until it has ended.
    m_leaving = true;
    cancelRun();
    while (m_run)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TFMain::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close this window; only its exit action does. During a
    // run it cancels the run, which then ends with nothing written or
    // committed.
    if (event->key() == Qt::Key_Escape) {
        cancelRun();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace dravel
