#pragma once

#include <QWidget>

#include <optional>
#include <string>

class QFrame;
class QScrollArea;

namespace dravel {

class TExpMasterTable;

// The filter area of the export/import window: under the captions
// "Campos:", "Mínimo" and "Máximo" (pnFilterTitle, GPanel2), the scroll box
// sbFiltro holds one row per filter field of a master table: its caption in
// pnFieldNames and its minimum and maximum editors, named "ControlMin" and
// "ControlMax" + the field's name. Enter and Escape in an editor move the
// focus to the next and the previous control.
class FilterArea : public QWidget
{
    Q_OBJECT
public:
    explicit FilterArea(QWidget *parent);

    // The editors of `master`'s filter fields, showing their bounds. A bound
    // an editor cannot show leaves it empty; the first such failure's
    // message is returned.
    std::optional<QString> build(TExpMasterTable &master);
    // Reads every editor of `master`'s filter fields into its bound; with
    // removeEditors the editors and captions then go. Throws dravel::Error
    // for an entry that is not a value of its field.
    void store(TExpMasterTable &master, bool removeEditors);

    // The minimum or maximum editor of a field; null when not shown.
    QWidget *editor(const std::string &fieldName, bool maximum) const;
    // Whether `widget` is inside the scroll box.
    bool holds(const QWidget *widget) const;
    // Gives the editor that has the focus the focus colour, the others their
    // own background.
    void showFocus(const QWidget *focused);
    // The mode's background and whether the editors take input.
    void setMode(const QColor &background, bool enabled);
    // The scroll box follows the master list beside it: as high as the list
    // minus the captions.
    void fitBeside(int listHeight);

signals:
    // An editor's value changed.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *contents() const;

    QFrame *pnFilterTitle;
    QFrame *GPanel2;
    QScrollArea *sbFiltro;
    QWidget *pnFieldNames;
};

} // namespace dravel
