#pragma once

#include "model/Progress.h"

#include <QTreeWidget>

#include <string>

namespace dravel {

class TExpFilter;

// The time-stamped list of a window's incidents: an icon column, "Hora" and
// "Incidencia".
class IncidentList : public QTreeWidget
{
    Q_OBJECT
public:
    explicit IncidentList(QWidget *parent = nullptr);

    // One row with the kind's icon, the time and the message (Windows-1252),
    // its lines joined into one; the row's tooltip keeps the whole text.
    // A plain row has neither icon nor time. A filter adds one plain row per
    // filter field with its range. The last row is scrolled into view.
    void addIncident(const std::string &message, const TExpFilter *filter, IncidentKind kind);
    // The "Incidencia" texts of every row, top to bottom.
    QStringList messages() const;
};

} // namespace dravel
