#pragma once
// What benchmark programs share: serving Qt events while waiting, the
// counters of every run by benchmark name, and a percentile of samples.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace kordan::bench {

// Serves events until pred() holds or ms pass; returns pred().
template <class P> bool serveUntil(P pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class CounterCollector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::map<std::string, double>> values;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            for (const auto& [k, c] : r.counters)
                values[r.benchmark_name()][k] = c.value;
        ConsoleReporter::ReportRuns(runs);
    }
};

// The sample at share p (0..1) of the sorted samples, the nearest rank.
inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace kordan::bench
