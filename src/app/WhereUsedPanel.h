#pragma once

#include <QWidget>

class QLabel;
class QTimer;
namespace db {
class Dataset;
}
namespace master {
class WhereUsed;
}
namespace ui {
class TextGrid;
}

namespace app {

// Under the revision list: the stored detail rows of the highlighted member, with a line that
// counts them and their summaries. It follows the list's current row.
class WhereUsedPanel : public QWidget {
    Q_OBJECT

public:
    WhereUsedPanel(db::Dataset& list, master::WhereUsed& whereUsed, QWidget* parent = nullptr);

    ui::TextGrid* grid() const { return grid_; }
    QLabel* countLabel() const { return count_; }

    // Shows the member of the current row once the events already waiting have run: of a
    // burst of key presses that moves the highlight, only the last row is looked up.
    void scheduleShow();

signals:
    // The rows of a list row (0-based; -1 for none) are on show.
    void shown(int row);

private:
    void showCurrent();

    db::Dataset& list_;
    master::WhereUsed& whereUsed_;
    ui::TextGrid* grid_;
    QLabel* count_;
    QTimer* pending_;
};

} // namespace app
