/*
 * Gives each Modbus master test a fresh workstation whose program folder is a temporary directory,
 * a master service bound to that workstation, and a list of its log lines. Tests add devices and
 * groups through cfg(), bind variables to group items, enter run mode, and then wait, with a time
 * bound, for the values or the exchange logs that the polling threads produce. TearDown leaves run
 * mode with the workstation marked as closing, so no polling thread outlives the test.
 */
#pragma once
// The Modbus master in a workstation of its own, with helpers to describe
// devices and groups and to wait, with a bound, for what the threads deliver.
#include "acquisition/modbusmasterservice.h"
#include "common/cp1251.h"
#include "core/engine_recorder.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace kordan::test {

class MasterFixture : public ::testing::Test {
protected:
    // Declared first, so the application exists before the directory, the workstation and the
    // service are constructed.
    struct AppFirst {
        AppFirst() { ensureApp(); }
    } appFirst;
    QTemporaryDir dir;
    Workstation ws;
    ModbusMasterService master{ws};
    QStringList logLines;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ws.settings().programFolder = dir.path();
        ws.setLog([this](const QString& l) { logLines << l; });
        // A short time-out and no retries keep failed polls quick; tests that count attempts or
        // need longer waits change these values.
        cfg().ResponseTimeout = 100;
        cfg().Retries = 0;
    }
    void TearDown() override {
        if (ws.isRunMode()) {
            ws.closing = true;
            ws.returnToEditMode();
        }
    }
    ModbusMasterConfig& cfg() { return ws.project().ModbusMaster; }
    TModBus_dev& tcpDevice(const QString& name, int port, int unit = 1) {
        TModBus_dev d;
        d.Name = name;
        // Every TCP device in these tests uses protocol 1; rtuDevice leaves the protocol at its
        // default.
        d.Protocol = 1;
        d.IpAddress = "127.0.0.1";
        d.TcpPort = port;
        d.UnitAddress = unit;
        cfg().Devices.push_back(d);
        return cfg().Devices.back();
    }
    TModBus_dev& rtuDevice(const QString& name, const QString& port, int unit, int baud = 19200) {
        TModBus_dev d;
        d.Name = name;
        d.Port = port;
        d.BaudRate = baud;
        d.UnitAddress = unit;
        cfg().Devices.push_back(d);
        return cfg().Devices.back();
    }
    static void group(TModBus_dev& d, const QString& name, int type, int start, int count, int format = 0) {
        TREG_MB g;
        g.Name = name;
        g.RegType = type;
        g.Start = start;
        g.Count = count;
        g.Format = format;
        d.Groups.push_back(g);
    }
    // Returns the variable's index, which value and waitValue take.
    int var(const QString& name, const QString& device, const QString& item) {
        Tx2 v = makeVar(name, Slot_ModbusMaster);
        v.AppName = device;
        v.TopicName = item;
        return ws.vars().append(v);
    }
    QString value(int i) { return ws.vars().perem(i).Value; }
    bool waitValue(int i, const QString& expected, int ms = 5000) {
        return waitUntil([&] { return value(i) == expected; }, ms);
    }
    // Tests that read this file set SaveExchange first; the file is decoded from CP1251 so that
    // the Russian log texts compare.
    QString exchangeLog(int thread = 1) {
        QFile f(dir.filePath(QStringLiteral("Thread%1.txt").arg(thread)));
        return f.open(QIODevice::ReadOnly) ? fromCp1251(f.readAll()) : QString();
    }
};

} // namespace kordan::test
