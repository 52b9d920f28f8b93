#include "model/variableio.h"

#include "common/clock.h"
#include "common/numbers.h"
#include "common/textfile.h"

#include <QHash>
#include <QSet>

namespace kordan {

const char* const kExportHeader =
    "Perem;AppName;TopicName;ItemName;slot;Path;Script;Rus_name;Obj_Rus_Name;Obj_Eng_Name;Reg_Name;";

namespace {

constexpr int kMinFields = 5;

// A quoted field is only ever written for such a text, so a reader can take
// a well-formed quoted field of any other text literally, as older files mean it.
bool needsQuotes(QStringView text) {
    return text.contains(u';') || text.startsWith(u'"');
}

// Whether a text must be written quoted: it holds a ";", or written as it is
// it would read back as a quoted field. Comma text of scripts ("Cmd(""a"")")
// stays literal, so exported files look as they always did.
bool mustQuote(QStringView text) {
    if (text.contains(u';')) return true;
    if (!text.startsWith(u'"')) return false;
    QString inner;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != u'"') {
            inner += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == u'"') {
            inner += u'"';
            ++i;
        } else {
            // The quote closes here: inside the text something other than ";"
            // follows, which a reader sees as no quoted field at all.
            return i + 1 == text.size() && needsQuotes(inner);
        }
    }
    return true; // never closed: the reader would run on into the next field
}

// Tries to read a quoted field at p (which holds a double quote). On success
// stores the text and the position of the ";" or the line end after it.
bool readQuoted(QStringView line, qsizetype p, QString* text, qsizetype* end) {
    QString t;
    qsizetype i = p + 1;
    const qsizetype n = line.size();
    while (i < n) {
        if (line[i] == u'"') {
            if (i + 1 < n && line[i + 1] == u'"') {
                t += u'"';
                i += 2;
                continue;
            }
            ++i;
            if (i < n && line[i] != u';') return false;
            if (!needsQuotes(t)) return false;
            *text = std::move(t);
            *end = i;
            return true;
        }
        t += line[i++];
    }
    return false;
}

void fillRecord(Tx2& v, const QStringList& f) {
    v.Perem = f[0];
    v.AppName = f[1];
    v.TopicName = f[2];
    v.ItemName = f[3];
    const auto kind = parseInt(f[4]);
    v.slot = kind && *kind >= 0 && *kind <= 255 ? static_cast<uint8_t>(*kind) : uint8_t(Slot_Constant);
    QString* rest[] = {&v.Path, &v.Script, &v.Rus_name, &v.Obj_Rus_Name, &v.Obj_Eng_Name, &v.Reg_Name};
    for (int k = 0; k < 6 && 5 + k < f.size(); ++k)
        *rest[k] = f[5 + k];
}

} // namespace

QStringList splitExchangeLine(QStringView line) {
    QStringList fields;
    const qsizetype n = line.size();
    qsizetype p = 0;
    while (p < n) {
        QString text;
        qsizetype end = -1;
        if (line[p] != u'"' || !readQuoted(line, p, &text, &end)) {
            end = line.indexOf(u';', p);
            if (end < 0) end = n;
            text = line.mid(p, end - p).toString();
        }
        fields.append(std::move(text));
        p = end + 1; // past the ";"; a final ";" starts no field
    }
    return fields;
}

QString exchangeField(QStringView text) {
    if (!mustQuote(text)) return text.toString();
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        if (c == u'"') out += u'"';
        out += c;
    }
    out += u'"';
    return out;
}

ImportResult ImportVariables(VariableTable& table, const QString& file, bool replace) {
    ImportResult r;
    QString why;
    const auto lines = readTextLines(file, &why);
    if (!lines) {
        r.ok = false;
        r.error = QStringLiteral("Не удалось прочитать файл %1: %2").arg(file, why);
        return r;
    }

    std::vector<QStringList> rows;
    std::vector<qsizetype> lineNumbers;
    auto skip = [&r](qsizetype line, const QString& why) {
        ++r.skipped;
        r.skippedLines << QStringLiteral("строка %1: %2").arg(line + 1).arg(why);
    };
    for (qsizetype i = 1; i < lines->size(); ++i) {
        const QString& line = (*lines)[i];
        if (line.isEmpty() || line[0] == u';' || line[0] == u' ') continue;
        QStringList f = splitExchangeLine(line);
        if (f.size() < kMinFields) {
            skip(i, QStringLiteral("полей %1, нужно не меньше %2").arg(f.size()).arg(kMinFields));
            continue;
        }
        if (f[0].isEmpty()) {
            skip(i, QStringLiteral("пустое имя переменной"));
            continue;
        }
        rows.push_back(std::move(f));
        lineNumbers.push_back(i);
    }

    // Last index of every name, kept up to date while appending.
    QHash<QString, int> last;
    for (int i = 1; i <= table.PeremCount(); ++i)
        last.insert(table.perem(i).Perem, i);

    // Check the limit before touching anything, so a refused import leaves
    // the table exactly as it was.
    QSet<QString> fresh;
    for (const QStringList& f : rows)
        if (!last.contains(f[0])) fresh.insert(f[0]);
    const qsizetype total = table.PeremCount() + fresh.size();
    if (total > VariableTable::kMaxPerems) {
        r.ok = false;
        r.skipped = 0;
        r.skippedLines.clear();
        r.error = QStringLiteral("Импорт отменён: переменных стало бы %1, а предел таблицы — %2. "
                                 "Ни одна переменная не добавлена и не изменена.")
                      .arg(total)
                      .arg(VariableTable::kMaxPerems);
        return r;
    }

    for (size_t k = 0; k < rows.size(); ++k) {
        const QStringList& f = rows[k];
        const QString& name = f[0];
        const auto hit = last.constFind(name);
        if (hit != last.constEnd()) {
            if (!replace) {
                skip(lineNumbers[k], QStringLiteral("переменная %1 уже есть").arg(name));
                continue;
            }
            fillRecord(table.perem(*hit), f);
            ++r.updated;
            continue;
        }
        Tx2 v;
        fillRecord(v, f);
        const int i = table.append(std::move(v));
        last.insert(name, i);
        ++r.added;
    }
    return r;
}

QString importReport(const ImportResult& r) {
    QString text = QStringLiteral("Импорт переменных: добавлено %1, обновлено %2, пропущено строк %3.")
                       .arg(r.added)
                       .arg(r.updated)
                       .arg(r.skipped);
    // A long list is cut: the count above says how many there were.
    constexpr qsizetype kShown = 20;
    for (qsizetype i = 0; i < r.skippedLines.size() && i < kShown; ++i)
        text += u'\n' + r.skippedLines[i];
    if (r.skippedLines.size() > kShown)
        text += QStringLiteral("\n... и ещё %1").arg(r.skippedLines.size() - kShown);
    return text;
}

bool ExportVariables(const VariableTable& table, const QString& path, QString* error) {
    TextWriter w;
    w.line(kExportHeader);
    QString line;
    for (int i = 1; i <= table.PeremCount(); ++i) {
        const Tx2& v = table.perem(i);
        line.clear();
        const QString* fields[] = {&v.Perem, &v.AppName, &v.TopicName, &v.ItemName};
        for (const QString* s : fields)
            line += exchangeField(*s) + u';';
        line += QString::number(v.slot) + u';';
        const QString* rest[] = {&v.Path,         &v.Script,       &v.Rus_name,
                                 &v.Obj_Rus_Name, &v.Obj_Eng_Name, &v.Reg_Name};
        for (const QString* s : rest)
            line += exchangeField(*s) + u';';
        w.line(line);
    }
    return atomicWriteFile(path, w.bytes(), error);
}

QStringList arrayListRows(const VariableTable& table) {
    QStringList rows;
    for (int i = 1; i <= table.ArrayCount(); ++i) {
        const T_arrays& a = table.array(i);
        if (!a.Arr_Name.isEmpty())
            rows.append(a.Arr_Name + QStringLiteral(" L= ") + QString::number(a.Arr_Length));
    }
    return rows;
}

QString arrayNameOfRow(QStringView row) {
    const qsizetype p = row.lastIndexOf(u" L= ");
    return (p < 0 ? row : row.left(p)).toString();
}

int addNamedArray(VariableTable& table, const QString& name, QString* error) {
    if (name.isEmpty()) return 0;
    try {
        return table.addArray(name);
    } catch (const LimitError& e) {
        if (error) *error = QString::fromStdString(e.what());
        return 0;
    }
}

QString setArrayLengthFromText(T_arrays& array, QStringView text) {
    const int len = strToIntDef(text.trimmed(), 1000);
    if (len < 0 || len > T_arrays::kMaxLength)
        return QStringLiteral("Длина массива должна быть от 0 до %1").arg(T_arrays::kMaxLength);
    array.Arr_Length = len;
    return {};
}

int deleteArraysNamed(VariableTable& table, QStringView name) {
    int removed = 0;
    // Walk backwards: the array moved into a freed place has already been seen.
    for (int i = table.ArrayCount(); i >= 1; --i) {
        if (table.array(i).Arr_Name == name) {
            table.removeArray(i);
            ++removed;
        }
    }
    return removed;
}

Tx2 makeNewSchemeVariable(const QString& fontName, int fontSize, RandomSource& random) {
    Tx2 v;
    v.slot = Slot_File;
    v.Visible = 0;
    // The last letter is a Latin "a": existing projects carry the text so.
    v.Value = QStringLiteral("метк") + u'a';
    v.Font.Name = fontName;
    v.Font.Size = fontSize;
    v.Font.Color = 12;
    v.Left = 0;
    v.Top = 0;
    v.Line_No = 1;
    v.Perem = QStringLiteral("Per") + QString::number(random.next(9999));
    return v;
}

} // namespace kordan
