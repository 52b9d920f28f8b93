/*
 * Builds a dialog that edits one Modbus master device, its register groups and the master settings
 * shared by all devices. The constructor copies the device and shared fields into widgets and
 * fills the group list. Choosing a row calls showGroup, which loads that group into the group
 * widgets. Edits to those widgets call groupEdited, which writes straight into dev_.Groups.
 * Adding, renaming and deleting groups also change dev_ at once and rebuild the list with
 * fillGroups, so Cancel does not undo them. accept copies every other widget back, recomputes the
 * register total and closes.
 */
#include "ui/tparampc6806.h"

#include "common/numbers.h"
#include "engine/prompts.h"
#include "ui/okcancel.h"
#include "ui/rangespinbox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kordan::ui {

namespace {

// Makes a named combo box with the given items; addItems leaves the first item current, which
// setText below relies on when a value is missing.
QComboBox* combo(const char* name, const QStringList& items, bool editable, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    c->setEditable(editable);
    return c;
}

// Selects the item equal to text. An editable box that lacks it shows the text as typed, while a
// fixed box keeps its current item: a stored DataBits of 6 leaves "8" shown, and accept then
// stores 8.
void setText(QComboBox* c, const QString& text) {
    const int i = c->findText(text);
    if (i >= 0)
        c->setCurrentIndex(i);
    else if (c->isEditable())
        c->setEditText(text);
}

} // namespace

TParamPC6806::TParamPC6806(TModBus_dev& device, ModbusMasterConfig& shared, int deviceCount, Prompts& prompts,
                           QWidget* parent)
    : QDialog(parent), dev_(device), shared_(shared), deviceCount_(deviceCount), prompts_(prompts) {
    setObjectName(QStringLiteral("ParamPC6806"));
    setWindowTitle(QStringLiteral("Параметры устройства"));
    auto* top = new QHBoxLayout;

    // --- the device ---
    auto* devBox = new QGroupBox(QStringLiteral("Устройство"), this);
    auto* form = new QFormLayout(devBox);
    name_ = new QLineEdit(dev_.Name, devBox);
    name_->setObjectName(QStringLiteral("Name"));
    form->addRow(QStringLiteral("Название"), name_);
    protocol_ =
        combo("Protocol", {QStringLiteral("ModBus-RTU"), QStringLiteral("ModBus-TCP")}, false, devBox);
    // Only a stored 1 selects TCP; any other value shows RTU, and accept stores the index, so the
    // value becomes 0 or 1.
    protocol_->setCurrentIndex(dev_.Protocol == 1 ? 1 : 0);
    form->addRow(QStringLiteral("Протокол"), protocol_);
    QStringList ports;
    // Offers COM1 to COM38; the box is editable, so a stored port outside this list is still shown
    // and kept.
    for (int i = 1; i <= 38; ++i)
        ports << QStringLiteral("\\\\.\\COM%1").arg(i);
    port_ = combo("Port", ports, true, devBox);
    setText(port_, dev_.Port);
    form->addRow(QStringLiteral("COM-порт"), port_);
    // Editable so that a rate outside the list survives; accept parses it with strToIntDef and a
    // default of 9600.
    baud_ = combo("Baud", {"115200", "57600", "38400", "19200", "9600", "4800", "2400", "1200", "300"}, true,
                  devBox);
    setText(baud_, QString::number(dev_.BaudRate));
    form->addRow(QStringLiteral("Скорость"), baud_);
    dataBits_ = combo("DataBits", {"8", "7"}, false, devBox);
    setText(dataBits_, QString::number(dev_.DataBits));
    form->addRow(QStringLiteral("Биты данных"), dataBits_);
    stopBits_ = combo("StopBits", {"1", "2"}, false, devBox);
    setText(stopBits_, QString::number(dev_.StopBits));
    form->addRow(QStringLiteral("Стоп-биты"), stopBits_);
    parity_ = combo("Parity", {"E", "O", "N", "M", "S"}, false, devBox);
    setText(parity_, dev_.Parity);
    form->addRow(QStringLiteral("Чётность"), parity_);
    form->addRow(QString(), new QLabel(QStringLiteral("O - нечет, N - нет, E - чет"), devBox));
    unit_ = rangeSpin("Address", 1, 9999, devBox);
    unit_->setValue(dev_.UnitAddress);
    form->addRow(QStringLiteral("Адрес устройства"), unit_);
    tcpPort_ = rangeSpin("TcpPort", 0, 66000, devBox);
    tcpPort_->setValue(dev_.TcpPort);
    form->addRow(QStringLiteral("TCP-порт"), tcpPort_);
    ip_ = new QLineEdit(dev_.IpAddress, devBox);
    ip_->setObjectName(QStringLiteral("IpAddress"));
    form->addRow(QStringLiteral("IP-адрес"), ip_);
    // The number a GSM modem dials for this device when it calls several.
    phone_ = new QLineEdit(dev_.Phone.Number, devBox);
    phone_->setObjectName(QStringLiteral("NomerTelefona"));
    form->addRow(QStringLiteral("Номер телефона"), phone_);
    trueValue_ = rangeSpin("TrueValue", 0, 66000, devBox);
    trueValue_->setValue(dev_.TrueValue);
    form->addRow(QStringLiteral("Значение TRUE (5xxxx)"), trueValue_);
    falseValue_ = rangeSpin("FalseValue", 0, 66000, devBox);
    falseValue_->setValue(dev_.FalseValue);
    form->addRow(QStringLiteral("Значение FALSE (5xxxx)"), falseValue_);
    deviceType_ =
        combo("DeviceType", {QStringLiteral("Любой ModBus"), QStringLiteral("ASTRO (выберите ModBus-TCP)")},
              false, devBox);
    deviceType_->setCurrentIndex(dev_.DeviceType == 1 ? 1 : 0);
    form->addRow(QStringLiteral("Тип устройства"), deviceType_);
    for (int k = 0; k < 6; ++k) {
        arrays_[k] = new QLineEdit(dev_.ChannelArrays[size_t(k)], devBox);
        arrays_[k]->setObjectName(QStringLiteral("Array%1").arg(k + 1));
        form->addRow(QStringLiteral("Массив канала %1").arg(k + 1), arrays_[k]);
    }
    top->addWidget(devBox);

    // --- register groups ---
    auto* grpBox = new QGroupBox(QStringLiteral("Группы регистров"), this);
    auto* gl = new QVBoxLayout(grpBox);
    groups_ = new QListWidget(grpBox);
    groups_->setObjectName(QStringLiteral("Groups"));
    gl->addWidget(groups_);
    auto* gb = new QHBoxLayout;
    // Creates a group button, wires its click to one of this dialog's member functions and adds it
    // to the row gb; it captures the layouts by reference, so it is usable only inside this
    // constructor.
    auto button = [&](const char* name, const QString& text, void (TParamPC6806::*slot)()) {
        auto* b = new QPushButton(text, grpBox);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, slot);
        gb->addWidget(b);
    };
    button("AddGroup", QStringLiteral("Добавить группу регистров"), &TParamPC6806::addGroup);
    button("RenameGroup", QStringLiteral("Редактировать "), &TParamPC6806::renameGroup);
    button("DeleteGroup", QStringLiteral("Удалить"), &TParamPC6806::deleteGroup);
    gl->addLayout(gb);
    auto* gform = new QFormLayout;
    start_ = rangeSpin("Start", 1, 9999999, grpBox);
    gform->addRow(QStringLiteral("Номер первого регистра"), start_);
    gform->addRow(QString(),
                  new QLabel(QStringLiteral("Внимание! Номер_регистра = физический_адрес + 1"), grpBox));
    count_ = rangeSpin("Count", 0, 255, grpBox);
    gform->addRow(QStringLiteral("Количество регистров"), count_);
    // Button ids equal the register-type codes 0, 1, 3, 4 and 5, so checkedId yields
    // TREG_MB::RegType directly and button(RegType) finds the button to check.
    types_ = new QButtonGroup(this);
    auto* typeRow = new QHBoxLayout;
    const std::pair<const char*, int> typeButtons[] = {
        {"Type_0xxxx", 0}, {"Type_1xxxx", 1}, {"Type_3xxxx", 3}, {"Type_4xxxx", 4}, {"Type_5xxxx", 5}};
    for (const auto& [name, code] : typeButtons) {
        auto* r = new QRadioButton(QStringLiteral("%1xxxx").arg(code), grpBox);
        r->setObjectName(QLatin1String(name));
        types_->addButton(r, code);
        typeRow->addWidget(r);
    }
    gform->addRow(QStringLiteral("Тип регистров"), typeRow);
    formatLabel_ = new QLabel(QStringLiteral("Формат данных"), grpBox);
    // The index of the chosen entry, 0 to 5, is what a group stores as Format.
    format_ = combo("CB_Type_4xxx", {"UINT16", "INT16", "UINT32", "INT32", "16O", "FLOAT32"}, false, grpBox);
    gform->addRow(formatLabel_, format_);
    gl->addLayout(gform);

    // --- shared by all devices ---
    auto* sharedForm = new QFormLayout;
    // The timeout, retries and exchange-log widgets edit shared_, which holds settings for every
    // device, not dev_.
    timeout_ = rangeSpin("MBtimout", 0, 600000, grpBox);
    timeout_->setValue(shared_.ResponseTimeout);
    sharedForm->addRow(QStringLiteral("Таймаут ответа, мс (для всех устройств)"), timeout_);
    retries_ = rangeSpin("povtornZapros", 0, 9999, grpBox);
    retries_->setValue(shared_.Retries);
    sharedForm->addRow(
        QStringLiteral("Количество повторных запросов \nпри неответе устройства (для всех устройств)"),
        retries_);
    saveExchange_ =
        new QCheckBox(QStringLiteral("Сохранять обмен в файл (Только для тестирования!)"), grpBox);
    saveExchange_->setObjectName(QStringLiteral("CB_Save_Obmen_v_File"));
    saveExchange_->setChecked(shared_.SaveExchange);
    sharedForm->addRow(saveExchange_);
    gl->addLayout(sharedForm);
    top->addWidget(grpBox);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(okCancelButtons(this));

    // Signals are connected only after all widgets have their starting ranges and values, so
    // building the form never runs groupEdited.
    connect(groups_, &QListWidget::currentRowChanged, this, &TParamPC6806::showGroup);
    connect(start_, &QSpinBox::valueChanged, this, &TParamPC6806::groupEdited);
    connect(count_, &QSpinBox::valueChanged, this, &TParamPC6806::groupEdited);
    connect(types_, &QButtonGroup::idClicked, this, &TParamPC6806::groupEdited);
    connect(format_, &QComboBox::currentIndexChanged, this, &TParamPC6806::groupEdited);
    // Selects the first group, or no row for a device without groups, which leaves the group
    // fields disabled.
    fillGroups(dev_.Groups.empty() ? -1 : 0);
}

// Rebuilds the list from dev_.Groups and selects row select, where -1 means none. filling_ is
// raised while the list is cleared and refilled, so groupEdited ignores signals caused meanwhile.
void TParamPC6806::fillGroups(int select) {
    filling_ = true;
    groups_->clear();
    for (const TREG_MB& g : dev_.Groups)
        groups_->addItem(g.Name);
    filling_ = false;
    // setCurrentRow emits currentRowChanged only when the row changes. Selecting -1 right after
    // clear leaves the row at -1, so showGroup is also called directly.
    groups_->setCurrentRow(select);
    showGroup();
}

// Enables the group fields only when the current row names an existing group, then loads that
// group into them.
void TParamPC6806::showGroup() {
    const int i = groups_->currentRow();
    const bool any = i >= 0 && i < int(dev_.Groups.size());
    for (QWidget* w : std::initializer_list<QWidget*>{start_, count_, format_})
        w->setEnabled(any);
    for (QAbstractButton* b : types_->buttons())
        b->setEnabled(any);
    if (!any) return;
    // Without filling_, each setValue would fire groupEdited, which reads all widgets at once.
    // After start_ is set but before count_ is, it would write the previous group's count into
    // this group.
    filling_ = true;
    const TREG_MB& g = dev_.Groups[size_t(i)];
    start_->setValue(g.Start);
    count_->setValue(g.Count);
    // A RegType with no button, for instance 2, leaves the previous check as it was.
    if (QAbstractButton* b = types_->button(g.RegType)) b->setChecked(true);
    // Out-of-range formats are shown clamped: 9 shows FLOAT32. The stored value stays 9 until the
    // user edits the group.
    format_->setCurrentIndex(std::clamp(g.Format, 0, 5));
    // Only register types 3, 4 and 5 show a data format. For 0 and 1 the box is hidden, but
    // groupEdited still writes its index.
    const bool hasFormat = g.RegType == 3 || g.RegType == 4 || g.RegType == 5;
    formatLabel_->setVisible(hasFormat);
    format_->setVisible(hasFormat);
    filling_ = false;
}

// Runs on user edits only. It writes all four group widgets into the current group, then calls
// showGroup so that a type change shows or hides the format.
void TParamPC6806::groupEdited() {
    if (filling_) return;
    const int i = groups_->currentRow();
    if (i < 0 || i >= int(dev_.Groups.size())) return;
    TREG_MB& g = dev_.Groups[size_t(i)];
    g.Start = start_->value();
    g.Count = count_->value();
    // checkedId is -1 when no button is checked; the stored type is then kept.
    if (types_->checkedId() >= 0) g.RegType = types_->checkedId();
    g.Format = format_->currentIndex();
    showGroup();
}

// Appends a user-named group, up to TModBus_dev::kMaxGroups of them, and selects it.
void TParamPC6806::addGroup() {
    if (int(dev_.Groups.size()) >= TModBus_dev::kMaxGroups) {
        prompts_.message(QStringLiteral("Много групп"));
        return;
    }
    // The proposed name counts from one, so with two groups it is REG3; a cancelled prompt, an
    // empty optional, adds nothing.
    const auto name = prompts_.input(QStringLiteral("Добавить группу регистров"),
                                     QStringLiteral("Введите имя новой группы регистров"),
                                     QStringLiteral("REG%1").arg(dev_.Groups.size() + 1));
    if (!name) return;
    TREG_MB g;
    g.Name = *name;
    dev_.Groups.push_back(g);
    fillGroups(int(dev_.Groups.size()) - 1);
}

void TParamPC6806::renameGroup() {
    const int i = groups_->currentRow();
    if (i < 0 || i >= int(dev_.Groups.size())) return;
    const auto name =
        prompts_.input(QStringLiteral("Редактировать "), QStringLiteral("Введите имя новой группы регистров"),
                       dev_.Groups[size_t(i)].Name);
    if (!name) return;
    dev_.Groups[size_t(i)].Name = *name;
    fillGroups(i);
}

// Removes the current group by moving the last group into its slot, which changes the order:
// deleting B from A, B, C, D leaves A, D, C.
void TParamPC6806::deleteGroup() {
    const int i = groups_->currentRow();
    if (i < 0 || i >= int(dev_.Groups.size())) return;
    // The last group moves into the freed place.
    dev_.Groups[size_t(i)] = dev_.Groups.back();
    dev_.Groups.pop_back();
    // Keeps the same row selected where one remains; deleting row 3 of four selects row 2, the new
    // last.
    fillGroups(dev_.Groups.empty() ? -1 : std::min(i, int(dev_.Groups.size()) - 1));
}

// Copies the remaining widgets into dev_ and shared_; the groups are already in dev_.
void TParamPC6806::accept() {
    // An empty name becomes Modbus plus deviceCount_ + 1, so with deviceCount_ 2 it is Modbus3.
    dev_.Name = name_->text().isEmpty() ? QStringLiteral("Modbus%1").arg(deviceCount_ + 1) : name_->text();
    dev_.Port = port_->currentText();
    dev_.BaudRate = strToIntDef(baud_->currentText(), 9600);
    dev_.DataBits = dataBits_->currentText().toInt();
    dev_.StopBits = stopBits_->currentText().toInt();
    dev_.Parity = parity_->currentText();
    dev_.UnitAddress = unit_->value();
    dev_.TrueValue = trueValue_->value();
    dev_.FalseValue = falseValue_->value();
    dev_.Protocol = protocol_->currentIndex();
    dev_.TcpPort = tcpPort_->value();
    dev_.IpAddress = ip_->text();
    dev_.Phone.Number = phone_->text();
    // An index of -1, nothing selected, is stored as 0.
    dev_.DeviceType = std::max(deviceType_->currentIndex(), 0);
    for (int k = 0; k < 6; ++k)
        dev_.ChannelArrays[size_t(k)] = arrays_[k]->text();
    // RegisterTotal is recomputed only here, as the sum of every group's Count: counts 10 and 20
    // give 30.
    int total = 0;
    for (const TREG_MB& g : dev_.Groups)
        total += g.Count;
    dev_.RegisterTotal = total;
    shared_.ResponseTimeout = timeout_->value();
    shared_.Retries = retries_->value();
    shared_.SaveExchange = saveExchange_->isChecked();
    QDialog::accept();
}

} // namespace kordan::ui
