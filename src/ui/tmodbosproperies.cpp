/*
 * A dialog that edits, in place, the project's OPC server entries and its ЦЭ6850 meter table, with
 * a second small dialog for one OPC entry's computer, server and update rate. The caller's vectors
 * are held by reference, so every add, delete and edit lands at once and the "Закрыть" button only
 * accepts. Lists are rebuilt from the vectors after each change, and the meter fields write back
 * into the last clicked meter through signals that a loading flag mutes. The server list of a
 * computer comes from the serverNames hook, asked only when the combo drops down.
 */
#include "ui/tmodbosproperies.h"

#include "engine/prompts.h"
#include "ui/okcancel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kordan::ui {

namespace {

// The server list is asked for when it drops down: a remote computer may
// take a moment to answer.
class DropDownCombo : public QComboBox {
public:
    // Called just before the list opens, so the items reflect the computer name typed at that
    // moment; unset, the combo opens as is.
    std::function<void()> beforePopup;
    using QComboBox::QComboBox;
    void showPopup() override {
        if (beforePopup) beforePopup();
        QComboBox::showPopup();
    }
};

} // namespace

TOPCServerParams::TOPCServerParams(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OPCServerParams"));
    setWindowTitle(QStringLiteral("Параметры OPC-сервера"));
    auto* combo = new DropDownCombo(this);
    // The list is filled on each drop-down instead of once here, since the computer name may
    // change while the dialog is open.
    combo->beforePopup = [this] { fillServers(); };
    Servername_B = combo;
    Servername_B->setObjectName(QStringLiteral("Servername_B"));
    Servername_B->setEditable(true);
    Comp_Name = new QLineEdit(this);
    Comp_Name->setObjectName(QStringLiteral("Comp_Name"));
    Interv_OPC = new QSpinBox(this);
    Interv_OPC->setObjectName(QStringLiteral("Interv_OPC"));
    // QSpinBox clamps stored rates outside 100..600000 ms to the nearest bound when they are
    // loaded.
    Interv_OPC->setRange(100, 600000);
    Interv_OPC->setSuffix(QStringLiteral(" мс"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Имя компьютера"), Comp_Name);
    form->addRow(QStringLiteral("Имя сервера"), Servername_B);
    form->addRow(QStringLiteral("Интервал обновления"), Interv_OPC);
    auto* l = new QVBoxLayout(this);
    l->addLayout(form);
    l->addWidget(okCancelButtons(this));
}

// Without a serverNames hook the combo keeps whatever items it has and nothing is asked.
void TOPCServerParams::fillServers() {
    if (!serverNames) return;
    // The wait cursor covers the lookup, which may block while a remote computer answers; it is
    // restored before any message is shown.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto names = serverNames(Comp_Name->text());
    QGuiApplication::restoreOverrideCursor();
    // clear() would also wipe the typed text, so it is saved here and put back after the new items
    // are added.
    const QString current = Servername_B->currentText();
    Servername_B->clear();
    if (names) Servername_B->addItems(*names);
    Servername_B->setEditText(current);
    // A nullopt answer leaves the list empty and reports the computer; an empty list that was
    // found is not reported.
    if (!names && message) message(QStringLiteral("Не найден компьютер ") + Comp_Name->text());
}

void TOPCServerParams::load(const OPCservertype& e) {
    Servername_B->setEditText(e.ProgID);
    Comp_Name->setText(e.ComputerName);
    Interv_OPC->setValue(e.UpdateRate == 0 ? 500 : e.UpdateRate); // a new entry's 0 shows as 500
}

void TOPCServerParams::store(OPCservertype& e) const {
    // Trimmed so stray blanks typed around a ProgID or computer name are not stored.
    e.ProgID = Servername_B->currentText().trimmed();
    e.ComputerName = Comp_Name->text().trimmed();
    e.UpdateRate = Interv_OPC->value();
}

TModBosProperies::TModBosProperies(std::vector<OPCservertype>& entries, Prompts& prompts, QWidget* parent,
                                   std::vector<Tce6850Pr>* meters)
    : QDialog(parent), entries_(entries), prompts_(prompts), meters_(meters) {
    setObjectName(QStringLiteral("ModBosProperies"));
    setWindowTitle(QStringLiteral("Параметры связи с внешними устройствами"));
    auto* tabs = new QTabWidget(this);
    auto* opcPage = new QWidget(tabs);
    list_ = new QListWidget(opcPage);
    list_->setObjectName(QStringLiteral("ListBox_OPC"));
    auto button = [opcPage](const char* name, const QString& text) {
        auto* b = new QPushButton(text, opcPage);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    auto* add = button("AddOPC", QStringLiteral("Добавить"));
    auto* edit = button("EditOPC", QStringLiteral("Параметры"));
    auto* del = button("DeleteOPC", QStringLiteral("Удалить"));
    connect(add, &QPushButton::clicked, this, &TModBosProperies::addEntry);
    connect(edit, &QPushButton::clicked, this, &TModBosProperies::editEntry);
    connect(del, &QPushButton::clicked, this, &TModBosProperies::deleteEntry);
    connect(list_, &QListWidget::itemDoubleClicked, this, &TModBosProperies::editEntry);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {add, edit, del})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* page = new QHBoxLayout(opcPage);
    page->addWidget(list_, 1);
    page->addLayout(buttons);
    tabs->addTab(opcPage, QStringLiteral("OPC"));
    // The meter page is always built so the tab exists; meterPage itself skips the signal wiring
    // when there is no meter table.
    const int meterTab = tabs->addTab(meterPage(), QStringLiteral("ЦЭ6850"));
    if (!meters_) {
        tabs->setTabEnabled(meterTab, false);
        tabs->setTabToolTip(meterTab, QStringLiteral("Счетчики задаются в проекте"));
    }
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* l = new QVBoxLayout(this);
    l->addWidget(tabs);
    l->addWidget(close, 0, Qt::AlignRight);
    resize(480, 320);
    // Filled last, after list_ exists; the meter list was already filled inside meterPage.
    fill();
}

QWidget* TModBosProperies::meterPage() {
    auto* page = new QWidget(this);
    ce6850LB = new QListWidget(page);
    ce6850LB->setObjectName(QStringLiteral("ce6850LB"));
    auto* add = new QPushButton(QStringLiteral("Добавить"), page);
    add->setObjectName(QStringLiteral("AddCe6850"));
    auto* del = new QPushButton(QStringLiteral("Удалить"), page);
    del->setObjectName(QStringLiteral("DeleteCe6850"));
    Port_ce = new QComboBox(page);
    Port_ce->setObjectName(QStringLiteral("Port_ce"));
    Port_ce->setEditable(true);
    Port_ce->addItems({QStringLiteral("com1:"), QStringLiteral("com2:")});
    Skor_ce = new QComboBox(page);
    Skor_ce->setObjectName(QStringLiteral("Skor_ce"));
    Skor_ce->setEditable(true);
    Skor_ce->addItems({"115200", "57600", "38400", "19200", "9600", "4800", "2400", "1200", "300"});
    Adress_ce = new QLineEdit(page);
    Adress_ce->setObjectName(QStringLiteral("Adress_ce"));
    Timeout_ce = new QLineEdit(page);
    Timeout_ce->setObjectName(QStringLiteral("Timeout_ce"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Порт"), Port_ce);
    form->addRow(QStringLiteral("Скорость"), Skor_ce);
    form->addRow(QStringLiteral("Адрес устройства (заводской номер счетчика)"), Adress_ce);
    form->addRow(QStringLiteral("Таймаут"), Timeout_ce);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(ce6850LB, 1);
    top->addLayout(buttons);
    auto* l = new QVBoxLayout(page);
    l->addLayout(top, 1);
    l->addLayout(form);
    // Without a meter table the widgets stay unconnected, so the disabled tab can never touch a
    // vector.
    if (!meters_) return page;
    connect(add, &QPushButton::clicked, this, &TModBosProperies::addMeter);
    connect(del, &QPushButton::clicked, this, &TModBosProperies::deleteMeter);
    // Only a click moves clickedMeter_; setCurrentRow elsewhere changes the selection without
    // loading fields.
    connect(ce6850LB, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showMeter(ce6850LB->row(item)); });
    connect(Port_ce, &QComboBox::currentTextChanged, this, &TModBosProperies::storeMeter);
    connect(Skor_ce, &QComboBox::currentTextChanged, this, &TModBosProperies::storeMeter);
    connect(Adress_ce, &QLineEdit::textChanged, this, &TModBosProperies::storeMeter);
    connect(Timeout_ce, &QLineEdit::textChanged, this, &TModBosProperies::storeMeter);
    fillMeters();
    return page;
}

void TModBosProperies::fillMeters() {
    const int row = ce6850LB->currentRow();
    ce6850LB->clear();
    for (const Tce6850Pr& m : *meters_)
        ce6850LB->addItem(m.Name);
    // Keeps the previous row where possible: with row 3 and two items left it becomes row 1; with
    // an empty list or no previous selection it is -1.
    ce6850LB->setCurrentRow(qMin(row, ce6850LB->count() - 1));
}

void TModBosProperies::showMeter(int row) {
    if (!meters_ || row < 0 || row >= int(meters_->size())) return;
    const Tce6850Pr& m = (*meters_)[size_t(row)];
    // clickedMeter_ still names the previous meter during these loads, so without loading_ each
    // setter's change signal would copy the new meter's values into the old one.
    loading_ = true;
    Port_ce->setEditText(m.Port);
    Skor_ce->setEditText(m.Speed);
    Adress_ce->setText(m.Address);
    Timeout_ce->setText(m.Timeout);
    loading_ = false;
    clickedMeter_ = row;
}

void TModBosProperies::storeMeter() {
    // Ignores edits before any meter was clicked, after a delete, and during showMeter's loading.
    if (loading_ || !meters_ || clickedMeter_ < 0 || clickedMeter_ >= int(meters_->size())) return;
    Tce6850Pr& m = (*meters_)[size_t(clickedMeter_)];
    m.Port = Port_ce->currentText();
    m.Speed = Skor_ce->currentText();
    m.Address = Adress_ce->text();
    m.Timeout = Timeout_ce->text();
}

void TModBosProperies::addMeter() {
    if (!meters_) return;
    // The limit is checked before asking for a name, so nothing is prompted once the table is
    // full.
    if (int(meters_->size()) >= SimplePollerConfig::kMaxMeters) {
        prompts_.message(
            QStringLiteral("Счетчиков ЦЭ6850 не может быть больше %1").arg(SimplePollerConfig::kMaxMeters));
        return;
    }
    // With two meters the proposed name is "ЦЭ68503": the count plus one is appended to the type
    // name.
    const QString proposal = QStringLiteral("ЦЭ6850") + QString::number(meters_->size() + 1);
    const auto name = prompts_.input(QStringLiteral("Параметры связи с внешними устройствами"),
                                     QStringLiteral("Введите имя нового счетчика ЦЭ6850"), proposal);
    // A cancelled prompt (nullopt) or a blank name adds nothing; a name already in the list is
    // accepted as is.
    if (!name || name->trimmed().isEmpty()) return;
    Tce6850Pr m;
    m.Name = name->trimmed();
    meters_->push_back(m);
    fillMeters();
    // The new meter is only selected; its fields load when it is clicked.
    ce6850LB->setCurrentRow(ce6850LB->count() - 1);
}

void TModBosProperies::deleteMeter() {
    if (!meters_) return;
    const int row = ce6850LB->currentRow();
    // Without a selected row nothing is deleted.
    if (row < 0 || row >= int(meters_->size())) return;
    (*meters_)[size_t(row)] = meters_->back();
    meters_->pop_back();
    // The fields no longer belong to a meter until the next click.
    clickedMeter_ = -1;
    fillMeters();
}

void TModBosProperies::fill() {
    const int row = list_->currentRow();
    list_->clear();
    for (const OPCservertype& e : entries_)
        list_->addItem(e.ObjectName);
    list_->setCurrentRow(qMin(row, list_->count() - 1));
}

void TModBosProperies::addEntry() {
    // With entries A and B the proposal is "OPC3".
    const QString proposal = QStringLiteral("OPC") + QString::number(entries_.size() + 1);
    const auto name = prompts_.input(QStringLiteral("Параметры связи с внешними устройствами"),
                                     QStringLiteral("Введите имя нового объекта OPC"), proposal);
    if (!name || name->trimmed().isEmpty()) return;
    OPCservertype e;
    e.ObjectName = name->trimmed();
    entries_.push_back(e);
    fill();
    list_->setCurrentRow(list_->count() - 1);
}

void TModBosProperies::deleteEntry() {
    const int row = list_->currentRow();
    if (row < 0 || row >= int(entries_.size())) return;
    // The last entry takes the freed place, as in every table of the project.
    entries_[size_t(row)] = entries_.back();
    entries_.pop_back();
    fill();
}

void TModBosProperies::editEntry() {
    const int row = list_->currentRow();
    if (row < 0 || row >= int(entries_.size())) return;
    // A fresh dialog per edit; it gets the same serverNames hook and reports through this dialog's
    // prompts.
    TOPCServerParams dlg(this);
    dlg.serverNames = serverNames;
    dlg.message = [this](const QString& m) { prompts_.message(m); };
    dlg.load(entries_[size_t(row)]);
    // Only an accepted dialog writes back, so cancelling leaves the entry exactly as it was.
    if (dlg.exec() == QDialog::Accepted) dlg.store(entries_[size_t(row)]);
}

} // namespace kordan::ui
