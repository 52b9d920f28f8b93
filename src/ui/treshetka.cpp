/*
 * Edits environment settings in a tabbed dialog: the machine's load.ini values (start file,
 * autostart, OPC switches and update rate, extended log, DMZ master list), the active scheme's
 * grid, the project's user list, and the project's DMZ and web settings. fill reads load.ini and
 * the project into the controls and must run before apply, because apply writes back the same ini_
 * it read, so ini_ fields without a control keep their read values. apply stores in a fixed order:
 * grid, load.ini, OPC values to the main window, users, the rest of the project, then the applied
 * hook. Each hook is checked before it is called, so an unset hook skips its step. Passwords never
 * stay in the table as typed text; only their hash reaches the hash column.
 */
#include "ui/treshetka.h"

#include "common/cp1251.h"
#include "model/project.h"
#include "slaves/dmzlinkservice.h"
#include "ui/okcancel.h"
#include "ui/rangespinbox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordan::ui {

namespace {

// Typing into the hash column asks for the password instead of taking the
// typed text as a digest.
class HashColumnDelegate : public QStyledItemDelegate {
public:
    // The callback gets the row of the cell being edited and is the only path by which that cell's
    // text changes while editing.
    HashColumnDelegate(QObject* parent, std::function<void(int row)> ask)
        : QStyledItemDelegate(parent), ask_(std::move(ask)) {}
    // Runs the password prompt at once and returns no editor widget, so no inline editor opens and
    // typed text cannot land in the cell as a digest.
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        ask_(index.row());
        return nullptr;
    }

private:
    std::function<void(int row)> ask_;
};

// Order of the user table's columns; ColumnCount is the number of columns, used both to size the
// table and to fill a new row.
enum Column { ColLogin, ColFullName, ColPosition, ColHash, ColumnCount };

// Every checkbox gets an object name equal to the member that holds it.
QCheckBox* check(const char* name, const QString& text, QWidget* parent) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// A cell that was never set has no item, and it reads as an empty string, which apply and
// filledUserRows treat as a missing login or hash.
QString cellText(const QTableWidget* t, int row, int col) {
    const auto* item = t->item(row, col);
    return item ? item->text() : QString();
}

void setCell(QTableWidget* t, int row, int col, const QString& text) {
    // The hash column stays editable so that typing into it reaches its
    // delegate, which asks for the password instead of taking the text.
    t->setItem(row, col, new QTableWidgetItem(text));
}

// QColor::name gives "#rrggbb", so black becomes "background-color: #000000".
void setButtonColor(QPushButton* b, const QColor& c) {
    b->setStyleSheet(QStringLiteral("background-color: %1").arg(c.name()));
}

} // namespace

// Only builds the controls; nothing is read until fill is called.
TReshetka::TReshetka(Project& project, QString loadIniPath, QWidget* parent)
    : QDialog(parent), project_(project), iniPath_(std::move(loadIniPath)) {
    setObjectName(QStringLiteral("Reshetka"));
    setWindowTitle(QStringLiteral("Параметры окружения"));
    build();
}

void TReshetka::build() {
    auto* tabs = new QTabWidget(this);

    // --- start ---
    auto* start = new QWidget(tabs);
    auto* sf = new QFormLayout(start);
    Load = new QLineEdit(start);
    Load->setObjectName(QStringLiteral("Load"));
    auto* loadRow = new QHBoxLayout;
    auto* loadBrowse = new QToolButton(start);
    loadBrowse->setText(QStringLiteral("..."));
    // A cancelled file dialog returns an empty name, so the field keeps its old path; the dialog
    // starts from the current text.
    connect(loadBrowse, &QToolButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(
            this, QString(), Load->text(), QStringLiteral("KORDAN-проект (*.kpr);;Схемы (*.shm)"));
        if (!f.isEmpty()) Load->setText(f);
    });
    loadRow->addWidget(Load);
    loadRow->addWidget(loadBrowse);
    sf->addRow(QStringLiteral("Загружать при запуске:"), loadRow);
    Avtozapusk = check("Avtozapusk", QStringLiteral("Автоматически запускать процесс"), start);
    HideToTray = check("HideToTray", QStringLiteral("Сворачивать в трей при запуске"), start);
    CanArch = check("CanArch", QStringLiteral("Создавать временные файлы для базы данных"), start);
    sf->addRow(Avtozapusk);
    sf->addRow(HideToTray);
    sf->addRow(CanArch);
    tabs->addTab(start, QStringLiteral("Запуск"));

    // --- OPC ---
    auto* opc = new QWidget(tabs);
    auto* of = new QFormLayout(opc);
    AdviceCallback = check("AdviceCallback", QStringLiteral("AdviceCallback"), opc);
    DataCallback = check("DataCallback", QStringLiteral("DataCallback"), opc);
    ReadSynchronously = check("ReadSynchronously", QStringLiteral("ReadSynchronously"), opc);
    // The spin range comes from the same limits the ini settings use, so the control cannot hold a
    // rate outside them.
    OPCUpdateRate =
        rangeSpin("OPCUpdateRate", LoadIniSettings::kMinUpdateRate, LoadIniSettings::kMaxUpdateRate, opc);
    OPCUpdateRate->setSingleStep(100);
    RashirenLog = check("RashirenLog", QStringLiteral("Вести расширенный лог по OPC"), opc);
    of->addRow(AdviceCallback);
    of->addRow(DataCallback);
    of->addRow(ReadSynchronously);
    of->addRow(QStringLiteral("OPCUpdateRate, мс"), OPCUpdateRate);
    of->addRow(RashirenLog);
    tabs->addTab(opc, QStringLiteral("OPC"));
    // Kept so that setOpcAvailable can switch the whole page later.
    opcPage_ = opc;

    // --- grid ---
    auto* grid = new QWidget(tabs);
    auto* gf = new QFormLayout(grid);
    GridStep = rangeSpin("GridStep", 1, 200, grid);
    GridColor = new QPushButton(grid);
    GridColor->setObjectName(QStringLiteral("GridColor"));
    // An invalid colour means the dialog was cancelled, and then neither gridColor_ nor the button
    // changes.
    connect(GridColor, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(gridColor_, this);
        if (!c.isValid()) return;
        gridColor_ = c;
        setButtonColor(GridColor, c);
    });
    gf->addRow(QStringLiteral("Шаг сетки"), GridStep);
    gf->addRow(QStringLiteral("Цвет сетки"), GridColor);
    tabs->addTab(grid, QStringLiteral("Сетка"));

    // --- users ---
    auto* users = new QWidget(tabs);
    auto* uv = new QVBoxLayout(users);
    auto* tools = new QHBoxLayout;
    // The pointer-to-member lets each toolbar button connect straight to its handler.
    auto tool = [&](const QString& text, const char* name, void (TReshetka::*slot)()) {
        auto* b = new QToolButton(users);
        b->setText(text);
        b->setObjectName(QLatin1String(name));
        connect(b, &QToolButton::clicked, this, slot);
        tools->addWidget(b);
    };
    tool(QStringLiteral("Добавить пользователя"), "BtnAddUser", &TReshetka::addUser);
    tool(QStringLiteral("изменить пароль пользователя"), "BtnPassword", &TReshetka::changePassword);
    tool(QStringLiteral("Удалить пользователя"), "BtnDeleteUser", &TReshetka::deleteUser);
    tools->addStretch();
    StringGrid1 = new QTableWidget(0, ColumnCount, users);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Логин"), QStringLiteral("Полное имя"), QStringLiteral("Должность"),
         QStringLiteral("Пароль (хэш) - нажмите кнопку \"изменить пароль\"")});
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The delegate is owned by the dialog; the prompt names the row's login so the user sees whose
    // password is being set.
    StringGrid1->setItemDelegateForColumn(ColHash, new HashColumnDelegate(this, [this](int row) {
                                              askHash(row, QStringLiteral("пароль пользователя ") +
                                                               cellText(StringGrid1, row, ColLogin));
                                          }));
    ControlRequiresOperator =
        check("ControlRequiresOperator",
              QStringLiteral("Запрещать управление, если пользователь не зарегистрировался"), users);
    uv->addLayout(tools);
    uv->addWidget(StringGrid1);
    uv->addWidget(ControlRequiresOperator);
    tabs->addTab(users, QStringLiteral("Список пользователей"));

    // --- DMZ link ---
    auto* dmz = new QWidget(tabs);
    auto* df = new QFormLayout(dmz);
    DmzOn = check("DmzOn", QStringLiteral("Работать с демилитаризированной зоной"), dmz);
    DmzMaster = new QRadioButton(QStringLiteral("Ведущим"), dmz);
    DmzMaster->setObjectName(QStringLiteral("DmzMaster"));
    DmzSlave = new QRadioButton(QStringLiteral("Ведомым"), dmz);
    DmzSlave->setObjectName(QStringLiteral("DmzSlave"));
    auto* roles = new QHBoxLayout;
    roles->addWidget(DmzMaster);
    roles->addWidget(DmzSlave);
    roles->addStretch();
    // A TCP port is at most 65535.
    DmzPort = rangeSpin("DmzPort", 1, 65535, dmz);
    DmzIp = new QLineEdit(dmz);
    DmzIp->setObjectName(QStringLiteral("DmzIp"));
    auto* ipRow = new QHBoxLayout;
    ipRow->addWidget(DmzIp);
    ipRow->addWidget(new QLabel(QStringLiteral("(Заполняется, если ведущий)"), dmz));
    // Kept in load.ini: which masters may feed this machine is the machine's
    // own matter, not the project's.
    DmzMasters = new QLineEdit(dmz);
    DmzMasters->setObjectName(QStringLiteral("DmzMasters"));
    DmzMasters->setPlaceholderText(DmzLinkService::kDefaultMasters);
    DmzMasters->setToolTip(QStringLiteral("Ведомый принимает данные только с этих IP-адресов (через "
                                          "запятую). Пусто: только с этого компьютера."));
    auto* convert = new QPushButton(QStringLiteral("Переделать все переменные под ведомого"), dmz);
    convert->setObjectName(QStringLiteral("BtnConvertForSlave"));
    // With no convertForSlave hook set, the button does nothing.
    connect(convert, &QPushButton::clicked, this, [this] {
        if (convertForSlave) convertForSlave();
    });
    df->addRow(DmzOn);
    df->addRow(roles);
    df->addRow(QStringLiteral("TCP порт"), DmzPort);
    df->addRow(QStringLiteral("IP-адрес ведомого"), ipRow);
    df->addRow(QStringLiteral("IP-адреса ведущих (если ведомый)"), DmzMasters);
    df->addRow(convert);
    tabs->addTab(dmz, QStringLiteral("Демилитаризированная зона"));

    // --- web ---
    auto* web = new QWidget(tabs);
    auto* wf = new QFormLayout(web);
    WebOn = check("WebOn", QStringLiteral("Использовать Web-сервер"), web);
    WebPort = rangeSpin("WebPort", 1, 65535, web);
    wf->addRow(WebOn);
    wf->addRow(QStringLiteral("Порт Web-сервера"), WebPort);
    tabs->addTab(web, QStringLiteral("Web-сервер"));

    auto* box = okCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(box);
    resize(640, 420);
    // The OPC page starts disabled, showing kOpcMissing as a tooltip, until setOpcAvailable(true)
    // is called.
    setOpcAvailable(false);
}

namespace {
void setPageAvailable(QWidget* page, bool on, const QString& hint) {
    // Only direct children of the page are switched; widgets nested deeper follow their parent's
    // enabled state through Qt.
    for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        w->setEnabled(on);
        w->setToolTip(on ? QString() : hint);
    }
    page->setToolTip(on ? QString() : hint);
}
} // namespace

void TReshetka::setOpcAvailable(bool on) {
    setPageAvailable(opcPage_, on, kOpcMissing);
}

// Rereads load.ini on each call, so calling fill again drops any edits not yet applied.
void TReshetka::fill() {
    ini_ = LoadIniSettings::read(iniPath_);
    Load->setText(ini_.Load);
    Avtozapusk->setChecked(ini_.Avtozapusk);
    AdviceCallback->setChecked(ini_.AdviceCallback);
    DataCallback->setChecked(ini_.DataCallback);
    ReadSynchronously->setChecked(ini_.ReadSynchronously);
    OPCUpdateRate->setValue(ini_.OPCUpdateRate);
    RashirenLog->setChecked(ini_.RashirenLog);
    // The project keeps its own copy of the database switch; it is the one in force.
    CanArch->setChecked(project_.TempFilesForDb);
    HideToTray->setChecked(project_.HideToTray);

    // With the activeGrid hook unset or returning nullopt, both grid controls are disabled and
    // show black and step 10; apply then leaves the grid alone.
    const auto g = activeGrid ? activeGrid() : std::nullopt;
    GridStep->setEnabled(g.has_value());
    GridColor->setEnabled(g.has_value());
    gridColor_ = g ? g->color : QColor(Qt::black);
    GridStep->setValue(g ? g->step : 10);
    setButtonColor(GridColor, gridColor_);

    const auto& users = project_.Users.Users;
    // At least one row is kept so there is always a row to type into: 0 users give 1 empty row, 3
    // users give 3 rows.
    StringGrid1->setRowCount(std::max<int>(1, int(users.size())));
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        const bool has = r < int(users.size());
        setCell(StringGrid1, r, ColLogin, has ? users[size_t(r)].Login : QString());
        setCell(StringGrid1, r, ColFullName, has ? users[size_t(r)].FullName : QString());
        setCell(StringGrid1, r, ColPosition, has ? users[size_t(r)].Position : QString());
        setCell(StringGrid1, r, ColHash, has ? users[size_t(r)].PasswordHash : QString());
    }
    // Gives changePassword a current row straight after fill.
    StringGrid1->setCurrentCell(0, 0);
    ControlRequiresOperator->setChecked(project_.Users.ControlRequiresOperator);

    DmzOn->setChecked(project_.Dmz.On);
    // Role 0 selects the master button and any other value selects slave; apply writes back only 0
    // or 1, so a stored 2 becomes 1.
    DmzMaster->setChecked(project_.Dmz.Role == 0);
    DmzSlave->setChecked(project_.Dmz.Role != 0);
    DmzPort->setValue(project_.Dmz.Port);
    DmzIp->setText(project_.Dmz.SlaveIp);
    DmzMasters->setText(ini_.DmzMasters);
    WebOn->setChecked(project_.Web.On);
    WebPort->setValue(project_.Web.Port);
}

void TReshetka::addUser() {
    // The limit counts every row, blank ones included, so empty rows must be deleted before more
    // can be added.
    if (StringGrid1->rowCount() >= kMaxUsers) {
        showMessage(message, this, QStringLiteral("Не более %1 пользователей").arg(kMaxUsers));
        return;
    }
    const int r = StringGrid1->rowCount();
    StringGrid1->insertRow(r);
    for (int c = 0; c < ColumnCount; ++c)
        setCell(StringGrid1, r, c, QString());
    StringGrid1->setCurrentCell(r, ColLogin);
}

void TReshetka::askHash(int row, const QString& prompt) {
    std::optional<QString> typed;
    // The password hook, when set, replaces the input dialog; the built-in dialog hides the typed
    // characters.
    if (password) {
        typed = password(QStringLiteral("Введите пароль"), prompt);
    } else {
        bool ok = false;
        const QString t = QInputDialog::getText(this, QStringLiteral("Введите пароль"), prompt,
                                                QLineEdit::Password, {}, &ok);
        if (ok) typed = t;
    }
    // Cancel or an empty entry leaves the cell unchanged, so a password can never be set to empty
    // here.
    if (!typed || typed->isEmpty()) return;
    if (!passwordEncodable(*typed)) {
        showMessage(message, this,
                    QStringLiteral(
                        "Пароль содержит символы, которые нельзя сохранить в проекте. Пароль не изменён."));
        return;
    }
    // The hash replaces whatever the column held; the typed text itself is not kept in the table.
    setCell(StringGrid1, row, ColHash, PasswordHash(*typed));
}

void TReshetka::changePassword() {
    const int row = StringGrid1->currentRow();
    // currentRow is -1 when the table has no current cell.
    if (row < 0) {
        showMessage(message, this, QStringLiteral("Выделите пользователя в таблице!!!"));
        return;
    }
    askHash(row, QStringLiteral("пароль"));
}

void TReshetka::deleteUser() {
    const int row = StringGrid1->currentRow();
    if (row < 0) return;
    StringGrid1->removeRow(row);
    // Deleting the last row adds a blank one, keeping the table at one row or more, as fill does.
    if (StringGrid1->rowCount() == 0) addUser();
}

bool TReshetka::apply() {
    // 1. The grid of the active scheme.
    if (activeGrid && setActiveGrid && activeGrid()) setActiveGrid({GridStep->value(), gridColor_});

    // 2. load.ini.
    ini_.Load = Load->text();
    ini_.Avtozapusk = Avtozapusk->isChecked();
    ini_.AdviceCallback = AdviceCallback->isChecked();
    ini_.DataCallback = DataCallback->isChecked();
    ini_.ReadSynchronously = ReadSynchronously->isChecked();
    ini_.OPCUpdateRate = OPCUpdateRate->value();
    ini_.RashirenLog = RashirenLog->isChecked();
    ini_.CanArch = CanArch->isChecked();
    ini_.DmzMasters = DmzMasters->text().trimmed();
    QString error;
    // A failed write is reported but the remaining steps still run, so the project is updated
    // either way and only the return value shows the failure.
    const bool written = ini_.write(iniPath_, &error);
    if (!written) showMessage(message, this, QStringLiteral("Не удалось записать load.ini: ") + error);

    // 3. The same OPC values into the main window.
    if (applyOpc) applyOpc(ini_);

    // 4. Users: rows with a login and a password hash only.
    std::vector<TUsers> users;
    // Rows lacking a login or a hash are dropped: rows ("ivanov", hash), ("", hash) and ("petrov",
    // "") keep only ivanov. Once kMaxUsers users are collected, later rows are not read.
    for (int r = 0; r < StringGrid1->rowCount() && int(users.size()) < kMaxUsers; ++r) {
        TUsers u;
        u.Login = cellText(StringGrid1, r, ColLogin);
        u.FullName = cellText(StringGrid1, r, ColFullName);
        u.Position = cellText(StringGrid1, r, ColPosition);
        u.PasswordHash = cellText(StringGrid1, r, ColHash);
        if (u.Login.isEmpty() || u.PasswordHash.isEmpty()) continue;
        users.push_back(std::move(u));
    }
    // The project's list is replaced as a whole, so a user removed from the table is gone from the
    // project.
    project_.Users.Users = std::move(users);

    // 5. The remaining project-wide settings.
    project_.Users.ControlRequiresOperator = ControlRequiresOperator->isChecked();
    project_.TempFilesForDb = CanArch->isChecked();
    project_.HideToTray = HideToTray->isChecked();
    project_.Dmz.On = DmzOn->isChecked();
    project_.Dmz.Role = DmzSlave->isChecked() ? 1 : 0;
    project_.Dmz.Port = DmzPort->value();
    project_.Dmz.SlaveIp = DmzIp->text().trimmed();
    project_.Web.On = WebOn->isChecked();
    project_.Web.Port = WebPort->value();
    if (applied) applied();
    return written;
}

// Counts rows by the same rule apply uses to keep a user, so the check in accept matches what
// apply would store.
int TReshetka::filledUserRows() const {
    int n = 0;
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        if (!cellText(StringGrid1, r, ColLogin).isEmpty() && !cellText(StringGrid1, r, ColHash).isEmpty())
            ++n;
    return n;
}

// The result of apply is not used here; a failed load.ini write has already been reported and the
// dialog still closes.
void TReshetka::accept() {
    // More users than the project holds: nothing is cut off unseen; the
    // dialog stays open for the engineer to choose whom to drop.
    if (filledUserRows() > kMaxUsers) {
        showMessage(
            message, this,
            QStringLiteral("В списке пользователей больше %1 строк. Удалите лишние строки.").arg(kMaxUsers));
        return;
    }
    apply();
    QDialog::accept();
}

} // namespace kordan::ui
