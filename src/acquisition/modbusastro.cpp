// The procedure of an ASTRO instrument: a six-channel line meter that raises
// a discrete input when a channel's measurement is ready. The thread selects
// the channel, waits for the instrument to confirm it and reads the line's
// values into the channel's project array.
#include "acquisition/modbusmastercodec.h"
#include "acquisition/modbuspollthread.h"
#include "common/numbers.h"

namespace kordan {

// Tries once plus s_.retries more times, a negative count acting as zero, stopping at a good reply
// or a stop. stale_ reflects the last attempt, so an exception reply clears it even though nothing
// is returned.
std::optional<QByteArray> TOpros_device::astroRequest(const TModBus_dev& d, const QByteArray& request) {
    for (int a = 0; a <= std::max(s_.retries, 0) && !stop_.fired(); ++a) {
        const QByteArray reply = exchange(d, request);
        const MbReply status = mbCheckReply(request, reply).status;
        stale_ = status != MbReply::Good && status != MbReply::Exception;
        if (status == MbReply::Good) return reply;
    }
    return std::nullopt;
}

void TOpros_device::astro() {
    // Only the first device of the thread's group is driven.
    const TModBus_dev& d = devices_[0];
    const uint8_t unit = uint8_t(d.UnitAddress);
    exchangeLog(QStringLiteral(" Записать значение 1 в Coil 0 "));
    // The dereference relies on the frame being built: value 1 is finite and register 1 is in
    // range. The reply is not examined.
    astroRequest(d, *mbWriteRequest(unit, MbReg_Coils, 1, 0, 1, 1, 0));
    // done keeps a channel whose input stays high from being read twice in a round; the round ends
    // after six distinct channels.
    bool done[6] = {};
    int marked = 0;
    while (marked < 6) {
        // A waiting write stops every thread's reading: leave so it can be done.
        if (stop_.fired() || !stop_.sleep(1) || writePending()) return;
        exchangeLog(QStringLiteral(" Проверяем Discrete Inputs на появление данных в нужном канале "));
        const auto inputs = astroRequest(d, mbReadRequest(unit, 2, 1, 6));
        if (!inputs) {
            exchangeLog(QStringLiteral(" Нет соединения "));
            return; // the thread's cycle starts over
        }
        const MbGroupValues bits = mbDecodeBits(*inputs, 6);
        int channel = 0;
        // Picks the lowest-numbered ready channel not yet read. When none is ready, channel stays
        // 0 and the loop polls again after the next sleep.
        for (int k = 0; k < 6 && !channel; ++k)
            if (bits.valid[size_t(k)] && bits.values[size_t(k)] == 1 && !done[k]) channel = k + 1;
        if (!channel) continue;
        done[channel - 1] = true;
        ++marked;
        // One failed channel ends the whole round; done is local, so the next call starts all six
        // over.
        if (!astroChannel(d, channel)) return;
    }
}

bool TOpros_device::astroChannel(const TModBus_dev& d, int channel) {
    const uint8_t unit = uint8_t(d.UnitAddress);
    exchangeLog(QStringLiteral(" Записываем(Write Single Register 0x06) Holding Register с адресом 0 ") +
                QString::number(channel));
    astroRequest(d, *mbWriteRequest(unit, MbReg_HoldingRegs, 1, MbFmt_UInt16, channel, 1, 0));
    bool confirmed = false;
    // Polls holding register 1 up to 40 times until it echoes the channel, and each read carries
    // its own retries.
    for (int k = 0; k < 40 && !confirmed; ++k) {
        if (stop_.fired()) return false;
        const auto r = astroRequest(d, mbReadRequest(unit, 3, 1, 1));
        if (!r) return false;
        confirmed = mbDecodeRegisters(*r, 1, MbFmt_UInt16).values[0] == channel;
    }
    if (!confirmed) return false;
    exchangeLog(QStringLiteral(" Читаем длину линии в Input Register №0.. "));
    const auto lengthReply = astroRequest(d, mbReadRequest(unit, 4, 1, 1));
    if (!lengthReply) return false;
    const int n = int(mbDecodeRegisters(*lengthReply, 1, MbFmt_UInt16).values[0]);
    const QString array = d.ChannelArrays[size_t(channel - 1)];
    QString line;
    // Registers from 2 are read in pairs, with an odd n ending on a single register. For n = 5, k
    // = 0 reads registers 2–3 as elements 1–2, k = 1 reads 4–5 as elements 3–4, and k = 2 reads
    // register 6 alone as element 5. For n = 4, the k = 2 pass breaks at once.
    for (int k = 0; k <= n / 2; ++k) {
        if (stop_.fired()) return false;
        const bool last = k == n / 2;
        if (last && n % 2 == 0) break;
        const int count = last ? 1 : 2;
        const auto r = astroRequest(d, mbReadRequest(unit, 4, 2 * k + 2, count));
        if (!r) return false;
        const MbGroupValues v = mbDecodeRegisters(*r, count, MbFmt_UInt16);
        std::vector<double> values;
        for (int j = 0; j < count; ++j) {
            // Register values are hundredths: 23010 becomes 230.1.
            values.push_back(v.values[size_t(j)] / 100.0);
            line += QStringLiteral(" %1 = %2").arg(2 * k + 1 + j).arg(floatToStr(values.back()));
        }
        // The lambda captures array, k and values by copy, so they outlive this iteration. A false
        // from handOver fails the channel.
        if (storeArray && !handOver([this, array, k, values] {
                for (size_t j = 0; j < values.size(); ++j)
                    storeArray(array, 2 * k + 1 + int(j), values[j]);
            }))
            return false;
    }
    exchangeLog(line);
    // The coil set at the start is cleared only after a whole line was read; a failed channel
    // returns before this and leaves it set.
    astroRequest(d, *mbWriteRequest(unit, MbReg_Coils, 1, 0, 0, 1, 0));
    exchangeLog(QStringLiteral(" Сбрасываем флаги готовности, записав 0 в Coil #0. "));
    exchangeLog(QStringLiteral(" Перейти на шаг № 4. "));
    return true;
}

} // namespace kordan
