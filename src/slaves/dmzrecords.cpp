#include "slaves/dmzrecords.h"

#include "common/cp1251.h"

namespace kordan {

bool appendDmzRecord(QByteArray& out, QStringView name, QStringView value) {
    if (name.isEmpty() || name.contains(u'=') || name.contains(u'>') || value.contains(u'>')) return false;
    out.append('<');
    appendCp1251(out, name);
    out.append('=');
    appendCp1251(out, value);
    out.append('>');
    return true;
}

void DmzRecordReader::clear() {
    buf_.clear();
    skipToClose_ = false;
}

void DmzRecordReader::feed(QByteArrayView bytes, const Sink& sink) {
    QByteArrayView data = bytes;
    if (skipToClose_) {
        // The tail of a record dropped for its size: nothing of it is applied.
        const qsizetype close = data.indexOf('>');
        if (close < 0) return;
        data = data.sliced(close + 1);
        skipToClose_ = false;
    }
    buf_.append(data);

    const char* const base = buf_.constData();
    const qsizetype size = buf_.size();
    qsizetype pos = 0;
    for (;;) {
        const qsizetype close = QByteArrayView(base + pos, size - pos).indexOf('>');
        if (close < 0) break;
        const QByteArrayView segment(base + pos, close);
        pos += close + 1;
        // Text before the record's "<" is noise between records; a segment
        // without "<" is noise as a whole.
        const qsizetype open = segment.indexOf('<');
        if (open < 0) continue;
        const QByteArrayView rec = segment.sliced(open + 1);
        const qsizetype eq = rec.indexOf('=');
        if (rec.isEmpty() || eq == 0) {
            if (sink.skipped) sink.skipped(Skip::EmptyRecord, rec.size() + 2);
            continue;
        }
        if (!sink.record) continue;
        if (eq < 0) {
            const QString whole = fromCp1251(rec);
            sink.record(whole, whole);
        } else {
            sink.record(fromCp1251(rec.first(eq)), fromCp1251(rec.sliced(eq + 1)));
        }
    }

    // What follows the last ">" is kept from its "<" on, for the next read.
    const qsizetype open = QByteArrayView(base + pos, size - pos).indexOf('<');
    if (open < 0) {
        buf_.clear();
        return;
    }
    const qsizetype keep = size - pos - open;
    if (keep > kMaxFragment) {
        if (sink.skipped) sink.skipped(Skip::FragmentTooLarge, keep);
        buf_.clear();
        skipToClose_ = true;
        return;
    }
    buf_.remove(0, pos + open);
}

} // namespace kordan
