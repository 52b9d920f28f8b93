/*
 * Splits a stored script line into a command name and its quoted arguments, and maps command names
 * to a command and a minimum argument count through a hash built once from kTable.
 * scriptLineProblem combines both to tell whether a line could ever run. keywordList is a separate
 * literal list and is not derived from the table.
 */
#include "scripts/scriptline.h"

#include <QHash>

namespace kordan {

// Worked example: Cmd ("x","y") gives the command Cmd, cut at the blank. The text after "(" then
// loses its closing ")", which leaves the arguments x and y.
ScriptLine parseScriptLine(QStringView line) {
    ScriptLine r;
    QString s = line.toString();
    // Only one leading quote or apostrophe is dropped, and this happens before blanks are skipped,
    // so a line ' "Cmd(' keeps the quote in its command name.
    if (!s.isEmpty() && (s[0] == u'"' || s[0] == u'\'')) s.remove(0, 1);
    qsizetype lead = 0;
    while (lead < s.size() && s[lead] == u' ')
        ++lead;
    s.remove(0, lead);

    qsizetype end = 0;
    while (end < s.size() && s[end] != u' ' && s[end] != u'(')
        ++end;
    r.command = s.left(end);

    const qsizetype open = s.indexOf(u'(');
    if (open < 0) return r; // nothing left to take arguments from
    s.remove(0, open + 1);

    // Trailing characters are chopped back to the last ")" (removed too) or to a closing double
    // quote (kept), so trailing text without a double quote never reaches the arguments. With
    // neither character present, the text empties and no argument is taken.
    while (!s.isEmpty()) {
        const QChar last = s.back();
        if (last == u')') {
            s.chop(1);
            break;
        }
        if (last == u'"') break;
        s.chop(1);
    }

    if (s.startsWith(u"\"\"")) s.remove(0, 1);
    // Each pass removes one quote of a doubled pair, so every run of double quotes shrinks to one:
    // ""a"" becomes "a".
    for (qsizetype p; s.size() >= 2 && (p = s.indexOf(u"\"\"")) >= 0;)
        s.remove(p, 1);

    while (!s.isEmpty()) {
        // Apostrophes delimit only in a text without any double quote.
        const QChar q = s.contains(u'"') ? u'"' : u'\'';
        const qsizetype opening = s.indexOf(q);
        if (opening >= 0) s.remove(opening, 1);
        // The kind is chosen again because removing the opening delimiter may have taken the last
        // double quote, leaving apostrophes as the only delimiters.
        const QChar q2 = s.contains(u'"') ? u'"' : u'\'';
        const qsizetype closing = s.indexOf(q2);
        // With no closing delimiter, whatever remains becomes the last argument.
        if (closing < 0) {
            r.args << s;
            break;
        }
        r.args << s.left(closing);
        s.remove(0, closing + 1);
        // The separator is the next comma, or failing that the next apostrophe, and text up to it
        // is discarded. With neither, the next pass starts on the remaining text unchanged.
        qsizetype comma = s.indexOf(u',');
        if (comma < 0) comma = s.indexOf(u'\'');
        if (comma >= 0) s.remove(0, comma + 1);
    }
    return r;
}

namespace {

// One row of kTable: a name, its command and the fewest arguments a line needs, the condition
// counted.
struct TableEntry {
    const char16_t* name;
    ScriptCommand command;
    int minArgs;
};

using C = ScriptCommand;
// In the order of comparison.
const TableEntry kTable[] = {
    {u"Показать_сообщение", C::ShowMessage, 2},
    {u"Архивировать_в_файл_csv", C::FreeArchive, 3},
    {u"Archive_File_csv", C::FreeArchive, 3},
    {u"Архивировать_по_временному_признаку", C::DatedArchive, 3},
    {u"Archive_File_Time", C::DatedArchive, 3},
    {u"Арх-ть_по_врем_приз_с_врем_директ", C::DayFolderArchive, 3},
    {u"Save_csv", C::SaveCsv, 3},
    {u"Архивировать_в_базу_данных", C::DatabaseExport, 3},
    {u"Arch_Array_To_DB", C::ArrayToDatabase, 2},
    {u"Файл_в_таблицу_с_врем_приз_и_врем_директ", C::DayArchiveToGrid, 3},
    {u"Таблицу_в_Excel_медленно", C::GridToExcelSlow, 5},
    {u"Добавить_в_график_точку", C::ChartAddPoint, 5},
    {u"Перейти_на_схему", C::GoToScheme, 2},
    {u"Show_IEC_MB_Slave", C::ShowSlaveValues, 1},
    {u"Очистить_график", C::ChartClear, 2},
    {u"Сохранить_график_в_рис_EMF", C::ChartSaveMetafile, 3},
    {u"Сохранить_график_в_рис_BMP_тек_дир", C::ChartSaveBitmap, 3},
    {u"Сохранить_график_в_файл", C::ChartSaveAs, 2},
    {u"Соответствие_таблиц", C::NameCorrespondence, 3},
    {u"TSGurnaltoSQL", C::SwitchingToSql, 4},
    {u"Изменить_текст", C::ChangeText, 3},
    {u"Восстановить_масштаб_графика", C::ChartUndoZoom, 2},
    {u"Прокрутить_график_по_горизонт", C::ChartScrollH, 3},
    {u"Прокрутить_график_по_вертикали", C::ChartScrollV, 3},
    {u"Изменить_масштаб_графика", C::ChartZoom, 3},
    {u"Файл_в_график_с_врем_приз_и_врем_директ", C::DayArchiveToChart, 3},
    {u"Файл_в_график_за_сегодня", C::TodayArchiveToChart, 3},
    {u"Арх-ть_по_врем_приз_в_журнал", C::JournalValue, 4},
    {u"Записать_в_журнал_сообщение", C::JournalMessage, 4},
    {u"Проиграть_звук", C::PlaySound, 2},
    {u"Записать_OPC", C::WriteOpc, 3},
    {u"Записать_ModBus", C::WriteModbus, 3},
    {u"Таблицу_в_Excel_на_другом_компьютере", C::GridToExcelRemote, 5},
    {u"SetNewIntProp", C::SetIntProperty, 4},
    {u"Таблицу_в_Excel2", C::GridToExcel2, 1},
    {u"Таблицу_в_Excel", C::GridToExcel, 5},
    {u"Таблицу_в_ExcelQ", C::GridToExcel, 5},
    {u"Отобразить_журнал", C::ShowJournal, 3},
    {u"Записать_значение_в_переменную", C::WriteVariable, 3},
    {u"SetNewStringProp", C::SetStringProperty, 4},
    {u"Fullscreen", C::Fullscreen, 1},
    {u"Масштаб", C::Scale, 2},
    {u"Del0", C::ChartDeleteOldest, 2},
    {u"Запустить_программу", C::StartProgram, 3},
    {u"Записать_в_массив_случайные_данные", C::RandomArrays, 1},
    {u"Report_To_Excel", C::ReportToExcel, 2},
    {u"Array_To_Table", C::ArrayToTable, 4},
    {u"Goto", C::GotoDialog, 1},
    {u"Записать_значения", C::WriteValuesFile, 3},
};

const QHash<QString, CommandInfo>& table() {
    // Built on the first call only and kept for the life of the program. Lookups in it are exact
    // and case-sensitive.
    static const QHash<QString, CommandInfo> t = [] {
        QHash<QString, CommandInfo> h;
        for (const TableEntry& e : kTable) {
            const QString name = QString::fromUtf16(e.name);
            if (!h.contains(name)) h.insert(name, {e.command, e.minArgs}); // the first entry wins
        }
        return h;
    }();
    return t;
}

} // namespace

CommandInfo lookupCommand(QStringView name) {
    const auto& t = table();
    const auto it = t.constFind(name.toString());
    // An unknown name gives a default CommandInfo: None with 0 arguments.
    return it == t.cend() ? CommandInfo{} : *it;
}

// Read straight from kTable, so each alias appears under its own name, in comparison order.
QStringList commandNames() {
    QStringList r;
    for (const TableEntry& e : kTable)
        r << QString::fromUtf16(e.name);
    return r;
}

const QStringList& keywordList() {
    // Unlike the table, this list adds condition and value words (Всегда, Value, Value_Old and
    // their variants). It lacks Save_csv, Arch_Array_To_DB, Таблицу_в_Excel2,
    // Записать_в_массив_случайные_данные, Report_To_Excel and Array_To_Table.
    static const QStringList list = {
        QStringLiteral("Показать_сообщение"),
        QStringLiteral("Всегда"),
        QStringLiteral("Архивировать_в_файл_csv"),
        QStringLiteral("Archive_File_csv"),
        QStringLiteral("Архивировать_по_временному_признаку"),
        QStringLiteral("Архивировать_в_базу_данных"),
        QStringLiteral("Archive_File_Time"),
        QStringLiteral("Арх-ть_по_врем_приз_с_врем_директ"),
        QStringLiteral("Файл_в_таблицу_с_врем_приз_и_врем_директ"),
        QStringLiteral("Таблицу_в_Excel"),
        QStringLiteral("Таблицу_в_ExcelQ"),
        QStringLiteral("Таблицу_в_Excel_медленно"),
        QStringLiteral("Таблицу_в_Excel_на_другом_компьютере"),
        QStringLiteral("Арх-ть_по_врем_приз_в_журнал"),
        QStringLiteral("TSGurnaltoSQL"),
        QStringLiteral("Записать_в_журнал_сообщение"),
        QStringLiteral("Добавить_в_график_точку"),
        QStringLiteral("Перейти_на_схему"),
        QStringLiteral("Show_IEC_MB_Slave"),
        QStringLiteral("Очистить_график"),
        QStringLiteral("Сохранить_график_в_рис_EMF"),
        QStringLiteral("Сохранить_график_в_рис_BMP_тек_дир"),
        QStringLiteral("Сохранить_график_в_файл"),
        QStringLiteral("Изменить_текст"),
        QStringLiteral("Соответствие_таблиц"),
        QStringLiteral("Восстановить_масштаб_графика"),
        QStringLiteral("Прокрутить_график_по_горизонт"),
        QStringLiteral("Прокрутить_график_по_вертикали"),
        QStringLiteral("Изменить_масштаб_графика"),
        QStringLiteral("Файл_в_график_с_врем_приз_и_врем_директ"),
        QStringLiteral("Файл_в_график_за_сегодня"),
        QStringLiteral("Проиграть_звук"),
        QStringLiteral("Записать_OPC"),
        QStringLiteral("Записать_ModBus"),
        QStringLiteral("SetNewIntProp"),
        QStringLiteral("Масштаб"),
        QStringLiteral("SetNewStringProp"),
        QStringLiteral("Отобразить_журнал"),
        QStringLiteral("Записать_значение_в_переменную"),
        QStringLiteral("Fullscreen"),
        QStringLiteral("Всегда"),
        QStringLiteral("всегда"),
        QStringLiteral("Value"),
        QStringLiteral("value"),
        QStringLiteral("Текущая_переменная"),
        QStringLiteral("текущая_переменная"),
        QStringLiteral("Value_Old"),
        QStringLiteral("value_old"),
        QStringLiteral("Тек_пер_стар_зн-е"),
        QStringLiteral("тек_пер_стар_зн-е"),
        QStringLiteral("Del0"),
        QStringLiteral("Запустить_программу"),
        QStringLiteral("Записать_значения"),
        QStringLiteral("Goto"),
    };
    return list;
}

QString scriptLineProblem(QStringView line) {
    const QStringView t = line.trimmed();
    // A blank line, a lone double quote or a line starting with // never has a problem.
    if (t.isEmpty() || t == u"\"" || t.startsWith(u"//")) return {};
    const ScriptLine p = parseScriptLine(line);
    // A line that parses to nothing, such as "(" alone, has no problem either.
    if (p.command.isEmpty() && p.args.isEmpty()) return {};
    const CommandInfo c = lookupCommand(p.command);
    // The name is judged first, so an unknown word without "(" is reported as unknown rather than
    // as missing "(".
    if (c.command == ScriptCommand::None) return QStringLiteral("unknown command \"%1\"").arg(p.command);
    if (!line.contains(u'(')) return QStringLiteral("no \"(\" after %1").arg(p.command);
    // Example: Масштаб needs 2 arguments. Масштаб("Всегда") parses to one argument, which yields
    // "Масштаб needs 2 arguments, has 1".
    if (p.args.size() < c.minArgs)
        return QStringLiteral("%1 needs %2 arguments, has %3")
            .arg(p.command)
            .arg(c.minArgs)
            .arg(p.args.size());
    return {};
}

} // namespace kordan
