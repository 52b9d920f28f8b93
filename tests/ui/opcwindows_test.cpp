// The desktop's OPC views: the history window from "ОРС - просмотр" and the
// dialog of configured OPC servers.
#include "acquisition/opcclientservice.h"
#include "core/workstation.h"
#include "ui/tformopc.h"
#include "ui/tmain.h"
#include "ui/tmodbosproperies.h"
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
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::u8;

TEST(OpcWindows, HistoryWindowShowsEveryClientLine) {
    uitest::AppGuard guard;
    Workstation ws;
    OpcClientService opc(ws);
    opc.setSettings(LoadIniSettings());
    opc.ReadOPCSynchronously(); // logs its first line before the window exists
    TMain w(ws, QString());
    ws.Run_Mode = 1;
    QAction* view = w.item("N_OpcView");
    ASSERT_TRUE(view && view->isEnabled());
    view->trigger();
    auto* form = w.findChild<TFormOPC*>();
    ASSERT_TRUE(form && form->isVisible());
    EXPECT_EQ(form->windowTitle(), u8("История обновления OPC"));
    opc.ReadOPCSynchronously();
    ASSERT_EQ(form->list()->count(), 2);
    EXPECT_TRUE(form->list()->item(1)->text().startsWith("Start Read Synch "));
    ws.Run_Mode = 0;
}

TEST(OpcWindows, ServersAreAddedEditedAndDeleted) {
    uitest::AppGuard guard;
    std::vector<OPCservertype> entries = {{"OPC1", "Kordan.Simulation.1", "", 1000}};
    ScriptedPrompts prompts;
    prompts.texts = {"Main"};
    TModBosProperies dlg(entries, prompts);
    EXPECT_EQ(dlg.windowTitle(), u8("Параметры связи с внешними устройствами"));
    dlg.findChild<QPushButton*>("AddOPC")->click();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].ObjectName, "Main");
    EXPECT_EQ(entries[1].UpdateRate, 0);

    QStringList seen;
    {
        auto m = uitest::onNextModal([&](QWidget* d) {
            auto* rate = d->findChild<QSpinBox*>("Interv_OPC");
            seen << QString::number(rate->value());
            d->findChild<QComboBox*>("Servername_B")->setEditText("Other.Server");
            d->findChild<QLineEdit*>("Comp_Name")->setText("scada2:4851");
            rate->setValue(250);
            qobject_cast<QDialog*>(d)->accept();
        });
        dlg.findChild<QPushButton*>("EditOPC")->click();
    }
    EXPECT_EQ(seen, QStringList{"500"}) << "a new entry's 0 shows as 500";
    EXPECT_EQ(entries[1].ProgID, "Other.Server");
    EXPECT_EQ(entries[1].ComputerName, "scada2:4851");
    EXPECT_EQ(entries[1].UpdateRate, 250);

    dlg.list()->setCurrentRow(0);
    dlg.findChild<QPushButton*>("DeleteOPC")->click();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].ObjectName, "Main") << "the last entry moves into the freed place";
}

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
