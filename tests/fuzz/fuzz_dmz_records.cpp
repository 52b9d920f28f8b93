// Any bytes from a DMZ master, in any chunks: the record reader must neither
// crash nor keep more than its bound, never hand out a record without a name,
// and what the writer accepts must read back as it was written.
#include "common/cp1251.h"
#include "slaves/dmzrecords.h"

#include <cstdint>
#include <cstdlib>

using namespace kordan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView all(reinterpret_cast<const char*>(data), qsizetype(size));
    DmzRecordReader reader;
    DmzRecordReader::Sink sink;
    sink.record = [](const QString& name, const QString&) {
        if (name.isEmpty()) std::abort();
    };
    // Chunk sizes come from the bytes themselves.
    qsizetype pos = 0;
    while (pos < all.size()) {
        const qsizetype n = 1 + (static_cast<unsigned char>(all[pos]) % 17);
        reader.feed(all.sliced(pos, std::min(n, all.size() - pos)), sink);
        if (reader.pending() > DmzRecordReader::kMaxFragment) std::abort();
        pos += n;
    }

    // The input split at its first blank as name and value: written, read back.
    const QString text = fromCp1251(all); // every character of it has its byte
    const qsizetype blank = text.indexOf(u' ');
    const QString name = blank < 0 ? text : text.left(blank);
    const QString value = blank < 0 ? QString() : text.mid(blank + 1);
    QByteArray msg;
    if (appendDmzRecord(msg, name, value)) {
        DmzRecordReader back;
        int records = 0;
        DmzRecordReader::Sink check;
        check.record = [&](const QString& n, const QString& v) {
            ++records;
            if (n != name || v != value) std::abort();
        };
        back.feed(msg, check);
        if (records != 1 || back.pending() != 0) std::abort();
    }
    return 0;
}
