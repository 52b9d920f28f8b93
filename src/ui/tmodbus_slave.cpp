/*
 * A dialog over the project's slave settings: ModBus-RTU and ModBus-TCP, МЭК 60870-5-104, three
 * tables that map addresses to project variables (coils, discrete inputs, registers) and a list of
 * allowed IP addresses. The constructor only builds the widgets; fill() copies project_.Slave and
 * project_.Iec104 into them, and apply(), run by accept(), rebuilds those settings from the
 * widgets. Grid cells are edited through drop-down delegates that offer the project's variable
 * names or fixed type texts, and a table can be replaced wholesale from a CSV file. Type and
 * format cells hold display texts, turned into numbers only in apply().
 */
#include "ui/tmodbus_slave.h"

#include "common/numbers.h"
#include "common/textfile.h"
#include "model/project.h"
#include "ui/okcancel.h"
#include "ui/rangespinbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordan::ui {

namespace {

// UTF-8 bytes, converted with fromUtf8 for both the tooltip and the file dialog title.
const char* kCsvHint = "Добавление связей адрес <-> переменная Kordan из CSV-файла";

// A drop-down editor for a column: fixed texts, or the project's variable
// names with free typing allowed.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    ChoiceDelegate(std::function<QStringList()> items, bool editable, QObject* parent)
        : QStyledItemDelegate(parent), items_(std::move(items)), editable_(editable) {}

    // items_ is called for every editor, so the variable names are read from the project each time
    // a cell is edited.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* box = new QComboBox(parent);
        box->setEditable(editable_);
        box->addItems(items_());
        return box;
    }
    // A text missing from the list is shown as typed when the box is editable; a fixed box keeps
    // index 0, so committing turns an unknown type text into the first item.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        const int i = box->findText(text);
        if (i >= 0)
            box->setCurrentIndex(i);
        else if (editable_)
            box->setEditText(text);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    std::function<QStringList()> items_;
    bool editable_;
};

// Missing cells read as empty and text is trimmed, so " 12 " and "12" count the same.
QString cell(const QTableWidget* g, int row, int col) {
    const QTableWidgetItem* it = g->item(row, col);
    return it ? it->text().trimmed() : QString();
}

// Each call replaces the cell's item with a new one holding the text.
void setCell(QTableWidget* g, int row, int col, const QString& text) {
    g->setItem(row, col, new QTableWidgetItem(text));
}

// A stored row needs an address 0..65534 and a variable name.
bool rowAddress(const QTableWidget* g, int row, int varCol, int32_t* addr) {
    // "65535", "-1" or a text parseInt cannot read is rejected, as is any address without a
    // variable; apply() then drops the row.
    const auto a = parseInt(cell(g, row, 0));
    if (!a || *a < 0 || *a > 65534 || cell(g, row, varCol).isEmpty()) return false;
    *addr = *a;
    return true;
}

QTableWidget* makeGrid(const QString& name, const QStringList& headers) {
    // Created without a parent; it is reparented when tablePage puts it into a layout.
    auto* g = new QTableWidget(0, int(headers.size()));
    g->setObjectName(name);
    g->setHorizontalHeaderLabels(headers);
    g->horizontalHeader()->setStretchLastSection(true);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}

} // namespace

// A row's index plus one is the stored InfoType, 1..3.
const QStringList& Tmodbus_slave::infoTypeTexts() {
    static const QStringList texts = {QStringLiteral("<30> Одноэлем. инф."),
                                      QStringLiteral("<31> Двухэлем. инф. один тэг"),
                                      QStringLiteral("<31> Двухэлем. инф. из двух тэгов")};
    return texts;
}

// A row's index is the stored Format, 0..6.
const QStringList& Tmodbus_slave::formatTexts() {
    static const QStringList texts = {QStringLiteral("Unsigned integer 16"),
                                      QStringLiteral("integer 16"),
                                      QStringLiteral("Unsigned integer 32"),
                                      QStringLiteral("integer 32"),
                                      QStringLiteral("16O"),
                                      QStringLiteral("float32 (Real32)"),
                                      QStringLiteral("float32 (байты наоборот)")};
    return texts;
}

Tmodbus_slave::Tmodbus_slave(Project& project, QWidget* parent) : QDialog(parent), project_(project) {
    setObjectName(QStringLiteral("modbus_slave"));
    setWindowTitle(QStringLiteral("Параметры ModBus-Slave, МЭК 60870-5-104 Slave"));
    build();
    resize(900, 600);
}

QTableWidget* Tmodbus_slave::table(SlaveTable t) const {
    switch (t) {
    case SlaveTable::Coils:
        return coilGrid_;
    case SlaveTable::DiscreteInputs:
        return diGrid_;
    case SlaveTable::Registers:
        return regGrid_;
    }
    // Reached only if t holds a value outside the enum.
    return nullptr;
}

void Tmodbus_slave::build() {
    auto check = [this](const char* name, const QString& text) {
        auto* c = new QCheckBox(text, this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    auto combo = [this](const char* name, const QStringList& items) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->addItems(items);
        return c;
    };

    SpinEdit_MB_adr = rangeSpin("SpinEdit_MB_adr", 0, 255, this);
    QStringList ports;
    // Offers COM1 to COM35; other ports stored in the project are added by fill().
    for (int i = 1; i <= 35; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    ComboBoxCOM_Port = combo("ComboBoxCOM_Port", ports);
    CB_Baud = combo("CB_Baud", {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                                "38400", "56000", "57600", "115200", "128000", "256000"});
    CB_Parity = combo("CB_Parity", {"None", "Odd", "Even", "Mark", "Space"});
    CB_Active = check("CB_Active", QStringLiteral("Использовать ModBus-RTU"));
    Use_MB_TCP = check("Use_MB_TCP", QStringLiteral("Использовать ModBus-TCP"));
    // Ports stop at 65535: a larger number would be some other port.
    MB_TCP_Port = rangeSpin("MB_TCP_Port", 500, 65535, this);
    Use_IEC_104 = check("Use_IEC_104", QStringLiteral("Использовать МЭК 60870-5-104"));
    IEC_104_Port = rangeSpin("IEC_104_Port", 500, 65535, this);
    IEC_104_K = rangeSpin("IEC_104_K", 2, 32767, this);
    IEC_104_W = rangeSpin("IEC_104_W", 2, 32767, this);
    cb_TS_without_time =
        check("cb_TS_without_time", QStringLiteral("Передавать телесигнализацию без меток времени"));

    auto* rtu = new QGroupBox(QStringLiteral("ModBus-RTU"), this);
    auto* rtuForm = new QFormLayout(rtu);
    rtuForm->addRow(QStringLiteral("Адрес:"), SpinEdit_MB_adr);
    rtuForm->addRow(QStringLiteral("COM-порт:"), ComboBoxCOM_Port);
    rtuForm->addRow(QStringLiteral("Скорость:"), CB_Baud);
    rtuForm->addRow(QStringLiteral("Четность:"), CB_Parity);
    rtuForm->addRow(CB_Active);
    auto* tcp = new QGroupBox(QStringLiteral("ModBus-TCP"), this);
    auto* tcpForm = new QFormLayout(tcp);
    tcpForm->addRow(Use_MB_TCP);
    tcpForm->addRow(QStringLiteral("TCP-порт"), MB_TCP_Port);
    auto* iec = new QGroupBox(QStringLiteral("МЭК 60870-5-104"), this);
    auto* iecForm = new QFormLayout(iec);
    iecForm->addRow(Use_IEC_104);
    iecForm->addRow(QStringLiteral("TCP-порт"), IEC_104_Port);
    iecForm->addRow(QStringLiteral("k"), IEC_104_K);
    iecForm->addRow(QStringLiteral("w"), IEC_104_W);
    iecForm->addRow(cb_TS_without_time);
    auto* top = new QHBoxLayout;
    top->addWidget(rtu);
    top->addWidget(tcp);
    top->addWidget(iec);

    const auto names = [this] {
        QStringList n;
        // Variables are numbered from 1 to PeremCount, so i starts at 1.
        for (int i = 1; i <= project_.vars.PeremCount(); ++i)
            n << project_.vars.perem(i).Perem;
        return n;
    };
    const QString var = QStringLiteral("Переменная Kordan");
    coilGrid_ = makeGrid(QStringLiteral("StringGrid_Coils"),
                         {QStringLiteral("Адрес ModBus. Физическое значение"), var});
    // Delegates are parented to their grid and are deleted with it.
    coilGrid_->setItemDelegateForColumn(CoilVariable, new ChoiceDelegate(names, true, coilGrid_));
    diGrid_ =
        makeGrid(QStringLiteral("StringGrid_Discretes"),
                 {QStringLiteral("Адрес ModBus (Физич.), МЭК-104."), QStringLiteral("Адрес ТУ МЭК-104."), var,
                  QStringLiteral("Тип информации"), QStringLiteral("Инверсная переменная Kordan")});
    diGrid_->setItemDelegateForColumn(DiVariable, new ChoiceDelegate(names, true, diGrid_));
    diGrid_->setItemDelegateForColumn(DiInverse, new ChoiceDelegate(names, true, diGrid_));
    // The info type column is not editable: only the three texts can be picked.
    diGrid_->setItemDelegateForColumn(DiType,
                                      new ChoiceDelegate([] { return infoTypeTexts(); }, false, diGrid_));
    regGrid_ = makeGrid(
        QStringLiteral("StringGrid_Registers"),
        {QStringLiteral("Адрес ModBus (Физическое значение), МЭК-104. "), var, QStringLiteral("Тип ModBus")});
    regGrid_->setItemDelegateForColumn(RegVariable, new ChoiceDelegate(names, true, regGrid_));
    regGrid_->setItemDelegateForColumn(RegFormat,
                                       new ChoiceDelegate([] { return formatTexts(); }, false, regGrid_));
    ipGrid_ = makeGrid(QStringLiteral("StringGrid_IP"),
                       {QStringLiteral("IP-адрес"), QStringLiteral("Комментарий")});

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("PageControl1"));
    tabs->addTab(tablePage(SlaveTable::Coils, coilGrid_), QStringLiteral("Регистры 0хххх"));
    tabs->addTab(tablePage(SlaveTable::DiscreteInputs, diGrid_),
                 QStringLiteral("Регистры 1хххх (Телесигнализация МЭК-104)"));
    tabs->addTab(tablePage(SlaveTable::Registers, regGrid_),
                 QStringLiteral("Регистры 4хххх (Телеизмерения МЭК-104)"));
    auto* ipPage = new QWidget;
    auto* ipLayout = new QVBoxLayout(ipPage);
    CB_razresh_IP =
        check("CB_razresh_IP",
              QStringLiteral("Разрешать соединения с ModBus и МЭК-104 Slave только с этих IP-адресов"));
    auto* ipBar = new QHBoxLayout;
    auto* ipAdd = new QToolButton;
    ipAdd->setObjectName(QStringLiteral("AddIp"));
    ipAdd->setText(QStringLiteral("+"));
    ipAdd->setToolTip(QStringLiteral("Добавить строку"));
    auto* ipDel = new QToolButton;
    ipDel->setObjectName(QStringLiteral("DeleteIp"));
    ipDel->setText(QStringLiteral("−"));
    ipDel->setToolTip(QStringLiteral("Удалить строку"));
    connect(ipAdd, &QToolButton::clicked, this, [this] { addRow(ipGrid_); });
    connect(ipDel, &QToolButton::clicked, this, [this] { deleteRow(ipGrid_); });
    ipBar->addWidget(ipAdd);
    ipBar->addWidget(ipDel);
    ipBar->addStretch();
    ipLayout->addWidget(CB_razresh_IP);
    ipLayout->addLayout(ipBar);
    ipLayout->addWidget(ipGrid_);
    tabs->addTab(ipPage, QStringLiteral("Разрешенные IP-адреса"));

    auto* buttons = okCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(tabs, 1);
    layout->addWidget(buttons);
}

QWidget* Tmodbus_slave::tablePage(SlaveTable t, QTableWidget* grid) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    // The suffix names the buttons, e.g. "AddCoils", "CsvRegisters".
    const QString suffix = t == SlaveTable::Coils            ? QStringLiteral("Coils")
                           : t == SlaveTable::DiscreteInputs ? QStringLiteral("Discretes")
                                                             : QStringLiteral("Registers");
    auto* add = new QToolButton;
    add->setObjectName(QStringLiteral("Add") + suffix);
    add->setText(QStringLiteral("+"));
    add->setToolTip(QStringLiteral("Добавить строку"));
    auto* del = new QToolButton;
    del->setObjectName(QStringLiteral("Delete") + suffix);
    del->setText(QStringLiteral("−"));
    del->setToolTip(QStringLiteral("Удалить строку"));
    auto* csv = new QToolButton;
    csv->setObjectName(QStringLiteral("Csv") + suffix);
    csv->setText(QStringLiteral("CSV"));
    // The tooltip is set only for discrete inputs and registers; the CSV button of the coil page
    // works the same without it.
    if (t != SlaveTable::Coils) csv->setToolTip(QString::fromUtf8(kCsvHint));
    connect(add, &QToolButton::clicked, this, [this, grid] { addRow(grid); });
    connect(del, &QToolButton::clicked, this, [this, grid] { deleteRow(grid); });
    connect(csv, &QToolButton::clicked, this, [this, t] {
        // The chooseCsvFile hook replaces the file dialog; an empty path (cancel) imports nothing.
        const QString path = chooseCsvFile
                                 ? chooseCsvFile()
                                 : QFileDialog::getOpenFileName(this, QString::fromUtf8(kCsvHint), QString(),
                                                                QStringLiteral("CSV (*.csv);;Все файлы (*)"));
        if (!path.isEmpty()) importCsv(t, path);
    });
    bar->addWidget(add);
    bar->addWidget(del);
    bar->addWidget(csv);
    // Only the discrete inputs page gets the info type picker and the button that fills the whole
    // column with it.
    if (t == SlaveTable::DiscreteInputs) {
        infoTypeChoice_ = new QComboBox;
        infoTypeChoice_->setObjectName(QStringLiteral("ComboBox_InfoType"));
        infoTypeChoice_->addItems(infoTypeTexts());
        auto* fillButton = new QPushButton(QStringLiteral("Заполнить колонку тип информации"));
        fillButton->setObjectName(QStringLiteral("FillInfoType"));
        connect(fillButton, &QPushButton::clicked, this, &Tmodbus_slave::fillInfoTypeColumn);
        bar->addWidget(infoTypeChoice_);
        bar->addWidget(fillButton);
    }
    bar->addStretch();
    layout->addLayout(bar);
    layout->addWidget(grid);
    return page;
}

void Tmodbus_slave::addRow(QTableWidget* grid) {
    // Inserts under the current row (current row 2 gives new row 3), or at the end when nothing is
    // selected.
    const int row = grid->currentRow() >= 0 ? grid->currentRow() + 1 : grid->rowCount();
    grid->insertRow(row);
    // New rows get the first type or format, so those columns are never blank.
    if (grid == diGrid_) setCell(grid, row, DiType, infoTypeTexts()[0]);
    if (grid == regGrid_) setCell(grid, row, RegFormat, formatTexts()[0]);
    // Selecting the new row makes repeated clicks add rows one after another.
    grid->setCurrentCell(row, 0);
}

void Tmodbus_slave::deleteRow(QTableWidget* grid) {
    if (grid->currentRow() >= 0) grid->removeRow(grid->currentRow());
}

void Tmodbus_slave::fillInfoTypeColumn() {
    const QString text = infoTypeChoice_->currentText();
    // Every row is overwritten, including rows still without an address.
    for (int r = 0; r < diGrid_->rowCount(); ++r)
        setCell(diGrid_, r, DiType, text);
}

bool Tmodbus_slave::importCsv(SlaveTable t, const QString& path) {
    QString error;
    // A file that cannot be read is reported and leaves the table unchanged.
    const auto lines = readTextLines(path, &error);
    if (!lines) {
        showMessage(message, this,
                    QStringLiteral("Не удалось прочитать файл ") + path + QStringLiteral(": ") + error);
        return false;
    }
    const std::vector<SlaveCsvRow> rows = parseSlaveMapCsv(*lines, t);
    QTableWidget* g = table(t);
    // Shrinking to zero first drops every old item, so the table holds only the imported rows.
    g->setRowCount(0);
    g->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const SlaveCsvRow& cells = rows[size_t(r)];
        // An empty parsed row stays a blank grid row, which apply() skips.
        if (cells.isEmpty()) continue;
        if (t == SlaveTable::DiscreteInputs) {
            setCell(g, r, DiAddress, cells[0]);
            setCell(g, r, DiCommand, cells[1]);
            setCell(g, r, DiVariable, cells[2]);
            // The fourth column holds the 1-based type number, so "2" selects the second type
            // text.
            setCell(g, r, DiType, infoTypeTexts()[cells[3].toInt() - 1]);
            setCell(g, r, DiInverse, cells[4]);
        } else {
            setCell(g, r, 0, cells[0]);
            setCell(g, r, 1, cells[1]);
            // Register imports take the first format for every row; coils and registers read only
            // two columns.
            if (t == SlaveTable::Registers) setCell(g, r, RegFormat, formatTexts()[0]);
        }
    }
    return true;
}

void Tmodbus_slave::fill() {
    const ModbusSlaveConfig& s = project_.Slave;
    // Only the low byte is shown to fit the 0..255 spin box: a stored 300 shows as 44.
    SpinEdit_MB_adr->setValue(s.Address & 0xFF);
    auto select = [](QComboBox* box, const QString& text) {
        // MatchFixedString compares without case, so "com3" selects "COM3".
        int i = box->findText(text.trimmed(), Qt::MatchFixedString);
        if (i < 0) {
            // A stored value missing from the list is appended and selected so it survives the
            // next apply(), e.g. a baud of "250000".
            box->addItem(text.trimmed());
            i = box->count() - 1;
        }
        box->setCurrentIndex(i);
    };
    select(ComboBoxCOM_Port, s.Port);
    select(CB_Baud, s.Baud);
    select(CB_Parity, s.Parity);
    CB_Active->setChecked(s.RtuOn);
    Use_MB_TCP->setChecked(s.TcpOn);
    MB_TCP_Port->setValue(s.TcpPort);
    CB_razresh_IP->setChecked(s.AllowedOnly);
    Use_IEC_104->setChecked(project_.Iec104.On);
    IEC_104_Port->setValue(project_.Iec104.Port);
    IEC_104_K->setValue(project_.Iec104.K);
    IEC_104_W->setValue(project_.Iec104.W);
    cb_TS_without_time->setChecked(project_.Iec104.SinglePointsWithoutTime);

    coilGrid_->setRowCount(int(s.Coils.size()));
    for (int r = 0; r < int(s.Coils.size()); ++r) {
        setCell(coilGrid_, r, CoilAddress, QString::number(s.Coils[size_t(r)].Address));
        setCell(coilGrid_, r, CoilVariable, s.Coils[size_t(r)].VarName);
    }
    diGrid_->setRowCount(int(s.DiscreteInputs.size()));
    for (int r = 0; r < int(s.DiscreteInputs.size()); ++r) {
        const TMBConnections& c = s.DiscreteInputs[size_t(r)];
        setCell(diGrid_, r, DiAddress, QString::number(c.Address));
        // A command address of 0 shows as an empty cell; apply() turns empty back into 0.
        setCell(diGrid_, r, DiCommand, c.CommandAddress ? QString::number(c.CommandAddress) : QString());
        setCell(diGrid_, r, DiVariable, c.VarName);
        // An InfoType outside 1..3 shows as the first type, and apply() then stores 1.
        setCell(diGrid_, r, DiType, infoTypeTexts()[c.InfoType >= 1 && c.InfoType <= 3 ? c.InfoType - 1 : 0]);
        setCell(diGrid_, r, DiInverse, c.InverseName);
    }
    regGrid_->setRowCount(int(s.Registers.size()));
    for (int r = 0; r < int(s.Registers.size()); ++r) {
        const TMBConnections& c = s.Registers[size_t(r)];
        setCell(regGrid_, r, RegAddress, QString::number(c.Address));
        setCell(regGrid_, r, RegVariable, c.VarName);
        // A Format outside 0..6 shows as the first format, and apply() then stores 0.
        setCell(regGrid_, r, RegFormat, formatTexts()[c.Format >= 0 && c.Format <= 6 ? c.Format : 0]);
    }
    ipGrid_->setRowCount(int(s.AllowedAddresses.size()));
    for (int r = 0; r < int(s.AllowedAddresses.size()); ++r) {
        setCell(ipGrid_, r, 0, s.AllowedAddresses[size_t(r)].Ip);
        setCell(ipGrid_, r, 1, s.AllowedAddresses[size_t(r)].Comment);
    }
}

void Tmodbus_slave::apply() {
    ModbusSlaveConfig& s = project_.Slave;
    s.Address = SpinEdit_MB_adr->value();
    s.Port = ComboBoxCOM_Port->currentText();
    s.Baud = CB_Baud->currentText();
    s.Parity = CB_Parity->currentText();
    s.RtuOn = CB_Active->isChecked();
    s.TcpOn = Use_MB_TCP->isChecked();
    s.TcpPort = MB_TCP_Port->value();
    s.AllowedOnly = CB_razresh_IP->isChecked();
    project_.Iec104.On = Use_IEC_104->isChecked();
    project_.Iec104.Port = IEC_104_Port->value();
    project_.Iec104.K = IEC_104_K->value();
    project_.Iec104.W = IEC_104_W->value();
    project_.Iec104.SinglePointsWithoutTime = cb_TS_without_time->isChecked();

    int32_t addr = 0;
    // Each list is rebuilt from its grid, so deleted and invalid rows disappear from the project.
    s.Coils.clear();
    for (int r = 0; r < coilGrid_->rowCount(); ++r)
        if (rowAddress(coilGrid_, r, CoilVariable, &addr)) {
            TMBConnections c;
            c.Address = addr;
            c.VarName = cell(coilGrid_, r, CoilVariable);
            s.Coils.push_back(c);
        }
    s.DiscreteInputs.clear();
    for (int r = 0; r < diGrid_->rowCount(); ++r)
        if (rowAddress(diGrid_, r, DiVariable, &addr)) {
            TMBConnections c;
            c.Address = addr;
            c.VarName = cell(diGrid_, r, DiVariable);
            c.InverseName = cell(diGrid_, r, DiInverse);
            // A blank, unreadable or negative command address is stored as 0.
            c.CommandAddress = std::max(0, strToIntDef(cell(diGrid_, r, DiCommand), 0));
            c.InfoType =
                int32_t(std::max<qsizetype>(0, infoTypeTexts().indexOf(cell(diGrid_, r, DiType)))) + 1;
            s.DiscreteInputs.push_back(c);
        }
    s.Registers.clear();
    for (int r = 0; r < regGrid_->rowCount(); ++r)
        if (rowAddress(regGrid_, r, RegVariable, &addr)) {
            TMBConnections c;
            c.Address = addr;
            c.VarName = cell(regGrid_, r, RegVariable);
            // An unknown format text is stored as 0, the first format.
            c.Format = int32_t(std::max<qsizetype>(0, formatTexts().indexOf(cell(regGrid_, r, RegFormat))));
            s.Registers.push_back(c);
        }
    s.AllowedAddresses.clear();
    for (int r = 0; r < ipGrid_->rowCount(); ++r)
        if (!cell(ipGrid_, r, 0).isEmpty())
            s.AllowedAddresses.push_back({cell(ipGrid_, r, 0), cell(ipGrid_, r, 1)});
}

void Tmodbus_slave::accept() {
    // The settings are applied before reopenSerial so the port is opened with the new values.
    apply();
    QString error;
    // A failed reopen is only reported: the applied settings stay and the dialog still closes.
    if (reopenSerial && !reopenSerial(&error))
        showMessage(message, this, QStringLiteral("Ошибка при открытии COM-порта"));
    QDialog::accept();
}

} // namespace kordan::ui
