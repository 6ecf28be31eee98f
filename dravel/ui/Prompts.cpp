/*
 * Answers the windows' requests for file names and message boxes, either with the real Qt dialogs
 * or with a substitute object. prompts() picks the target at each call, so a change made by
 * setPrompts() takes effect with the next request. Both file dialogs go through runFileDialog()
 * and differ there by accept mode.
 */
#include "Prompts.h"

#include <QApplication>
#include <QFileDialog>

namespace dravel {

namespace {

// The installed object must outlive its installation: call setPrompts(nullptr) before destroying
// it, or the next prompts() call returns a dangling reference.
Prompts *installedPrompts = nullptr;

QString runFileDialog(QWidget *parent, const Prompts::FileDialog &dialog,
                      QFileDialog::AcceptMode mode)
{
    QFileDialog box(parent, dialog.caption, dialog.directory, dialog.filter);
    box.setAcceptMode(mode);
    box.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                    : QFileDialog::ExistingFile);
    box.setDefaultSuffix(dialog.defaultSuffix);
    // Qt asks before overwriting unless told not to, so just the opt-out needs setting.
    if (!dialog.confirmOverwrite)
        box.setOption(QFileDialog::DontConfirmOverwrite);
    // Cancelling and an empty selection both come back as an empty string, so callers have one
    // case to test.
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return {};
    return box.selectedFiles().constFirst();
}

} // namespace

Prompts &prompts()
{
    static DialogPrompts dialogs;
    return installedPrompts ? *installedPrompts : dialogs;
}

void setPrompts(Prompts *prompts)
{
    installedPrompts = prompts;
}

QString DialogPrompts::saveFileName(QWidget *parent, const FileDialog &dialog)
{
    return runFileDialog(parent, dialog, QFileDialog::AcceptSave);
}

QString DialogPrompts::openFileName(QWidget *parent, const FileDialog &dialog)
{
    return runFileDialog(parent, dialog, QFileDialog::AcceptOpen);
}

QMessageBox::StandardButton DialogPrompts::question(QWidget *parent, const QString &caption,
                                                    const QString &text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton)
{
    return QMessageBox::question(parent, caption, text, buttons, defaultButton);
}

void DialogPrompts::information(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox::information(parent, caption, text);
}

void DialogPrompts::warning(QWidget *parent, const QString &caption, const QString &text)
{
    QMessageBox::warning(parent, caption, text);
}

void DialogPrompts::error(QWidget *parent, const QString &text)
{
    QMessageBox::critical(parent, QApplication::applicationName(), text);
}

} // namespace dravel
