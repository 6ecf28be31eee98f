#pragma once

class QDialog;
class QString;
class QWidget;

namespace display {

// Everything of the display tool that waits for the user goes through here, so that tests
// can answer without blocking.
class Prompts
{
public:
    virtual ~Prompts() = default;

    // An error box: error icon, one OK button.
    virtual void showError(QWidget *parent, const QString &caption, const QString &message) = 0;
    // Shows the dialog modally and returns its result.
    virtual int execDialog(QDialog &dialog) = 0;
};

class MessageBoxPrompts : public Prompts
{
public:
    void showError(QWidget *parent, const QString &caption, const QString &message) override;
    int execDialog(QDialog &dialog) override;
};

} // namespace display
