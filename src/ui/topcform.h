#pragma once
// "Настройка протокола Modbus RTU и TCP": the Modbus master's devices and the
// live values of the selected one. In edit mode devices are added, changed
// and deleted here; while polling runs these buttons are off and the grid
// follows every applied group. "Буфер" shows how many writes wait.
#include <QDialog>
#include <QTimer>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace kordan {
class GsmModemStatus;
class ModbusMasterService;
class Project;
class Prompts;
} // namespace kordan

namespace kordan::ui {

class TOPCForm : public QDialog {
    Q_OBJECT
public:
    // `master` may be null (no master service: no live values).
    TOPCForm(Project& project, ModbusMasterService* master, Prompts& prompts, QWidget* parent = nullptr);

    QListWidget* deviceList() const { return list_; }
    QTableWidget* grid() const { return grid_; }
    void fillList();
    // Where the status of the GSM modems comes from (null: none shown).
    void setModemStatus(const GsmModemStatus* status) { modemStatus_ = status; }

private:
    void addDevice();
    void addModem();
    void showModemStatus();
    void editDevice();
    void deleteDevice();
    void selectDevice();
    void showValues(int device);
    void pollingChanged(bool on);
    void tick();
    int selected() const;      // 0-based device index, -1 when none
    int selectedModem() const; // 0-based modem index, -1 when none

    Project& project_;
    ModbusMasterService* master_;
    Prompts& prompts_;
    QListWidget* list_;
    QTableWidget* grid_;
    QPushButton* add_;
    QPushButton* edit_;
    QPushButton* delete_;
    QPushButton* addModem_;
    QLabel* buffer_;
    QLabel* stats_;
    QTimer timer_;
    const GsmModemStatus* modemStatus_ = nullptr;
};

} // namespace kordan::ui
