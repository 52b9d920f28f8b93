// The substitution window over a running IEC 60870-5-104 station: what the
// operator blocks reaches the controlling station.
#include "host/workstation.h"
#include "slaves/iec104station.h"
#include "support/iec104peer.h"
#include "ui/tiec104_vvod.h"
#include "ui/tmain.h"
#include "uitest.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace kordan;
using namespace kordan::ui;
using namespace kordan::test;

namespace {

TEST(SubstitutionWindow, BlocksAndQualityBitsReachTheControllingStation) {
    uitest::AppGuard guard;
    QTemporaryDir dir;
    Workstation ws;
    Iec104Station station(ws);
    Project& p = ws.project();
    p.Slave.Address = 1;
    p.Iec104.On = true;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        p.Iec104.Port = probe.serverPort();
    }
    Tx2 v;
    v.Perem = QStringLiteral("K1");
    v.slot = Slot_ModbusMaster;
    v.Obj_Eng_Name = QStringLiteral("Т1");
    ws.vars().append(v);
    p.Slave.DiscreteInputs = {{"K1", {}, 100, 0, 0, 0, 1}};
    TMain w(ws, dir.path());
    ws.startRunMode();
    ws.DeliverSourceValue(1, QStringLiteral("K1"), QStringLiteral("0"));

    Iec104Peer peer;
    ASSERT_TRUE(peer.connectTo(quint16(p.Iec104.Port)));
    ASSERT_TRUE(peer.startDt());
    ASSERT_TRUE(peer.waitFor([](const PeerFrame& f) { return f.type == 30; }));

    w.item(QStringLiteral("N_Substitution"))->trigger();
    auto* win = w.findChild<Tiec104_vvod*>();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->windowTitle(), uitest::u8("Подстановка значений МЭК 60870-5-104 Slave"));
    EXPECT_EQ(win->tabs->tabText(0), uitest::u8("Тэги"));
    EXPECT_EQ(win->tabs->tabText(1), uitest::u8("Группы"));
    ASSERT_EQ(win->Tags->rowCount(), 1);
    ASSERT_EQ(win->Groups->rowCount(), 1);
    EXPECT_EQ(win->Groups->item(0, 0)->text(), uitest::u8("Т1"));
    win->Tags->selectRow(0);

    // "вкл" blocks the value at 1; IV goes out at once with it.
    win->SubstituteOn->setChecked(true);
    win->Bits[0]->setChecked(true);
    ASSERT_TRUE(
        peer.waitFor([](const PeerFrame& f) { return f.type == 30 && f.objects[0].data[0] == char(0x81); }));
    // The source's value no longer shows.
    ws.DeliverSourceValue(1, QStringLiteral("K1"), QStringLiteral("0"));
    EXPECT_EQ(station.signalTable().at(0).point, 1);
    win->refreshValues();
    EXPECT_EQ(win->Tags->item(0, 3)->text(), uitest::u8("Блок зн-е"));
    EXPECT_EQ(win->Tags->item(0, 4)->text(), uitest::u8("вкл "));
    EXPECT_EQ(win->Tags->item(0, 6)->text(), "IV");

    // A group's quality goes to every variable of the group and out at once;
    // clearing its block gives the variables their own quality back.
    win->Groups->selectRow(0);
    win->GroupBits[1]->setChecked(true); // NT
    ASSERT_TRUE(
        peer.waitFor([](const PeerFrame& f) { return f.type == 30 && f.objects[0].data[0] == char(0x41); }));
    EXPECT_EQ(ws.vars().perem(1).Blocked_Quality, 0x40);
    win->GroupBlockQuality->setChecked(false);
    EXPECT_EQ(ws.vars().perem(1).Block_Quality, 0);
    ASSERT_TRUE(
        peer.waitFor([](const PeerFrame& f) { return f.type == 30 && f.objects[0].data[0] == char(0x01); }));

    ws.closing = true;
    ws.returnToEditMode();
}

} // namespace
