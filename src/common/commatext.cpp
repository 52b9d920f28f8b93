/*
 * Joins a string list into one comma-separated line and splits it back. toCommaText quotes any
 * item holding a blank, a control character, a quote or a comma, and doubles the quotes inside it.
 * fromCommaText undoes that and skips blanks around items and commas.
 */
#include "common/commatext.h"

namespace kordan {
namespace {

bool needsQuotes(const QString& s) {
    for (QChar c : s)
        if (c.unicode() <= 32 || c == u'"' || c == u',') return true;
    return false;
}

bool isBlank(QStringView t, qsizetype i) {
    return i < t.size() && t[i].unicode() >= 1 && t[i].unicode() <= 32;
}

} // namespace

QString toCommaText(const QStringList& items) {
    // A lone empty item is written as two quotes, since an empty text would read back as an empty
    // list.
    if (items.size() == 1 && items[0].isEmpty()) return QStringLiteral("\"\"");
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0) out += u',';
        const QString& s = items[i];
        if (needsQuotes(s)) {
            out += u'"';
            for (QChar c : s) {
                if (c == u'"') out += u'"';
                out += c;
            }
            out += u'"';
        } else {
            out += s;
        }
    }
    return out;
}

QStringList fromCommaText(QStringView text) {
    // A NUL ends the text, as it did for the zero-terminated original.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text = text.left(nul);
    QStringList out;
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (isBlank(text, p)) ++p;
    while (p < n) {
        QString item;
        if (text[p] == u'"') {
            ++p;
            while (p < n) {
                // Inside quotes a doubled quote stands for one quote, and a single quote closes
                // the item; an unclosed item runs to the end.
                if (text[p] == u'"') {
                    if (p + 1 < n && text[p + 1] == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            // An unquoted item stops at any blank as well as at a comma, so "a b" reads back as
            // two items.
            const qsizetype start = p;
            while (p < n && text[p].unicode() > 32 && text[p] != u',') ++p;
            item = text.mid(start, p - start).toString();
        }
        out.append(item);
        while (isBlank(text, p)) ++p;
        if (p < n && text[p] == u',') {
            // Only a comma that is the last character adds an empty item: "a," gives two items,
            // while "a, " gives one.
            if (p + 1 >= n) out.append(QString());
            do {
                ++p;
            } while (isBlank(text, p));
        }
    }
    return out;
}

} // namespace kordan
