#pragma once
// A workstation with its project in a temporary folder (history goes there)
// and the program folder beside it (Data, SQL), the archives on a fast
// writer thread, the clock set by the test.
#include "archives/archives.h"
#include "common/clock.h"
#include "common/cp1251.h"
#include "core/engine_recorder.h"
#include "host/workstation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kordan::test {

class ArchiveFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Workstation ws;
    ScriptedPrompts prompts;
    QStringList log;
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 500)));
    std::unique_ptr<Archives> archives;

    void SetUp() override {
        ensureApp();
        Clock::setInstance(clock);
        ws.setPrompts(&prompts);
        ws.setLog([this](const QString& l) { log << l; });
        QDir(dir.path()).mkpath(QStringLiteral("project"));
        QDir(dir.path()).mkpath(QStringLiteral("program"));
        ws.project().fileName = dir.filePath(QStringLiteral("project/p.kpr"));
        ws.settings().programFolder = dir.filePath(QStringLiteral("program"));
        AppendPool::Options o;
        o.batchMs = 20;
        archives = std::make_unique<Archives>(ws, o);
    }
    void TearDown() override {
        archives.reset();
        Clock::setInstance(nullptr);
    }
    int addVar(const QString& name, const QString& value = QString(), const QString& rus = QString()) {
        Tx2 v = makeVar(name, Slot_Constant, value);
        v.Rus_name = rus;
        const int i = ws.vars().append(v);
        ws.vars().oldValue(i) = value;
        return i;
    }
    void flush() {
        archives->files().pool().flush();
        QCoreApplication::processEvents(); // failures reach the log on the main thread
    }
    QString project(const QString& rel) const { return dir.filePath(QStringLiteral("project/") + rel); }
    QString program(const QString& rel) const { return dir.filePath(QStringLiteral("program/") + rel); }
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The file as text (cp1251), CR LF shown as "|".
    static QString text(const QString& path) {
        QString t = fromCp1251(bytes(path));
        t.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
        return t;
    }
    static void writeBytes(const QString& path, const QByteArray& b) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
};

} // namespace kordan::test
