#pragma once

#include <QDialog>

namespace dravel {

// The template builder's about box: what the library does and who made it.
class TFAcercaDe : public QDialog
{
    Q_OBJECT
public:
    explicit TFAcercaDe(QWidget *owner = nullptr);
};

} // namespace dravel
