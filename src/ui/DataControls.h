#pragma once

#include <QLineEdit>
#include <QWidget>

namespace db {
class Dataset;
}

namespace ui {

// A read-only edit showing one field of a dataset's current row.
class DataEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit DataEdit(QWidget* parent = nullptr);
    void setField(db::Dataset& dataset, const QString& field);
    void refresh();

private:
    db::Dataset* dataset_ = nullptr;
    QString field_;
};

// First, prior, next and last over a dataset; clicked follows each move.
class DataNavigator : public QWidget {
    Q_OBJECT

public:
    enum class Button { First, Prior, Next, Last };
    explicit DataNavigator(QWidget* parent = nullptr);
    void setDataset(db::Dataset& dataset) { dataset_ = &dataset; }
    void press(Button button);

signals:
    void clicked(ui::DataNavigator::Button button);

private:
    db::Dataset* dataset_ = nullptr;
};

} // namespace ui
