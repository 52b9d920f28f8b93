/*
 * Tests the environment settings dialog TReshetka, which is built on a Project and the path of a
 * load.ini file. SetUp writes a load.ini with autorun, OPC and port sections and adds one user. It
 * then creates the dialog, installs hooks that append to `calls`, including a password prompt
 * answered from the `passwords` queue, and calls fill. Tests change controls and press OK or call
 * apply, then read the file back through LoadIniSettings::read or as raw bytes and inspect the
 * project. Several tests compare `calls` in full, so they pin the order in which the dialog
 * invokes its hooks.
 */
#include "ui/treshetka.h"

#include "common/cp1251.h"
#include "model/project.h"
#include "ui/rangespinbox.h"
#include "uitest.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::u8;

namespace {

class Settings : public ::testing::Test {
protected:
    uitest::AppGuard guard;
    // The temporary directory and the load.ini inside it are removed when the fixture ends, so
    // each test starts from the file SetUp writes.
    QTemporaryDir dir;
    // Initialised from dir, which is declared just above and so already exists.
    QString ini = dir.filePath("load.ini");
    Project project;
    // Created in SetUp, after load.ini is written, because the dialog is given the file's path at
    // construction.
    std::unique_ptr<TReshetka> dlg;
    QStringList calls;
    // Each prompt takes the first answer; an empty queue answers as a cancel.
    QStringList passwords; // answers of the password box, in order

    void SetUp() override {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // CRLF line endings, which the raw check of the DMZ section expects back after saving.
        f.write("[Autorun]\r\nLoad=demo.kpr\r\nAvtozapusk=0\r\n[OPC]\r\nOPCUpdateRate=700\r\n"
                "[Ports]\r\nCOM3=/dev/ttyUSB0\r\n");
        f.close();
        TUsers u;
        u.Login = "ivanov";
        // The stored user already has a hash, so it survives the rule that drops rows without one.
        u.PasswordHash = PasswordHash("1");
        u.FullName = u8("Иванов И.И.");
        project.Users.Users.push_back(u);
        project.Dmz.Port = 30000;
        dlg = std::make_unique<TReshetka>(project, ini);
        // As where the program has an OPC client and operator registration.
        dlg->setOpcAvailable(true);
        // fill shows this step in "GridStep"; on OK the new step goes to setActiveGrid.
        dlg->activeGrid = [] { return GridSettings{8, Qt::gray}; };
        dlg->setActiveGrid = [this](const GridSettings& g) { calls << "grid " + QString::number(g.step); };
        dlg->applyOpc = [this](const LoadIniSettings& s) {
            // load.ini is already written when the main window takes the values.
            calls << "opc " + QString::number(s.OPCUpdateRate) + " file " +
                         QString::number(LoadIniSettings::read(ini).OPCUpdateRate);
        };
        dlg->applied = [this] { calls << "applied"; };
        // The caption and label are logged before answering, so tests can see each prompt even
        // when it is cancelled.
        dlg->password = [this](const QString& caption, const QString& label) -> std::optional<QString> {
            calls << caption + "/" + label;
            if (passwords.isEmpty()) return std::nullopt;
            return passwords.takeFirst();
        };
        dlg->message = [this](const QString& m) { calls << "message " + m; };
        // Called after every hook is set, since filling already asks activeGrid for the step.
        dlg->fill();
    }
    template <class T> T* ctl(const char* name) {
        T* w = dlg->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The user table is reached through the dialog's accessor rather than by object name.
    QTableWidget* grid() { return dlg->userGrid(); }
    // The grid takes ownership of the new item and replaces any item already in that cell.
    void setCell(int r, int c, const QString& t) { grid()->setItem(r, c, new QTableWidgetItem(t)); }
};

TEST_F(Settings, FillsFromLoadIniAndProjectAndWritesBackInOrder) {
    EXPECT_EQ(dlg->windowTitle(), u8("Параметры окружения"));
    EXPECT_EQ(ctl<QLineEdit>("Load")->text(), "demo.kpr");
    EXPECT_EQ(ctl<QSpinBox>("OPCUpdateRate")->value(), 700);
    // This box is not in load.ini, so it shows its default.
    EXPECT_TRUE(ctl<QCheckBox>("DataCallback")->isChecked()); // default
    EXPECT_EQ(ctl<QSpinBox>("GridStep")->value(), 8);
    EXPECT_EQ(grid()->horizontalHeaderItem(0)->text(), u8("Логин"));
    EXPECT_EQ(grid()->horizontalHeaderItem(1)->text(), u8("Полное имя"));
    EXPECT_EQ(grid()->horizontalHeaderItem(2)->text(), u8("Должность"));
    EXPECT_TRUE(grid()->horizontalHeaderItem(3)->text().startsWith(u8("Пароль (хэш)")));
    EXPECT_TRUE(grid()->horizontalHeaderItem(3)->text().contains(u8("изменить пароль")));
    EXPECT_EQ(grid()->item(0, 0)->text(), "ivanov");

    ctl<QLineEdit>("Load")->setText("other.kpr");
    ctl<QCheckBox>("Avtozapusk")->setChecked(true);
    ctl<QCheckBox>("ReadSynchronously")->setChecked(true);
    ctl<QCheckBox>("RashirenLog")->setChecked(true);
    ctl<QCheckBox>("CanArch")->setChecked(true);
    ctl<QCheckBox>("HideToTray")->setChecked(true);
    ctl<QSpinBox>("OPCUpdateRate")->setValue(1500);
    ctl<QSpinBox>("GridStep")->setValue(12);
    ctl<QCheckBox>("ControlRequiresOperator")->setChecked(true);
    ctl<QCheckBox>("DmzOn")->setChecked(true);
    ctl<QRadioButton>("DmzSlave")->setChecked(true);
    ctl<QSpinBox>("DmzPort")->setValue(30001);
    ctl<QLineEdit>("DmzIp")->setText(" 10.0.0.2 ");
    ctl<QLineEdit>("DmzMasters")->setText(" 10.0.0.1,10.0.0.9 ");
    ctl<QCheckBox>("WebOn")->setChecked(true);
    ctl<QSpinBox>("WebPort")->setValue(8080);

    // Users: a new row with a password, a row without a hash (dropped), a row without a login (dropped).
    ctl<QToolButton>("BtnAddUser")->click();
    // Row 1 comes from the first add; the password prompt that follows applies to it.
    setCell(1, 0, "petrov");
    setCell(1, 2, u8("Диспетчер"));
    passwords = {u8("пароль")};
    ctl<QToolButton>("BtnPassword")->click();
    ctl<QToolButton>("BtnAddUser")->click();
    // A login without a password gives a row with no hash, which OK drops.
    setCell(2, 0, "nohash");
    ctl<QToolButton>("BtnAddUser")->click();
    // Row 3 gets a hash but no login, so it is dropped as well.
    grid()->setCurrentCell(3, 0);
    passwords = {"x"};
    ctl<QToolButton>("BtnPassword")->click();

    dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    // Both password prompts come first, then on OK the grid step, the OPC values and the closing
    // hook, in that order.
    EXPECT_EQ(calls, (QStringList{u8("Введите пароль/пароль"), u8("Введите пароль/пароль"), "grid 12",
                                  "opc 1500 file 1500", "applied"}));

    const LoadIniSettings s = LoadIniSettings::read(ini);
    EXPECT_EQ(s.Load, "other.kpr");
    EXPECT_TRUE(s.Avtozapusk);
    EXPECT_TRUE(s.ReadSynchronously);
    EXPECT_TRUE(s.RashirenLog);
    EXPECT_TRUE(s.CanArch);
    EXPECT_FALSE(s.AdviceCallback);
    EXPECT_EQ(s.OPCUpdateRate, 1500);
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Saving keeps sections of load.ini that the dialog does not manage.
    EXPECT_TRUE(text.contains("COM3=/dev/ttyUSB0")) << text.constData(); // other sections stay
    EXPECT_TRUE(text.contains("Avtozapusk=1"));
    // The masters list is written as its own key under a DMZ section.
    EXPECT_TRUE(text.contains("[DMZ]\r\nMasters=10.0.0.1,10.0.0.9\r\n")) << text.constData();

    // Of the four rows, only the two with both a login and a hash are kept, in grid order.
    ASSERT_EQ(project.Users.Users.size(), 2u);
    EXPECT_EQ(project.Users.Users[0].Login, "ivanov");
    EXPECT_EQ(project.Users.Users[0].FullName, u8("Иванов И.И."));
    EXPECT_EQ(project.Users.Users[1].Login, "petrov");
    EXPECT_EQ(project.Users.Users[1].Position, u8("Диспетчер"));
    // MD5 of the cp1251 bytes of "пароль".
    EXPECT_EQ(project.Users.Users[1].PasswordHash,
              QCryptographicHash::hash(toCp1251(u8("пароль")), QCryptographicHash::Md5).toHex());
    EXPECT_TRUE(project.Users.ControlRequiresOperator);
    EXPECT_TRUE(project.TempFilesForDb);
    EXPECT_TRUE(project.HideToTray);
    EXPECT_TRUE(project.Dmz.On);
    // Checking "DmzSlave" stores role 1.
    EXPECT_EQ(project.Dmz.Role, 1);
    EXPECT_EQ(project.Dmz.Port, 30001);
    EXPECT_EQ(project.Dmz.SlaveIp, "10.0.0.2");
    EXPECT_TRUE(project.Web.On);
    EXPECT_EQ(project.Web.Port, 8080);
}

TEST_F(Settings, UserRowsDeleteAndPasswordEdgeCases) {
    // Deleting the only row leaves one empty row.
    grid()->setCurrentCell(0, 0);
    ctl<QToolButton>("BtnDeleteUser")->click();
    ASSERT_EQ(grid()->rowCount(), 1);
    EXPECT_TRUE(grid()->item(0, 0)->text().isEmpty());
    // No row selected.
    grid()->setCurrentCell(-1, -1);
    ctl<QToolButton>("BtnPassword")->click();
    EXPECT_EQ(calls, QStringList{u8("message Выделите пользователя в таблице!!!")});
    // An empty password and a cancel leave the hash as it was.
    grid()->setCurrentCell(0, 0);
    // The first click gets an empty answer and the second gets null, because the queue is then
    // empty; neither sets a hash.
    passwords = {""};
    ctl<QToolButton>("BtnPassword")->click();
    ctl<QToolButton>("BtnPassword")->click();
    EXPECT_TRUE(grid()->item(0, 3)->text().isEmpty());
    // The grid stops at the user limit.
    for (int i = 0; i < 80; ++i)
        ctl<QToolButton>("BtnAddUser")->click();
    EXPECT_EQ(grid()->rowCount(), TReshetka::kMaxUsers);
    // apply runs without OK. Every row is empty, so the project ends up with no users, ivanov
    // included, because that row was deleted above.
    dlg->apply();
    EXPECT_TRUE(project.Users.Users.empty());
}

TEST_F(Settings, UnwritableLoadIniIsReported) {
    // The directory does not exist, so writing load.ini fails; only the message hook is set.
    TReshetka bad(project, dir.filePath("missing/dir/load.ini"));
    QStringList messages;
    bad.message = [&](const QString& m) { messages << m; };
    bad.fill();
    // A failed write makes apply return false and gives exactly one message.
    EXPECT_FALSE(bad.apply());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(u8("Не удалось записать load.ini")));
}

} // namespace

namespace {

TEST_F(Settings, TypingIntoTheHashColumnAsksThePassword) {
    grid()->setCurrentCell(0, 3);
    passwords = {"2"};
    // Starting an edit in the hash column opens the password prompt, whose label names the user of
    // that row, instead of a text editor.
    grid()->edit(grid()->model()->index(0, 3)); // what a key press or double click does
    // The cell receives the hash of the answer as lowercase hex.
    EXPECT_EQ(grid()->item(0, 3)->text(), "c81e728d9d4c2f636f067f89cc14862c");
    EXPECT_EQ(calls, QStringList{u8("Введите пароль/пароль пользователя ivanov")});
}

TEST_F(Settings, MoreUsersThanTheProjectHoldsAreRefusedOnOk) {
    // The dialog is shown so that visibility after accept shows whether it closed.
    dlg->show();
    // setRowCount goes past the cap that BtnAddUser keeps, giving 71 rows with a login and a hash
    // each.
    grid()->setRowCount(71);
    for (int r = 0; r < 71; ++r) {
        setCell(r, 0, "u" + QString::number(r));
        setCell(r, 3, "c4ca4238a0b923820dcc509a6f75849b");
    }
    dlg->accept();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(calls.last(), u8("message В списке пользователей больше 70 строк. Удалите лишние строки."));
    // The refusal comes before anything is applied, so the project still holds only the user from
    // SetUp.
    EXPECT_EQ(project.Users.Users.size(), 1u); // unchanged
    dlg->hide();
}

} // namespace

namespace {

TEST_F(Settings, OutOfRangeNumbersAreRefusedWithTheRange) {
    auto* rate = dlg->findChild<RangeSpinBox*>("OPCUpdateRate");
    ASSERT_NE(rate, nullptr);
    auto* edit = rate->findChild<QLineEdit*>();
    // Selecting all makes the first keystroke replace the 700 loaded from load.ini.
    edit->selectAll();
    for (QChar c : QStringLiteral("9999999")) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &key);
    }
    // Five nines give 99999, which is in range; 999999 is above 600000, so the sixth key is
    // refused and the seventh as well.
    EXPECT_EQ(rate->value(), 99999); // the sixth digit would leave the range
    // The refusal text names the allowed range of this spin box, 100 to 600000.
    EXPECT_EQ(rate->lastRefusal(), u8("Допустимо от 100 до 600000"));
}

} // namespace

TEST_F(Settings, DmzPageTextsAndMastersKeyOnlyWhenTyped) {
    auto* tabs = dlg->findChild<QTabWidget*>();
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    EXPECT_TRUE(titles.contains(u8("Демилитаризированная зона")));
    EXPECT_EQ(ctl<QCheckBox>("DmzOn")->text(), u8("Работать с демилитаризированной зоной"));
    EXPECT_EQ(ctl<QRadioButton>("DmzMaster")->text(), u8("Ведущим"));
    EXPECT_EQ(ctl<QRadioButton>("DmzSlave")->text(), u8("Ведомым"));
    EXPECT_EQ(ctl<QPushButton>("BtnConvertForSlave")->text(), u8("Переделать все переменные под ведомого"));
    QStringList labels;
    // Labels are searched only in the page that holds "DmzOn", so texts on other tabs cannot
    // satisfy the check.
    for (QLabel* l : ctl<QCheckBox>("DmzOn")->parentWidget()->findChildren<QLabel*>())
        labels << l->text();
    for (const char* t : {"TCP порт", "IP-адрес ведомого", "(Заполняется, если ведущий)"})
        EXPECT_TRUE(labels.contains(u8(t))) << t;
    EXPECT_EQ(ctl<QLineEdit>("DmzMasters")->text(), "");

    // Left empty, the file gains no key: the slave keeps its default.
    ASSERT_TRUE(dlg->apply());
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // apply succeeds and the file gains no Masters key, because the field was left empty.
    EXPECT_FALSE(f.readAll().contains("Masters"));
}
