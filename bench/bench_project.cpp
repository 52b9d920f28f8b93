// Open and save times of a large project: 12600 variables with scripts,
// formulas and Cyrillic names, 20 Modbus devices of 55 groups, 100 alarms,
// 70 users. Target: each under 300 ms. Saving is timed as the file's bytes
// alone and as the whole save with its atomic commit.
#include "model/projectfile.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace kordan;

namespace {

// Builds the benchmark project in memory with variables numbered from 1 up to kMaxPerems. The slot
// depends on i%4: at 0 the variable is computed from a formula naming the two variables before it
// (i=8 names 7 and 6), at 1 it is OPC, at 2 it is Modbus master and at 3 it is a constant.
Project buildLargeProject() {
    Project p;
    p.schemes = {"Главная.shm", "ТП-1.shm", "ТП-2.shm"};
    for (int i = 1; i <= VariableTable::kMaxPerems; ++i) {
        Tx2 v;
        v.Perem = QStringLiteral("Перем_%1").arg(i);
        v.Rus_name = QStringLiteral("Ток фазы А ячейки %1").arg(i);
        // i/100 puts 100 consecutive variables under one object name; for example, i=250 gives 2.
        v.Obj_Rus_Name = QStringLiteral("Подстанция %1").arg(i / 100);
        v.Obj_Eng_Name = QStringLiteral("PS%1").arg(i / 100);
        v.Reg_Name = QStringLiteral("Журнал");
        v.Value = QString::number(i * 0.25);
        v.Font.Name = QStringLiteral("Arial Cyr");
        v.Font.Size = 10;
        // Left wraps every 1000 variables, so i=1250 gives Left 250 and Right 290.
        v.Left = i % 1000;
        v.Right = v.Left + 40;
        v.Reserved_Reals = {i * 1.5, -0.001 * i, 0};
        switch (i % 4) {
        case 0:
            v.slot = Slot_Computed;
            v.Path = QStringLiteral("Перем_%1*2+Перем_%2/3").arg(i - 1).arg(i - 2);
            break;
        case 1:
            v.slot = Slot_OPC;
            v.AppName = QStringLiteral("OPC1");
            v.TopicName = QStringLiteral("Channel1.Device1.Tag%1").arg(i);
            v.ItemName = QStringLiteral("x*0.01");
            break;
        case 2:
            v.slot = Slot_ModbusMaster;
            // i%20 gives the same names as the 20 devices built below (d from 0 to 19), so every
            // Modbus variable names an existing device. The register suffix wraps at 1000, so
            // i=1002 gives "REG1_402".
            v.AppName = QStringLiteral("Счетчик_%1").arg(i % 20);
            v.TopicName = QStringLiteral("REG1_40%1").arg(i % 1000);
            break;
        default:
            v.slot = Slot_Constant;
            break;
        }
        // Every third variable gets a script, whatever its slot.
        if (i % 3 == 0)
            v.Script = QStringLiteral("\"Если Перем_%1 > 100 то\",\"Записать(Авария_%1, 1)\",Конец").arg(i);
        // Alternates between 1 and 0 from one variable to the next.
        v.Arch_Izmen = i % 2;
        p.vars.append(std::move(v));
    }
    for (int d = 0; d < 20; ++d) {
        TModBus_dev dev;
        dev.Name = QStringLiteral("Счетчик_%1").arg(d);
        // Each group starts 100 registers after the one before it and reads only 50, so the groups
        // never overlap; g=2 covers 201 to 250.
        for (int g = 0; g < TModBus_dev::kMaxGroups; ++g) {
            TREG_MB grp;
            grp.Name = QStringLiteral("REG%1").arg(g + 1);
            grp.Start = g * 100 + 1;
            grp.Count = 50;
            grp.RegType = MbReg_HoldingRegs;
            dev.Groups.push_back(grp);
        }
        p.ModbusMaster.Devices.push_back(std::move(dev));
    }
    for (int a = 0; a < 100; ++a) {
        TAlarm_Type al;
        al.Name = QStringLiteral("Авария_%1").arg(a);
        al.Message = QStringLiteral("Ток выше нормы на фидере %1").arg(a);
        // Each condition names one of variables 1 to 100, which all exist.
        al.Condition = QStringLiteral("Перем_%1>100").arg(a + 1);
        al.ClearMessage = QStringLiteral("Ток в норме");
        p.Alarms.push_back(std::move(al));
    }
    for (int u = 0; u < UserSettings::kMaxUsers; ++u) {
        TUsers user;
        user.Login = QStringLiteral("user%1").arg(u);
        user.PasswordHash = QStringLiteral("e14fcd72fc01736928c70c08a0328de5");
        user.FullName = QStringLiteral("Иванов Иван %1").arg(u);
        user.Position = QStringLiteral("Диспетчер");
        p.Users.Users.push_back(std::move(user));
    }
    return p;
}

// Members are initialised in declaration order, so the directory exists before path is taken from
// it and the project is built before the constructor saves it. This gives the open benchmark a
// file to read.
struct Fixture {
    QTemporaryDir dir;
    Project project = buildLargeProject();
    QString path = dir.filePath("large.kpr");
    Fixture() { saveProject(project, path); }
};

// The function-local static is built on its first call, outside every timed loop, and shared by
// all three benchmarks. Its temporary directory lives until the program exits.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Times the whole saveProject to saved.kpr, overwriting the file in every iteration; the counter
// reports the size of the last file written.
void BM_SaveProject(benchmark::State& state) {
    Fixture& f = fixture();
    const QString out = f.dir.filePath("saved.kpr");
    for (auto _ : state) {
        if (!saveProject(f.project, out)) state.SkipWithError("save failed");
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(out).size());
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);

// Times only the building of the bytes for the same target path, with nothing written;
// DoNotOptimize keeps the result from being discarded.
void BM_ProjectBytes(benchmark::State& state) {
    Fixture& f = fixture();
    const QString out = f.dir.filePath("saved.kpr");
    for (auto _ : state) {
        const QByteArray bytes = projectFileBytes(f.project, out);
        benchmark::DoNotOptimize(bytes.constData());
    }
}
BENCHMARK(BM_ProjectBytes)->Unit(benchmark::kMillisecond);

// One Project is reused by every open, so the variable count reported afterwards comes from the
// last open. A failed open, or one that stopped early, marks the run as an error.
void BM_OpenProject(benchmark::State& state) {
    Fixture& f = fixture();
    Project p;
    for (auto _ : state) {
        const ProjectReadReport rep = openProject(p, f.path);
        if (!rep.opened || rep.stoppedEarly) state.SkipWithError("open failed");
    }
    state.counters["variables"] = p.vars.PeremCount();
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
