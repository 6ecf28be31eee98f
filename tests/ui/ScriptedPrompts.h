#pragma once

#include "ui/Prompts.h"

#include <QStringList>

#include <deque>
#include <functional>

namespace dravel::test {

// Answers the windows' dialogs from queues that a test fills, and records
// every prompt shown as "kind: caption | text". An empty queue answers a
// file dialog with "" (cancel) and a question with its default button.
// Installs itself for its lifetime.
class ScriptedPrompts : public Prompts
{
public:
    ScriptedPrompts() { setPrompts(this); }
    ~ScriptedPrompts() override { setPrompts(nullptr); }

    std::deque<QString> fileAnswers;
    std::deque<QMessageBox::StandardButton> questionAnswers;
    QStringList shown;
    QList<FileDialog> fileDialogs;
    // Called with each prompt's record as it is shown, before it is answered:
    // lets a test look at the window while a dialog would be open.
    std::function<void(const QString &)> onPrompt;

    QString saveFileName(QWidget *, const FileDialog &dialog) override
    {
        return fileAnswer("save", dialog);
    }
    QString openFileName(QWidget *, const FileDialog &dialog) override
    {
        return fileAnswer("open", dialog);
    }
    QMessageBox::StandardButton question(QWidget *, const QString &caption, const QString &text,
                                         QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton defaultButton) override
    {
        record("question: " + caption + " | " + text);
        if (questionAnswers.empty())
            return defaultButton;
        auto answer = questionAnswers.front();
        questionAnswers.pop_front();
        return answer;
    }
    void information(QWidget *, const QString &caption, const QString &text) override
    {
        record("information: " + caption + " | " + text);
    }
    void warning(QWidget *, const QString &caption, const QString &text) override
    {
        record("warning: " + caption + " | " + text);
    }
    void error(QWidget *, const QString &text) override { record("error: " + text); }

private:
    void record(const QString &prompt)
    {
        shown << prompt;
        if (onPrompt)
            onPrompt(prompt);
    }

    QString fileAnswer(const char *kind, const FileDialog &dialog)
    {
        fileDialogs << dialog;
        record(QString(kind) + ": " + dialog.caption);
        if (fileAnswers.empty())
            return {};
        QString answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
};

} // namespace dravel::test
