#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace dravel {

class TFilterField;

// Edits one filter field of a master table: its alias and its default
// bounds, in value editors that fit the field's type. All editing goes to a
// working copy; the edited filter field changes only when the dialog is
// accepted, and only with bounds that read and lie in order. exec() gives 1
// after "Aceptar" and 2 otherwise.
class TFFilterField : public QDialog
{
    Q_OBJECT
public:
    // `field` is not owned and must outlive the dialog. Throws dravel::Error
    // when a bound cannot be shown in the editor of the field's type.
    TFFilterField(QWidget *owner, TFilterField &field);
    ~TFFilterField() override;

    void done(int result) override;
    void reject() override;

private:
    // Named like the widgets (object names too), for accessibility and test
    // tools.
    QLineEdit *edFieldName = nullptr;
    QLabel *imgKey = nullptr;
    QLineEdit *edFieldAlias = nullptr;
    QWidget *minEditor = nullptr;
    QWidget *maxEditor = nullptr;
    QPushButton *btnAceptar = nullptr;
    QPushButton *btnCancelar = nullptr;

    void paintFocus();
    // Whether both bounds read and lie in order; tells the person otherwise.
    bool boundsRead();

    TFilterField &m_edited;
    std::unique_ptr<TFilterField> m_copy;
    QWidget *m_panel = nullptr;
    QMetaObject::Connection m_focusWatch;
};

} // namespace dravel
