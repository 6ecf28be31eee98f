#pragma once

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QUrl;

namespace display {

class ClickableLabel;

// The about box of the display tool. Its web address and maker line are settings of the
// build.
class TFAbout : public QDialog
{
    Q_OBJECT

public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    // openUrl defaults to QDesktopServices::openUrl.
    explicit TFAbout(QWidget *parent = nullptr, UrlOpener openUrl = {});

    static QString webAddress();
    static QString makerLine();

    void Label1Click();

    QFrame *Panel1 = nullptr;
    QLabel *Image2 = nullptr;
    QLabel *LBTitle = nullptr;
    QLabel *Label2 = nullptr;
    ClickableLabel *Label1 = nullptr;
    QPushButton *botonOK = nullptr;

private:
    UrlOpener m_openUrl;
};

} // namespace display
