#pragma once
// The serial poller in a workstation of its own, on socat pty pairs the test
// starts: one end is a project port (through load.ini "Ports"), a libmodbus
// server, a raw peer or the meter simulator holds the other.
#include "acquisition/simplepollerservice.h"
#include "core/engine_recorder.h"
#include "support/ptypair.h"
#include "support/wait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace kordan::test {

class PollerFixture : public ::testing::Test {
protected:
    struct AppFirst {
        AppFirst() { ensureApp(); }
    } appFirst;
    QTemporaryDir dir;
    Workstation ws;
    SimplePollerService poller{ws};
    QStringList logLines;
    QString iniExtra;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ws.settings().programFolder = dir.path();
        ws.setLog([this](const QString& l) { logLines << l; });
        // The dialogue's waits (settle time, meter time-out) pass at once.
        poller.setWait([](int) {
            QThread::usleep(200);
            return true;
        });
    }
    void TearDown() override {
        if (ws.isRunMode()) {
            ws.closing = true;
            ws.returnToEditMode();
        }
    }
    std::unique_ptr<PtyPair> pty(const QString& name) {
        auto p = std::make_unique<PtyPair>(dir.filePath(name + "A"), dir.filePath(name + "B"));
        EXPECT_TRUE(p->start());
        return p;
    }
    // load.ini: the ports COMn named, and what else the test adds.
    void writeIni(const QStringList& ports) {
        QFile ini(dir.filePath("load.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        QByteArray text = "[Ports]\r\n";
        for (int k = 0; k < ports.size(); ++k)
            text += QStringLiteral("COM%1=%2\r\n").arg(k + 3).arg(ports[k]).toUtf8();
        text += iniExtra.toUtf8();
        ini.write(text);
    }
    TModBusPr& device(const QString& name, const QString& port, int unit = 17) {
        SimplePollerDevice d;
        d.Name = name;
        d.Pr.Port = port;
        d.Pr.BaudRate = 19200;
        d.Pr.UnitAddress = unit;
        ws.project().Poller.Devices.push_back(d);
        return ws.project().Poller.Devices.back().Pr;
    }
    void meter(const QString& name, const QString& port, const QString& address) {
        ws.project().Poller.Meters.push_back({name, port, "9600", address, "500"});
    }
    int var(const QString& name, int slot, const QString& app, const QString& topic, const QString& item) {
        Tx2 v = makeVar(name, slot);
        v.AppName = app;
        v.TopicName = topic;
        v.ItemName = item;
        return ws.vars().append(v);
    }
    QString value(int i) { return ws.vars().perem(i).Value; }
    bool waitValue(int i, const QString& expected, int ms = 5000) {
        return waitUntil([&] { return value(i) == expected; }, ms);
    }
    bool logged(const QString& part) const {
        for (const QString& l : logLines)
            if (l.contains(part)) return true;
        return false;
    }
};

} // namespace kordan::test
