// Where the export/import window was left: its client area's corner, its
// height and whether it was maximised, kept in "DV_IB.ini" between
// sessions. The width is fixed.
#include "FMain.h"

#include "IniBoolean.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

namespace dravel {

namespace {

const char *placementGroup = "FMain";

} // namespace

QString TFMain::placementFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("DV_IB.ini"));
}

void TFMain::restorePlacement()
{
    QSettings settings(placementFile(), QSettings::IniFormat);
    settings.beginGroup(placementGroup);
    const int height = settings.value("Height", defaultHeight).toInt();
    resize(width(), std::max(height, minimumHeight()));
    // Over an owner the window opens centred on it; alone, where it was left.
    // Left and Top are the client area's corner both ways: before the window
    // is mapped its frame is unknown, so a frame corner restored as the
    // client's would move the window down by the title bar on every open.
    if (!parentWidget() && settings.contains("Left") && settings.contains("Top")) {
        const QPoint at(settings.value("Left").toInt(), settings.value("Top").toInt());
        if (QApplication::screenAt(at + QPoint(20, 20)))
            setGeometry(QRect(at, size()));
    }
    if (readIniBoolean(settings.value("Maximized").toString()).value_or(false))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFMain::savePlacement()
{
    QSettings settings(placementFile(), QSettings::IniFormat);
    settings.beginGroup(placementGroup);
    const QRect client = normalGeometry().isValid() ? normalGeometry() : geometry();
    settings.setValue("Left", client.left());
    settings.setValue("Top", client.top());
    settings.setValue("Width", client.width());
    settings.setValue("Height", client.height());
    settings.setValue("Maximized",
                      writeIniBoolean(isMaximized(), settings.value("Maximized").toString()));
}

} // namespace dravel
