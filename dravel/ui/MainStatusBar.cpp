#include "MainStatusBar.h"

#include "db/CodePage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace dravel {

RunProgressBar::RunProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setTextVisible(false);
    setRange(0, 1);
    setValue(0);
}

void RunProgressBar::setMaximum(int maximum)
{
    // A range of 0..0 would make Qt show a busy bar instead of an empty one.
    QProgressBar::setMaximum(std::max(maximum, 1));
}

void RunProgressBar::stepIt()
{
    setValue(std::min(value() + m_step, maximum()));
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
    m_progressText->setText(QString::fromStdString(win1252ToUtf8(text)));
}

void MainStatusBar::setTemplateName(const QString &name)
{
    m_templateName->setText(
        m_templateName->fontMetrics().elidedText(name, Qt::ElideMiddle, panelWidths[2] - 10));
    m_templateName->setToolTip(name);
}

QString MainStatusBar::progressText() const
{
    return m_progressText->text();
}

QString MainStatusBar::templateName() const
{
    return m_templateName->toolTip();
}

} // namespace dravel
