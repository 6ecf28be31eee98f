/*
 * Builds a small about box at fixed pixel positions: a dark panel with a drawn picture and the
 * title, then the maker's line, a web address that works as a link, and an OK button. The
 * constructor makes the widgets as children of the dialog or its panel, so Qt deletes them with
 * it. A click on the address goes through Label1Click() to m_openUrl, which the caller can supply.
 */
#include "FAbout.h"

#include "ClickableLabel.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

namespace display {

#ifndef DISPLAY_ABOUT_URL
// The build may define this and the maker's text; both are read as UTF-8.
#define DISPLAY_ABOUT_URL "https://www.example.com/"
#endif
#ifndef DISPLAY_ABOUT_MAKER
#define DISPLAY_ABOUT_MAKER "Vantrel 2009"
#endif

namespace {

// Both lines of text sit on the box's middle, whatever the length the build gives them.
void centreHorizontally(QLabel *label, int top, int width)
{
    // The width must fit the text before it is used: a label 177 wide in a box of 277 goes to x =
    // 50.
    label->adjustSize();
    label->move((width - label->width()) / 2, top);
}

// A pole display: a two-row screen on a stand.
QPixmap poleDisplayPicture()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The stand is drawn first so that the screen, which reaches down to 17.5, covers the top of
    // the post at 16.
    painter.setBrush(QColor(0xB0, 0xB0, 0xB0));
    painter.drawRect(14, 16, 4, 12);
    painter.drawRoundedRect(QRectF(8, 27, 16, 4), 1.5, 1.5);
    painter.setBrush(QColor(0x20, 0x20, 0x20));
    painter.setPen(QPen(QColor(0xD0, 0xD0, 0xD0), 1));
    // Half-pixel edges put the one-pixel outline on whole pixels.
    painter.drawRoundedRect(QRectF(1.5, 3.5, 29, 14), 2, 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x40, 0xE0, 0x70));
    for (int row = 0; row < 2; ++row) {
        // Six blocks of 3 pixels, 4 apart, run from x = 5 to 28, inside the screen's right edge at
        // 30.5.
        for (int column = 0; column < 6; ++column)
            painter.drawRect(5 + column * 4, 7 + row * 5, 3, 3);
    }
    return picture;
}

QFont boldFont(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

// An empty openUrl falls back to the desktop's own handler, so m_openUrl can be called without a
// check.
TFAbout::TFAbout(QWidget *parent, UrlOpener openUrl)
    : QDialog(parent),
      m_openUrl(openUrl ? std::move(openUrl) : UrlOpener(&QDesktopServices::openUrl))
{
    constexpr int clientWidth = 277;
    setObjectName("FAbout");
    setWindowTitle(QStringLiteral("Acerca de"));
    // CustomizeWindowHint turns off the default title bar hints, leaving those listed here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(clientWidth, 168);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(0, 8, 279, 65);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without this the panel would not paint the dark background set in its palette.
    Panel1->setAutoFillBackground(true);
    QPalette panelColours = Panel1->palette();
    panelColours.setColor(QPalette::Window, QColor(0x38, 0x38, 0x38));
    panelColours.setColor(QPalette::WindowText, Qt::white);
    Panel1->setPalette(panelColours);

    Image2 = new QLabel(Panel1);
    Image2->setObjectName("Image2");
    Image2->setGeometry(124, 4, 32, 32);
    Image2->setPixmap(poleDisplayPicture());

    LBTitle = new QLabel(QStringLiteral("Control Vantrel v1.0"), Panel1);
    LBTitle->setObjectName("LBTitle");
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    LBTitle->setFont(titleFont);
    // Must follow setFont(), since the width depends on the font.
    LBTitle->adjustSize();
    // Centred like the picture above it, in case this system's Arial is wider or narrower.
    LBTitle->move((clientWidth - LBTitle->width()) / 2, 42);

    Label2 = new QLabel(makerLine(), this);
    Label2->setObjectName("Label2");
    Label2->setFont(boldFont(font()));
    Label2->setAlignment(Qt::AlignCenter);
    centreHorizontally(Label2, 86, clientWidth);

    Label1 = new ClickableLabel(webAddress(), this);
    Label1->setObjectName("Label1");
    Label1->setFont(boldFont(font()));
    Label1->setCursor(Qt::PointingHandCursor);
    centreHorizontally(Label1, 107, clientWidth);
    connect(Label1, &ClickableLabel::clicked, this, [this] { Label1Click(); });

    botonOK = new QPushButton(QStringLiteral("OK"), this);
    botonOK->setObjectName("botonOK");
    botonOK->setGeometry(99, 131, 80, 30);
    botonOK->setFont(boldFont(font()));
    // Enter presses this button.
    botonOK->setDefault(true);
    connect(botonOK, &QPushButton::clicked, this, [this] { accept(); });
}

QString TFAbout::webAddress()
{
    return QString::fromUtf8(DISPLAY_ABOUT_URL);
}

QString TFAbout::makerLine()
{
    return QString::fromUtf8(DISPLAY_ABOUT_MAKER);
}

void TFAbout::Label1Click()
{
    // The browser can take a moment to answer; the busy cursor shows the click was taken.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_openUrl(QUrl(webAddress()));
    // Override cursors stack, so each one set needs its own restore or the busy cursor would stay.
    QGuiApplication::restoreOverrideCursor();
}

} // namespace display
