#pragma once

#include "ui/Prompts.h"

#include <QStringList>

#include <deque>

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
        shown << "question: " + caption + " | " + text;
        if (questionAnswers.empty())
            return defaultButton;
        auto answer = questionAnswers.front();
        questionAnswers.pop_front();
        return answer;
    }
    void information(QWidget *, const QString &caption, const QString &text) override
    {
        shown << "information: " + caption + " | " + text;
    }
    void warning(QWidget *, const QString &caption, const QString &text) override
    {
        shown << "warning: " + caption + " | " + text;
    }
    void error(QWidget *, const QString &text) override { shown << "error: " + text; }

private:
    QString fileAnswer(const char *kind, const FileDialog &dialog)
    {
        shown << QString(kind) + ": " + dialog.caption;
        fileDialogs << dialog;
        if (fileAnswers.empty())
            return {};
        QString answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
};

} // namespace dravel::test
