// The template builder's file commands: new, open, save, save as and the
// closing of the window, with the prompts that protect unsaved changes.
#include "FMainTemplate.h"

#include "Prompts.h"
#include "Win1252Text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStatusBar>

namespace dravel {

namespace {

Prompts::FileDialog templateDialog(const QString &caption, const std::string &fileName)
{
    Prompts::FileDialog dialog;
    dialog.caption = caption;
    dialog.directory = toQString(fileName);
    dialog.filter = QStringLiteral("Plantilla de Exportación de Datos Velmor (*.vmt);;"
                                   "Todos los ficheros (*.*)");
    dialog.defaultSuffix = QStringLiteral("vmt");
    dialog.confirmOverwrite = false;
    return dialog;
}

QString applicationTitle()
{
    const QString title = QApplication::applicationDisplayName();
    return title.isEmpty() ? QApplication::applicationName() : title;
}

} // namespace

int TFMainTemplate::askToSave(const QString &caption, const QString &text)
{
    return prompts().question(this, caption, text,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                              QMessageBox::Yes);
}

void TFMainTemplate::refreshTemplate()
{
    fillMasterList();
    lbMasterTable->clear();
    edAlias->clear();
    edName->setText(toQString(m_template.Name));
    edAuthor->setText(toQString(m_template.Author));
    edDestFile->setText(toQString(m_template.FileName));
}

void TFMainTemplate::updateStatusBar()
{
    statusName->setText(toQString(m_template.Name));
    statusFile->setText(toQString(m_template.FileName));
}

void TFMainTemplate::acNewTemplateExecute()
{
    if (m_template.Modified) {
        const int answer = askToSave(
            applicationTitle(),
            QStringLiteral("¿Guardar los cambios en %1?").arg(toQString(m_template.FileName)));
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes)
            acSaveExecute(); // a failure ends the command here
    }
    // Name, author, dates and file name stay: the next save writes there.
    m_template.Reset();
    refreshTemplate();
}

void TFMainTemplate::acLoadExecute()
{
    if (m_template.Modified) {
        const int answer =
            askToSave(QStringLiteral("Abrir Plantilla"), QStringLiteral("¿Guardar los cambios?"));
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes) {
            acSaveExecute();
            updateStatusBar();
            return;
        }
    }
    auto status = qScopeGuard([this] { updateStatusBar(); });
    const QString chosen = prompts().openFileName(
        this,
        templateDialog(QStringLiteral("Abrir Plantilla de Exportación ..."), m_template.FileName));
    if (chosen.isEmpty())
        return;
    m_template.FileName = fromQString(chosen);
    m_template.ClearMasters();
    // The views follow the template also when the file fails half-way read.
    auto refresh = qScopeGuard([this] { refreshTemplate(); });
    m_template.Load();
    m_template.Modified = false;
}

void TFMainTemplate::acSaveExecute()
{
    m_template.Name = fromQString(edName->text());
    m_template.Author = fromQString(edAuthor->text());
    if (m_template.FileName.empty()) {
        const QString chosen = prompts().saveFileName(
            this, templateDialog(QStringLiteral("Guardar Plantilla de Exportación ..."), {}));
        if (!chosen.isEmpty()) {
            m_template.FileName = fromQString(chosen);
            edDestFile->setText(chosen);
        }
    }
    if (m_template.FileName.empty())
        return;
    m_template.Save();
    updateStatusBar();
}

void TFMainTemplate::acSaveAsExecute()
{
    m_template.Name = fromQString(edName->text());
    m_template.Author = fromQString(edAuthor->text());
    const QString chosen = prompts().saveFileName(
        this, templateDialog(QStringLiteral("Guardar Plantilla de Exportación ..."),
                             m_template.FileName));
    if (chosen.isEmpty())
        return;
    m_template.FileName = fromQString(chosen);
    edDestFile->setText(chosen);
    m_template.Save();
    updateStatusBar();
}

void TFMainTemplate::acExitExecute()
{
    close();
}

void TFMainTemplate::closeEvent(QCloseEvent *event)
{
    if (m_template.Modified) {
        const int answer = askToSave(
            applicationTitle(),
            QStringLiteral("¿Guardar los cambios en %1?").arg(toQString(m_template.FileName)));
        if (answer == QMessageBox::Cancel) {
            event->ignore();
            return;
        }
        if (answer == QMessageBox::Yes) {
            try {
                acSaveExecute();
            } catch (const std::exception &e) {
                prompts().error(this, toQString(e.what()));
                event->ignore();
                return;
            }
        }
    }
    try {
        m_connection.close();
    } catch (const std::exception &) {
        // The window goes away whatever the server says.
    }
    event->accept();
    done(2);
}

} // namespace dravel
