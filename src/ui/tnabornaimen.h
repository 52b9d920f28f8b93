#pragma once
// The navigation table's edit grid: dispatcher names and the schemes they
// lead to, typed by hand or loaded from a CSV file.
#include "model/navigation.h"

#include <QDialog>
#include <functional>
#include <vector>

class QTableWidget;
class QToolButton;

namespace kordan::ui {

class Tnabor_naimen : public QDialog {
    Q_OBJECT
public:
    explicit Tnabor_naimen(QWidget* parent = nullptr);

    // Refills the grid from the table (caption row, one row per entry, one empty row).
    void fill(const std::vector<TNames_Goto>& table);
    // The table the grid holds now: rows with both cells filled, in order.
    std::vector<TNames_Goto> table() const;

    void addRow();
    void deleteRow();
    // Loads a CSV file into the grid; a file that cannot be read leaves the
    // grid as it was and says why.
    void loadCsv(const QString& path);

    // Chooses the CSV file (tests answer it); empty: cancelled.
    std::function<QString()> chooseCsvFile;
    std::function<void(const QString&)> message;

    QTableWidget* StringGrid_nabor;
    QToolButton* BtnAdd;
    QToolButton* BtnDelete;
    QToolButton* BtnLoadCsv;

private:
    void setRows(const std::vector<NavigationRow>& rows);
};

} // namespace kordan::ui
