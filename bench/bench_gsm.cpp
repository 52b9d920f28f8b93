// GSM gateway packets: wrapping a 256-byte frame for the gateway and taking
// the answer out of its packet, as the Modbus master does for every request
// through a "Меркурий 228". Goal: at least a million round trips a second.
#include "acquisition/gsmgatewaycodec.h"
#include "acquisition/gsmmodemruntime.h"

#include <benchmark/benchmark.h>

using namespace kordan;

namespace {

QByteArray frame256() {
    QByteArray f(256, '\0');
    for (int i = 0; i < f.size(); ++i)
        f[i] = char(i * 7 + 3);
    return f;
}

// The codec alone: wrap, then unwrap the same packet as the answer.
void BM_GatewayWrapUnwrap(benchmark::State& state) {
    const QByteArray frame = frame256();
    uint16_t number = 0;
    for (auto _ : state) {
        number = gwNextNumber(number);
        const QByteArray packet = gwWrap(number, 1, frame);
        const GwUnwrapped u = gwUnwrap(packet, number);
        benchmark::DoNotOptimize(u.payload.constData());
    }
    state.counters["round_trips_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * frame.size());
}
BENCHMARK(BM_GatewayWrapUnwrap);

// As the polling thread calls it: through the modem's numbering and messages.
void BM_ModemWrapUnwrap(benchmark::State& state) {
    TGSMmodem cfg;
    cfg.Type = 0;
    GsmModemRuntime modem(1, cfg);
    const QByteArray frame = frame256();
    qint64 t = 0;
    for (auto _ : state) {
        const QByteArray packet = modem.wrap(1, frame);
        const QByteArray payload = modem.unwrap(packet, ++t, {});
        benchmark::DoNotOptimize(payload.constData());
    }
    state.counters["round_trips_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModemWrapUnwrap);

} // namespace

BENCHMARK_MAIN();
