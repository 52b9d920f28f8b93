/*
 * Builds the station's signals from the slave map and tracks which of them changed.
 * BuildSignalTable fills an owning vector and two hash indexes keyed by common and object address:
 * one for reported addresses, one for command addresses. SetPointValue, SetMeasuredValue and
 * setQuality write a signal. On a change they push its descriptor onto a queue that
 * NextChangedSignal drains in order. Signals are held by unique_ptr, so the pointers handed out
 * stay valid until clear or the next build.
 */
#include "slaves/iec104signals.h"

#include <cmath>
#include <cstring>

namespace kordan {

void Iec104SignalTable::clear() {
    signals_.clear();
    byAddress_.clear();
    byCommand_.clear();
    changed_.clear();
    changedPos_ = 0;
}

void Iec104SignalTable::BuildSignalTable(const ModbusSlaveConfig& map, uint16_t ca,
                                         const std::function<void(const QString&)>& log) {
    clear();
    struct Descriptor {
        const TMBConnections* row;
        int category;
    };
    std::vector<Descriptor> descriptors;
    int offered = 0;
    auto offer = [&](const TMBConnections& row, int category) {
        // Rows with no address or an empty name are not counted. Rows past kMaxDescriptors are
        // still counted in offered so the log can say how many were dropped: 15200 offered gives
        // "15000 of 15200".
        if (row.Address <= 0 || row.VarName.isEmpty()) return;
        ++offered;
        if (int(descriptors.size()) < kMaxDescriptors) descriptors.push_back({&row, category});
    };
    for (const TMBConnections& row : map.DiscreteInputs)
        offer(row, IecSignal::Telesignal);
    for (const TMBConnections& row : map.Registers)
        offer(row, IecSignal::Telemeasurement);
    if (offered > kMaxDescriptors && log)
        log(QStringLiteral("Превышен предел таблицы сигналов МЭК-104: %1 из %2, остальные не обслуживаются")
                .arg(kMaxDescriptors)
                .arg(offered));

    signals_.reserve(descriptors.size());
    for (const Descriptor& d : descriptors) {
        const TMBConnections& row = *d.row;
        // A name of only spaces passes offer but is refused here, after it already took a place
        // under the limit.
        if (row.VarName.trimmed().isEmpty()) {
            if (log) log(QStringLiteral("Не задано имя тега"));
            continue;
        }
        // key puts the low 16 bits of the common address above the 32-bit object address: ca 1 and
        // address 100 give 0x100000064.
        const qint64 k = key(ca, row.Address);
        // The first row at an address keeps it; a later row at that address, even of the other
        // category, is logged and dropped.
        if (IecSignal* other = byAddress_.value(k)) {
            if (log)
                log(QStringLiteral("Повтор адреса. имя1=%1 имя2=%2 AsduAddress=%3 ObjAddress=%4")
                        .arg(row.VarName, other->name)
                        .arg(QString::number(ca, 16).rightJustified(4, u'0').toUpper())
                        .arg(QString::number(row.Address, 16).rightJustified(6, u'0').toUpper()));
            continue;
        }
        auto s = std::make_unique<IecSignal>();
        s->name = row.VarName;
        s->category = d.category;
        s->commonAddress = ca;
        s->objectAddress = uint32_t(row.Address);
        // Skipped rows are never pushed, so descriptor equals the signal's index in signals_,
        // which NextChangedSignal and the station's per-signal vectors rely on.
        s->descriptor = int(signals_.size());
        if (d.category == IecSignal::Telesignal) {
            // An InfoType outside 1..3 falls back to 1, a single point.
            s->infoType = row.InfoType >= 1 && row.InfoType <= 3 ? row.InfoType : 1;
            if (row.CommandAddress > 0) {
                s->commandCommonAddress = ca;
                s->commandAddress = uint32_t(row.CommandAddress);
                // QHash::insert replaces, so when two telesignals share a command address the
                // later row answers commands.
                byCommand_.insert(key(ca, row.CommandAddress), s.get());
            }
        } else {
            s->infoType = 0;
        }
        byAddress_.insert(k, s.get());
        signals_.push_back(std::move(s));
    }
}

IecSignal* Iec104SignalTable::FindSignal(int ca, int ioa) const {
    return byAddress_.value(key(ca, ioa));
}

IecSignal* Iec104SignalTable::findCommand(int ca, int ioa) const {
    if (ioa <= 0) return nullptr;
    return byCommand_.value(key(ca, ioa));
}

void Iec104SignalTable::markChanged(IecSignal* s) {
    // A signal already marked is not queued twice; only NextChangedSignal clears the mark.
    if (s->changed) return;
    s->changed = true;
    changed_.push_back(s->descriptor);
}

bool Iec104SignalTable::SetPointValue(IecSignal* s, int value, int quality, int infoType,
                                      const QDateTime& t) {
    if (!s) return false;
    // Single points become class 30 keeping bit 0, others class 31 keeping two bits: value 6 with
    // infoType 2 stores 2.
    const uint8_t type = infoType == 1 ? 30 : 31;
    const int v = infoType == 1 ? (value & 1) : (value & 3);
    const uint8_t q = uint8_t(quality);
    // The time is written even when nothing differs, but only a change of state, quality or class
    // marks the signal and returns true.
    const bool differs = !s->hasValue || s->point != v || s->quality != q || s->type != type;
    s->type = type;
    s->point = v;
    s->quality = q;
    s->time = t;
    s->hasValue = true;
    if (differs) markChanged(s);
    return differs;
}

bool Iec104SignalTable::SetMeasuredValue(IecSignal* s, int quality, const QDateTime& t, double value) {
    if (!s) return false;
    const float f = static_cast<float>(value);
    const uint8_t q = uint8_t(quality);
    // The float's bits are compared, so 0.0 and -0.0 count as a change while a repeated NaN with
    // the same bits does not.
    const bool differs = !s->hasValue || std::memcmp(&s->measured, &f, sizeof f) != 0 || s->quality != q;
    s->type = 36;
    s->measured = f;
    s->quality = q;
    s->time = t;
    s->hasValue = true;
    if (differs) markChanged(s);
    return differs;
}

void Iec104SignalTable::setQuality(IecSignal* s, uint8_t quality) {
    if (!s) return;
    s->quality = quality;
    s->qualitySet = true;
    // Marked even when the quality is unchanged, so every write from the substitution window leads
    // to a send.
    markChanged(s);
}

IecSignal* Iec104SignalTable::NextChangedSignal() {
    while (changedPos_ < changed_.size()) {
        const int i = changed_[changedPos_++];
        // Entries whose index lies outside the table or whose mark was already consumed are
        // skipped.
        if (i < 0 || i >= size()) continue;
        IecSignal& s = at(i);
        if (!s.changed) continue;
        s.changed = false;
        return &s;
    }
    // Once drained, the queue and cursor reset so the queue does not grow from pass to pass.
    changed_.clear();
    changedPos_ = 0;
    return nullptr;
}

SignalValueView Iec104SignalTable::SignalValue(const IecSignal& s) {
    // number is the descriptor counted from 1.
    return {s.point, s.measured, s.quality, s.time, s.descriptor + 1};
}

QString Iec104SignalTable::valueText(const IecSignal& s) {
    if (!s.hasValue) return QStringLiteral("????");
    if (s.category == IecSignal::Telemeasurement) return QString::asprintf("%8.3f", double(s.measured));
    if (s.isDouble()) {
        static const char* const kTexts[] = {"не опред.", "откл", "вкл ", "переходн."};
        // point & 3 keeps the index inside the four texts.
        return QString::fromUtf8(kTexts[s.point & 3]);
    }
    return s.point ? QStringLiteral("вкл ") : QStringLiteral("откл");
}

} // namespace kordan
