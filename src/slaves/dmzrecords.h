#pragma once
// The records of the DMZ link: "<" name "=" value ">" one after another, with
// no separators and no terminator, in cp1251. The writer refuses a record
// whose name or value would spill into the records after it; the reader keeps
// the unfinished record at the end of a read for the next one.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>

namespace kordan {

// Appends the record of one variable. False, and nothing appended, when the
// name is empty or holds "=" or ">", or the value holds ">": the receiving
// end would read part of it as another record.
bool appendDmzRecord(QByteArray& out, QStringView name, QStringView value);

// Reads the records of one connection as its data arrive.
class DmzRecordReader {
public:
    // An unfinished record waits for the next read up to this size; beyond
    // it, it is dropped together with the rest of it still to come.
    static constexpr qsizetype kMaxFragment = 64 * 1024;

    enum class Skip {
        EmptyRecord,      // "<>" or "<=...>": no name
        FragmentTooLarge, // more than kMaxFragment without ">"
    };

    struct Sink {
        // A complete record. A record without "=" (or with "=" first) names
        // itself and carries its whole text as the value.
        std::function<void(const QString& name, const QString& value)> record;
        std::function<void(Skip what, qsizetype bytes)> skipped;
    };

    // Everything that arrived, in order; calls the sink for what it completes.
    void feed(QByteArrayView bytes, const Sink& sink);
    qsizetype pending() const { return buf_.size(); }
    void clear();

private:
    QByteArray buf_;
    bool skipToClose_ = false; // the rest of a dropped fragment is still coming
};

} // namespace kordan
