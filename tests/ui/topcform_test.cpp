// The Modbus master's window and device dialog.
#include "acquisition/modbusmasterservice.h"
#include "host/workstation.h"
#include "support/modbusserver.h"
#include "support/wait.h"
#include "ui/tmain.h"
#include "ui/topcform.h"
#include "ui/tparampc6806.h"
#include "ui/tpargsmmodem.h"
#include "uitest.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::u8;

// The dialog edits dev in place. The three queued texts become the names of the first three
// groups, and index 3 gives the device name "Modbus4" on accept.
TEST(ModbusDeviceDialog, GroupsChangeAtOnceAndOkStoresTheDevice) {
    uitest::AppGuard guard;
    ModbusMasterConfig shared;
    TModBus_dev dev;
    ScriptedPrompts prompts;
    prompts.texts = {"REG1", "P", "Q"};
    TParamPC6806 dlg(dev, shared, 3, prompts);
    EXPECT_EQ(dlg.windowTitle(), u8("Параметры устройства"));

    auto* addGroup = dlg.findChild<QPushButton*>("AddGroup");
    // A new group starts with Count 120 and RegType 1.
    addGroup->click();
    ASSERT_EQ(dev.Groups.size(), 1u);
    EXPECT_EQ(dev.Groups[0].Name, "REG1");
    EXPECT_EQ(dev.Groups[0].Count, 120);
    EXPECT_EQ(dev.Groups[0].RegType, 1);
    // Discrete inputs have no format; holding registers do, and edits land at once.
    EXPECT_TRUE(dlg.findChild<QComboBox*>("CB_Type_4xxx")->isHidden());
    // This type switches RegType to 4 and shows the format box, whose edits reach the group at
    // once.
    dlg.findChild<QRadioButton*>("Type_4xxxx")->click();
    EXPECT_FALSE(dlg.findChild<QComboBox*>("CB_Type_4xxx")->isHidden());
    dlg.findChild<QComboBox*>("CB_Type_4xxx")->setCurrentIndex(5);
    dlg.findChild<QSpinBox*>("Start")->setValue(11);
    dlg.findChild<QSpinBox*>("Count")->setValue(4);
    EXPECT_EQ(dev.Groups[0].RegType, 4);
    EXPECT_EQ(dev.Groups[0].Format, 5);
    EXPECT_EQ(dev.Groups[0].Start, 11);
    EXPECT_EQ(dev.Groups[0].Count, 4);

    addGroup->click();
    addGroup->click();
    dlg.groupList()->setCurrentRow(0);
    // With [REG1, P, Q], deleting row 0 moves Q into place 0, so the result is [Q, P].
    dlg.findChild<QPushButton*>("DeleteGroup")->click(); // the last moves into the freed place
    ASSERT_EQ(dev.Groups.size(), 2u);
    EXPECT_EQ(dev.Groups[0].Name, "Q");
    EXPECT_EQ(dev.Groups[1].Name, "P");

    // Padded to 55 groups; the next add is refused with a single message and the count does not
    // change.
    while (dev.Groups.size() < 55)
        dev.Groups.push_back({});
    prompts.asked.clear();
    addGroup->click();
    // The refused add leaves exactly 55 groups, so that number is the limit the dialog keeps.
    EXPECT_EQ(dev.Groups.size(), 55u);
    EXPECT_EQ(prompts.asked, QStringList{u8("message: Много групп")});

    dlg.findChild<QComboBox*>("Protocol")->setCurrentIndex(1);
    dlg.findChild<QLineEdit*>("IpAddress")->setText("10.0.0.5");
    // Text that is not a number leaves the baud rate at its default of 9600.
    dlg.findChild<QComboBox*>("Baud")->setEditText("abc");
    dlg.findChild<QSpinBox*>("povtornZapros")->setValue(3);
    dlg.findChild<QLineEdit*>("NomerTelefona")->setText("0123");
    dlg.accept();
    EXPECT_EQ(dev.Name, "Modbus4");
    EXPECT_EQ(dev.Protocol, 1);
    EXPECT_EQ(dev.IpAddress, "10.0.0.5");
    EXPECT_EQ(dev.BaudRate, 9600);
    // The retry count goes to the shared master configuration, not to the device.
    EXPECT_EQ(shared.Retries, 3);
    EXPECT_EQ(dev.Phone.Number, "0123");
}

// The window lists the two devices, fills the grid for the selected one and asks before deleting.
TEST(ModbusWindow, ListsDevicesGridAndDeleteQuestion) {
    uitest::AppGuard guard;
    Project project;
    TModBus_dev a;
    a.Name = "A";
    a.Groups = {{"F", 1, 4, 4, 0, 0, 5}, {"B", 1, 1, 5, 0, 0, 0}};
    TModBus_dev b;
    b.Name = "B";
    project.ModbusMaster.Devices = {a, b};
    ScriptedPrompts prompts;
    TOPCForm form(project, nullptr, prompts);
    EXPECT_EQ(form.windowTitle(), u8("Настройка протокола Modbus RTU и TCP"));
    ASSERT_EQ(form.deviceList()->count(), 2);
    form.deviceList()->setCurrentRow(0);
    QTableWidget* g = form.grid();
    EXPECT_EQ(g->horizontalHeaderItem(4)->text(), u8("Номер ошибки"));
    // Device A shows six rows; row 0 is the link status row, and row 2 has no name item.
    ASSERT_EQ(g->rowCount(), 6);
    EXPECT_EQ(g->item(0, 1)->text(), u8("Связь с устройством. 1 - нет связи"));
    EXPECT_EQ(g->item(1, 0)->text(), "F_400001_400002");
    EXPECT_EQ(g->item(1, 1)->text(), u8("Регистр 400001/400002"));
    EXPECT_EQ(g->item(2, 0), nullptr);
    EXPECT_EQ(g->item(5, 1)->text(), u8("Регистр 500001"));

    // The first delete is answered No and keeps both devices; the second, Yes, removes A, the
    // selected row 0.
    prompts.answers = {Answer::No, Answer::Yes};
    form.findChild<QPushButton*>("DeleteDevice")->click();
    EXPECT_EQ(project.ModbusMaster.Devices.size(), 2u);
    form.findChild<QPushButton*>("DeleteDevice")->click();
    ASSERT_EQ(project.ModbusMaster.Devices.size(), 1u);
    EXPECT_EQ(project.ModbusMaster.Devices[0].Name, "B");
    EXPECT_EQ(prompts.asked.first(), u8("ask: Вы действительно хотите удалить?"));
    EXPECT_TRUE(form.findChild<QPushButton*>("AddModem")->isEnabled());
}

TEST(ModbusWindow, RunModeViewShowsLiveValuesAndLocksEditing) {
    uitest::AppGuard guard;
    test::ModbusServerPeer server;
    // The test server sets holding register 0 to 321 for the master to read.
    server.with([](modbus_mapping_t* m) { return m->tab_registers[0] = 321; });
    Workstation ws;
    ModbusMasterService master(ws);
    TModBus_dev d;
    d.Name = "D";
    d.Protocol = 1;
    d.IpAddress = "127.0.0.1";
    d.TcpPort = server.port();
    d.Groups = {{"R", 1, 1, 4, 0, 0, 0}};
    ws.project().ModbusMaster.Devices = {d};
    ws.project().ModbusMaster.ResponseTimeout = 100;
    TMain w(ws, QString());
    ws.startRunMode();
    QAction* view = w.item("N_ModbusView");
    ASSERT_TRUE(view && view->isEnabled());
    // In run mode the item opens the form as a child of the main window.
    view->trigger();
    auto* form = w.findChild<TOPCForm*>();
    ASSERT_TRUE(form && form->isVisible());
    form->deviceList()->setCurrentRow(0);
    QElapsedTimer t;
    t.start();
    auto cell = [&](int r, int c) {
        return form->grid()->item(r, c) ? form->grid()->item(r, c)->text() : QString();
    };
    // Processes events in 20 ms slices for up to 5 s until the first group's quality column reads
    // "Good".
    while (cell(1, 3) != "Good" && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Column 2 holds the value, column 3 the quality and column 4 the error number; the link row 0
    // shows 0.
    EXPECT_EQ(cell(1, 2), "321");
    EXPECT_EQ(cell(1, 3), "Good");
    EXPECT_EQ(cell(1, 4), "0");
    EXPECT_EQ(cell(0, 2), "0");
    // Adding devices and modems is locked while the engine runs.
    EXPECT_FALSE(form->findChild<QPushButton*>("AddDevice")->isEnabled());
    EXPECT_FALSE(form->findChild<QPushButton*>("AddModem")->isEnabled());
    ws.closing = true;
    ws.returnToEditMode();
    // Back in edit mode the form unlocks editing again.
    EXPECT_TRUE(form->findChild<QPushButton*>("AddDevice")->isEnabled());
}

TEST(GsmModemDialog, OkStoresEveryField) {
    uitest::AppGuard guard;
    TGSMmodem m;
    // Index 3 names the modem "GSMmodem3" on accept, with no offset, unlike the Modbus device
    // dialog.
    TParGSMmodem dlg(m, 3, true);
    EXPECT_EQ(dlg.windowTitle(), u8("Параметры GSM-модема"));
    EXPECT_EQ(dlg.findChild<QLineEdit*>("Stroka_inicializacii")->text(), "71,0,1");
    EXPECT_EQ(dlg.findChild<QComboBox*>("Skorost_Porta_merc228")->currentText(), "9600");
    EXPECT_TRUE(dlg.findChild<QCheckBox*>("Type_obmen")->isHidden());
    dlg.findChild<QComboBox*>("ComPort_")->setEditText("\\\\.\\COM7");
    dlg.findChild<QComboBox*>("TypeGSMmodem")->setCurrentIndex(1);
    // Modem type 1 disables the gateway port number; type 0 is chosen back before it is set.
    EXPECT_FALSE(dlg.findChild<QSpinBox*>("NomerPortaMerc228")->isEnabled());
    dlg.findChild<QComboBox*>("TypeGSMmodem")->setCurrentIndex(0);
    dlg.findChild<QSpinBox*>("NomerPortaMerc228")->setValue(2);
    dlg.findChild<QLineEdit*>("NomerTelefona")->setText("+79120001122");
    dlg.findChild<QCheckBox*>("Disconnect_after_opros")->setChecked(true);
    dlg.findChild<QSpinBox*>("Interval_megdu_sborom_dannih")->setValue(15);
    dlg.findChild<QSpinBox*>("count_povtor_nabor")->setValue(4);
    dlg.findChild<QSpinBox*>("Interval_megdu_popitkami")->setValue(30);
    dlg.findChild<QComboBox*>("Skorost_Porta_merc228")->setCurrentIndex(11);
    dlg.findChild<QSpinBox*>("Timeout_Wait_otvet_from_GSMmodem")->setValue(2500);
    dlg.findChild<QSpinBox*>("Timeout_propuska_packeta_merc228")->setValue(1200);
    dlg.findChild<QSpinBox*>("Pauza_zavershenija_packeta_merc228")->setValue(9);
    dlg.findChild<QLineEdit*>("Stroka_inicializacii")->setText("7,0,1");
    dlg.findChild<QCheckBox*>("Zvonit_nesk_GSM")->setChecked(true);
    dlg.accept();
    EXPECT_EQ(m.Name, "GSMmodem3");
    EXPECT_EQ(m.Port, "\\\\.\\COM7");
    EXPECT_EQ(m.Type, 0);
    EXPECT_EQ(m.GatewayPort, 2);
    EXPECT_EQ(m.Phone, "+79120001122");
    EXPECT_TRUE(m.DisconnectAfterPoll);
    EXPECT_EQ(m.CollectionInterval, 15);
    EXPECT_EQ(m.DialAttempts, 4);
    EXPECT_EQ(m.AttemptInterval, 30);
    EXPECT_EQ(m.GatewaySpeed, 11);
    EXPECT_EQ(m.ResponseTimeout, 2500);
    // The exchange type check box is hidden in this dialog, so it stays false.
    EXPECT_FALSE(m.ExchangeType);
    EXPECT_EQ(m.PacketSkipTimeout, 1200);
    EXPECT_EQ(m.PacketEndPause, 9);
    EXPECT_EQ(m.InitString, "7,0,1");
    EXPECT_TRUE(m.CallSeveral);
}

namespace {
// Answers only for modem 2, which the test expects to be M2, the second modem; every other modem
// gets no row.
struct StatusSource : GsmModemStatus {
    GsmModemStatusRow row;
    std::optional<GsmModemStatusRow> modemStatus(int modem) const override {
        return modem == 2 ? std::optional(row) : std::nullopt;
    }
};
} // namespace

TEST(ModbusWindow, ModemLinesStatusAddAndDelete) {
    uitest::AppGuard guard;
    Project project;
    TModBus_dev a;
    a.Name = "A";
    project.ModbusMaster.Devices = {a};
    TGSMmodem m1, m2;
    m1.Name = "M1";
    m2.Name = "M2";
    m2.Port = "\\\\.\\COM2";
    project.GsmModems = {m1, m2};
    ScriptedPrompts prompts;
    StatusSource status;
    status.row = {"M2", "ATD0123", u8("Сейчас буду набирать номер"), "OK", false};
    TOPCForm form(project, nullptr, prompts);
    form.setModemStatus(&status);
    QListWidget* list = form.deviceList();
    // Device A, a blank line, the modem header, then M1 and M2, for five rows.
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->item(1)->text(), " ");
    EXPECT_EQ(list->item(2)->text(), u8("GSM-модемы:"));
    EXPECT_EQ(list->item(4)->text(), "M2 \\\\.\\COM2");

    // Selecting a modem switches the grid to two columns of parameter and state.
    list->setCurrentRow(4);
    QTableWidget* g = form.grid();
    ASSERT_EQ(g->columnCount(), 2);
    EXPECT_EQ(g->horizontalHeaderItem(0)->text(), u8("Параметр"));
    EXPECT_EQ(g->horizontalHeaderItem(1)->text(), u8("Состояние"));
    const char* names[] = {"Имя модема", "Последний успешный запрос", "Сообщение",
                           "Последний ответ от модема", "Соединение"};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(g->item(r, 0)->text(), u8(names[r]));
    EXPECT_EQ(g->item(1, 1)->text(), "ATD0123");
    EXPECT_EQ(g->item(4, 1)->text(), u8("Нет"));
    // The window's timer follows the dialogue.
    status.row.message = u8("Соединение прошло удачно! CONNECT 9600");
    status.row.connected = true;
    EXPECT_TRUE(test::waitUntil([&] { return g->item(4, 1)->text() == u8("Есть"); }, 3000));
    EXPECT_EQ(g->item(2, 1)->text(), u8("Соединение прошло удачно! CONNECT 9600"));

    {
        auto modal = uitest::onNextModal([](QWidget* w) {
            auto* d = qobject_cast<TParGSMmodem*>(w);
            ASSERT_TRUE(d);
            d->findChild<QLineEdit*>("NomerTelefona")->setText("555");
            d->accept();
        });
        // The add dialog opens modally; the name comes from the next count, 3, and the typed phone
        // is stored.
        form.findChild<QPushButton*>("AddModem")->click();
    }
    ASSERT_EQ(project.GsmModems.size(), 3u);
    EXPECT_EQ(project.GsmModems[2].Name, "GSMmodem3");
    EXPECT_EQ(project.GsmModems[2].Phone, "555");
    EXPECT_EQ(list->count(), 6);

    // Row 3 is M1. With [M1, M2, GSMmodem3], deleting M1 moves the last modem into place 0, giving
    // [GSMmodem3, M2].
    list->setCurrentRow(3);
    prompts.answers = {Answer::Cancel, Answer::Yes};
    form.findChild<QPushButton*>("DeleteDevice")->click();
    EXPECT_EQ(project.GsmModems.size(), 3u);
    form.findChild<QPushButton*>("DeleteDevice")->click();
    ASSERT_EQ(project.GsmModems.size(), 2u);
    EXPECT_EQ(project.GsmModems[0].Name, "GSMmodem3");
    EXPECT_EQ(prompts.asked.first(), u8("ask: Вы действительно хотите удалить GSM-модем M1?"));
    // Deleting a modem leaves the Modbus devices as they were.
    EXPECT_EQ(project.ModbusMaster.Devices.size(), 1u);

    // Padded to 40 modems; the next add is refused with a message and nothing is added.
    while (project.GsmModems.size() < 40)
        project.GsmModems.push_back(m1);
    prompts.asked.clear();
    form.findChild<QPushButton*>("AddModem")->click();
    EXPECT_EQ(project.GsmModems.size(), 40u);
    EXPECT_EQ(prompts.asked, QStringList{u8("message: Можно добавить не более 40 GSM-модемов")});
}
