#pragma once
// "Параметры связи с внешними устройствами": the project's configured OPC
// servers (tab "OPC"): add, delete, and edit one in "Параметры OPC-сервера";
// the ЦЭ6850 meters the serial poller reads (tab "ЦЭ6850").
#include "model/config/opcserverentry.h"
#include "model/config/simplepollerconfig.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace kordan {
class Prompts;
}

namespace kordan::ui {

// "Параметры OPC-сервера" for one entry.
class TOPCServerParams : public QDialog {
    Q_OBJECT
public:
    explicit TOPCServerParams(QWidget* parent = nullptr);
    void load(const OPCservertype& e);
    void store(OPCservertype& e) const;
    // The names a computer serves; nullopt when it cannot be reached.
    std::function<std::optional<QStringList>(const QString& computer)> serverNames;
    std::function<void(const QString&)> message;

    QComboBox* Servername_B;
    QLineEdit* Comp_Name;
    QSpinBox* Interv_OPC;

private:
    void fillServers();
};

class TModBosProperies : public QDialog {
    Q_OBJECT
public:
    // Without a meter table the ЦЭ6850 tab is shown disabled.
    TModBosProperies(std::vector<OPCservertype>& entries, Prompts& prompts, QWidget* parent = nullptr,
                     std::vector<Tce6850Pr>* meters = nullptr);
    QListWidget* list() const { return list_; }
    void addEntry();
    void deleteEntry();
    void editEntry();
    void fill();

    // The meter tab.
    QListWidget* ce6850LB = nullptr;
    QComboBox* Port_ce = nullptr;
    QComboBox* Skor_ce = nullptr;
    QLineEdit* Adress_ce = nullptr;
    QLineEdit* Timeout_ce = nullptr;
    void addMeter();
    void deleteMeter();

    std::function<std::optional<QStringList>(const QString& computer)> serverNames;

private:
    QWidget* meterPage();
    void fillMeters();
    void showMeter(int row);
    void storeMeter();

    std::vector<OPCservertype>& entries_;
    Prompts& prompts_;
    QListWidget* list_;
    std::vector<Tce6850Pr>* meters_;
    int clickedMeter_ = -1; // the meter the fields store into; none before the first click
    bool loading_ = false;
};

} // namespace kordan::ui
