#pragma once

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QList>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace dravel::listrows {

// The builder's lists show the template's lists entry for entry: a row of a
// view is a position in the list it shows.

// Selected rows of a view, in list order.
inline QList<int> selectedRows(const QAbstractItemView *view)
{
    QList<int> rows;
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

inline int firstSelectedRow(const QAbstractItemView *view)
{
    const QList<int> rows = selectedRows(view);
    return rows.isEmpty() ? -1 : rows.first();
}

inline bool hasSelection(const QAbstractItemView *view)
{
    return view->selectionModel()->hasSelection();
}

// Removes the entries at `rows` (any order, no repeats) keeping the others'
// order.
template <class T> void eraseRows(std::vector<std::unique_ptr<T>> &list, QList<int> rows)
{
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int row : rows)
        if (row >= 0 && row < static_cast<int>(list.size()))
            list.erase(list.begin() + row);
}

template <class T> void moveEntry(std::vector<std::unique_ptr<T>> &list, int from, int to)
{
    auto entry = std::move(list[static_cast<size_t>(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(entry));
}

} // namespace dravel::listrows
