/*
 * Shows two progress bars, a progress text and a template name in the status bar. Progress is
 * shown at once or, in deferred mode, only recorded: the setters then touch no widget, just the
 * stored counts and a text guarded by a mutex. showProgress carries what was recorded to the
 * widgets and so belongs on the GUI thread, as does leaving deferred mode, which shows the latest
 * state.
 */
#include "MainStatusBar.h"

#include "db/CodePage.h"

#include <algorithm>

#include <QFrame>
#include <QLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dravel {

RunProgressBar::RunProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setTextVisible(false);
    // Value 0 of a range 0 to 1 draws an empty bar.
    setRange(0, 1);
    setValue(0);
}

void RunProgressBar::setPosition(int position)
{
    m_position = std::clamp(position, 0, m_maximum.load());
    if (!m_deferred)
        showCount();
}

void RunProgressBar::setMaximum(int maximum)
{
    // A range of 0..0 would make Qt show a busy bar instead of an empty one.
    m_maximum = std::max(maximum, 1);
    // A smaller maximum pulls the position back with it: at 80 of 100, a new maximum of 50 gives
    // 50.
    m_position = std::min(m_position.load(), m_maximum.load());
    if (!m_deferred)
        showCount();
}

void RunProgressBar::stepIt()
{
    // Stops at the maximum: a step of 10 from 95 of 100 gives 100.
    m_position = std::min(m_position + m_step, m_maximum.load());
    if (!m_deferred)
        showCount();
}

void RunProgressBar::setDeferred(bool deferred)
{
    m_deferred = deferred;
    if (!deferred)
        showCount();
}

void RunProgressBar::showCount()
{
    // Read once, so that the range and the value shown agree even if the maximum changes
    // meanwhile; the position is then capped to this same reading.
    const int maximum = m_maximum;
    // The base class's setter is named outright, because this class's own setMaximum calls
    // showCount and would recurse.
    if (QProgressBar::maximum() != maximum)
        QProgressBar::setMaximum(maximum);
    setValue(std::min(m_position.load(), maximum));
}

MainStatusBar::MainStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    auto panels = new QWidget(this);
    auto row = new QHBoxLayout(panels);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        auto frame = new QFrame(panels);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Sunken);
        frame->setFixedWidth(panelWidths[i]);
        row->addWidget(frame);
        m_panels[i] = frame;
    }
    row->addStretch();

    auto bars = new QVBoxLayout(m_panels[0]);
    bars->setContentsMargins(3, 3, 3, 3);
    bars->setSpacing(2);
    pbProcessIE = new RunProgressBar(m_panels[0]);
    pbProcessIE->setObjectName("pbProcessIE");
    pbTableProcess = new RunProgressBar(m_panels[0]);
    pbTableProcess->setObjectName("pbTableProcess");
    for (RunProgressBar *bar : {pbProcessIE, pbTableProcess}) {
        bar->setFixedHeight(7);
        bars->addWidget(bar);
    }

    auto label = [](QWidget *panel) {
        auto text = new QLabel(panel);
        auto layout = new QHBoxLayout(panel);
        layout->setContentsMargins(4, 1, 4, 1);
        layout->addWidget(text);
        return text;
    };
    m_progressText = label(m_panels[1]);
    m_templateName = label(m_panels[2]);
    addWidget(panels, 1);
}

void MainStatusBar::setProgressText(const std::string &text)
{
    if (m_deferred) {
        // Only the latest text is kept; one not yet shown is overwritten.
        std::lock_guard lock(m_pending);
        m_pendingText = text;
        m_textPending = true;
        return;
    }
    showText(QString::fromStdString(win1252ToUtf8(text)));
}

void MainStatusBar::setDeferred(bool deferred)
{
    m_deferred = deferred;
    pbProcessIE->setDeferred(deferred);
    pbTableProcess->setDeferred(deferred);
    if (!deferred)
        showProgress();
}

void MainStatusBar::showProgress()
{
    pbProcessIE->showCount();
    pbTableProcess->showCount();
    std::string text;
    {
        // The lock covers just the flag and the copy, so converting and measuring the text do not
        // hold up setProgressText.
        std::lock_guard lock(m_pending);
        if (!m_textPending)
            return;
        m_textPending = false;
        text = m_pendingText;
    }
    showText(QString::fromStdString(win1252ToUtf8(text)));
}

void MainStatusBar::showText(const QString &text)
{
    // Compared with the full text, since the label may hold a shortened one.
    if (text == m_fullText)
        return;
    m_fullText = text;
    // The panel keeps its width; a text longer than it (a long table name,
    // six-digit counts) takes a smaller size of the font, and only below a
    // legible size loses its middle, never the count at its end.
    const int room = panelWidths[1] - 2 * m_panels[1]->frameWidth() -
                     m_panels[1]->layout()->contentsMargins().left() -
                     m_panels[1]->layout()->contentsMargins().right();
    // Starts from the template label's font, which is never shrunk here, so that a short text
    // after a long one returns to full size.
    QFont font = m_templateName->font();
    while (QFontMetrics(font).horizontalAdvance(text) > room && font.pointSizeF() > 7)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    if (m_progressText->font() != font)
        m_progressText->setFont(font);
    m_progressText->setText(QFontMetrics(font).elidedText(text, Qt::ElideMiddle, room));
    m_progressText->setToolTip(text);
}

void MainStatusBar::setTemplateName(const QString &name)
{
    m_templateName->setText(
        m_templateName->fontMetrics().elidedText(name, Qt::ElideMiddle, panelWidths[2] - 10));
    m_templateName->setToolTip(name);
}

QString MainStatusBar::progressText() const
{
    return m_fullText;
}

QString MainStatusBar::templateName() const
{
    // The tooltip keeps the whole name, while the label's text may have lost its middle.
    return m_templateName->toolTip();
}

} // namespace dravel
