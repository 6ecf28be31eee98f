#pragma once

#include "transfer/TableExporter.h"

#include <QProgressBar>
#include <QStatusBar>

class QLabel;

namespace dravel {

// A progress bar the export and import runs drive.
class RunProgressBar : public QProgressBar, public ProgressBar
{
    Q_OBJECT
public:
    explicit RunProgressBar(QWidget *parent = nullptr);
    void setStep(int step) override { m_step = step; }
    void setPosition(int position) override { setValue(position); }
    void setMaximum(int maximum) override;
    void stepIt() override;

private:
    int m_step = 1;
};

// The export/import window's status bar: panel 0 holds the overall and the
// per-table progress bars, panel 1 the progress text ("Traspasando ..."),
// panel 2 the template file's name.
class MainStatusBar : public QStatusBar, public StatusText
{
    Q_OBJECT
public:
    static constexpr int panelWidths[3] = {155, 300, 135};

    explicit MainStatusBar(QWidget *parent = nullptr);
    void setProgressText(const std::string &text) override; // Windows-1252
    void setTemplateName(const QString &name);
    QString progressText() const;
    QString templateName() const;
    QWidget *panel(int index) const { return m_panels[index]; }

    RunProgressBar *pbProcessIE;
    RunProgressBar *pbTableProcess;

private:
    QWidget *m_panels[3];
    QLabel *m_progressText;
    QLabel *m_templateName;
};

} // namespace dravel
