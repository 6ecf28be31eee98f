// Makes the pictures of the windows in docs/: run it on Qt's offscreen
// platform (or under Xvfb) with the output folder as its argument.
#include "Shots.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdio>

namespace shots {

void save(QWidget *widget, const QString &folder, const QString &name)
{
    widget->show();
    QApplication::processEvents();
    const QString path = QDir(folder).filePath(name);
    if (!widget->grab().save(path))
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

} // namespace shots

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(folder);
    shots::shootExportWindow(folder);
    shots::shootTemplateBuilder(folder);
#ifdef SHOTS_WITH_DISPLAY
    shots::shootDisplay(folder);
#endif
    return 0;
}
