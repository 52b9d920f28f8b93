#pragma once
// "Параметры GSM-модема": one GSM modem of the Modbus master's ports. OK
// stores every field; an empty name becomes "GSMmodem" and the modem count.
#include "model/config/gsmmodem.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace kordan::ui {

class TParGSMmodem : public QDialog {
    Q_OBJECT
public:
    // `modemCount`: the number of modems with this one (the name's default).
    // A new modem gets the proposed initialisation string.
    TParGSMmodem(TGSMmodem& modem, int modemCount, bool isNew, QWidget* parent = nullptr);

    void accept() override;

private:
    void typeChanged();

    TGSMmodem& m_;
    int count_;
    QLineEdit* name_;
    QComboBox* port_;
    QComboBox* type_;
    QSpinBox* gatewayPort_;
    QLineEdit* phone_;
    QCheckBox* disconnect_;
    QSpinBox* interval_;
    QSpinBox* attempts_;
    QSpinBox* attemptInterval_;
    QComboBox* speed_;
    QSpinBox* timeout_;
    QCheckBox* exchangeType_;
    QSpinBox* skip_;
    QSpinBox* pause_;
    QLineEdit* init_;
    QCheckBox* several_;
};

} // namespace kordan::ui
