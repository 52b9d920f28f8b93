#pragma once
// The value-array list: add an array, set its length, delete it.
#include "ui/dialoghooks.h"

#include <QDialog>

class QListWidget;

namespace kordan {
class VariableTable;
}

namespace kordan::ui {

class TSpisok_arrays : public QDialog {
    Q_OBJECT
public:
    explicit TSpisok_arrays(VariableTable& table, QWidget* parent = nullptr);

    void refill();
    QListWidget* list() const { return ListBoxPerems; }

    void addArray();
    void setLength();
    void deleteArray();

    InputFn input;
    MessageFn message;

private:
    QString selectedName() const;

    VariableTable& table_;
    QListWidget* ListBoxPerems;
};

} // namespace kordan::ui
