/*
 * Tests the Modbus slave settings dialog Tmodbus_slave against a Project. fill() loads the tables
 * from the project, a CSV import and direct edits change them, and OK writes the rows back and
 * reopens the serial port. The message, file chooser and port reopen hooks are replaced with
 * lambdas, so the test records the error instead of showing it and no real file dialog or port is
 * used.
 */
#include "ui/tmodbus_slave.h"

#include "model/project.h"
#include "uitest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::u8;

TEST(ModbusSlaveDialog, CsvImportEditingAndOk) {
    uitest::AppGuard guard;
    QTemporaryDir dir;
    const QString csv = dir.filePath("regs.csv");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Header plus four data rows with semicolons and CRLF; the header is skipped, so the table
    // gets four rows and the row with an empty address has no address item.
    f.write("Адрес;Переменная\r\n100;P1\r\n;skipped\r\n102;P2\r\n70000;P3\r\n");
    f.close();

    Project project;
    project.Slave.Coils.push_back({"P1", {}, 5, 0, 0, 0, 1});
    Tmodbus_slave dlg(project);
    QStringList messages;
    dlg.message = [&](const QString& m) { messages << m; };
    dlg.chooseCsvFile = [&] { return csv; };
    int reopened = 0;
    // Returning false makes OK report a port error through the message hook.
    dlg.reopenSerial = [&](QString*) {
        ++reopened;
        return false;
    };
    // Must be called before the tables are read; it loads the coil from the project into the first
    // row.
    dlg.fill();
    EXPECT_EQ(dlg.windowTitle(), u8("Параметры ModBus-Slave, МЭК 60870-5-104 Slave"));
    EXPECT_EQ(dlg.table(SlaveTable::Coils)->item(0, 1)->text(), "P1");

    dlg.findChild<QToolButton*>("CsvRegisters")->click();
    QTableWidget* regs = dlg.table(SlaveTable::Registers);
    ASSERT_EQ(regs->rowCount(), 4);
    EXPECT_EQ(regs->item(0, 1)->text(), "P1");
    EXPECT_EQ(regs->item(1, 0), nullptr);
    // This format text comes back as Format 5 in the saved register at 514.
    regs->item(2, Tmodbus_slave::RegFormat)->setText(u8("float32 (Real32)"));

    QTableWidget* di = dlg.table(SlaveTable::DiscreteInputs);
    dlg.findChild<QToolButton*>("AddDiscretes")->click();
    di->setItem(0, Tmodbus_slave::DiAddress, new QTableWidgetItem("7"));
    di->setItem(0, Tmodbus_slave::DiVariable, new QTableWidgetItem("M"));
    di->setItem(0, Tmodbus_slave::DiInverse, new QTableWidgetItem("I"));
    // Filling with combo index 2 stores InfoType 3 in every discrete input row, here the one added
    // row.
    dlg.findChild<QComboBox*>("ComboBox_InfoType")->setCurrentIndex(2);
    dlg.findChild<QPushButton*>("FillInfoType")->click();

    dlg.findChild<QCheckBox*>("CB_Active")->setChecked(true);
    auto* port = dlg.findChild<QSpinBox*>("MB_TCP_Port");
    // The spin box clamps 66000 to its maximum of 65535.
    port->setValue(66000);
    EXPECT_EQ(port->value(), 65535);

    dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(messages, QStringList{u8("Ошибка при открытии COM-порта")});
    EXPECT_TRUE(project.Slave.RtuOn);
    EXPECT_EQ(project.Slave.TcpPort, 65535);
    ASSERT_EQ(project.Slave.Registers.size(), 2u); // the empty row and address 70000 are not kept
    EXPECT_EQ(project.Slave.Registers[0].VarName, "P1");
    EXPECT_EQ(project.Slave.Registers[0].Address, 100);
    EXPECT_EQ(project.Slave.Registers[1].Address, 102);
    EXPECT_EQ(project.Slave.Registers[1].Format, 5);
    ASSERT_EQ(project.Slave.DiscreteInputs.size(), 1u);
    EXPECT_EQ(project.Slave.DiscreteInputs[0].InfoType, 3);
    EXPECT_EQ(project.Slave.DiscreteInputs[0].InverseName, "I");
}
