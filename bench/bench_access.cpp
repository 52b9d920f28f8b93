// Access checks and navigation. Targets: one password check (digest and
// compare) under 5 µs; comparing a matching digest and one that differs in
// its first character take the same time (ratio 0.9..1.1); a 10 000-line
// navigation CSV imported in under 20 ms; a dispatcher name resolved in a
// 10 000-entry table in under 0.2 ms.
#include "common/textfile.h"
#include "model/navigation.h"
#include "model/users.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace kordan;

namespace {

const QString kStored = PasswordHash(QStringLiteral("пароль-диспетчера"));

void BM_PasswordCheck(benchmark::State& state) {
    const QString typed = QStringLiteral("пароль-диспетчера");
    for (auto _ : state)
        benchmark::DoNotOptimize(passwordMatches(typed, kStored));
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMicrosecond);

// Compares of a matching digest and of one that differs at the start, timed
// in short alternating rounds; the fastest round of each stands for it, so
// that a round the scheduler interrupted does not count.
void BM_DigestCompareRatio(benchmark::State& state) {
    const QString match = kStored;
    QString early = kStored;
    early[0] = early[0] == u'0' ? u'1' : u'0';
    const int n = 2000;
    double matchNs = 1e9, earlyNs = 1e9;
    for (auto _ : state) {
        for (int round = 0; round < 200; ++round) {
            for (const bool m : {true, false}) {
                const QString& d = m ? match : early;
                const auto t0 = std::chrono::steady_clock::now();
                for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(digestEquals(d, kStored));
                const auto t1 = std::chrono::steady_clock::now();
                double& best = m ? matchNs : earlyNs;
                best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / n);
            }
        }
    }
    state.counters["match_ns"] = matchNs;
    state.counters["first_char_mismatch_ns"] = earlyNs;
    state.counters["ratio"] = matchNs / earlyNs;
}
BENCHMARK(BM_DigestCompareRatio)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_NavigationCsvImport(benchmark::State& state) {
    QTemporaryDir dir;
    QStringList lines{QStringLiteral("Вводимый параметр;Название схемы")};
    for (int i = 0; i < 9999; ++i)
        lines << QStringLiteral("ТП-%1;Подстанция %2;примечание").arg(i).arg(i % 300);
    const QString path = dir.filePath(QStringLiteral("nav.csv"));
    if (!writeTextLines(path, lines)) state.SkipWithError("cannot write the CSV file");
    for (auto _ : state) {
        auto rows = readNavigationCsv(path);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_NavigationCsvImport)->Unit(benchmark::kMillisecond);

void BM_ResolveDispatcherName(benchmark::State& state) {
    std::vector<TNames_Goto> table;
    for (int i = 0; i < 10000; ++i)
        table.push_back({QStringLiteral("ТП-%1").arg(i), QStringLiteral("Подстанция %1").arg(i)});
    // The worst case: the only match is the first entry, so every entry is looked at.
    const QString name = QStringLiteral("ТП-0");
    for (auto _ : state)
        benchmark::DoNotOptimize(resolveDispatcherName(table, name));
    state.counters["entries"] = double(table.size());
}
BENCHMARK(BM_ResolveDispatcherName)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
