#pragma once

#include <QComboBox>

#include <functional>

namespace display {

// A combo box whose list is brought up to date each time it opens, as ports come and go.
class PortComboBox : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    // Runs just before the list opens.
    std::function<void()> beforePopup;

    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

} // namespace display
