#pragma once

#include "transfer/TableExporter.h"

#include <QProgressBar>
#include <QStatusBar>

#include <atomic>
#include <mutex>

class QFrame;
class QLabel;

namespace dravel {

// A progress bar the export and import runs drive. While deferred it only
// counts, and shows the count when told to: a run steps it once per row,
// far more often than a person can see or the window can paint. Deferred,
// the counting may happen on the run's own thread.
class RunProgressBar : public QProgressBar, public ProgressBar
{
    Q_OBJECT
public:
    explicit RunProgressBar(QWidget *parent = nullptr);
    void setStep(int step) override { m_step = step; }
    void setPosition(int position) override;
    void setMaximum(int maximum) override;
    void stepIt() override;

    void setDeferred(bool deferred);
    // Shows the position and maximum counted so far.
    void showCount();

private:
    std::atomic<int> m_step = 1;
    std::atomic<int> m_position = 0;
    std::atomic<int> m_maximum = 1;
    bool m_deferred = false;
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
    QLabel *progressLabel() const { return m_progressText; }

    // During a run the bars and the text keep what they are given (on any
    // thread) and show it on showProgress(); ending the deferral shows the
    // last of it.
    void setDeferred(bool deferred);
    void showProgress();

    RunProgressBar *pbProcessIE;
    RunProgressBar *pbTableProcess;

private:
    void showText(const QString &text);

    QFrame *m_panels[3];
    QLabel *m_progressText;
    QLabel *m_templateName;
    QString m_fullText;
    std::mutex m_pending;
    std::string m_pendingText;
    bool m_textPending = false;
    bool m_deferred = false;
};

} // namespace dravel
