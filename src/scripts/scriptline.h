#pragma once
// The script language: how one line of a script is taken apart into a command
// name and its quoted arguments, the table of commands in the order they are
// compared, and the keyword list the script editors highlight and offer.
#include <QString>
#include <QStringList>
#include <vector>

namespace kordan {

// One parsed line: argument 0 is the condition.
struct ScriptLine {
    QString command;
    QStringList args;
    bool operator==(const ScriptLine&) const = default;
};

// Takes a line apart exactly as stored scripts expect (leading quote or
// apostrophe dropped, name up to a blank or "(", arguments between double
// quotes, or apostrophes when the text has no double quote, separated by
// commas; doubled quotes made single). Never fails: a malformed line loses
// arguments.
ScriptLine parseScriptLine(QStringView line);

// Every command of the table, in the order of comparison.
enum class ScriptCommand {
    None = 0,
    ShowMessage,  // Показать_сообщение
    FreeArchive,  // Архивировать_в_файл_csv, Archive_File_csv
    DatedArchive, // Архивировать_по_временному_признаку, Archive_File_Time
    DayFolderArchive,    // Арх-ть_по_врем_приз_с_врем_директ
    SaveCsv,             // Save_csv
    DatabaseExport,      // Архивировать_в_базу_данных
    ArrayToDatabase,     // Arch_Array_To_DB
    DayArchiveToGrid,    // Файл_в_таблицу_с_врем_приз_и_врем_директ
    GridToExcelSlow,     // Таблицу_в_Excel_медленно
    ChartAddPoint,       // Добавить_в_график_точку
    GoToScheme,          // Перейти_на_схему
    ShowSlaveValues,     // Show_IEC_MB_Slave
    ChartClear,          // Очистить_график
    ChartSaveMetafile,   // Сохранить_график_в_рис_EMF
    ChartSaveBitmap,     // Сохранить_график_в_рис_BMP_тек_дир
    ChartSaveAs,         // Сохранить_график_в_файл
    NameCorrespondence,  // Соответствие_таблиц
    SwitchingToSql,      // TSGurnaltoSQL
    ChangeText,          // Изменить_текст
    ChartUndoZoom,       // Восстановить_масштаб_графика
    ChartScrollH,        // Прокрутить_график_по_горизонт
    ChartScrollV,        // Прокрутить_график_по_вертикали
    ChartZoom,           // Изменить_масштаб_графика
    DayArchiveToChart,   // Файл_в_график_с_врем_приз_и_врем_директ
    TodayArchiveToChart, // Файл_в_график_за_сегодня
    JournalValue,        // Арх-ть_по_врем_приз_в_журнал
    JournalMessage,      // Записать_в_журнал_сообщение
    PlaySound,           // Проиграть_звук
    WriteOpc,            // Записать_OPC
    WriteModbus,         // Записать_ModBus
    GridToExcelRemote,   // Таблицу_в_Excel_на_другом_компьютере
    SetIntProperty,      // SetNewIntProp
    GridToExcel2,        // Таблицу_в_Excel2
    GridToExcel,         // Таблицу_в_Excel, Таблицу_в_ExcelQ
    ShowJournal,         // Отобразить_журнал
    WriteVariable,       // Записать_значение_в_переменную
    SetStringProperty,   // SetNewStringProp
    Fullscreen,          // Fullscreen
    Scale,               // Масштаб
    ChartDeleteOldest,   // Del0
    StartProgram,        // Запустить_программу
    RandomArrays,        // Записать_в_массив_случайные_данные
    ReportToExcel,       // Report_To_Excel
    ArrayToTable,        // Array_To_Table
    GotoDialog,          // Goto
    WriteValuesFile,     // Записать_значения
};

struct CommandInfo {
    ScriptCommand command = ScriptCommand::None;
    int minArgs = 0; // including the condition
};

// The command of an exact (case-sensitive) name; None for an unknown one.
CommandInfo lookupCommand(QStringView name);
// Every command name of the table (aliases included), in table order.
QStringList commandNames();

// The words the editors highlight and offer, in their order (duplicates kept).
const QStringList& keywordList();

// Why a stored line can never run ("" when it can, or is blank or a comment).
QString scriptLineProblem(QStringView line);

} // namespace kordan
