#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace dravel {

// Every file dialog and message box of the library's windows goes through
// this interface, so that tests answer them and nothing blocks. The windows
// call prompts(); tests install their own answers with setPrompts().
class Prompts
{
public:
    struct FileDialog
    {
        QString caption;
        QString directory;     // starting folder or file
        QString filter;        // "Ficheros de exportación (*.vmd);;Todos (*.*)"
        QString defaultSuffix; // without the dot; empty for none
        bool confirmOverwrite = true; // save dialogs only
    };

    virtual ~Prompts() = default;
    // The chosen path; empty when the user cancels.
    virtual QString saveFileName(QWidget *parent, const FileDialog &dialog) = 0;
    virtual QString openFileName(QWidget *parent, const FileDialog &dialog) = 0;
    // A question with the given buttons; the button pressed, or Cancel/NoButton
    // when the box is closed.
    virtual QMessageBox::StandardButton question(QWidget *parent, const QString &caption,
                                                 const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) = 0;
    virtual void information(QWidget *parent, const QString &caption, const QString &text) = 0;
    virtual void warning(QWidget *parent, const QString &caption, const QString &text) = 0;
    // The standard error box of a failed action: the application's name as
    // caption, the failure's message as text.
    virtual void error(QWidget *parent, const QString &text) = 0;
};

// The prompts in use: the installed ones, else real dialogs.
Prompts &prompts();
// Installs prompts (not owned); nullptr goes back to real dialogs.
void setPrompts(Prompts *prompts);

// Real QFileDialog and QMessageBox dialogs.
class DialogPrompts : public Prompts
{
public:
    QString saveFileName(QWidget *parent, const FileDialog &dialog) override;
    QString openFileName(QWidget *parent, const FileDialog &dialog) override;
    QMessageBox::StandardButton question(QWidget *parent, const QString &caption,
                                         const QString &text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
    void information(QWidget *parent, const QString &caption, const QString &text) override;
    void warning(QWidget *parent, const QString &caption, const QString &text) override;
    void error(QWidget *parent, const QString &text) override;
};

} // namespace dravel
