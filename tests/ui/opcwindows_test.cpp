// The desktop's OPC views: the history window from "ОРС - просмотр" and the
// dialog of configured OPC servers.
#include "acquisition/opcclientservice.h"
#include "host/workstation.h"
#include "support/opcpeer.h"
#include "ui/tformopc.h"
#include "ui/tmain.h"
#include "ui/tmodbosproperies.h"
#include "ui/tredtxtdlg.h"
#include "uitest.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::u8;

// The window is opened from the menu after one read has already logged a line, and a second read
// follows; both lines must appear, the later one at index 1.
TEST(OpcWindows, HistoryWindowShowsEveryClientLine) {
    uitest::AppGuard guard;
    Workstation ws;
    OpcClientService opc(ws);
    opc.setSettings(LoadIniSettings());
    opc.ReadOPCSynchronously(); // logs its first line before the window exists
    TMain w(ws, QString());
    // Run_Mode is set to 1 before the menu item is checked and cleared to 0 at the end, leaving
    // the workstation as it was.
    ws.Run_Mode = 1;
    QAction* view = w.item("N_OpcView");
    ASSERT_TRUE(view && view->isEnabled());
    view->trigger();
    auto* form = w.findChild<TFormOPC*>();
    ASSERT_TRUE(form && form->isVisible());
    EXPECT_EQ(form->windowTitle(), u8("История обновления OPC"));
    opc.ReadOPCSynchronously();
    // Index 1 is the read made after the window opened, so the window gets new lines as they come
    // as well as the earlier one.
    ASSERT_EQ(form->list()->count(), 2);
    EXPECT_TRUE(form->list()->item(1)->text().startsWith("Start Read Synch "));
    ws.Run_Mode = 0;
}

TEST(OpcWindows, ServersAreAddedEditedAndDeleted) {
    uitest::AppGuard guard;
    // The dialog edits this vector in place; the scripted prompt supplies the name of the entry it
    // adds.
    std::vector<OPCservertype> entries = {{"OPC1", "Kordan.Simulation.1", "", 1000}};
    ScriptedPrompts prompts;
    prompts.texts = {"Main"};
    TModBosProperies dlg(entries, prompts);
    EXPECT_EQ(dlg.windowTitle(), u8("Параметры связи с внешними устройствами"));
    // AddOPC appends an entry named "Main" from the prompt, with update rate 0.
    dlg.findChild<QPushButton*>("AddOPC")->click();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].ObjectName, "Main");
    EXPECT_EQ(entries[1].UpdateRate, 0);

    QStringList seen;
    {
        // The lambda answers the next modal dialog, here the server editor opened by EditOPC, and
        // reads the interval it shows before changing the fields.
        auto m = uitest::onNextModal([&](QWidget* d) {
            auto* rate = d->findChild<QSpinBox*>("Interv_OPC");
            seen << QString::number(rate->value());
            d->findChild<QComboBox*>("Servername_B")->setEditText("Other.Server");
            d->findChild<QLineEdit*>("Comp_Name")->setText("scada2:4851");
            rate->setValue(250);
            qobject_cast<QDialog*>(d)->accept();
        });
        // No row is chosen, yet the edit lands on entry 1, the entry just added.
        dlg.findChild<QPushButton*>("EditOPC")->click();
    }
    EXPECT_EQ(seen, QStringList{"500"}) << "a new entry's 0 shows as 500";
    EXPECT_EQ(entries[1].ProgID, "Other.Server");
    EXPECT_EQ(entries[1].ComputerName, "scada2:4851");
    EXPECT_EQ(entries[1].UpdateRate, 250);

    // Row 0 is deleted, leaving one entry.
    dlg.list()->setCurrentRow(0);
    dlg.findChild<QPushButton*>("DeleteOPC")->click();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].ObjectName, "Main") << "the last entry moves into the freed place";
}

// Only the OpcClientService built on the workstation sets this apart from the settings test in
// SchemeCommands, where the same box is disabled.
TEST(OpcWindows, SettingsPageOfOpcWorksWithAClient) {
    uitest::AppGuard guard;
    Workstation ws;
    OpcClientService opc(ws);
    TMain w(ws, QString());
    QStringList seen;
    {
        auto m = uitest::onNextModal([&](QWidget* d) {
            auto* box = d->findChild<QCheckBox*>("ReadSynchronously");
            seen << (box->isEnabled() ? "opc enabled" : "opc disabled");
            qobject_cast<QDialog*>(d)->reject();
        });
        w.item("N_SettingsOpc")->trigger();
    }
    EXPECT_EQ(seen, QStringList{"opc enabled"});
}

TEST(OpcWindows, MetersAreAddedEditedAndDeleted) {
    uitest::AppGuard guard;
    std::vector<OPCservertype> entries;
    std::vector<Tce6850Pr> meters = {{"M1", "com1:", "9600", "111", "500"}};
    ScriptedPrompts prompts;
    prompts.texts = {"M2"};
    // Passing the meter vector enables the second tab; the server vector stays empty.
    TModBosProperies dlg(entries, prompts, nullptr, &meters);
    auto* tabs = dlg.findChild<QTabWidget*>();
    ASSERT_TRUE(tabs->isTabEnabled(1));
    EXPECT_EQ(tabs->tabText(1), u8("ЦЭ6850"));
    dlg.findChild<QPushButton*>("AddCe6850")->click();
    ASSERT_EQ(meters.size(), 2u);
    EXPECT_EQ(meters[1].Name, "M2");
    EXPECT_EQ(meters[1].Port, "");

    // Fields store into the meter last clicked, all four at once.
    QListWidget* list = dlg.ce6850LB;
    ASSERT_EQ(list->count(), 2);
    dlg.Adress_ce->setText("999");
    EXPECT_EQ(meters[0].Address, "111") << "no meter was clicked yet";
    // The signal is called directly; it loads meter 1, whose port is empty, into the fields, and
    // each later field change is written straight into that meter.
    list->itemClicked(list->item(1));
    EXPECT_EQ(dlg.Port_ce->currentText(), "");
    dlg.Port_ce->setEditText("com2:");
    dlg.Skor_ce->setCurrentText("19200");
    dlg.Adress_ce->setText("4242");
    dlg.Timeout_ce->setText("300");
    EXPECT_EQ(meters[1].Port, "com2:");
    EXPECT_EQ(meters[1].Speed, "19200");
    EXPECT_EQ(meters[1].Address, "4242");
    EXPECT_EQ(meters[1].Timeout, "300");

    // Row 0 is removed and the vector shrinks to one meter.
    list->setCurrentRow(0);
    dlg.findChild<QPushButton*>("DeleteCe6850")->click();
    ASSERT_EQ(meters.size(), 1u);
    EXPECT_EQ(meters[0].Name, "M2") << "the last meter moves into the freed place";

    // The table holds 30.
    meters.assign(30, Tce6850Pr{});
    prompts.texts = {"M31"};
    dlg.findChild<QPushButton*>("AddCe6850")->click();
    EXPECT_EQ(meters.size(), 30u);
    EXPECT_EQ(prompts.asked.last(), u8("message: Счетчиков ЦЭ6850 не может быть больше 30"));
}

// "Обзор" of the variable editor loads the item picker from the program's
// folder and takes the item chosen in its window.
TEST(OpcWindows, BrowseButtonPicksAnItemThroughTheLibrary) {
    uitest::AppGuard guard;
    QTemporaryDir runtime;
    // XDG_RUNTIME_DIR is pointed at a temporary folder removed with runtime at the end of the
    // test.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // A local peer under the name "Peer.Browse" serving two items; the variable below names the
    // same server in AppName, so its editor browses that peer.
    opcpeer::PeerHost peer({"Peer.Browse"}, [](opcpeer::OpcPeerServer& p) {
        p.set("Bay.U", opcpeer::PV::D(110));
        p.set("Bay.I", opcpeer::PV::D(5));
    });
    ASSERT_TRUE(peer.listenLocal());
    Workstation ws;
    Tx2 v;
    v.Perem = QStringLiteral("U_bay");
    v.slot = Slot_OPC;
    v.AppName = QStringLiteral("Peer.Browse");
    ws.vars().append(v);
    TMain w(ws, QString());

    QStringList seen;
    QTimer picker; // drives the picker's window, a modal loop inside the editor's
    picker.setInterval(10);
    QObject::connect(&picker, &QTimer::timeout, [&] {
        QWidget* p = QApplication::activeModalWidget();
        // Every 10 ms the timer looks at the active modal widget and acts only on the picker, so
        // it keeps waiting while the editor is still the top dialog.
        if (!p || !p->windowTitle().startsWith(u8("Выбор ОРС-тэга"))) return;
        picker.stop();
        auto* tree = p->findChild<QTreeWidget*>("TreeView1");
        auto* list = p->findChild<QListWidget*>("ListBox1");
        // Choosing the first child of the first tree node fills the item list, which the test
        // expects to hold the peer's two items.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        seen << QString::number(list->count()) + " items";
        const auto found = list->findItems("Bay.U", Qt::MatchExactly);
        // Without "Bay.U" the picker is closed, so the test fails on its expectation instead of
        // hanging in the modal loop.
        if (found.isEmpty()) {
            p->close();
            return;
        }
        list->setCurrentItem(found[0]);
        // The item is made current and itemClicked is also emitted before BitBtn1 confirms the
        // choice.
        emit list->itemClicked(found[0]);
        p->findChild<QPushButton*>("BitBtn1")->click();
    });
    {
        // The timer starts only now, just before "Obzor" opens the picker inside the editor's own
        // modal loop; afterwards TopicName must hold the picked item.
        auto m = uitest::onNextModal([&](QWidget* d) {
            picker.start();
            d->findChild<QPushButton*>("Obzor")->click();
            seen << d->findChild<QComboBox*>("TopicName")->currentText();
            qobject_cast<QDialog*>(d)->reject();
        });
        w.openVariableEditor(1);
    }
    EXPECT_EQ(seen, (QStringList{"2 items", "Bay.U"}));
}
