#pragma once
// The dialog "Параметры ModBus-Slave, МЭК 60870-5-104 Slave": the settings of
// the Modbus slave (serial and TCP) and of the IEC 60870-5-104 station, the
// three tables of the slave map and the allowed peer addresses.
#include "slaves/slavemapcsv.h"
#include "ui/dialoghooks.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTableWidget;

namespace kordan {
struct Project;
}

namespace kordan::ui {

class Tmodbus_slave : public QDialog {
    Q_OBJECT
public:
    // Columns of the tables, in the order of the CSV fields.
    enum CoilColumn { CoilAddress, CoilVariable };
    enum DiscreteColumn { DiAddress, DiCommand, DiVariable, DiType, DiInverse };
    enum RegisterColumn { RegAddress, RegVariable, RegFormat };

    static const QStringList& infoTypeTexts(); // codes 1..3
    static const QStringList& formatTexts();   // codes 0..6

    explicit Tmodbus_slave(Project& project, QWidget* parent = nullptr);

    void fill();
    // Stores every setting and table row (rows with an address 0..65534 and a
    // variable name only).
    void apply();
    // apply(), then the serial port is reopened through the hook; a failure
    // shows "Ошибка при открытии COM-порта".
    void accept() override;

    QTableWidget* table(SlaveTable t) const;
    QTableWidget* ipTable() const { return ipGrid_; }
    void addRow(QTableWidget* grid);
    void deleteRow(QTableWidget* grid);
    // "Заполнить колонку тип информации" with the type chosen beside it.
    void fillInfoTypeColumn();
    // Replaces a table's rows with those of a CSV file; false and a message
    // when the file cannot be read.
    bool importCsv(SlaveTable t, const QString& path);

    // --- hooks ---
    std::function<bool(QString* error)> reopenSerial; // unset: nothing to reopen
    std::function<QString()> chooseCsvFile;           // unset: a file dialog
    MessageFn message;

private:
    void build();
    QWidget* tablePage(SlaveTable t, QTableWidget* grid);

    Project& project_;
    QSpinBox* SpinEdit_MB_adr = nullptr;
    QComboBox* ComboBoxCOM_Port = nullptr;
    QComboBox* CB_Baud = nullptr;
    QComboBox* CB_Parity = nullptr;
    QCheckBox* CB_Active = nullptr;
    QCheckBox* Use_MB_TCP = nullptr;
    QSpinBox* MB_TCP_Port = nullptr;
    QCheckBox* CB_razresh_IP = nullptr;
    QCheckBox* Use_IEC_104 = nullptr;
    QSpinBox* IEC_104_Port = nullptr;
    QSpinBox* IEC_104_K = nullptr;
    QSpinBox* IEC_104_W = nullptr;
    QCheckBox* cb_TS_without_time = nullptr;
    QComboBox* infoTypeChoice_ = nullptr;
    QTableWidget* coilGrid_ = nullptr;
    QTableWidget* diGrid_ = nullptr;
    QTableWidget* regGrid_ = nullptr;
    QTableWidget* ipGrid_ = nullptr;
};

} // namespace kordan::ui
