/*
 * A dialog listing the project's Modbus master devices and GSM modems, with buttons to add, edit
 * and delete them. The list shows the devices first, then, when there are modems, a blank line, a
 * caption and one line per modem; selected() and selectedModem() map a list row back to an index
 * in one of these vectors. The right-hand grid shows either the selected device's registers,
 * filled with live values through showValues() when the master service publishes a group, or the
 * selected modem's status, refreshed by a 500 ms timer. While the service is polling, the editing
 * buttons are disabled and their handlers do nothing.
 */
#include "ui/topcform.h"

#include "acquisition/modbusmasterservice.h"
#include "acquisition/modbusrows.h"
#include "common/numbers.h"
#include "engine/prompts.h"
#include "engine/services.h"
#include "model/project.h"
#include "ui/tparampc6806.h"
#include "ui/tpargsmmodem.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kordan::ui {

TOPCForm::TOPCForm(Project& project, ModbusMasterService* master, Prompts& prompts, QWidget* parent)
    : QDialog(parent), project_(project), master_(master), prompts_(prompts) {
    setObjectName(QStringLiteral("OPCForm"));
    setWindowTitle(QStringLiteral("Настройка протокола Modbus RTU и TCP"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListBox1"));
    grid_ = new QTableWidget(0, 5, this);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("Название"), QStringLiteral("Описание"),
                                      QStringLiteral("Значение"), QStringLiteral("Статус"),
                                      QStringLiteral("Номер ошибки")});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setVisible(false);
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    add_ = button("AddDevice", QStringLiteral("Добавить устройство"));
    edit_ = button("EditDevice", QStringLiteral("Изменить"));
    delete_ = button("DeleteDevice", QStringLiteral("Удалить"));
    addModem_ = button("AddModem", QStringLiteral("Добавить GSM-модем"));
    connect(add_, &QPushButton::clicked, this, &TOPCForm::addDevice);
    connect(edit_, &QPushButton::clicked, this, &TOPCForm::editDevice);
    connect(delete_, &QPushButton::clicked, this, &TOPCForm::deleteDevice);
    connect(addModem_, &QPushButton::clicked, this, &TOPCForm::addModem);
    connect(list_, &QListWidget::currentRowChanged, this, &TOPCForm::selectDevice);
    buffer_ = new QLabel(this);
    buffer_->setObjectName(QStringLiteral("BufferCount"));
    stats_ = new QLabel(this);
    stats_->setObjectName(QStringLiteral("DeviceStats"));

    auto* left = new QVBoxLayout;
    left->addWidget(list_);
    for (QPushButton* b : {add_, edit_, delete_, addModem_})
        left->addWidget(b);
    auto* bufferRow = new QHBoxLayout;
    bufferRow->addWidget(new QLabel(QStringLiteral("Буфер"), this));
    bufferRow->addWidget(buffer_);
    bufferRow->addStretch();
    left->addLayout(bufferRow);
    auto* right = new QVBoxLayout;
    right->addWidget(grid_);
    right->addWidget(stats_);
    auto* outer = new QHBoxLayout(this);
    outer->addLayout(left, 1);
    outer->addLayout(right, 3);
    resize(900, 500);

    // Without a master service no live values are shown and the buttons stay enabled. The initial
    // call matches the buttons to the current polling state.
    if (master_) {
        connect(master_, &ModbusMasterService::groupPublished, this, &TOPCForm::showValues);
        connect(master_, &ModbusMasterService::pollingChanged, this, &TOPCForm::pollingChanged);
        pollingChanged(master_->polling());
    }
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &TOPCForm::tick);
    timer_.start();
    fillList();
    // The buffer label and the modem status are filled at once instead of after the first timeout.
    tick();
}

void TOPCForm::pollingChanged(bool on) {
    for (QPushButton* b : {add_, edit_, delete_, addModem_})
        b->setEnabled(!on);
}

int TOPCForm::selected() const {
    const int r = list_->currentRow();
    // The result is -1 for no selection and for every line after the devices: the blank line, the
    // caption and the modems.
    return r >= 0 && r < int(project_.ModbusMaster.Devices.size()) ? r : -1;
}

int TOPCForm::selectedModem() const {
    // After the devices: a blank line, "GSM-модемы:", then the modems.
    const int r = list_->currentRow() - int(project_.ModbusMaster.Devices.size()) - 2;
    return r >= 0 && r < int(project_.GsmModems.size()) ? r : -1;
}

void TOPCForm::fillList() {
    const int keep = list_->currentRow();
    // Signals are blocked so that selectDevice() does not run on a half-built list. The old row is
    // clamped to the shorter list afterwards, and selectDevice() is called explicitly to refresh
    // the grid even when setCurrentRow() emits nothing.
    list_->blockSignals(true);
    list_->clear();
    for (const TModBus_dev& d : project_.ModbusMaster.Devices)
        list_->addItem(d.Name);
    if (!project_.GsmModems.empty()) {
        list_->addItem(QStringLiteral(" "));
        list_->addItem(QStringLiteral("GSM-модемы:"));
        for (const TGSMmodem& m : project_.GsmModems)
            list_->addItem(m.Name + u' ' + m.Port);
    }
    list_->blockSignals(false);
    list_->setCurrentRow(std::min(keep, list_->count() - 1));
    selectDevice();
}

void TOPCForm::addDevice() {
    if (master_ && master_->polling()) return;
    auto& devices = project_.ModbusMaster.Devices;
    TModBus_dev d;
    // The dialog edits a local device, which is given the index it will take. Only on acceptance
    // is it appended, so Cancel leaves the project unchanged.
    TParamPC6806 dlg(d, project_.ModbusMaster, int(devices.size()), prompts_, this);
    if (dlg.exec() != QDialog::Accepted) return;
    devices.push_back(d);
    fillList();
    // Devices come first in the list, so the new device's row equals its index.
    list_->setCurrentRow(int(devices.size()) - 1);
}

void TOPCForm::addModem() {
    if (master_ && master_->polling()) return;
    auto& modems = project_.GsmModems;
    // The limit is checked before the dialog opens, so no modem beyond it is ever edited.
    if (int(modems.size()) >= TGSMmodem::kMaxModems) {
        prompts_.message(QStringLiteral("Можно добавить не более %1 GSM-модемов").arg(TGSMmodem::kMaxModems));
        return;
    }
    TGSMmodem m;
    // The modem is given its 1-based position, which is the count of modems it will join.
    TParGSMmodem dlg(m, int(modems.size()) + 1, true, this);
    if (dlg.exec() != QDialog::Accepted) return;
    modems.push_back(m);
    fillList();
    // The new modem is always the last line of the list.
    list_->setCurrentRow(list_->count() - 1);
}

void TOPCForm::editDevice() {
    if (master_ && master_->polling()) return;
    // Modems are tested first. The list is rebuilt whatever the dialog returns, so that renamed
    // entries show.
    if (const int k = selectedModem(); k >= 0) {
        TParGSMmodem dlg(project_.GsmModems[size_t(k)], int(project_.GsmModems.size()), false, this);
        dlg.exec();
        fillList();
        return;
    }
    const int i = selected();
    if (i < 0) return;
    auto& devices = project_.ModbusMaster.Devices;
    TParamPC6806 dlg(devices[size_t(i)], project_.ModbusMaster, int(devices.size()), prompts_, this);
    dlg.exec();
    fillList();
}

void TOPCForm::deleteDevice() {
    if (master_ && master_->polling()) return;
    if (const int k = selectedModem(); k >= 0) {
        auto& modems = project_.GsmModems;
        if (prompts_.ask(QStringLiteral("Вы действительно хотите удалить GSM-модем ") +
                             modems[size_t(k)].Name + u'?',
                         Buttons::YesNoCancel) != Answer::Yes)
            return;
        // The last entry is moved into the freed slot, so order changes: deleting A from [A, B, C]
        // leaves [C, B]. The same holds for devices below.
        modems[size_t(k)] = modems.back();
        modems.pop_back();
        fillList();
        return;
    }
    const int i = selected();
    if (i < 0) return;
    // Only Yes deletes; No and Cancel both leave the list as it was.
    if (prompts_.ask(QStringLiteral("Вы действительно хотите удалить?"), Buttons::YesNoCancel) != Answer::Yes)
        return;
    auto& devices = project_.ModbusMaster.Devices;
    devices[size_t(i)] = devices.back();
    devices.pop_back();
    fillList();
}

void TOPCForm::selectDevice() {
    // When the row is neither a device nor a modem, the grid is left empty.
    grid_->setRowCount(0);
    const int i = selected();
    if (i < 0) {
        stats_->clear();
        showModemStatus();
        return;
    }
    // showModemStatus() switches the grid to two columns, so the five device columns and their
    // headers are set again here.
    grid_->setColumnCount(5);
    grid_->setHorizontalHeaderLabels({QStringLiteral("Название"), QStringLiteral("Описание"),
                                      QStringLiteral("Значение"), QStringLiteral("Статус"),
                                      QStringLiteral("Номер ошибки")});
    const TModBus_dev& d = project_.ModbusMaster.Devices[size_t(i)];
    auto set = [this](int row, int col, const QString& text) {
        grid_->setItem(row, col, new QTableWidgetItem(text));
    };
    // Row 0 is the link state of the device; rows 1 and on follow the group registers in order.
    grid_->setRowCount(1);
    set(0, 0, QStringLiteral("Alarm"));
    set(0, 1, QStringLiteral("Связь с устройством. 1 - нет связи"));
    for (const TREG_MB& g : d.Groups)
        for (int k = 1; k <= g.Count; ++k) {
            const int row = grid_->rowCount();
            // The row is added before the check, so a skipped high word still takes a blank row.
            // This keeps grid rows in step with the row counter in showValues().
            grid_->setRowCount(row + 1);
            const QString ref = modbusReference(g, k);
            if (ref.isEmpty()) continue; // the high word of a 32-bit value
            set(row, 0, modbusItemName(g, k));
            set(row, 1, QStringLiteral("Регистр ") + ref);
        }
    showValues(i + 1);
}

void TOPCForm::showValues(int device) {
    // Values are written only while polling, only for the device now shown (numbered from 1), and
    // only while the dialog is visible.
    if (!master_ || !master_->polling() || device != selected() + 1 || !isVisible()) return;
    const std::vector<TModBus_dev>& running = master_->runningDevices();
    // The index is checked against the devices the service is running, which are kept apart from
    // the project's own list.
    if (device < 1 || device > int(running.size())) return;
    const TModBus_dev& d = running[size_t(device - 1)];
    const ModbusRows& rows = master_->rows();
    auto set = [this](int row, int col, const QString& text) {
        if (row >= grid_->rowCount()) return;
        if (QTableWidgetItem* it = grid_->item(row, col))
            it->setText(text);
        else
            grid_->setItem(row, col, new QTableWidgetItem(text));
    };
    // Rows not read since the start show nothing rather than a made-up "Good".
    if (rows.valid(d.LinkRow) && rows.indent(d.LinkRow).read)
        set(0, 2, rows.value(d.LinkRow) == 1.0 ? QStringLiteral("1") : QStringLiteral("0"));
    int row = 1;
    for (const TREG_MB& g : d.Groups)
        for (int k = 0; k < g.Count; ++k, ++row) {
            const int r = g.FirstRow + k;
            if (!rows.valid(r) || !rows.indent(r).read || modbusReference(g, k + 1).isEmpty()) continue;
            const bool bad = rows.indent(r).bad;
            set(row, 2, bad ? QStringLiteral("???") : floatToStr(rows.value(r)));
            set(row, 3, bad ? QStringLiteral("Bad") : QStringLiteral("Good"));
            set(row, 4, QString::number(master_->rowError(r)));
        }
    const ModbusDeviceStats s = master_->stats(device);
    stats_->setText(
        QStringLiteral("Запросов: %1, ответов: %2, тайм-аутов: %3, ошибок CRC: %4, исключений: %5")
            .arg(s.requests)
            .arg(s.answers)
            .arg(s.timeouts)
            .arg(s.crcErrors)
            .arg(s.exceptions));
}

void TOPCForm::showModemStatus() {
    const int k = selectedModem();
    if (k < 0) return;
    const TGSMmodem& m = project_.GsmModems[size_t(k)];
    GsmModemStatusRow s;
    s.name = m.Name;
    // The status of the last polling, while the table still holds that modem there.
    if (modemStatus_)
        if (const std::optional<GsmModemStatusRow> run = modemStatus_->modemStatus(k + 1);
            run && run->name == m.Name)
            s = *run;
    const QString rows[][2] = {
        {QStringLiteral("Имя модема"), s.name},
        {QStringLiteral("Последний успешный запрос"), s.lastCommand},
        {QStringLiteral("Сообщение"), s.message},
        {QStringLiteral("Последний ответ от модема"), s.lastAnswer},
        {QStringLiteral("Соединение"), s.connected ? QStringLiteral("Есть") : QStringLiteral("Нет")}};
    // The grid is rebuilt only when its shape differs, so the 500 ms ticks update the texts in
    // place.
    if (grid_->columnCount() != 2 || grid_->rowCount() != 5) {
        grid_->setRowCount(0);
        grid_->setColumnCount(2);
        grid_->setHorizontalHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Состояние")});
        grid_->setRowCount(5);
    }
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 2; ++c) {
            if (QTableWidgetItem* it = grid_->item(r, c))
                it->setText(rows[r][c]);
            else
                grid_->setItem(r, c, new QTableWidgetItem(rows[r][c]));
        }
}

void TOPCForm::tick() {
    // Without a master service the buffer shows 0.
    buffer_->setText(QString::number(master_ ? master_->stackSize() : 0));
    showModemStatus();
}

} // namespace kordan::ui
