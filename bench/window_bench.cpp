// The export/import window's runs as a person starts them, on whatever Qt
// platform is set (bench/window-import uses offscreen): the window is shown,
// the mode chosen, and the file dialog answered with the given file. Timed
// from outside, as a whole process, like the command it is compared with.

#include "ui/FMain.h"
#include "ui/IncidentList.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>

#include <cstdio>
#include <exception>
#include <string>

using namespace dravel;

namespace {

// Answers every file dialog with one file; any error box fails the run.
class FilePrompts : public Prompts
{
public:
    explicit FilePrompts(const QString &file) : m_file(file) { setPrompts(this); }
    ~FilePrompts() override { setPrompts(nullptr); }

    QString saveFileName(QWidget *, const FileDialog &) override { return m_file; }
    QString openFileName(QWidget *, const FileDialog &) override { return m_file; }
    QMessageBox::StandardButton question(QWidget *, const QString &, const QString &,
                                         QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton defaultButton) override
    {
        return defaultButton;
    }
    void information(QWidget *, const QString &, const QString &text) override { fail(text); }
    void warning(QWidget *, const QString &, const QString &text) override { fail(text); }
    void error(QWidget *, const QString &text) override { fail(text); }

    bool failed = false;

private:
    void fail(const QString &text)
    {
        std::fprintf(stderr, "window_bench: %s\n", text.toLocal8Bit().constData());
        failed = true;
    }
    QString m_file;
};

int run(const std::string &mode, const std::string &database, const std::string &templateFile,
        const QString &file)
{
    FilePrompts prompts(file);
    TFMain window(nullptr, database, templateFile);
    window.show();
    QApplication::processEvents();
    if (mode == "import") {
        window.findChild<QCheckBox *>("cbImportar")->click();
    } else {
        auto *masters = window.findChild<QListWidget *>("lbMasterTables");
        for (int i = 0; i < masters->count(); ++i)
            masters->item(i)->setCheckState(Qt::Checked);
        window.updateActions();
        window.findChild<QAction *>("acValidate")->trigger();
    }
    window.updateActions();
    window.findChild<QAction *>("acDravel")->trigger();
    if (prompts.failed)
        return 1;
    for (const QString &line : window.findChild<IncidentList *>("lvExportInfo")->messages())
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const std::string mode = argc == 5 ? argv[1] : "";
    if (mode != "import" && mode != "export") {
        std::fputs("usage: window_bench import DATABASE TEMPLATE DATAFILE\n"
                   "       window_bench export DATABASE TEMPLATE OUTPUT\n",
                   stderr);
        return 2;
    }
    try {
        return run(mode, argv[2], argv[3], QString::fromLocal8Bit(argv[4]));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "window_bench: %s\n", e.what());
        return 1;
    }
}
