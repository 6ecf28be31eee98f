/*
 * Runs each prompt in a nested event loop until the user closes it; timers go on firing meanwhile.
 */
#include "Prompts.h"

#include <QDialog>
#include <QMessageBox>

namespace display {

void MessageBoxPrompts::showError(QWidget *parent, const QString &caption, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, caption, message, QMessageBox::Ok, parent);
    box.exec();
}

int MessageBoxPrompts::execDialog(QDialog &dialog)
{
    return dialog.exec();
}

} // namespace display
