/*
 * Builds and runs the variable editor, which edits one record of a VariableTable, chosen by its
 * 1-based index, over four tabs. edit calls loadFrom, which copies the record into widgets, and
 * then runs the dialog. accept checks the entries with checkBeforeStore and only then writes them
 * back with store. A radio-button group picks the record's kind, which decides which widgets feed
 * which record fields and how the shared fields are labelled. For OPC and Modbus master kinds,
 * lists come from optional callbacks. The script button changes the table record at once, outside
 * the OK path.
 */
#include "ui/tredtxtdlg.h"

#include "common/clock.h"
#include "common/numbers.h"
#include "model/formulas/formulacheck.h"
#include "model/variabletable.h"
#include "ui/okcancel.h"
#include "ui/rangespinbox.h"
#include "ui/scripteditdlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kordan::ui {

// Unpacks a colour stored as an integer with red in the lowest byte, green in the next and blue in
// the third; the top byte is ignored, so 0x00FF8000 gives red 0, green 0x80, blue 0xFF.
QColor colorFromWin(int32_t c) {
    const auto u = static_cast<uint32_t>(c);
    return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

// Packs a QColor the same way; alpha is dropped, so a round trip through colorFromWin returns the
// colour fully opaque.
int32_t colorToWin(const QColor& c) {
    return static_cast<int32_t>(uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
}

namespace {

// The font style codes of the variable record. Other combinations have no
// code; the record then keeps the one it had.
std::optional<int32_t> styleCode(const QFont& f) {
    const bool b = f.bold(), i = f.italic(), u = f.underline(), s = f.strikeOut();
    if (!u && !s) {
        if (b && i) return 5;
        if (b) return 1;
        if (i) return 2;
        return 0;
    }
    // Underline and strike-out have a code only on their own; bold with underline, for example,
    // gives nullopt.
    if (u && !s && !b && !i) return 3;
    if (s && !u && !b && !i) return 4;
    return std::nullopt;
}

// Builds a QFont from a stored font record. An empty name means Arial, a size of 0 or less keeps
// the default size, and an unknown style code such as 7 gives a plain font.
QFont fontOfRecord(const fon& f) {
    QFont font(f.Name.isEmpty() ? QStringLiteral("Arial") : f.Name);
    if (f.Size > 0) font.setPointSize(f.Size);
    font.setBold(f.Style == 1 || f.Style == 5);
    font.setItalic(f.Style == 2 || f.Style == 5);
    font.setUnderline(f.Style == 3);
    font.setStrikeOut(f.Style == 4);
    return font;
}

// Entries for the archive period box, which stays editable for other values.
const int kArchivePeriods[] = {1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30};

QComboBox* editableCombo(const char* name, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setEditable(true);
    // NoInsert keeps typed text from being added to the item list.
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

QLineEdit* lineEdit(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QSpinBox* spin(const char* name, int lo, int hi, QWidget* parent) {
    // Out of range is said, not swallowed.
    auto* s = new RangeSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(lo, hi);
    return s;
}

QCheckBox* check(const char* name, const QString& text, QWidget* parent) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// Selects the matching item, or no item when findText returns -1, then sets the edit text. The
// text is set second because selecting an item replaces it; every combo passed here is editable,
// so the text is shown.
void setComboText(QComboBox* c, const QString& text) {
    c->setCurrentIndex(c->findText(text));
    c->setEditText(text);
}

// Distinct non-empty values of one field, in table order.
QStringList distinctValues(const VariableTable& t, QString Tx2::*field) {
    QStringList out;
    QSet<QString> seen;
    // Records are numbered from 1 to PeremCount; for values A, empty, B, A the result is A, B.
    for (int i = 1; i <= t.PeremCount(); ++i) {
        const QString& s = t.perem(i).*field;
        if (!s.isEmpty() && !seen.contains(s)) {
            seen.insert(s);
            out << s;
        }
    }
    return out;
}

} // namespace

TRedTxtDlg::TRedTxtDlg(VariableTable& table, QWidget* parent) : QDialog(parent), table_(table) {
    setObjectName(QStringLiteral("RedTxtDlg"));
    setWindowTitle(QStringLiteral("Редактор переменной"));
    build();
}

void TRedTxtDlg::build() {
    auto* tabs = new QTabWidget(this);

    // --- main page ---
    auto* main = new QWidget(tabs);
    auto* g = new QGridLayout(main);
    int row = 0;
    Peremennaia = lineEdit("Peremennaia", main);
    g->addWidget(new QLabel(QStringLiteral("Название переменной"), main), row, 0);
    g->addWidget(Peremennaia, row++, 1, 1, 3);
    Edt = lineEdit("Edt", main);
    g->addWidget(new QLabel(QStringLiteral("Редактируемый текст"), main), row, 0);
    g->addWidget(Edt, row++, 1, 1, 3);

    auto* kindBox = new QGroupBox(main);
    auto* kg = new QGridLayout(kindBox);
    // Button ids are the Slot_ kind values, so checkedId and button(v.slot) convert directly
    // between buttons and record kinds.
    kinds_ = new QButtonGroup(this);
    struct KindButton {
        const char* name;
        const char* caption;
        int kind;
    };
    const KindButton buttons[] = {
        {"cons", "Константа", Slot_Constant},
        {"FromFile", "Чтение из файла", Slot_File},
        {"Rdde", "DDE (недоступно на этой платформе)", Slot_DDE},
        {"Izmer", "Индикатор замеров", Slot_Measurement},
        {"Formul", "Вычисляемая переменная", Slot_Computed},
        {"Modbus", "Modbus", Slot_SimpleModbus},
        {"RBce6850", "ЦЭ6850", Slot_CE6850},
        {"OPC", "OPC", Slot_OPC},
        {"inifile", "ini-файл", Slot_IniFile},
        {"RB_Demilit_zone", "Получатель данных в ", Slot_DMZ},
        {"RB_ModBus_New", "Modbus", Slot_ModbusMaster},
    };
    int k = 0;
    for (const auto& b : buttons) {
        auto* rb = new QRadioButton(QString::fromUtf8(b.caption), kindBox);
        rb->setObjectName(QLatin1String(b.name));
        kinds_->addButton(rb, b.kind);
        // The hidden button stays in the group, so loadFrom can still check it for a record of
        // that kind, but it takes no grid cell because k is not advanced.
        if (b.kind == Slot_SimpleModbus) {
            // Kept for projects that use it; new variables take the Modbus master.
            rb->setVisible(false);
            continue;
        }
        if (b.kind == Slot_DDE)
            rb->setToolTip(QStringLiteral("DDE есть только в Windows: такая переменная хранится в проекте, "
                                          "но значения не получает"));
        if (b.kind == Slot_DMZ) {
            auto* w = new QWidget(kindBox);
            auto* h = new QHBoxLayout(w);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(0);
            h->addWidget(rb);
            h->addWidget(new QLabel(QStringLiteral("демилитаризиров. зоне"), w));
            h->addStretch();
            // k / 2 and k % 2 lay the visible buttons out in two columns: the fourth visible one,
            // k = 3, goes to row 1, column 1.
            kg->addWidget(w, k / 2, k % 2);
        } else {
            kg->addWidget(rb, k / 2, k % 2);
        }
        ++k;
    }
    // idToggled fires both for the button turned off and for the one turned on; only the latter
    // runs kindToggled, so each change is handled once.
    connect(kinds_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) kindToggled();
    });
    g->addWidget(kindBox, row++, 0, 1, 4);

    fromfilLabel = new QLabel(QStringLiteral("Путь к файлу с данными"), main);
    fromfil = lineEdit("fromfil", main);
    auto* browseButton = new QPushButton(QStringLiteral("Обзор"), main);
    browseButton->setObjectName(QStringLiteral("Obzor"));
    connect(browseButton, &QPushButton::clicked, this, &TRedTxtDlg::browse);
    // For OPC this field holds the computer name, so finishing an edit reloads that computer's
    // server list.
    connect(fromfil, &QLineEdit::editingFinished, this, [this] {
        if (checkedKind() == Slot_OPC) fillOpcServers();
    });
    g->addWidget(fromfilLabel, row, 0);
    g->addWidget(fromfil, row, 1, 1, 2);
    g->addWidget(browseButton, row++, 3);

    FormulV = lineEdit("FormulV", main);
    g->addWidget(new QLabel(QStringLiteral("Формула для вычисляемой переменной"), main), row, 0);
    g->addWidget(FormulV, row++, 1, 1, 3);

    label1 = new QLabel(main);
    label2 = new QLabel(main);
    label3 = new QLabel(main);
    Appname = editableCombo("Appname", main);
    TopicName = editableCombo("TopicName", main);
    ItemName = lineEdit("ItemName", main);
    // For the Modbus master kind Appname names the device, so changing it reloads that device's
    // tags.
    connect(Appname, &QComboBox::currentTextChanged, this, [this] {
        if (checkedKind() == Slot_ModbusMaster) fillModbusTags();
    });
    g->addWidget(label1, row, 0);
    g->addWidget(Appname, row++, 1, 1, 3);
    g->addWidget(label2, row, 0);
    g->addWidget(TopicName, row++, 1, 1, 3);
    g->addWidget(label3, row, 0);
    g->addWidget(ItemName, row++, 1, 1, 3);

    strinfile = spin("strinfile", 1, 10, main);
    g->addWidget(new QLabel(QStringLiteral("Номер строки в файле"), main), row, 0);
    g->addWidget(strinfile, row++, 1);

    auto* panel = new QGroupBox(QStringLiteral("Индикатор замеров"), main);
    panel->setObjectName(QStringLiteral("Panel_Izmer"));
    auto* pg = new QGridLayout(panel);
    Uzel = new QRadioButton(QStringLiteral("Узел"), panel);
    Uzel->setObjectName(QStringLiteral("Uzel"));
    vetv = new QRadioButton(QStringLiteral("Ветвь"), panel);
    vetv->setObjectName(QStringLiteral("vetv"));
    SpinEdit1 = spin("SpinEdit1", 0, 999999, panel);
    SpinEdit2 = spin("SpinEdit2", 0, 999999, panel);
    SpinEdit3 = spin("SpinEdit3", 0, 999999, panel);
    pg->addWidget(Uzel, 0, 0);
    pg->addWidget(vetv, 0, 1);
    pg->addWidget(new QLabel(QStringLiteral("Начало"), panel), 1, 0);
    pg->addWidget(SpinEdit1, 1, 1);
    pg->addWidget(new QLabel(QStringLiteral("Конец"), panel), 2, 0);
    pg->addWidget(SpinEdit2, 2, 1);
    pg->addWidget(new QLabel(QStringLiteral("Позиция"), panel), 3, 0);
    pg->addWidget(SpinEdit3, 3, 1);
    g->addWidget(panel, row++, 0, 1, 4);

    CheckBox1 = check("CheckBox1", QStringLiteral("Видимая переменная"), main);
    CB_diskr_perem = check("CB_diskr_perem", QStringLiteral("Дискретная переменная"), main);
    CB_Arch_Ghurnal = check("CB_Arch_Ghurnal", QStringLiteral("Архивировать в журнал"), main);
    CB_Arch_Izmen = check("CB_Arch_Izmen", QStringLiteral("Архивировать по изменению"), main);
    CB_Arch_Interval = check("CB_Arch_Interval", QStringLiteral("Архивировать через интервал"), main);
    g->addWidget(CheckBox1, row, 0, 1, 2);
    g->addWidget(CB_diskr_perem, row++, 2, 1, 2);
    g->addWidget(CB_Arch_Ghurnal, row, 0, 1, 2);
    g->addWidget(CB_Arch_Izmen, row++, 2, 1, 2);
    g->addWidget(CB_Arch_Interval, row++, 0, 1, 2);

    Arch_Zn_period = editableCombo("Arch_Zn_period", main);
    for (int p : kArchivePeriods)
        Arch_Zn_period->addItem(QString::number(p));
    Arch_Ed_Perid = new QComboBox(main);
    Arch_Ed_Perid->setObjectName(QStringLiteral("Arch_Ed_Perid"));
    Arch_Ed_Perid->addItems({QStringLiteral("Секунды"), QStringLiteral("Минуты"), QStringLiteral("Часы")});
    g->addWidget(new QLabel(QStringLiteral("Интервал архивирования (для всех)"), main), row, 0);
    g->addWidget(Arch_Zn_period, row, 1);
    g->addWidget(Arch_Ed_Perid, row++, 2);

    time = spin("time", 100, 3600000, main);
    time->setSingleStep(100);
    auto* timeLabel = new QWidget(main);
    auto* tl = new QVBoxLayout(timeLabel);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(0);
    tl->addWidget(new QLabel(QStringLiteral("Интервал считывания "), timeLabel));
    tl->addWidget(new QLabel(QStringLiteral("данных"), timeLabel));
    g->addWidget(timeLabel, row, 0);
    g->addWidget(time, row++, 1);

    Combs = editableCombo("Combs", main);
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        Combs->addItem(QString::number(s));
    // Digits only: the size is a whole number of points.
    Combs->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), Combs));
    auto* fontButton = new QPushButton(QStringLiteral("Шрифт"), main);
    fontButton->setObjectName(QStringLiteral("FontButton"));
    auto* colorButton = new QPushButton(QStringLiteral("Цвет"), main);
    colorButton->setObjectName(QStringLiteral("ColorButton"));
    connect(fontButton, &QPushButton::clicked, this, &TRedTxtDlg::chooseFont);
    connect(colorButton, &QPushButton::clicked, this, &TRedTxtDlg::chooseColor);
    g->addWidget(new QLabel(QStringLiteral("Размер шрифта"), main), row, 0);
    g->addWidget(Combs, row, 1);
    g->addWidget(fontButton, row, 2);
    g->addWidget(colorButton, row++, 3);

    auto* scriptButton = new QPushButton(QStringLiteral("При изменении значения"), main);
    scriptButton->setObjectName(QStringLiteral("ScriptButton"));
    connect(scriptButton, &QPushButton::clicked, this, &TRedTxtDlg::editScriptClicked);
    g->addWidget(scriptButton, row++, 0, 1, 2);
    tabs->addTab(main, QStringLiteral("Переменная"));

    // --- ini file ---
    auto* ini = new QWidget(tabs);
    auto* ig = new QGridLayout(ini);
    CbIniName = editableCombo("CbIniName", ini);
    Sect_ini_Name = lineEdit("Sect_ini_Name", ini);
    Param_ini_Name = lineEdit("Param_ini_Name", ini);
    ig->addWidget(new QLabel(QStringLiteral("Имя ini-файла"), ini), 0, 0);
    ig->addWidget(CbIniName, 0, 1);
    ig->addWidget(new QLabel(QStringLiteral("Имя секции"), ini), 1, 0);
    ig->addWidget(Sect_ini_Name, 1, 1);
    ig->addWidget(new QLabel(QStringLiteral("Имя параметра"), ini), 2, 0);
    ig->addWidget(Param_ini_Name, 2, 1);
    ig->setRowStretch(3, 1);
    tabs->addTab(ini, QStringLiteral("ini-файл"));

    // --- ЦЭ6850 ---
    auto* ce = new QWidget(tabs);
    auto* cg = new QGridLayout(ce);
    TypeNastr = editableCombo("TypeNastr", ce);
    perem_ce6850 = editableCombo("perem_ce6850", ce);
    cg->addWidget(new QLabel(QStringLiteral("Тип настроек"), ce), 0, 0);
    cg->addWidget(TypeNastr, 0, 1);
    cg->addWidget(new QLabel(QStringLiteral("Переменная"), ce), 1, 0);
    cg->addWidget(perem_ce6850, 1, 1);
    cg->setRowStretch(2, 1);
    tabs->addTab(ce, QStringLiteral("ЦЭ6850"));

    // --- other names ---
    auto* other = new QWidget(tabs);
    auto* og = new QGridLayout(other);
    E_rus_Name = lineEdit("E_rus_Name", other);
    CB_Obj_Rus_Name = editableCombo("CB_Obj_Rus_Name", other);
    CB_Obj_Eng_Name = editableCombo("CB_Obj_Eng_Name", other);
    CB_Reg_Name = editableCombo("CB_Reg_Name", other);
    og->addWidget(new QLabel(QStringLiteral("Русское название переменной:"), other), 0, 0);
    og->addWidget(E_rus_Name, 0, 1);
    og->addWidget(new QLabel(QStringLiteral("Объект. Русское название:"), other), 1, 0);
    og->addWidget(CB_Obj_Rus_Name, 1, 1);
    og->addWidget(new QLabel(QStringLiteral("Объект (группа). Английское название:"), other), 2, 0);
    og->addWidget(CB_Obj_Eng_Name, 2, 1);
    og->addWidget(new QLabel(QStringLiteral("Имя журнала для записи в БД:"), other), 3, 0);
    og->addWidget(CB_Reg_Name, 3, 1);
    og->setRowStretch(4, 1);
    tabs->addTab(other, QStringLiteral("Прочее"));

    auto* box = okCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(box);
    // Gives the labels the texts for kind 0, the value checkedKind returns when no button is
    // checked.
    applyKindLabels(0);
}

// Relabels the shared fields for a kind. Each case sets only the labels it names, and the others
// keep their last text.
void TRedTxtDlg::applyKindLabels(int kind) {
    switch (kind) {
    case Slot_OPC:
        fromfilLabel->setText(QStringLiteral("Имя компьютера"));
        label1->setText(QStringLiteral("OPC сервер"));
        label2->setText(QStringLiteral("OPC Group+Name"));
        label3->setText(QString());
        break;
    case Slot_SimpleModbus:
        label1->setText(QStringLiteral("Тип протокола"));
        label2->setText(QStringLiteral("Тип регистра"));
        label3->setText(QStringLiteral("Номер регистра"));
        break;
    case Slot_ModbusMaster:
        label1->setText(QStringLiteral("Имя устройства"));
        label2->setText(QStringLiteral("Название тэга"));
        label3->setText(QString());
        break;
    case Slot_File:
        fromfilLabel->setText(QStringLiteral("Путь к файлу с данными"));
        break;
    default:
        fromfilLabel->setText(QStringLiteral("Путь к файлу с данными"));
        label1->setText(QStringLiteral("DDE сервер"));
        label2->setText(QStringLiteral("DDE TopicName"));
        label3->setText(QStringLiteral("DDE ItemName"));
        break;
    }
}

// Returns 0 when no button is checked, since checkedId then gives -1; store and checkBeforeStore
// read 0 as keep the record's own kind.
int TRedTxtDlg::checkedKind() const {
    const int id = kinds_->checkedId();
    return id < 0 ? 0 : id;
}

void TRedTxtDlg::kindToggled() {
    const int kind = checkedKind();
    applyKindLabels(kind);
    if (kind == Slot_OPC) {
        fillOpcServers();
    } else if (kind == Slot_ModbusMaster) {
        const QString current = Appname->currentText();
        // Signals are blocked while Appname is rebuilt, so clearing and refilling it does not
        // reload the tags on each change; fillModbusTags runs once afterwards.
        Appname->blockSignals(true);
        Appname->clear();
        if (modbusDevices) Appname->addItems(modbusDevices());
        // The device text the user had is kept even when the new list lacks it.
        setComboText(Appname, current);
        Appname->blockSignals(false);
        fillModbusTags();
    }
}

// Asks the opcServers callback for the servers on the computer named in fromfil. An empty optional
// is reported as the computer not being found; the list is then left empty with the typed server
// kept.
void TRedTxtDlg::fillOpcServers() {
    if (!opcServers) return;
    const QString computer = fromfil->text();
    const auto servers = opcServers(computer);
    const QString current = Appname->currentText();
    Appname->blockSignals(true);
    Appname->clear();
    if (servers) Appname->addItems(*servers);
    setComboText(Appname, current);
    Appname->blockSignals(false);
    if (!servers) showMessage(QStringLiteral("Не найден компьютер ") + computer);
}

// Fills the tag list for the device in Appname, with Alarm first. A failed lookup yields a single
// Ошибка! entry, and without a modbusTags callback the list stays empty; the typed tag is kept
// either way.
void TRedTxtDlg::fillModbusTags() {
    const QString current = TopicName->currentText();
    TopicName->clear();
    if (modbusTags) {
        const auto tags = modbusTags(Appname->currentText());
        if (tags) {
            TopicName->addItem(QStringLiteral("Alarm"));
            TopicName->addItems(*tags);
        } else {
            TopicName->addItem(QStringLiteral("Ошибка!"));
        }
    }
    setComboText(TopicName, current);
}

// For OPC the button browses the server's items through browseOpcItem and puts the choice into
// TopicName. For other kinds it picks a file into fromfil, and a cancelled file dialog, which
// returns an empty name, changes nothing.
void TRedTxtDlg::browse() {
    if (checkedKind() == Slot_OPC) {
        if (!browseOpcItem) {
            showMessage(QStringLiteral("Обзор OPC-сервера недоступен: нет библиотеки выбора тэгов"));
            return;
        }
        if (auto item = browseOpcItem(Appname->currentText(), fromfil->text()))
            setComboText(TopicName, *item);
        return;
    }
    const QString file = QFileDialog::getOpenFileName(this, QString(), fromfil->text());
    if (!file.isEmpty()) fromfil->setText(file);
}

// The dialog starts from font_, with the size from the size box when that holds a positive number.
// Setting fontChosen_ lets storeFont write the family and style, which otherwise stay as stored.
void TRedTxtDlg::chooseFont() {
    bool ok = false;
    QFont start = font_;
    const int size = strToIntDef(Combs->currentText(), 0);
    if (size > 0) start.setPointSize(size);
    const QFont f = QFontDialog::getFont(&ok, start, this);
    if (!ok) return;
    font_ = f;
    fontChosen_ = true;
    Combs->setEditText(QString::number(f.pointSize()));
}

void TRedTxtDlg::chooseColor() {
    // An invalid colour means the dialog was cancelled, so the old colour stays.
    const QColor c = QColorDialog::getColor(color_, this);
    if (c.isValid()) color_ = c;
}

// Edits the loaded record's script directly in the table, so the change stays even if the dialog
// is then cancelled. The editScript callback is used when set, otherwise the built-in script
// dialog.
void TRedTxtDlg::editScriptClicked() {
    if (index_ < 1 || index_ > table_.PeremCount()) return;
    Tx2& v = table_.perem(index_);
    const auto result =
        editScript ? editScript(v.Script)
                   : ScriptEditDlg::editCommaText(this, v.Script, QStringLiteral("Скрипт ") + v.Perem);
    if (result) v.Script = *result;
}

// Sends the text to the message callback when set, otherwise shows a critical message box;
// showMessage does the same with an information box.
void TRedTxtDlg::showError(const QString& text) {
    if (message)
        message(text);
    else
        QMessageBox::critical(this, windowTitle(), text);
}

void TRedTxtDlg::showMessage(const QString& text) {
    if (message)
        message(text);
    else
        QMessageBox::information(this, windowTitle(), text);
}

// index_ is set even when it is out of range; the widgets then stay as they were, and store and
// the script button do nothing.
void TRedTxtDlg::loadFrom(int index) {
    index_ = index;
    if (index < 1 || index > table_.PeremCount()) return;
    const Tx2& v = table_.perem(index);

    Edt->setText(v.Value);
    Peremennaia->setText(v.Perem);

    // Show exactly the record's kind; none checked for a kind without a button.
    kinds_->blockSignals(true);
    // An exclusive group will not uncheck its last checked button, so exclusivity is turned off to
    // clear every button. Signals are blocked so that kindToggled does not run part-way through
    // loading.
    kinds_->setExclusive(false);
    for (auto* b : kinds_->buttons())
        b->setChecked(false);
    // button returns null for a kind with no button, which leaves none checked.
    if (auto* b = kinds_->button(v.slot)) b->setChecked(true);
    kinds_->setExclusive(true);
    kinds_->blockSignals(false);
    // A stored DDE variable keeps its kind; no new one is made DDE, since it
    // would never get a value here.
    kinds_->button(Slot_DDE)->setEnabled(v.slot == Slot_DDE);

    // Fields are shared between kinds. For file and OPC records the path goes to fromfil, and for
    // OPC the item name goes to FormulV. For the rest FormulV holds Path, so a computed variable
    // shows its formula there and fromfil stays empty.
    const bool pathInFile = v.slot == Slot_File || v.slot == Slot_OPC;
    fromfil->setText(pathInFile ? v.Path : QString());
    FormulV->setText(v.slot == Slot_OPC ? v.ItemName : pathInFile ? QString() : v.Path);
    // The lists are cleared so that no items from a previous record remain; for OPC and Modbus
    // master they are refilled at the end.
    Appname->clear();
    TopicName->clear();
    setComboText(Appname, v.AppName);
    setComboText(TopicName, v.TopicName);
    ItemName->setText(v.ItemName);
    // The ini and ЦЭ6850 tabs take the generic name fields only for their own kind; for other
    // kinds they start empty.
    setComboText(CbIniName, v.slot == Slot_IniFile ? v.AppName : QString());
    Sect_ini_Name->setText(v.slot == Slot_IniFile ? v.TopicName : QString());
    Param_ini_Name->setText(v.slot == Slot_IniFile ? v.ItemName : QString());
    setComboText(TypeNastr, v.slot == Slot_CE6850 ? v.TopicName : QString());
    setComboText(perem_ce6850, v.slot == Slot_CE6850 ? v.ItemName : QString());

    // Line_No serves both the file line and the measurement panel. It is clamped into 1..10 for
    // the line box, so 0 shows 1, and 2 selects Ветвь while anything else selects Узел.
    strinfile->setValue(std::clamp(v.Line_No, 1, 10));
    Uzel->setChecked(v.Line_No != 2);
    vetv->setChecked(v.Line_No == 2);
    SpinEdit1->setValue(v.Node_Begin);
    SpinEdit2->setValue(v.Node_End);
    SpinEdit3->setValue(v.Position);

    // The flags are numbers in the record; only 1 counts as checked.
    CheckBox1->setChecked(v.Visible == 1);
    CB_diskr_perem->setChecked(v.Diskr == 1);
    CB_Arch_Ghurnal->setChecked(v.Arch_Ghurnal == 1);
    CB_Arch_Izmen->setChecked(v.Arch_Izmen == 1);
    CB_Arch_Interval->setChecked(v.Arch_Interval == 1);

    E_rus_Name->setText(v.Rus_name);
    // Each name box offers the distinct values used across the whole table, then shows this
    // record's own value.
    auto fillNames = [this](QComboBox* c, QString Tx2::*field, const QString& current) {
        c->clear();
        c->addItems(distinctValues(table_, field));
        setComboText(c, current);
    };
    fillNames(CB_Obj_Rus_Name, &Tx2::Obj_Rus_Name, v.Obj_Rus_Name);
    fillNames(CB_Obj_Eng_Name, &Tx2::Obj_Eng_Name, v.Obj_Eng_Name);
    fillNames(CB_Reg_Name, &Tx2::Reg_Name, v.Reg_Name);

    // fontChosen_ is reset so that storeFont leaves family and style alone unless the font dialog
    // is used.
    font_ = fontOfRecord(v.Font);
    fontChosen_ = false;
    color_ = colorFromWin(v.Font.Color);
    // A size of 0 or less shows an empty box, which storeFont does not write.
    Combs->setEditText(v.Font.Size > 0 ? QString::number(v.Font.Size) : QString());

    // The interval settings apply to all variables and may be absent; an absent one disables its
    // widget.
    Arch_Zn_period->setEnabled(intervals_.archiveValue);
    Arch_Ed_Perid->setEnabled(intervals_.archiveUnit);
    time->setEnabled(intervals_.processingInterval);
    if (intervals_.archiveValue) {
        // The archive takes 0 as 10, so 0 is shown as what is in force.
        const int n = *intervals_.archiveValue;
        Arch_Zn_period->setEditText(QString::number(n == 0 ? 10 : n));
    }
    // The unit index is clamped to the three entries.
    if (intervals_.archiveUnit) Arch_Ed_Perid->setCurrentIndex(std::clamp(*intervals_.archiveUnit, 0, 2));
    if (intervals_.processingInterval) time->setValue(*intervals_.processingInterval);

    // Signals were blocked while the kind was set, so the labels and lists for the loaded kind are
    // applied here.
    applyKindLabels(v.slot);
    if (v.slot == Slot_OPC) fillOpcServers();
    if (v.slot == Slot_ModbusMaster) kindToggled();
}

// Writes a size only when the box parses to a positive number, since -1 is the default. The colour
// is written every time; family and style are written only after the font dialog, and a style with
// no code keeps the old one.
void TRedTxtDlg::storeFont(Tx2& v) {
    // An empty size box keeps the size; the other parts are stored still.
    const int size = strToIntDef(Combs->currentText(), -1);
    if (size > 0) v.Font.Size = size;
    v.Font.Color = colorToWin(color_);
    if (fontChosen_) {
        v.Font.Name = font_.family();
        if (auto code = styleCode(font_)) v.Font.Style = *code;
    }
}

// Writes the widgets into record index_, choosing by kind which widget feeds each shared field; an
// out-of-range index writes nothing.
void TRedTxtDlg::store() {
    if (index_ < 1 || index_ > table_.PeremCount()) return;
    Tx2& v = table_.perem(index_);

    v.Diskr = CB_diskr_perem->isChecked();
    v.Arch_Ghurnal = CB_Arch_Ghurnal->isChecked();
    v.Arch_Izmen = CB_Arch_Izmen->isChecked();
    v.Arch_Interval = CB_Arch_Interval->isChecked();
    // A period that does not parse is stored as 10.
    if (intervals_.archiveValue)
        *intervals_.archiveValue = strToIntDef(Arch_Zn_period->currentText().trimmed(), 10);
    if (intervals_.archiveUnit) *intervals_.archiveUnit = Arch_Ed_Perid->currentIndex();

    v.Obj_Rus_Name = CB_Obj_Rus_Name->currentText();
    v.Obj_Eng_Name = CB_Obj_Eng_Name->currentText();
    v.Reg_Name = CB_Reg_Name->currentText();
    storeFont(v);
    v.Value = Edt->text();

    // Kind 0, no button checked, keeps the record's slot, and the OPC test below uses the kind
    // that will be stored.
    const int kind = checkedKind();
    QString name = Peremennaia->text();
    if ((kind ? kind : v.slot) == Slot_OPC && name.isEmpty()) {
        // An unnamed OPC variable gets OPC followed by the digits of two numbers drawn from
        // RandomSource: draws 12 and 7 give OPC127.
        auto& r = RandomSource::instance();
        const int a = r.next(6523);
        const int b = r.next(503);
        name = QStringLiteral("OPC") + QString::number(a) + QString::number(b);
    }
    // Renaming goes through the table so objects bound to the old name follow.
    table_.rename(index_, name);
    // The line box is stored first; for a measurement record it is overwritten below with 1 or 2.
    v.Line_No = strinfile->value();

    // The slot is set before the kind-specific fields, so the branches below follow the new kind.
    if (kind) v.slot = static_cast<uint8_t>(kind);
    v.AppName = Appname->currentText();
    // As in loadFrom, file and OPC kinds take the path from fromfil and every other kind takes it
    // from FormulV.
    v.Path = (v.slot == Slot_File || v.slot == Slot_OPC) ? fromfil->text() : FormulV->text();
    v.TopicName = TopicName->currentText();
    v.ItemName = ItemName->text();
    // For OPC, FormulV holds the item name and overrides the ItemName box.
    if (v.slot == Slot_OPC) v.ItemName = FormulV->text();
    if (v.slot == Slot_Measurement) {
        v.Line_No = vetv->isChecked() ? 2 : 1;
        v.Node_Begin = SpinEdit1->value();
        v.Node_End = SpinEdit2->value();
        v.Position = SpinEdit3->value();
    }
    // The ini and ЦЭ6850 tabs override the generic name fields only for their own kind.
    if (v.slot == Slot_IniFile) {
        v.AppName = CbIniName->currentText();
        v.TopicName = Sect_ini_Name->text();
        v.ItemName = Param_ini_Name->text();
    }
    if (v.slot == Slot_CE6850) {
        v.TopicName = TypeNastr->currentText();
        v.ItemName = perem_ce6850->currentText();
    }
    v.Visible = CheckBox1->isChecked();
    if (intervals_.processingInterval) *intervals_.processingInterval = time->value();
    v.Rus_name = E_rus_Name->text();
    // The redraw callback, when set, runs after every store.
    if (redraw) redraw();
}

// Loads the record and runs the dialog modally; true means OK passed the checks and the record was
// stored.
bool TRedTxtDlg::edit(int index) {
    loadFrom(index);
    return exec() == QDialog::Accepted;
}

bool TRedTxtDlg::askConfirm(const QString& text) {
    // Without someone to ask (a bare dialog) the engineer's text is kept.
    return !confirm || confirm(text);
}

// Returns false to keep the dialog open; every problem but a missing name can be kept through
// askConfirm. An out-of-range index passes, since store then writes nothing.
bool TRedTxtDlg::checkBeforeStore() {
    if (index_ < 1 || index_ > table_.PeremCount()) return true;
    const int kind = checkedKind() ? checkedKind() : table_.perem(index_).slot;
    const QString name = Peremennaia->text();
    if (name.isEmpty()) {
        // An OPC variable without a name is given one; any other would be lost to its objects.
        if (kind == Slot_OPC) return true;
        showError(QStringLiteral("Укажите название переменной: без имени переменную нельзя найти "
                                 "и к ней нельзя привязать объекты."));
        Peremennaia->setFocus();
        return false;
    }
    // Name checks run only for a changed name, so an existing unusual or duplicate name is not
    // questioned again.
    if (name != table_.perem(index_).Perem) {
        const QString problem = variableNameProblem(name);
        if (!problem.isEmpty() &&
            !askConfirm(QStringLiteral("Имя \"%1\" нельзя использовать в формулах: %2.\nОставить это имя?")
                            .arg(name, problem)))
            return false;
        // The scan stops at the first other record with the same name, so one question is asked
        // however many duplicates exist.
        for (int i = 1; i <= table_.PeremCount(); ++i)
            if (i != index_ && table_.perem(i).Perem == name) {
                if (!askConfirm(QStringLiteral("Переменная с именем \"%1\" уже есть. Формулы и объекты будут "
                                               "брать первую из них.\nОставить второе такое же имя?")
                                    .arg(name)))
                    return false;
                break;
            }
    }
    // The field holds a formula for every kind but the file, set-point and DMZ ones.
    if (kind != Slot_File && kind != Slot_SetPoint && kind != Slot_DMZ) {
        const QString problem = formulaProblem(FormulV->text(), table_);
        if (!problem.isEmpty() &&
            !askConfirm(QStringLiteral("Формулу \"%1\" нельзя вычислить: %2.\nСохранить её такой?")
                            .arg(FormulV->text(), problem)))
            return false;
    }
    return true;
}

// The record is written only when every check passes; otherwise the dialog stays open with the
// entries as they are.
void TRedTxtDlg::accept() {
    if (!checkBeforeStore()) return;
    store();
    QDialog::accept();
}

} // namespace kordan::ui
