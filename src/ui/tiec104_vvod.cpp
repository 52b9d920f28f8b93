/*
 * Lets the operator substitute values and quality for the IEC 104 slave. The Tags tab lists each
 * variable whose Slave_Type and Slave_Addr are both non-negative; the Groups tab lists the
 * workstation's object groups. Selecting a row loads the editors under loading_. Each editor
 * writes into the variable or group record, passes variable changes to the station through
 * applyVariable or writeQuality, and refreshes the tables. Group quality changes are copied to
 * every variable whose Obj_Eng_Name equals the group name. refreshValues re-reads all cells and
 * also runs on the station's refreshRequested while the dialog is visible.
 */
#include "ui/tiec104_vvod.h"

#include "common/numbers.h"
#include "host/workstation.h"
#include "slaves/iec104station.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kordan::ui {

// Index i here pairs with column TFirstBit + i (or GFirstBit + i), with name i in both name tables
// and with checkbox i, so all four must keep the same order.
const std::array<uint8_t, Tiec104_vvod::kBits> Tiec104_vvod::kBitMasks = {0x80, 0x40, 0x20, 0x10,
                                                                          0x08, 0x04, 0x01};

namespace {

// The tag and group name tables differ only at index 4.
const char* const kTagBitNames[Tiec104_vvod::kBits] = {"IV", "NT", "SB", "BL", "IN или AV", "GN", "OV"};
const char* const kGroupBitNames[Tiec104_vvod::kBits] = {"IV", "NT", "SB", "BL", "IN", "GN", "OV"};

// Column order must match the header lists built in the constructor: the fixed columns first, then
// the seven bit columns.
enum TagColumn { TName, TAddress, TGroup, TBlockValue, TValue, TBlockQuality, TFirstBit };
enum GroupColumn { GName, GBlockValue, GValue, GBlockQuality, GFirstBit };

QLineEdit* numberEdit(QWidget* parent) {
    // The pattern also accepts partial input such as "", "-", "1." or ",5", so typing is never
    // blocked mid-number.
    auto* e = new QLineEdit(parent);
    // Digits, a sign and one decimal separator of either kind.
    e->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^-?\\d*([.,]\\d*)?$")), e));
    return e;
}

// The comma is turned into a dot before parsing; text that does not parse, such as "-" or "",
// gives 0.
double numberOf(const QLineEdit* e) {
    QString t = e->text();
    t.replace(u',', u'.');
    return strToFloatDef(t, 0);
}

// Items are created lazily, selectable but not editable. The text is set only when it changes, so
// a refresh does not touch cells that are already correct.
void setCell(QTableWidget* t, int row, int col, const QString& text) {
    QTableWidgetItem* it = t->item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        it->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        t->setItem(row, col, it);
    }
    if (it->text() != text) it->setText(text);
}

} // namespace

Tiec104_vvod::Tiec104_vvod(Workstation& ws, Iec104Station* station, QWidget* parent)
    : QDialog(parent), ws_(ws), station_(station) {
    setObjectName(QStringLiteral("iec104_vvod"));
    setWindowTitle(QStringLiteral("Подстановка значений МЭК 60870-5-104 Slave"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(false);
    resize(900, 520);

    tabs = new QTabWidget(this);
    auto* tagPage = new QWidget;
    auto* groupPage = new QWidget;
    tabs->addTab(tagPage, QStringLiteral("Тэги"));
    tabs->addTab(groupPage, QStringLiteral("Группы"));
    auto* top = new QVBoxLayout(this);
    top->addWidget(tabs);

    // --- tags ---
    Tags = new QTableWidget(tagPage);
    Tags->setObjectName(QStringLiteral("Tags"));
    QStringList tagHeaders = {"Имя", "Адрес", "Группа", "Блок. Значен.", "Значение", "Блок. Качест."};
    // The six fixed headings plus seven bit names give 13 columns.
    for (const char* b : kTagBitNames)
        tagHeaders << QString::fromUtf8(b);
    Tags->setColumnCount(int(tagHeaders.size()));
    Tags->setHorizontalHeaderLabels(tagHeaders);
    Tags->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tags->setSelectionMode(QAbstractItemView::SingleSelection);
    Tags->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tags->verticalHeader()->hide();

    BlockValue = new QCheckBox(QStringLiteral("Блок зн-е"), tagPage);
    SubstituteValue = numberEdit(tagPage);
    SubstituteOn = new QCheckBox(QStringLiteral("вкл"), tagPage);
    BlockQuality = new QCheckBox(QStringLiteral("Блок качест"), tagPage);
    auto* tagEditors = new QHBoxLayout;
    tagEditors->addWidget(BlockValue);
    tagEditors->addWidget(SubstituteValue);
    tagEditors->addWidget(SubstituteOn);
    tagEditors->addWidget(BlockQuality);
    for (int i = 0; i < kBits; ++i) {
        Bits[size_t(i)] = new QCheckBox(QString::fromUtf8(kTagBitNames[i]), tagPage);
        tagEditors->addWidget(Bits[size_t(i)]);
        // i is captured by value so each box reports its own bit.
        connect(Bits[size_t(i)], &QCheckBox::toggled, this, [this, i](bool on) { setBit(i, on); });
    }
    tagEditors->addStretch();
    auto* tagLayout = new QVBoxLayout(tagPage);
    tagLayout->addWidget(Tags);
    tagLayout->addLayout(tagEditors);

    connect(Tags, &QTableWidget::itemSelectionChanged, this, &Tiec104_vvod::loadTagEditors);
    connect(BlockValue, &QCheckBox::toggled, this, &Tiec104_vvod::setValueBlock);
    // editingFinished takes the value on Enter or when focus leaves, not on every keystroke.
    connect(SubstituteValue, &QLineEdit::editingFinished, this, &Tiec104_vvod::takeSubstitute);
    connect(SubstituteOn, &QCheckBox::toggled, this, &Tiec104_vvod::setOnOff);
    connect(BlockQuality, &QCheckBox::toggled, this, &Tiec104_vvod::setQualityBlock);

    // --- groups ---
    Groups = new QTableWidget(groupPage);
    Groups->setObjectName(QStringLiteral("Groups"));
    QStringList groupHeaders = {"Группа", "Блок. Значен.", "Значение", "Блок. Качест."};
    for (const char* b : kGroupBitNames)
        groupHeaders << QString::fromUtf8(b);
    Groups->setColumnCount(int(groupHeaders.size()));
    Groups->setHorizontalHeaderLabels(groupHeaders);
    Groups->setSelectionBehavior(QAbstractItemView::SelectRows);
    Groups->setSelectionMode(QAbstractItemView::SingleSelection);
    Groups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Groups->verticalHeader()->hide();

    GroupBlockValue = new QCheckBox(QStringLiteral("Блок зн-е"), groupPage);
    GroupValue = numberEdit(groupPage);
    GroupBlockQuality = new QCheckBox(QStringLiteral("Блок качест"), groupPage);
    auto* groupEditors = new QHBoxLayout;
    groupEditors->addWidget(GroupBlockValue);
    groupEditors->addWidget(GroupValue);
    groupEditors->addWidget(GroupBlockQuality);
    for (int i = 0; i < kBits; ++i) {
        GroupBits[size_t(i)] = new QCheckBox(QString::fromUtf8(kGroupBitNames[i]), groupPage);
        groupEditors->addWidget(GroupBits[size_t(i)]);
        connect(GroupBits[size_t(i)], &QCheckBox::toggled, this, [this, i](bool on) { setGroupBit(i, on); });
    }
    groupEditors->addStretch();
    auto* groupLayout = new QVBoxLayout(groupPage);
    groupLayout->addWidget(Groups);
    groupLayout->addLayout(groupEditors);

    connect(Groups, &QTableWidget::itemSelectionChanged, this, &Tiec104_vvod::loadGroupEditors);
    connect(GroupBlockValue, &QCheckBox::toggled, this, &Tiec104_vvod::setGroupValueBlock);
    connect(GroupValue, &QLineEdit::editingFinished, this, &Tiec104_vvod::takeGroupValue);
    connect(GroupBlockQuality, &QCheckBox::toggled, this, &Tiec104_vvod::setGroupQualityBlock);

    // Without a station there is no automatic refresh, and edits only change the workstation's
    // records.
    if (station_)
        connect(station_, &Iec104Station::refreshRequested, this, [this] {
            // A hidden dialog skips the refresh; fill or the next edit brings it up to date.
            if (isVisible()) refreshValues();
        });
    fill();
}

void Tiec104_vvod::fill() {
    rows_.clear();
    // Variables are numbered from 1. rows_ maps each table row to its variable index.
    for (int i = 1; i <= ws_.vars().PeremCount(); ++i)
        if (ws_.vars().perem(i).Slave_Type >= 0 && ws_.vars().perem(i).Slave_Addr >= 0) rows_.push_back(i);
    Tags->setRowCount(int(rows_.size()));
    // The table gets one row per object group.
    Groups->setRowCount(ws_.objectGroups().size());
    refreshValues();
    // The editors are reloaded after the rows change, since the selected row may now name another
    // variable or none.
    loadTagEditors();
    loadGroupEditors();
}

void Tiec104_vvod::refreshValues() {
    for (int r = 0; r < int(rows_.size()); ++r) {
        const int index = rows_[size_t(r)];
        // rows_ can outlive a shrink of the variable list; such rows are left as they are.
        if (index > ws_.vars().PeremCount()) continue;
        const Tx2& v = ws_.vars().perem(index);
        const IecSignal* s = v.Signal;
        setCell(Tags, r, TName, v.Perem);
        // When a signal is bound, the address and value are taken from it; otherwise they come
        // from the variable's own fields.
        setCell(Tags, r, TAddress, QString::number(s ? int(s->objectAddress) : v.Slave_Addr));
        setCell(Tags, r, TGroup, v.Obj_Eng_Name);
        setCell(Tags, r, TBlockValue, v.Block_Value == 1 ? QStringLiteral("Блок зн-е") : QString());
        setCell(Tags, r, TValue, s ? Iec104SignalTable::valueText(*s) : v.Value);
        setCell(Tags, r, TBlockQuality, v.Block_Quality == 1 ? QStringLiteral("Блок качест") : QString());
        // The bit columns show the signal's live quality, not Blocked_Quality; a variable with no
        // signal shows all of them blank.
        for (int b = 0; b < kBits; ++b)
            setCell(Tags, r, TFirstBit + b,
                    s && (s->quality & kBitMasks[size_t(b)]) ? QString::fromUtf8(kTagBitNames[b])
                                                             : QString());
    }
    ObjectGroups& groups = ws_.objectGroups();
    // The group count can change between fill calls, so the row count is corrected on every
    // refresh.
    if (Groups->rowCount() != groups.size()) Groups->setRowCount(groups.size());
    for (int r = 0; r < groups.size(); ++r) {
        const ObjectGroup& g = groups.at(r);
        setCell(Groups, r, GName, g.name);
        setCell(Groups, r, GBlockValue, g.valueBlocked ? QStringLiteral("Блок зн-е") : QString());
        // Group values are shown with three decimals, both here and in the editor.
        setCell(Groups, r, GValue, QString::number(g.value, 'f', 3));
        setCell(Groups, r, GBlockQuality, g.qualityBlocked ? QStringLiteral("Блок качест") : QString());
        for (int b = 0; b < kBits; ++b)
            setCell(Groups, r, GFirstBit + b,
                    g.quality & kBitMasks[size_t(b)] ? QString::fromUtf8(kGroupBitNames[b]) : QString());
    }
}

int Tiec104_vvod::selectedVariable() const {
    const int r = Tags->currentRow();
    // 0 means no variable, since variable numbering starts at 1.
    if (r < 0 || r >= int(rows_.size())) return 0;
    const int index = rows_[size_t(r)];
    return index <= ws_.vars().PeremCount() ? index : 0;
}

int Tiec104_vvod::selectedGroup() const {
    const int r = Groups->currentRow();
    // -1 means no group, because group 0 is a valid row.
    return r >= 0 && r < ws_.objectGroups().size() ? r : -1;
}

void Tiec104_vvod::loadTagEditors() {
    const int index = selectedVariable();
    // loading_ makes the slots ignore the toggled signals caused by the setChecked and setText
    // calls below, so loading the editors writes nothing back.
    loading_ = true;
    const bool any = index > 0;
    for (QWidget* w : {static_cast<QWidget*>(BlockValue), static_cast<QWidget*>(SubstituteValue),
                       static_cast<QWidget*>(SubstituteOn), static_cast<QWidget*>(BlockQuality)})
        w->setEnabled(any);
    for (QCheckBox* c : Bits)
        c->setEnabled(any);
    if (any) {
        const Tx2& v = ws_.vars().perem(index);
        // Types 0 and 1 take an on/off substitute, shown as a checkbox; other types take a number
        // in the edit.
        const bool point = v.Slave_Type == 0 || v.Slave_Type == 1;
        BlockValue->setChecked(v.Block_Value == 1);
        SubstituteValue->setVisible(!point);
        SubstituteOn->setVisible(point);
        SubstituteValue->setText(floatToStr(v.Blocked_Value));
        // Any non-zero substitute counts as on.
        SubstituteOn->setChecked(v.Blocked_Value != 0);
        SubstituteOn->setText(v.Blocked_Value != 0 ? QStringLiteral("вкл") : QStringLiteral("откл"));
        BlockQuality->setChecked(v.Block_Quality == 1);
        // Each box follows its mask bit in Blocked_Quality.
        for (int b = 0; b < kBits; ++b)
            Bits[size_t(b)]->setChecked(v.Blocked_Quality & kBitMasks[size_t(b)]);
    }
    loading_ = false;
}

void Tiec104_vvod::loadGroupEditors() {
    const int g = selectedGroup();
    loading_ = true;
    const bool any = g >= 0;
    for (QWidget* w : {static_cast<QWidget*>(GroupBlockValue), static_cast<QWidget*>(GroupValue),
                       static_cast<QWidget*>(GroupBlockQuality)})
        w->setEnabled(any);
    for (QCheckBox* c : GroupBits)
        c->setEnabled(any);
    if (any) {
        const ObjectGroup& e = ws_.objectGroups().at(g);
        GroupBlockValue->setChecked(e.valueBlocked);
        GroupValue->setText(QString::number(e.value, 'f', 3));
        GroupBlockQuality->setChecked(e.qualityBlocked);
        for (int b = 0; b < kBits; ++b)
            GroupBits[size_t(b)]->setChecked(e.quality & kBitMasks[size_t(b)]);
    }
    loading_ = false;
}

// Pushes one variable to the station, if any, and redraws both tables.
void Tiec104_vvod::applied(int index) {
    if (station_) station_->applyVariable(index);
    refreshValues();
}

void Tiec104_vvod::setValueBlock(bool on) {
    const int index = selectedVariable();
    if (loading_ || !index) return;
    Tx2& v = ws_.vars().perem(index);
    v.Block_Value = on ? 1 : 0;
    if (on) {
        // When blocking starts, the substitute is seeded from the current value: text the slave
        // images read as on gives 1; otherwise the text is parsed, and unparsable text gives 0.
        // For example, Value "12.5" gives 12.5.
        v.Blocked_Value = SlaveImages::isOnText(v.Value) ? 1 : strToFloatDef(v.Value, 0);
        // The guard keeps SubstituteOn's toggle from running setOnOff and overwriting the value
        // just seeded.
        loading_ = true;
        SubstituteValue->setText(floatToStr(v.Blocked_Value));
        SubstituteOn->setChecked(v.Blocked_Value != 0);
        loading_ = false;
    }
    applied(index);
}

void Tiec104_vvod::takeSubstitute() {
    const int index = selectedVariable();
    if (loading_ || !index) return;
    Tx2& v = ws_.vars().perem(index);
    v.Blocked_Value = numberOf(SubstituteValue);
    // Entering a substitute also blocks the value, and the checkbox is updated to match without
    // re-entering setValueBlock.
    v.Block_Value = 1;
    loading_ = true;
    BlockValue->setChecked(true);
    loading_ = false;
    applied(index);
}

void Tiec104_vvod::setOnOff(bool on) {
    // The label is updated before the guard, so it also follows setChecked calls made while
    // loading.
    SubstituteOn->setText(on ? QStringLiteral("вкл") : QStringLiteral("откл"));
    const int index = selectedVariable();
    if (loading_ || !index) return;
    Tx2& v = ws_.vars().perem(index);
    // The on/off substitute is stored as 1 or 0, and choosing it also blocks the value.
    v.Blocked_Value = on ? 1 : 0;
    v.Block_Value = 1;
    loading_ = true;
    BlockValue->setChecked(true);
    loading_ = false;
    applied(index);
}

void Tiec104_vvod::setQualityBlock(bool on) {
    const int index = selectedVariable();
    if (loading_ || !index) return;
    // Only the flag changes; the quality mask already in Blocked_Quality is kept.
    ws_.vars().perem(index).Block_Quality = on ? 1 : 0;
    applied(index);
}

void Tiec104_vvod::setBit(int bit, bool on) {
    const int index = selectedVariable();
    if (loading_ || !index) return;
    Tx2& v = ws_.vars().perem(index);
    // Setting any quality bit implies a quality block.
    v.Block_Quality = 1;
    const uint8_t mask = kBitMasks[size_t(bit)];
    // For example, Blocked_Quality 0x00 with bit 0 switched on becomes 0x80; switching it off
    // again gives 0x00.
    v.Blocked_Quality = uint8_t(on ? (v.Blocked_Quality | mask) : (v.Blocked_Quality & ~mask));
    loading_ = true;
    BlockQuality->setChecked(true);
    loading_ = false;
    // Only the quality is sent to the station, and only when a signal is bound; otherwise the mask
    // is just stored.
    if (station_ && v.Signal) station_->writeQuality(v.Signal, v.Blocked_Quality);
    refreshValues();
}

void Tiec104_vvod::setGroupValueBlock(bool on) {
    const int g = selectedGroup();
    if (loading_ || g < 0) return;
    // Only the group record changes here; nothing is passed to its variables or to the station.
    ws_.objectGroups().at(g).valueBlocked = on;
    refreshValues();
}

void Tiec104_vvod::takeGroupValue() {
    const int g = selectedGroup();
    if (loading_ || g < 0) return;
    ObjectGroup& e = ws_.objectGroups().at(g);
    // An entered group value also blocks the group's value, again without touching its variables.
    e.value = numberOf(GroupValue);
    e.valueBlocked = true;
    loading_ = true;
    GroupBlockValue->setChecked(true);
    loading_ = false;
    refreshValues();
}

void Tiec104_vvod::applyGroupQuality(int g) {
    const ObjectGroup& e = ws_.objectGroups().at(g);
    for (int i = 1; i <= ws_.vars().PeremCount(); ++i) {
        Tx2& v = ws_.vars().perem(i);
        if (v.Obj_Eng_Name != e.name) continue;
        // Blocked: each variable gets the group mask and it is written to its signal. Unblocked:
        // the variable's block is cleared and applyVariable sends it to the station again.
        // Variables are matched by name, so a group that no name matches changes nothing.
        if (e.qualityBlocked) {
            v.Block_Quality = 1;
            v.Blocked_Quality = e.quality;
            if (station_ && v.Signal) station_->writeQuality(v.Signal, e.quality);
        } else {
            v.Block_Quality = 0;
            if (station_) station_->applyVariable(i);
        }
    }
    refreshValues();
}

void Tiec104_vvod::setGroupQualityBlock(bool on) {
    const int g = selectedGroup();
    if (loading_ || g < 0) return;
    ws_.objectGroups().at(g).qualityBlocked = on;
    applyGroupQuality(g);
}

void Tiec104_vvod::setGroupBit(int bit, bool on) {
    const int g = selectedGroup();
    if (loading_ || g < 0) return;
    ObjectGroup& e = ws_.objectGroups().at(g);
    const uint8_t mask = kBitMasks[size_t(bit)];
    e.quality = uint8_t(on ? (e.quality | mask) : (e.quality & ~mask));
    // Setting any group bit implies a group quality block, which is then copied to all matching
    // variables.
    e.qualityBlocked = true;
    loading_ = true;
    GroupBlockQuality->setChecked(true);
    loading_ = false;
    applyGroupQuality(g);
}

} // namespace kordan::ui
