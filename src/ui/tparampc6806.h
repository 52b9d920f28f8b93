#pragma once
// "Параметры устройства": one Modbus master device with its register groups
// and the settings all devices share. The groups are edited directly in the
// device (added, renamed, deleted, their fields changed at once); OK stores
// the device's other fields and the shared settings.
#include "model/config/modbusmasterconfig.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace kordan {
class Prompts;
}

namespace kordan::ui {

class TParamPC6806 : public QDialog {
    Q_OBJECT
public:
    TParamPC6806(TModBus_dev& device, ModbusMasterConfig& shared, int deviceCount, Prompts& prompts,
                 QWidget* parent = nullptr);

    void accept() override;
    QListWidget* groupList() const { return groups_; }

private:
    void addGroup();
    void renameGroup();
    void deleteGroup();
    void showGroup();
    void groupEdited();
    void fillGroups(int select);

    TModBus_dev& dev_;
    ModbusMasterConfig& shared_;
    int deviceCount_;
    Prompts& prompts_;
    bool filling_ = false;
    QLineEdit* name_;
    QComboBox* port_;
    QComboBox* baud_;
    QComboBox* dataBits_;
    QComboBox* stopBits_;
    QComboBox* parity_;
    QSpinBox* unit_;
    QSpinBox* trueValue_;
    QSpinBox* falseValue_;
    QComboBox* protocol_;
    QSpinBox* tcpPort_;
    QLineEdit* ip_;
    QLineEdit* phone_;
    QComboBox* deviceType_;
    QLineEdit* arrays_[6];
    QListWidget* groups_;
    QSpinBox* start_;
    QSpinBox* count_;
    QButtonGroup* types_;
    QLabel* formatLabel_;
    QComboBox* format_;
    QSpinBox* timeout_;
    QSpinBox* retries_;
    QCheckBox* saveExchange_;
};

} // namespace kordan::ui
