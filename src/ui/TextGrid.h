#pragma once

#include <QList>
#include <QStringList>
#include <QTableView>

namespace ui {

class TextGridModel;

// A read-only grid of texts the program holds itself (no dataset behind it): column titles,
// widths and alignment, rows replaced as a whole.
class TextGrid : public QTableView {
    Q_OBJECT

public:
    struct Column {
        QString title;
        int width = 80;
        bool number = false; // right-aligned
    };

    explicit TextGrid(QWidget* parent = nullptr);

    void setColumns(const QList<Column>& columns);
    void setRows(QList<QStringList> rows);
    int rowCountShown() const;
    QString text(int row, int column) const;

private:
    TextGridModel* model_;
};

} // namespace ui
