#pragma once

#include <QTimeEdit>

namespace display {

// A time edit that the tab key leaves at once, like the other controls of the window,
// instead of stepping through its hour, minute and second first.
class TimePicker : public QTimeEdit
{
    Q_OBJECT

public:
    using QTimeEdit::QTimeEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

} // namespace display
