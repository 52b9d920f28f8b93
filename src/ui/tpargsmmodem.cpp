/*
 * Builds the dialog for one GSM modem record: each widget is filled from the referenced TGSMmodem
 * at construction, and accept writes every widget back. typeChanged runs once at the end of
 * construction and again on each type change, enabling the gateway-only settings only for the
 * first type. The modem is written only in accept, so Cancel leaves it untouched.
 */
#include "ui/tpargsmmodem.h"

#include "ui/okcancel.h"
#include "ui/rangespinbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kordan::ui {

TParGSMmodem::TParGSMmodem(TGSMmodem& modem, int modemCount, bool isNew, QWidget* parent)
    : QDialog(parent), m_(modem), count_(modemCount) {
    setObjectName(QStringLiteral("ParGSMmodem"));
    setWindowTitle(QStringLiteral("Параметры GSM-модема"));
    auto* form = new QFormLayout;

    name_ = new QLineEdit(m_.Name, this);
    name_->setObjectName(QStringLiteral("Name_modem"));
    form->addRow(QStringLiteral("Название GSM-модема"), name_);

    port_ = new QComboBox(this);
    port_->setObjectName(QStringLiteral("ComPort_"));
    // COM1 to COM38 are offered, but the box is editable and setEditText shows the stored port
    // even when it is not in the list.
    for (int i = 1; i <= 38; ++i)
        port_->addItem(QStringLiteral("\\\\.\\COM%1").arg(i));
    port_->setEditable(true);
    port_->setEditText(m_.Port);
    form->addRow(QStringLiteral("Привязать к COM-порту"), port_);

    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("TypeGSMmodem"));
    type_->addItems({QStringLiteral("GSM-шлюз Меркурий 228"), QStringLiteral("Другой GSM-модем")});
    // Only a stored 1 selects the second type; accept stores 0 or 1 to match.
    type_->setCurrentIndex(m_.Type == 1 ? 1 : 0);
    form->addRow(QStringLiteral("Тип GSM-модема"), type_);

    // The gateway port can only be 1 or 2.
    gatewayPort_ = rangeSpin("NomerPortaMerc228", 1, 2, this);
    gatewayPort_->setValue(m_.GatewayPort);
    form->addRow(QStringLiteral("Номер порта GSM-шлюза Меркурий-228"), gatewayPort_);

    phone_ = new QLineEdit(m_.Phone, this);
    phone_->setObjectName(QStringLiteral("NomerTelefona"));
    phone_->setToolTip(QStringLiteral("Цифры и + * # , W P"));
    form->addRow(QStringLiteral("Номер телефона"), phone_);

    disconnect_ = new QCheckBox(QStringLiteral("После опроса разъединяться"), this);
    disconnect_->setObjectName(QStringLiteral("Disconnect_after_opros"));
    disconnect_->setChecked(m_.DisconnectAfterPoll);
    form->addRow(disconnect_);

    interval_ = rangeSpin("Interval_megdu_sborom_dannih", 0, 100000, this);
    interval_->setValue(m_.CollectionInterval);
    form->addRow(QStringLiteral("Интервал между сбором данных. мин"), interval_);

    attempts_ = rangeSpin("count_povtor_nabor", 0, 1000, this);
    attempts_->setValue(m_.DialAttempts);
    form->addRow(QStringLiteral("Число попыток набора номера телефона"), attempts_);

    attemptInterval_ = rangeSpin("Interval_megdu_popitkami", 0, 100000, this);
    attemptInterval_->setValue(m_.AttemptInterval);
    form->addRow(QStringLiteral("Интервал между попытками набора, сек"), attemptInterval_);

    speed_ = new QComboBox(this);
    speed_->setObjectName(QStringLiteral("Skorost_Porta_merc228"));
    speed_->addItems({QStringLiteral("зарезервировано"), "300", "600", "1200", "2400", "4800", "9600",
                      "14400", "28800", "38400", "57600", "115200"});
    // The speed is stored as a list index, not a baud rate. An index outside 0..11 shows entry 6,
    // which is 9600, so a stored 15 appears as 9600 and is saved as 6 on OK.
    speed_->setCurrentIndex(m_.GatewaySpeed >= 0 && m_.GatewaySpeed < speed_->count() ? m_.GatewaySpeed : 6);
    form->addRow(QStringLiteral("Скорость порта GSM-шлюза"), speed_);

    timeout_ = rangeSpin("Timeout_Wait_otvet_from_GSMmodem", 100, 630000, this);
    timeout_->setValue(m_.ResponseTimeout);
    form->addRow(QStringLiteral("Таймаут ожидания ответа от GSM-модема на СОМ-порту"), timeout_);

    // Stored with the modem but of no effect: kept out of sight.
    exchangeType_ = new QCheckBox(QStringLiteral("Тип обмена"), this);
    exchangeType_->setObjectName(QStringLiteral("Type_obmen"));
    exchangeType_->setChecked(m_.ExchangeType);
    // It is not placed in the form, yet accept writes its unchanged state back, so the stored
    // value survives a save.
    exchangeType_->hide();

    skip_ = rangeSpin("Timeout_propuska_packeta_merc228", 0, 15000, this);
    skip_->setValue(m_.PacketSkipTimeout);
    form->addRow(QStringLiteral("таймаут пропуска пакета, мс"), skip_);

    pause_ = rangeSpin("Pauza_zavershenija_packeta_merc228", 1, 255, this);
    pause_->setValue(m_.PacketEndPause);
    auto* pauseLabel = new QLabel(
        QStringLiteral(
            "пауза завершения пакета (по умолчанию 4)\n(измеряется в длительности приема одного символа)"),
        this);
    form->addRow(pauseLabel, pause_);

    // Only a new modem with no string gets the proposed 71,0,1; an existing modem with an empty
    // string keeps it empty.
    init_ = new QLineEdit(isNew && m_.InitString.isEmpty() ? QStringLiteral("71,0,1") : m_.InitString, this);
    init_->setObjectName(QStringLiteral("Stroka_inicializacii"));
    init_->setToolTip(QStringLiteral("Параметр команды AT+CBST=: цифры и запятые"));
    form->addRow(QStringLiteral("Строка иниализации"), init_);

    several_ = new QCheckBox(
        QStringLiteral("Звонить на несколько модемов по\nочереди. Номер задаётся в устройстве"), this);
    several_->setObjectName(QStringLiteral("Zvonit_nesk_GSM"));
    several_->setChecked(m_.CallSeveral);
    form->addRow(several_);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addWidget(okCancelButtons(this));
    connect(type_, &QComboBox::currentIndexChanged, this, &TParGSMmodem::typeChanged);
    // Called once so the enabled state matches the loaded type before the dialog is shown.
    typeChanged();
}

void TParGSMmodem::typeChanged() {
    // The gateway's own settings mean nothing to another modem.
    const bool gateway = type_->currentIndex() == 0;
    // Disabled widgets keep their values, and accept stores them whatever the type.
    for (QWidget* w : std::initializer_list<QWidget*>{gatewayPort_, speed_, skip_, pause_})
        w->setEnabled(gateway);
}

void TParGSMmodem::accept() {
    // The default name uses count_ as it is, since the count already includes this modem: the
    // third modem becomes GSMmodem3.
    m_.Name = name_->text().isEmpty() ? QStringLiteral("GSMmodem%1").arg(count_) : name_->text();
    m_.Port = port_->currentText();
    m_.Type = type_->currentIndex() == 1 ? 1 : 0;
    m_.GatewayPort = gatewayPort_->value();
    m_.Phone = phone_->text();
    m_.DisconnectAfterPoll = disconnect_->isChecked();
    m_.CollectionInterval = interval_->value();
    m_.DialAttempts = attempts_->value();
    m_.AttemptInterval = attemptInterval_->value();
    // Stores the position in the speed list, position 0 being the reserved entry.
    m_.GatewaySpeed = speed_->currentIndex();
    m_.ResponseTimeout = timeout_->value();
    m_.ExchangeType = exchangeType_->isChecked();
    m_.PacketSkipTimeout = skip_->value();
    m_.PacketEndPause = pause_->value();
    m_.InitString = init_->text();
    m_.CallSeveral = several_->isChecked();
    QDialog::accept();
}

} // namespace kordan::ui
