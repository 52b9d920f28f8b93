#pragma once
// The editors of the drawn layer of older schemes: the element editor
// ("Свойства элемента", also for substations) and the line editor
// ("Параметры линии"), with the fields of their records. Fields without a
// settled meaning are carried unchanged.
#include "schemes/editing.h"

#include <QDialog>
#include <map>

class QLineEdit;
class QSpinBox;
class QCheckBox;
class QComboBox;

namespace kordan::ui {

class ElementDialog : public QDialog {
    Q_OBJECT
public:
    ElementDialog(SchemeEditor& editor, int element, QWidget* parent = nullptr);
    // The record as the fields give it.
    DrawnElement value() const;
    QSpinBox* number(const char* field) const { return numbers_.at(field); }
    QLineEdit* text(const char* field) const { return texts_.at(field); }
    bool apply();
    void accept() override;

private:
    SchemeEditor& editor_;
    int index_;
    DrawnElement original_;
    std::map<std::string, QSpinBox*> numbers_;
    std::map<std::string, QLineEdit*> texts_;
    QComboBox* subtype_;
    QCheckBox* used_;
};

class LineDialog : public QDialog {
    Q_OBJECT
public:
    LineDialog(SchemeEditor& editor, int line, QWidget* parent = nullptr);
    DrawnLine value() const;
    QSpinBox* number(const char* field) const { return numbers_.at(field); }
    QCheckBox* isLine() const { return isLine_; }
    bool apply();
    void accept() override;

private:
    SchemeEditor& editor_;
    int index_;
    DrawnLine original_;
    std::map<std::string, QSpinBox*> numbers_;
    QCheckBox* isLine_;
};

} // namespace kordan::ui
