#include "FMainLook.h"

#include "db/Error.h"
#include "Win1252Text.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>

namespace dravel::mainlook {

namespace {

// Greyed text on either mode's colour: the style's own grey is nearly the
// import colour itself; this keeps a contrast above 3:1 on both.
const QColor disabledText(96, 96, 96);
const QColor bandDark(31, 60, 110);
const QColor bandLight(96, 136, 196);

} // namespace

QString gradientSheet(const char *name)
{
    return QString("#%1 { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %2, stop:1 "
                   "%3); }")
        .arg(name, bandDark.name(), bandLight.name());
}

QFrame *band(const char *name, QWidget *parent)
{
    auto frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(gradientSheet(name));
    return frame;
}

QLabel *whiteLabel(const QString &text, QWidget *parent, bool bold)
{
    auto label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

void readableWhenDisabled(QWidget *widget)
{
    QPalette palette = widget->palette();
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    // The greyed current row: the style's white on its grey is below 3:1.
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::black);
    widget->setPalette(palette);
}

QString messageOf(const std::exception &failure)
{
    if (dynamic_cast<const Error *>(&failure))
        return toQString(failure.what());
    return QString::fromLocal8Bit(failure.what());
}

} // namespace dravel::mainlook
