#pragma once
// The report list ("Отчеты") and the report editor: named grids of variable
// names (or "time", "date", "datetime") that "Report_To_Excel" fills.
#include "model/config/report.h"
#include "ui/dialoghooks.h"

#include <QDialog>
#include <functional>
#include <vector>

class QLineEdit;
class QListWidget;
class QSpinBox;
class QTableWidget;

namespace kordan::ui {

class Tfrm_otchet : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_otchet(QWidget* parent = nullptr);

    void load(const T_reports& r);
    // The report as the editor shows it (the name as typed, perhaps empty).
    T_reports report() const;
    // "Генерировать таблицу": the grid takes the counters' size, its fixed
    // row and column numbered from 1.
    void generate();

    QLineEdit* Ed_nameO;
    QLineEdit* Ed_File_xlt;
    QSpinBox* SE_colcount;
    QSpinBox* SE_RowCount;
    QTableWidget* StringGrid;
};

class TSpisok_otchet : public QDialog {
    Q_OBJECT
public:
    explicit TSpisok_otchet(std::vector<T_reports>& reports, QWidget* parent = nullptr);

    void refill();
    QListWidget* list() const { return ListBoxPerems; }
    Tfrm_otchet& editor() { return *editor_; }

    void addReport();
    void changeReport();
    void deleteReport();

    // Shows the editor; true on "OK". Unset: the editor runs modally.
    std::function<bool(Tfrm_otchet&)> runEditor;
    MessageFn message;

private:
    bool edit();

    std::vector<T_reports>& reports_;
    QListWidget* ListBoxPerems;
    Tfrm_otchet* editor_;
};

} // namespace kordan::ui
