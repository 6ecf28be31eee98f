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

#include <algorithm>
#include <filesystem>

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
    // The name's panel has a fixed width: a longer name ends in an
    // ellipsis, and reads whole in the tooltip.
    const QString name = toQString(m_template.Name);
    const int room = statusName->maximumWidth() - 2 * statusName->frameWidth() -
                     2 * statusName->margin() - std::max(statusName->indent(), 0);
    statusName->setText(statusName->fontMetrics().elidedText(name, Qt::ElideRight, room));
    statusName->setToolTip(name);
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
        if (answer == QMessageBox::Yes) {
            acSaveExecute(); // a failure ends the command here
            if (m_template.Modified)
                return; // not saved after all: the person chose no file
        }
    }
    // Name, author, dates and file name stay: the next save writes there,
    // once the person has said that the file there may be replaced.
    m_template.Reset();
    m_askBeforeReplacing = true;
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
    // A file that does not read leaves the window with the template it
    // held, file name included: a save must not replace a file the window
    // could not read with something else.
    TExportTemplate &tpl = m_template;
    auto keptMasters = std::move(tpl.MasterTables);
    tpl.MasterTables.clear();
    const std::string keptFile = tpl.FileName, keptName = tpl.Name, keptAuthor = tpl.Author;
    const double keptCreated = tpl.CreationDate, keptChanged = tpl.ModificationDate;
    const bool keptModified = tpl.Modified;
    tpl.FileName = fromQString(chosen);
    try {
        tpl.Load();
    } catch (...) {
        tpl.MasterTables = std::move(keptMasters);
        tpl.FileName = keptFile;
        tpl.Name = keptName;
        tpl.Author = keptAuthor;
        tpl.CreationDate = keptCreated;
        tpl.ModificationDate = keptChanged;
        tpl.Modified = keptModified;
        fillMasterList();
        edDestFile->setText(toQString(tpl.FileName));
        throw;
    }
    m_template.Modified = false;
    m_askBeforeReplacing = false;
    refreshTemplate();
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
    // A new template still carries the file name of the one before it: its
    // first save does not replace that file unasked.
    if (m_askBeforeReplacing && std::filesystem::exists(m_template.FileName)) {
        const int answer =
            prompts().question(this, QStringLiteral("Guardar Plantilla"),
                               QStringLiteral("El fichero %1 ya existe. ¿Desea reemplazarlo?")
                                   .arg(toQString(m_template.FileName)),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            acSaveAsExecute();
            return;
        }
    }
    m_template.Save();
    m_askBeforeReplacing = false;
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
    m_askBeforeReplacing = false;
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
            if (m_template.Modified) {
                // Not saved after all: the person chose no file.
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
