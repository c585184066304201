#include "restore/forms/ex_list_view.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QMouseEvent>

namespace restore {

TExListView::TExListView(QWidget* owner) : QListWidget(owner) {
    QAbstractItemModel* items = model();
    connect(items, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { ItemsInserted(first, last); });
    connect(items, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { ItemsRemoved(first, last); });
    connect(items, &QAbstractItemModel::modelReset, this, [this] { checkStates_.clear(); });
    connect(items, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                ItemsChanged(topLeft.row(), bottomRight.row(), roles);
            });
}

// The base class empties the model after the memory has gone.
TExListView::~TExListView() {
    model()->disconnect(this);
}

void TExListView::SetCheckBoxes(bool on) {
    checkBoxes_ = on;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* line = item(row);
        line->setFlags(on ? line->flags() | Qt::ItemIsUserCheckable : line->flags() & ~Qt::ItemIsUserCheckable);
        line->setData(Qt::CheckStateRole, on ? QVariant(Qt::Unchecked) : QVariant());
        checkStates_[line] = CheckText(false);
    }
}

bool TExListView::Checked(const QListWidgetItem* item) const {
    return item->checkState() == Qt::Checked;
}

void TExListView::SetChecked(QListWidgetItem* item, bool checked) {
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// An item starts from the state it is inserted with; a line added and then
// checked thus reports one flip.
void TExListView::ItemsInserted(int first, int last) {
    for (int row = first; row <= last; ++row) {
        QListWidgetItem* line = item(row);
        checkStates_[line] = CheckText(checkBoxes_ && Checked(line));
        if (!checkBoxes_) {
            line->setFlags(line->flags() & ~Qt::ItemIsUserCheckable);
            continue;
        }
        line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
        if (!line->data(Qt::CheckStateRole).isValid())
            line->setCheckState(Qt::Unchecked);
    }
}

void TExListView::ItemsRemoved(int first, int last) {
    for (int row = first; row <= last; ++row)
        checkStates_.erase(item(row));
}

// Selection and focus changes do not reach the items' data; a change of the
// check role, or of every role at once, may be a flip.
void TExListView::ItemsChanged(int first, int last, const QList<int>& roles) {
    if (!checkBoxes_ || !(roles.isEmpty() || roles.contains(Qt::CheckStateRole)))
        return;
    for (int row = first; row <= last; ++row) {
        QListWidgetItem* line = item(row);
        const auto entry = checkStates_.find(line);
        if (entry == checkStates_.end())
            continue;
        const std::string present = CheckText(Checked(line));
        if (entry->second == present)
            continue;
        entry->second = present;
        ItemChecked(line);
        if (SelectOnCheck) {
            line->setSelected(true);
            setCurrentItem(line);
            scrollToItem(line, QAbstractItemView::EnsureVisible);
        }
    }
}

void TExListView::ItemChecked(QListWidgetItem* item) {
    if (OnItemCheck)
        OnItemCheck(this, item);
}

// A click on empty space clears the selection when the button comes up,
// so the focused item is selected again after the press and after the release.
void TExListView::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    KeepFocusedSelected();
}

void TExListView::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    KeepFocusedSelected();
}

void TExListView::KeepFocusedSelected() {
    if (KeepSelected && currentItem()) {
        currentItem()->setSelected(true);
        setCurrentItem(currentItem());
    }
}

void TExListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (!checkBoxes_ || !DblClickToCheck)
        return;
    const QList<QListWidgetItem*> selected = selectedItems();
    if (!selected.isEmpty())
        SetChecked(selected.first(), !Checked(selected.first()));
}

bool TExListView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        windowMade_ = false;
    const bool handled = QListWidget::event(event);
    if (event->type() == QEvent::Show && !windowMade_) {
        windowMade_ = true;
        if (OnShow)
            OnShow(this);
    }
    return handled;
}

}  // namespace restore
