#pragma once
// A real workstation with scripted prompts, a log and a temporary program
// folder, for the interpreter and timer tests.
#include "core/engine_recorder.h"
#include "host/workstation.h"
#include "model/schemes/scheme.h"
#include "model/schemes/schemeset.h"
#include "scripts/interpreter.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace kordan::test {

// Serves Qt events until pred holds (at most ms); returns whether it held.
template <class P> bool waitFor(P pred, int ms = 5000) {
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pred() || clock.elapsed() > ms) loop.quit();
    });
    poll.start(1);
    if (!pred()) loop.exec();
    return pred();
}

class ScriptFixture : public ::testing::Test {
protected:
    Workstation ws;
    ScriptedPrompts prompts;
    QStringList log;
    QTemporaryDir dir;

    void SetUp() override {
        ensureApp();
        ws.setPrompts(&prompts);
        ws.setLog([this](const QString& l) { log << l; });
        ws.settings().programFolder = dir.path();
    }
    ScriptInterpreter& in() { return ws.interpreter(); }
    int addVar(const QString& name, const QString& value = QString(), const QString& script = QString()) {
        Tx2 v = makeVar(name, Slot_Constant, value);
        v.Script = script;
        const int i = ws.vars().append(v);
        ws.vars().oldValue(i) = value;
        return i;
    }
    QString value(const QString& name) { return ws.vars().perem(ws.vars().FindPerem(name)).Value; }
    // A scheme window with the given objects (class, name).
    Scheme& addScheme(const QString& name, const std::vector<std::pair<QString, QString>>& objects) {
        auto s = std::make_unique<Scheme>();
        s->name = name;
        for (const auto& [cls, obj] : objects)
            s->addObject(SchemeObject(cls, obj));
        return addProjectScheme(ws.project(), std::move(s));
    }
    QStringList logged(const QString& part) const { return log.filter(part); }
};

} // namespace kordan::test
