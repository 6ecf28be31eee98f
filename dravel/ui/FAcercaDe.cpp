/*
 * Builds a small fixed-size dialog in its constructor: a title band with a picture, three centred
 * lines of text and one button, stacked in a vertical layout and then centred on the primary
 * screen. The widgets are children of the dialog, so they are deleted with it.
 */
#include "FAcercaDe.h"

#include "BuilderImages.h"
#include "TitleBand.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace dravel {

namespace {

QLabel *centredLabel(const QString &text, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

} // namespace

TFAcercaDe::TFAcercaDe(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Acerca de ..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *band = new TitleBand(QStringLiteral("Acerca de ..."), QColor(0x00, 0x80, 0xFF),
                               QColor(0x00, 0x42, 0x84), this);
    band->setPicture(builderPixmap(BuilderImage::Filter, 32));

    auto *accept = new QPushButton(QStringLiteral("&Aceptar"), this);
    accept->setObjectName("btnAceptar");
    accept->setDefault(true);
    // Ends the dialog with 1, the value of QDialog::Accepted; Escape and the close box go through
    // reject() and give 0.
    connect(accept, &QPushButton::clicked, this, [this] { done(1); });

    auto *layout = new QVBoxLayout(this);
    // No margin at the left, top and right, so that the band touches the dialog's edges.
    layout->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(band);
    layout->addSpacing(12);
    layout->addWidget(centredLabel(QStringLiteral("Importación/exportación de datos entre\n"
                                                  "Bases de Datos InterBase"),
                                   true, this));
    layout->addSpacing(12);
    layout->addWidget(
        centredLabel(QStringLiteral("Autor: Departamento de Desarrollo"), false, this));
    layout->addWidget(centredLabel(QStringLiteral("Velmor Informática, 2006"), false, this));
    layout->addStretch();
    layout->addWidget(accept, 0, Qt::AlignHCenter);

    setFixedSize(298, 213);
    // Comes after setFixedSize because rect() must already have the final size. With 298 by 213
    // its centre is (148, 106), so a screen centre of (959, 539) puts the corner at (811, 433).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace dravel
