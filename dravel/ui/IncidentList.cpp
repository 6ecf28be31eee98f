#include "IncidentList.h"

#include "db/CodePage.h"
#include "Icons.h"
#include "model/ExpFilter.h"
#include "model/ValueText.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QTime>

namespace dravel {

namespace {

enum Column
{
    IconColumn,
    TimeColumn,
    MessageColumn
};

QString fromWin1252(const std::string &text)
{
    return QString::fromStdString(win1252ToUtf8(text));
}

constexpr int timeColumnWidth = 55;

// The "Hora" column is narrow; its texts take a smaller size of the list's
// font when the list's own does not fit "hh:mm:ss" into it.
QFont timeFont(const QFont &listFont)
{
    QFont font = listFont;
    // Of the column's 55 pixels the text may use 47. The size falls by half a point until the text
    // fits or the size is no longer above 6. A font sized in pixels reports a point size of -1,
    // which ends the loop at once and leaves it unchanged.
    const int room = timeColumnWidth - 8;
    while (QFontMetrics(font).horizontalAdvance(QStringLiteral("00:00:00")) > room &&
           font.pointSizeF() > 6)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

// A row shows one line only; a server's message puts what went wrong on its
// last lines ("Dynamic SQL Error" / "SQL error code = -204" / "Table unknown"
// / "NADA"), so they are all shown, joined.
QString oneLine(const QString &text)
{
    QStringList lines;
    // A "\r\n" matches as one break, and lines left blank after trimming are dropped: "A\r\n\r\n
    // B" becomes "A B".
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("\\r?\\n|\\r")))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    return lines.join(QLatin1Char(' '));
}

} // namespace

IncidentList::IncidentList(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(3);
    setHeaderLabels({QString(), tr("Hora"), tr("Incidencia")});
    headerItem()->setTextAlignment(TimeColumn, Qt::AlignCenter);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    QHeaderView *columns = header();
    // The messages take all the room up to the list's right edge (less the
    // scroll bar when there is one), and are cut with "..." only there.
    columns->setStretchLastSection(true);
    columns->setSectionsMovable(false);
    columns->setSectionResizeMode(IconColumn, QHeaderView::Fixed);
    columns->setMinimumSectionSize(20);
    setColumnWidth(IconColumn, 20);
    setColumnWidth(TimeColumn, timeColumnWidth);
}

void IncidentList::addIncident(const std::string &message, const TExpFilter *filter,
                               IncidentKind kind)
{
    auto row = [this](const QString &text, IncidentKind kind) {
        // Constructing the item with the list as parent appends it at the end and gives the list
        // ownership.
        auto item = new QTreeWidgetItem(this);
        if (kind != IncidentKind::Plain) {
            item->setIcon(IconColumn, icons::incident(kind));
            item->setText(TimeColumn, QTime::currentTime().toString("hh:mm:ss"));
            item->setFont(TimeColumn, timeFont(font()));
        }
        item->setTextAlignment(TimeColumn, Qt::AlignCenter);
        item->setText(MessageColumn, oneLine(text));
        item->setToolTip(MessageColumn, text);
        return item;
    };
    QTreeWidgetItem *last = row(fromWin1252(message), kind);
    if (filter) {
        for (const auto &field : filter->FilterFields)
            last = row(fromWin1252(field->DisplayName() + "  -  Desde: " + valueToText(field->Min) +
                                   " hasta: " + valueToText(field->Max)),
                       IncidentKind::Plain);
    }
    scrollToItem(last);
}

QStringList IncidentList::messages() const
{
    QStringList texts;
    for (int i = 0; i < topLevelItemCount(); ++i)
        texts << topLevelItem(i)->text(MessageColumn);
    return texts;
}

} // namespace dravel
