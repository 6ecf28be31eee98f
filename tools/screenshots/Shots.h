#pragma once

#include <QString>

class QWidget;

namespace shots {

// Each function builds its window(s) in a known state on sample data and
// saves PNG pictures into folder, under fixed names that the README shows.
void shootExportWindow(const QString &folder);
void shootTemplateBuilder(const QString &folder);
void shootDisplay(const QString &folder);

// Saves a grab of a shown, laid-out widget as folder/name.
void save(QWidget *widget, const QString &folder, const QString &name);

} // namespace shots
