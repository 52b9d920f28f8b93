/*
 * Runs scripts one line at a time. Each entry point opens a RunScope, takes parsed lines from a
 * cache keyed by text, and runs them inside runSafely, so an exception ends only that script and
 * becomes one log line. For each line, a budget line is taken first, then its first argument is
 * evaluated as a condition, then perform hands the command to a handler that reads its own
 * arguments from a[1] on. Runs set off while another is active share depth_, linesLeft_ and
 * spent_, so one budget covers the outermost run and everything it triggers. Handlers reach
 * services through the engine and log a missing service once per command name.
 */
#include "scripts/interpreter.h"

#include "common/clock.h"
#include "common/commatext.h"
#include "common/datetime.h"
#include "common/numbers.h"
#include "common/textfile.h"
#include "engine/engine.h"
#include "model/schemes/schemeobject.h"
#include "scripts/soundplayer.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>
#include <cmath>
#include <exception>

namespace kordan {

namespace {

// Caches of parsed texts are dropped whole when they grow past this (texts
// built at run time must not make them grow without end).
constexpr int kCacheLimit = 20000;

// A failure of a command that ends its script, with the text for the log.
struct CommandFailed : std::runtime_error {
    explicit CommandFailed(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// These are the four spellings that stand for the script's current value rather than a name;
// changeText and the journal command test a[2] with it.
bool isValueName(const QString& n) {
    return n == u"Value" || n == u"value" || n == u"Текущая_переменная" || n == u"текущая_переменная";
}

} // namespace

// Opens a run: the outermost one starts the budget afresh and names the source.
struct ScriptInterpreter::RunScope {
    ScriptInterpreter& in;
    RunScope(ScriptInterpreter& i, const QString& source) : in(i) {
        // Only the outermost scope (depth_ 0 before the increment) resets the budget, so a run set
        // off from inside a script keeps counting down the same linesLeft_ and cannot restart it.
        if (in.depth_++ == 0) {
            in.linesLeft_ = in.budget_;
            in.spent_ = false;
            in.topSource_ = source;
        }
    }
    // Decremented on every exit path, so depth_ returns to 0 after the outermost run and the next
    // top-level run starts with a fresh budget.
    ~RunScope() { --in.depth_; }
};

ScriptInterpreter::ScriptInterpreter(Engine& ws) : ws_(ws) {}
ScriptInterpreter::~ScriptInterpreter() = default;

// ------------------------------------------------------------------ runs

void ScriptInterpreter::runScript(const QString& commaText, const QString& newValue) {
    // The source names the variable being processed, taken from the script context, for this run's
    // log lines.
    RunScript(commaText, newValue, QStringLiteral("variable ") + ws_.scriptContext().Cur_Perem);
}

std::shared_ptr<const ScriptInterpreter::ParsedScript>
ScriptInterpreter::parsedScript(const QString& commaText) {
    // A hit on the whole comma text returns the shared parse without reparsing.
    auto it = scripts_.constFind(commaText);
    if (it != scripts_.cend()) return *it;
    auto p = std::make_shared<ParsedScript>();
    for (const QString& line : fromCommaText(commaText)) {
        // Each line is parsed and its command looked up once, so running a cached script does no
        // name lookups.
        Parsed e{parseScriptLine(line), {}};
        e.info = lookupCommand(e.line.command);
        p->push_back(std::move(e));
    }
    // The cache is cleared whole before the insert, never trimmed; scripts already handed out stay
    // alive through their shared_ptr.
    if (scripts_.size() >= kCacheLimit) scripts_.clear();
    scripts_.insert(commaText, p);
    return p;
}

std::shared_ptr<const ScriptInterpreter::Parsed> ScriptInterpreter::parsedLine(const QString& line) {
    auto it = lines_.constFind(line);
    if (it != lines_.cend()) return *it;
    auto p = std::make_shared<Parsed>(Parsed{parseScriptLine(line), {}});
    p->info = lookupCommand(p->line.command);
    if (lines_.size() >= kCacheLimit) lines_.clear();
    lines_.insert(line, p);
    return p;
}

bool ScriptInterpreter::takeLine() {
    // Once the budget is spent, every later line of this top-level run, in nested runs too, is
    // refused without another log line.
    if (spent_) return false;
    // Example: with a budget of 3, the first three calls leave linesLeft_ at 2, 1 and 0 and return
    // true; the fourth makes it -1, marks the run spent and logs once.
    if (--linesLeft_ >= 0) return true;
    spent_ = true;
    ws_.log(QStringLiteral("script run of %1 stopped: more than %2 lines").arg(topSource_).arg(budget_));
    return false;
}

void ScriptInterpreter::runSafely(const QString& source, const std::function<void()>& body) {
    // An error ends the script it was raised in; the run that set this script
    // off (and the engine) go on.
    try {
        body();
    } catch (const EvalError& e) {
        // EvalError carries its user-visible text; other exceptions, such as CommandFailed, give
        // their what() text.
        ws_.log(QStringLiteral("script error in %1: %2").arg(source, e.text));
    } catch (const std::exception& e) {
        ws_.log(QStringLiteral("script error in %1: %2").arg(source, QString::fromUtf8(e.what())));
    } catch (...) {
        ws_.log(QStringLiteral("script error in %1").arg(source));
    }
}

void ScriptInterpreter::RunScript(const QString& commaText, const QString& value, const QString& source) {
    RunScope scope(*this, source);
    // Held as a shared_ptr, so the lines stay valid even if a command run below clears scripts_.
    const auto script = parsedScript(commaText);
    runSafely(source, [&] {
        for (const Parsed& p : *script) {
            // The budget is checked before each line, so a spent budget also stops the rest of
            // this script.
            if (!takeLine()) return;
            runParsed(p, value);
        }
    });
}

void ScriptInterpreter::RunLines(const QStringList& lines, const QString& value, const QString& source) {
    RunScope scope(*this, source);
    runSafely(source, [&] {
        for (const QString& line : lines) {
            if (!takeLine()) return;
            // Each line is looked up in the line cache on its own; the list as a whole is not
            // cached.
            const auto p = parsedLine(line);
            runParsed(*p, value);
        }
    });
}

void ScriptInterpreter::RunScriptLine(const QString& line, const QString& value, const QString& source) {
    RunScope scope(*this, source);
    runSafely(source, [&] {
        // A single line still costs one line of the budget, so clicks handled line by line count
        // against it.
        if (!takeLine()) return;
        const auto p = parsedLine(line);
        runParsed(*p, value);
    });
}

void ScriptInterpreter::runParsed(const Parsed& p, const QString& value) {
    const QStringList& a = p.line.args;
    // a[0] is the condition; a line with no arguments does nothing.
    if (a.isEmpty()) return;
    // The condition is evaluated before the command is checked, so a line with an unknown command
    // or too few arguments still evaluates its condition and can throw from it.
    if (!conditionPasses(a[0])) return;
    // A line with fewer arguments than the command's minArgs is skipped without a log line.
    if (p.info.command == ScriptCommand::None || a.size() < p.info.minArgs) return;
    perform(p.info.command, a, value);
}

void ScriptInterpreter::ExecuteCommand(const QString& name, const QStringList& args, const QString& value) {
    // Same order as runParsed, but with no budget, cache or runSafely, so exceptions from the
    // condition or the command reach the caller.
    if (args.isEmpty()) return;
    if (!conditionPasses(args[0])) return;
    const CommandInfo c = lookupCommand(name);
    if (c.command == ScriptCommand::None || args.size() < c.minArgs) return;
    perform(c.command, args, value);
}

bool ScriptInterpreter::conditionPasses(const QString& condition) {
    // Only a result whose decimal text is exactly "1" passes; an unknown name
    // counts as 0 (the error flag is not looked at).
    const double r = evaluate(condition);
    // Checks run in order: exactly 1 passes; NaN or any result at least 1e-9 away fails; a result
    // within 1e-9 passes only if floatToStr renders it as "1".
    if (r == 1.0) return true;
    if (!(std::fabs(r - 1.0) < 1e-9)) return false;
    return floatToStr(r) == u"1";
}

double ScriptInterpreter::evaluate(const QString& expression) {
    Evaluator& ev = ws_.evaluator();
    // Cleared before each evaluation so setProperty can read it afterwards for this expression
    // alone; x, y and z are all 0.
    ev.Eval_Error = 0;
    return ev.evaluate(expression, 0, 0, 0);
}

// ------------------------------------------------------------------ helpers

void ScriptInterpreter::absent(const QString& command) {
    // The log line appears once per command name for the life of the interpreter; later calls are
    // silent.
    if (absentLogged_.contains(command)) return;
    absentLogged_.insert(command);
    ws_.log(QStringLiteral("script command %1: not available here, skipped").arg(command));
}

SchemeObject* ScriptInterpreter::find(const QString& name, ComponentKind kind) const {
    // With no components set, every lookup fails, and commands that need an object do nothing or
    // show their not-found message.
    return components_ ? components_->findComponent(name, kind) : nullptr;
}

void ScriptInterpreter::changed(SchemeObject& o) {
    if (components_) components_->componentChanged(o);
}

void ScriptInterpreter::message(const QString& text) {
    ws_.prompts().message(text);
}

QDate ScriptInterpreter::selectedDay() const {
    // If no picker was clicked, or the picker is not found, the result is an invalid date, which
    // the day commands treat as nothing to do; a picker without a decodable Date gives today's
    // date by the clock.
    if (Cur_Date_Picker.isEmpty()) return {};
    const SchemeObject* o = find(Cur_Date_Picker, ComponentKind::DatePicker);
    if (!o) return {};
    QDate d;
    QTime t;
    if (!o->has(u"Date") || !decodeWindowsDate(o->real(u"Date"), &d, &t))
        return Clock::instance().now().date();
    return d;
}

QStringList ScriptInterpreter::buildNameList() const {
    QStringList names;
    const VariableTable& t = ws_.vars();
    // Variables are numbered from 1 to PeremCount.
    for (int i = 1; i <= t.PeremCount(); ++i)
        names << t.perem(i).Perem;
    if (components_) names << components_->editorNames();
    return names;
}

QString ScriptInterpreter::findSoundFile(const QString& name, const QString& programFolder) {
    return kordan::findSoundFile(name, programFolder);
}

// ------------------------------------------------------------------ commands

void ScriptInterpreter::perform(ScriptCommand c, const QStringList& a, const QString& value) {
    using C = ScriptCommand;
    // Each case reads its own arguments; a[0], the condition, has already been checked.
    switch (c) {
    case C::None:
        return;
    case C::ShowMessage:
        message(a[1]);
        return;
    case C::GoToScheme:
        ws_.GoToScheme(a[1]);
        return;
    case C::GotoDialog:
        if (gotoDialog)
            gotoDialog();
        else
            absent(QStringLiteral("Goto"));
        return;
    case C::ShowSlaveValues:
        if (ws_.services().slaveViews)
            ws_.services().slaveViews->showSubstitution();
        else
            absent(QStringLiteral("Show_IEC_MB_Slave"));
        return;
    case C::ChangeText:
        changeText(a, value);
        return;
    case C::WriteVariable:
        writeVariable(a);
        return;
    case C::SetIntProperty:
        setProperty(a, true);
        return;
    case C::SetStringProperty:
        setProperty(a, false);
        return;
    case C::Fullscreen:
        if (fullscreen)
            fullscreen();
        else
            absent(QStringLiteral("Fullscreen"));
        return;
    case C::Scale:
        scale(a);
        return;
    case C::PlaySound:
        playSoundCommand(a);
        return;
    case C::StartProgram:
        startProgram(a);
        return;
    case C::RandomArrays:
        randomArrays();
        return;
    case C::ArrayToTable:
        arrayToTable(a);
        return;
    case C::WriteValuesFile:
        writeValuesFile(a);
        return;
    case C::WriteOpc:
        writeOpc(a);
        return;
    case C::WriteModbus:
        writeModbus(a);
        return;
    case C::GridToExcel2:
        return; // recognised; it has no behaviour of its own
    case C::GridToExcel:
    case C::GridToExcelSlow:
    case C::GridToExcelRemote:
    case C::ReportToExcel:
        excelCommand(c, a);
        return;
    case C::ChartAddPoint:
    case C::ChartClear:
    case C::ChartSaveMetafile:
    case C::ChartSaveBitmap:
    case C::ChartSaveAs:
    case C::ChartUndoZoom:
    case C::ChartScrollH:
    case C::ChartScrollV:
    case C::ChartZoom:
    case C::ChartDeleteOldest:
        chartCommand(c, a);
        return;
    case C::FreeArchive:
    case C::DatedArchive:
    case C::DayFolderArchive:
    case C::SaveCsv:
    case C::DatabaseExport:
    case C::ArrayToDatabase:
    case C::DayArchiveToGrid:
    case C::NameCorrespondence:
    case C::SwitchingToSql:
    case C::DayArchiveToChart:
    case C::TodayArchiveToChart:
    case C::JournalValue:
    case C::JournalMessage:
    case C::ShowJournal:
        archiveCommand(c, a, value);
        return;
    }
}

void ScriptInterpreter::writeVariable(const QStringList& a) {
    double r = evaluate(a[2]);
    // The value is round-tripped through floatToStr so the stored number is exactly what its text
    // says; if the text does not parse back, r keeps its value.
    r = strToFloatDef(floatToStr(r), r);
    QString text;
    if (a.size() < 4) {
        text = floatToStr(r);
    } else {
        const auto d = parseFloat(a[3]);
        // A missing, unparseable or non-finite count gives 2 decimals; otherwise the count is
        // truncated, then clamped to 0..18, so "3.7" gives 3 and "-1" gives 0.
        int decimals = d && std::isfinite(*d) ? int(*d) : 2;
        decimals = std::clamp(decimals, 0, 18);
        text = formatFixed(r, decimals);
    }
    // A found variable gets its table text first, then WriteValue with the same text.
    if (const int i = ws_.vars().FindPerem(a[1]); i > 0) {
        ws_.vars().perem(i).Value = text;
        ws_.WriteValue(a[1], text);
        return;
    }
    // A drawn element: "0"/"False" and "1"/"-1"/"True" set its state, other
    // texts leave it; the element then reports its state.
    ws_.WriteValue(a[1], text);
}

void ScriptInterpreter::setProperty(const QStringList& a, bool integer) {
    // Any component kind is searched; a missing one shows a message and nothing changes.
    SchemeObject* o = find(a[1], ComponentKind::Any);
    if (!o) {
        message(QStringLiteral("Нет такого объекта с именем: ") + a[1]);
        return;
    }
    qint64 n = 0;
    // Only the integer form evaluates a[3]; the string form uses a[3] as written.
    if (integer) {
        double r = 0;
        bool failed = false;
        try {
            r = evaluate(a[3]);
        } catch (const EvalError&) {
            failed = true;
        }
        // The bound keeps r below 2^53, where every whole double is exact, so llround fits qint64;
        // a throw, a lookup error or NaN all give the same message.
        if (failed || ws_.evaluator().Eval_Error != 0 || !std::isfinite(r) || std::fabs(r) > 9.0e15) {
            message(QStringLiteral("Неправильно задано новое свойство: ") + a[3]);
            return;
        }
        // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        n = qint64(std::llround(r));
    }
    const QString& prop = a[2];
    std::optional<PropValue> current;
    // The stored value decides the kind; a property that is not stored falls back to its default,
    // and one with neither gets the failure message.
    if (const PropValue* v = o->value(prop))
        current = *v;
    else
        current = o->defaultValue(prop);
    bool done = false;
    if (current) {
        // The current kind picks the setter: Integer takes n; an Ident reading True or False takes
        // n != 0; an Ident whose property name contains Color takes n cut to 32 bits; in string
        // mode a String takes the raw text.
        if (integer && current->kind == PropValue::Kind::Integer) {
            o->setInteger(prop, n);
            done = true;
        } else if (integer && current->kind == PropValue::Kind::Ident &&
                   (current->text.compare(u"True", Qt::CaseInsensitive) == 0 ||
                    current->text.compare(u"False", Qt::CaseInsensitive) == 0)) {
            o->setBoolean(prop, n != 0);
            done = true;
        } else if (integer && current->kind == PropValue::Kind::Ident &&
                   prop.contains(u"Color", Qt::CaseInsensitive)) {
            o->setColor(prop, qint32(n)); // a colour is a number, whatever name it was stored under
            done = true;
        } else if (!integer && current->kind == PropValue::Kind::String) {
            o->setString(prop, a[3]);
            done = true;
        }
    }
    if (!done) {
        message(QStringLiteral("Не удалось установить новое свойство в компонент ") + a[1]);
        return;
    }
    // The component is reported changed only after a property was actually set.
    changed(*o);
}

void ScriptInterpreter::changeText(const QStringList& a, const QString& value) {
    SchemeObject* o = find(a[1], ComponentKind::StaticText);
    if (!o) return;
    // A Value name gives the script's current value; any other name gives the text FindValue
    // resolves, which is empty when the name is not a variable.
    o->setCaption(isValueName(a[2]) ? value : ws_.evaluator().FindValue(a[2]).ValueText);
    changed(*o);
}

void ScriptInterpreter::scale(const QStringList& a) {
    const auto v = parseFloat(a[1]);
    // Only a whole number below a million in size is used; anything else, such as "12.5" or plain
    // text, falls back to 100 %.
    const int percent = v && *v == std::trunc(*v) && std::fabs(*v) < 1e6 ? int(*v) : 100;
    // Below 1 % the objects would collapse to nothing, for good.
    if (percent < 1) {
        ws_.log(QStringLiteral("Масштаб %1 ignored: below 1 %").arg(a[1]));
        return;
    }
    if (components_) components_->scaleSchemes(percent);
    if (zoomChanged) zoomChanged(percent);
}

void ScriptInterpreter::playSoundCommand(const QStringList& a) {
    const QString path = findSoundFile(a[1], ws_.settings().programFolder);
    if (path.isEmpty()) return; // a missing file is ignored
    // The callback takes precedence over the built-in player; with neither, the sound is not
    // played.
    if (playSound)
        playSound(path);
    else if (SoundPlayer* player = ws_.services().sound)
        player->play(path);
}

void ScriptInterpreter::startProgram(const QStringList& a) {
    QString file = a[1];
    file.replace(u'\\', u'/');
    // Tested on the original text: a second character of ':' (a drive letter) or '\' (a path
    // starting with two backslashes) marks the path as rooted.
    const bool drive = file.size() > 2 && (a[1][1] == u':' || a[1][1] == u'\\');
    // Texts of two characters or fewer are never joined to the program folder.
    if (file.size() > 2 && !drive && !QDir::isAbsolutePath(file))
        file = QDir(ws_.settings().programFolder).filePath(file);
    const QFileInfo fi(file);
    if (!fi.isFile()) {
        message(QStringLiteral("Не найден файл ") + a[1]);
        return;
    }
    // A program is started with its parameters as words, never through a
    // shell; any other file opens in its default application.
    if (fi.isExecutable()) {
        const QStringList params = a[2].isEmpty() ? QStringList() : QProcess::splitCommand(a[2]);
        // The working folder is the file's own folder; a failed start throws CommandFailed, which
        // runSafely logs and which ends the script.
        if (!QProcess::startDetached(fi.absoluteFilePath(), params, fi.absolutePath()))
            throw CommandFailed(QStringLiteral("cannot start ") + fi.absoluteFilePath());
    } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()))) {
        throw CommandFailed(QStringLiteral("cannot open ") + fi.absoluteFilePath());
    }
}

void ScriptInterpreter::randomArrays() {
    VariableTable& t = ws_.vars();
    // Arrays and their values are numbered from 1.
    for (int k = 1; k <= t.ArrayCount(); ++k) {
        T_arrays& arr = t.array(k);
        const int n = std::clamp(arr.Arr_Length, 0, T_arrays::kMaxLength);
        for (int i = 1; i <= n; ++i) {
            // bounded(20) gives 0..19, so every value lands in 50..69, and each flag is reset to
            // 0.
            arr.Arr_Values[size_t(i)] = 50 + QRandomGenerator::global()->bounded(20);
            arr.Arr_Flags[size_t(i)] = 0;
        }
    }
}

void ScriptInterpreter::arrayToTable(const QStringList& a) {
    SchemeObject* grid = find(a[1], ComponentKind::StringGrid);
    if (!grid) {
        message(QStringLiteral("Нет такой таблицы"));
        return;
    }
    const int col = strToIntDef(a[3], 0);
    const int k = ws_.vars().FindArray(a[2]);
    // A column of 0, a column that is not a number, or an unknown array leaves the grid unchanged
    // and unreported.
    if (col <= 0 || k <= 0) return;
    const T_arrays& arr = ws_.vars().array(k);
    // Row 0 of the column gets the caption, or the array name when it has none; column 0 gets the
    // row numbers, counted from 1, and the values are written with two decimals.
    grid->setCell(col, 0, arr.Arr_Caption.isEmpty() ? arr.Arr_Name : arr.Arr_Caption);
    const int n = std::clamp(arr.Arr_Length, 0, T_arrays::kMaxLength);
    for (int i = 1; i <= n; ++i) {
        grid->setCell(0, i, QString::number(i));
        grid->setCell(col, i, formatFixed(arr.Arr_Values[size_t(i)], 2));
    }
    changed(*grid);
}

void ScriptInterpreter::writeValuesFile(const QStringList& a) {
    QStringList lines;
    for (int i = 2; i < a.size(); ++i)
        lines << a[i] + u'=' + ws_.evaluator().FindValue(a[i]).ValueText;
    QString path = a[1];
    path.replace(u'\\', u'/');
    // Relative paths resolve against the program folder.
    if (QDir::isRelativePath(path)) path = QDir(ws_.settings().programFolder).filePath(path);
    // Written beside and put in place whole: a failure keeps the old file.
    QString error;
    if (!writeTextLines(path, lines, &error))
        throw CommandFailed(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + error);
}

void ScriptInterpreter::writeOpc(const QStringList& a) {
    // Nothing is written when control is not allowed; this check comes before the value is
    // evaluated.
    if (!ws_.CheckControlAllowed(true)) return;
    // The value is evaluated before the service is checked, so an expression error still ends the
    // script when no OPC writer exists.
    const QString text = floatToStr(evaluate(a[2]));
    OpcWriter* opc = ws_.services().opc;
    if (!opc) {
        absent(QStringLiteral("Записать_OPC"));
        return;
    }
    SchemeSet& schemes = ws_.project().openSchemes;
    // One write goes out for each matching used element of source type 14 in each open scheme, and
    // for each OPC-slot variable of that name, so a name found in several places is written
    // several times.
    for (int s = 0; s < schemes.count(); ++s)
        for (const DrawnElement& e : schemes.scheme(s).elements)
            if (e.used && e.sourceType == 14 && e.name == a[1]) opc->writeOPC(a[1], text);
    VariableTable& t = ws_.vars();
    for (int i = 1; i <= t.PeremCount(); ++i)
        if (t.perem(i).slot == Slot_OPC && t.perem(i).Perem == a[1]) opc->writeOPC(a[1], text);
}

void ScriptInterpreter::writeModbus(const QStringList& a) {
    if (!ws_.CheckControlAllowed(true)) return;
    const QString text = floatToStr(evaluate(a[2]));
    QString sent;
    // True and False map to 1 and 0; any other text is sent only if it parses as a number,
    // otherwise nothing is queued.
    if (text == u"True")
        sent = QStringLiteral("1");
    else if (text == u"False")
        sent = QStringLiteral("0");
    else if (parseFloat(text))
        sent = text;
    else
        return;
    ModbusWriteQueue* q = ws_.services().modbus;
    if (!q) {
        absent(QStringLiteral("Записать_ModBus"));
        return;
    }
    VariableTable& t = ws_.vars();
    for (int i = 1; i <= t.PeremCount(); ++i)
        if (t.perem(i).slot == Slot_ModbusMaster && t.perem(i).Perem == a[1]) q->QueueModbusWrite(i, sent);
}

void ScriptInterpreter::excelCommand(ScriptCommand c, const QStringList& a) {
    ExcelService* x = ws_.services().excel;
    // The command's own name is used only for the one-time absence log line.
    const QString name = c == ScriptCommand::ReportToExcel ? QStringLiteral("Report_To_Excel")
                         : c == ScriptCommand::GridToExcelSlow ? QStringLiteral("Таблицу_в_Excel_медленно")
                         : c == ScriptCommand::GridToExcelRemote
                             ? QStringLiteral("Таблицу_в_Excel_на_другом_компьютере")
                             : QStringLiteral("Таблицу_в_Excel");
    if (!x) {
        absent(name);
        return;
    }
    if (c == ScriptCommand::ReportToExcel) {
        x->reportToExcel(a[1]);
        return;
    }
    // The grid is null when no such component exists; the service also receives the name.
    SchemeObject* grid = find(a[1], ComponentKind::StringGrid);
    const auto how = c == ScriptCommand::GridToExcelSlow     ? ExcelService::Transfer::CellByCell
                     : c == ScriptCommand::GridToExcelRemote ? ExcelService::Transfer::OtherComputer
                                                             : ExcelService::Transfer::Block;
    // a[3] and a[4] become 0 when they are not numbers; a.value(5) is empty when there is no sixth
    // argument.
    x->gridToExcel(grid, a[1], a[2], strToIntDef(a[3], 0), strToIntDef(a[4], 0), how, a.value(5));
}

void ScriptInterpreter::chartCommand(ScriptCommand c, const QStringList& a) {
    using C = ScriptCommand;
    static const QHash<int, QString> names = {
        {int(C::ChartAddPoint), QStringLiteral("Добавить_в_график_точку")},
        {int(C::ChartClear), QStringLiteral("Очистить_график")},
        {int(C::ChartSaveMetafile), QStringLiteral("Сохранить_график_в_рис_EMF")},
        {int(C::ChartSaveBitmap), QStringLiteral("Сохранить_график_в_рис_BMP_тек_дир")},
        {int(C::ChartSaveAs), QStringLiteral("Сохранить_график_в_файл")},
        {int(C::ChartUndoZoom), QStringLiteral("Восстановить_масштаб_графика")},
        {int(C::ChartScrollH), QStringLiteral("Прокрутить_график_по_горизонт")},
        {int(C::ChartScrollV), QStringLiteral("Прокрутить_график_по_вертикали")},
        {int(C::ChartZoom), QStringLiteral("Изменить_масштаб_графика")},
        {int(C::ChartDeleteOldest), QStringLiteral("Del0")},
    };
    ChartService* ch = ws_.services().charts;
    if (!ch) {
        absent(names.value(int(c)));
        return;
    }
    // Save-as with an empty object name shows a message; for the other commands a chart that
    // cannot be found is skipped silently.
    if (c == C::ChartSaveAs && a[1].isEmpty()) {
        message(QStringLiteral("Не найден объект ") + a[1]);
        return;
    }
    SchemeObject* chart = find(a[1], ComponentKind::Chart);
    if (!chart) return;
    switch (c) {
    case C::ChartAddPoint: {
        const double v = evaluate(a[3]);
        const QString label = formatDateTime(a[4], Clock::instance().now());
        // The series number defaults to -1 when a[2] is not a number; the label is the current
        // time formatted with a[4].
        ch->addPoint(*chart, strToIntDef(a[2], -1), v, label);
        break;
    }
    case C::ChartClear:
        ch->clear(*chart);
        break;
    case C::ChartSaveMetafile:
        ch->saveMetafile(*chart, a[2]);
        break;
    case C::ChartSaveBitmap:
        ch->saveBitmap(*chart, a[2]);
        break;
    case C::ChartSaveAs:
        ch->saveAs(*chart);
        break;
    case C::ChartUndoZoom:
        ch->undoZoom(*chart);
        break;
    case C::ChartScrollH:
    case C::ChartScrollV:
        // One handler serves both directions; true means horizontal.
        ch->scroll(*chart, c == C::ChartScrollH, strToIntDef(a[2], 0));
        break;
    case C::ChartZoom:
        ch->zoom(*chart, strToIntDef(a[2], 0));
        break;
    case C::ChartDeleteOldest:
        ch->deleteOldest(*chart);
        break;
    default:
        break;
    }
}

void ScriptInterpreter::archiveCommand(ScriptCommand c, const QStringList& a, const QString& value) {
    using C = ScriptCommand;
    ArchiveService* ar = ws_.services().archive;
    // rest(2) is every argument from a[2] on, the values after the target name.
    const auto rest = [&a](int from) { return a.mid(from); };
    if (!ar) {
        static const QHash<int, QString> names = {
            {int(C::FreeArchive), QStringLiteral("Архивировать_в_файл_csv")},
            {int(C::DatedArchive), QStringLiteral("Архивировать_по_временному_признаку")},
            {int(C::DayFolderArchive), QStringLiteral("Арх-ть_по_врем_приз_с_врем_директ")},
            {int(C::SaveCsv), QStringLiteral("Save_csv")},
            {int(C::DatabaseExport), QStringLiteral("Архивировать_в_базу_данных")},
            {int(C::ArrayToDatabase), QStringLiteral("Arch_Array_To_DB")},
            {int(C::DayArchiveToGrid), QStringLiteral("Файл_в_таблицу_с_врем_приз_и_врем_директ")},
            {int(C::NameCorrespondence), QStringLiteral("Соответствие_таблиц")},
            {int(C::SwitchingToSql), QStringLiteral("TSGurnaltoSQL")},
            {int(C::DayArchiveToChart), QStringLiteral("Файл_в_график_с_врем_приз_и_врем_директ")},
            {int(C::TodayArchiveToChart), QStringLiteral("Файл_в_график_за_сегодня")},
            {int(C::JournalValue), QStringLiteral("Арх-ть_по_врем_приз_в_журнал")},
            {int(C::JournalMessage), QStringLiteral("Записать_в_журнал_сообщение")},
            {int(C::ShowJournal), QStringLiteral("Отобразить_журнал")},
        };
        absent(names.value(int(c)));
        return;
    }
    // One clock reading serves every time stamp of this command.
    const QDateTime now = Clock::instance().now();
    switch (c) {
    case C::FreeArchive:
        ar->appendFreeArchive(a[1], rest(2));
        break;
    case C::DatedArchive:
        ar->appendDatedArchive(a[1], rest(2));
        break;
    case C::DayFolderArchive:
        ar->appendDayFolderArchive(a[1], rest(2));
        break;
    case C::SaveCsv:
        // Runs only in run mode and while CSV archiving is allowed; otherwise the command does
        // nothing.
        if (ws_.isRunMode() && ws_.csvArchivingAllowed) ar->appendCsvSnapshot(a[1], rest(2));
        break;
    case C::DatabaseExport:
        ar->exportToDatabase(a[1], rest(2));
        break;
    case C::ArrayToDatabase:
        ar->exportArrayToDatabase(a[1]);
        break;
    case C::DayArchiveToGrid: {
        // The day commands need a clicked date picker; with none, selectedDay is invalid and
        // nothing happens.
        const QDate day = selectedDay();
        if (day.isValid()) ar->dayArchiveToGrid(find(a[1], ComponentKind::StringGrid), a[1], a[2], day);
        break;
    }
    case C::NameCorrespondence:
        if (!a[2].isEmpty()) ar->writeNameCorrespondence(a[1], a[2]);
        break;
    case C::SwitchingToSql:
        switchingToSql(a);
        break;
    case C::DayArchiveToChart: {
        const QDate day = selectedDay();
        if (day.isValid()) ar->dayArchiveToChart(find(a[1], ComponentKind::Chart), a[1], a[2], day, false);
        break;
    }
    case C::TodayArchiveToChart:
        // Uses today's date from the clock with the last flag true, unlike the picker-driven
        // variant.
        ar->dayArchiveToChart(find(a[1], ComponentKind::Chart), a[1], a[2], now.date(), true);
        break;
    case C::JournalValue: {
        // A Value name in a[2] stands for the name of the variable being processed; the line is
        // the time, two spaces, the name, two spaces, then the value.
        const QString name = isValueName(a[2]) ? ws_.scriptContext().Cur_Perem : a[2];
        ar->appendJournalLine(a[1], formatDateTime(a[3], now) + QStringLiteral("  ") + name +
                                        QStringLiteral("  ") + value);
        break;
    }
    case C::JournalMessage:
        // The journal gets the full line, plus the message cut to 80 characters and a fifth
        // argument cut to 32, which is empty when absent.
        ar->journalMessage(a[1], formatDateTime(a[3], now) + QStringLiteral("  ") + a[2], a[2].left(80),
                           a.value(4).left(32));
        break;
    case C::ShowJournal: {
        const QDate day = selectedDay();
        if (day.isValid()) ar->showJournal(find(a[1], ComponentKind::ListBox), a[1], a[2], day);
        break;
    }
    default:
        break;
    }
}

void ScriptInterpreter::switchingToSql(const QStringList& a) {
    // The record is written only when currentSwitching reports a change; the archive service was
    // already checked non-null by archiveCommand before it called here.
    if (const auto change = currentSwitching(ws_))
        ws_.services().archive->switchingRecord(a[1], a[3], change->index, change->name, change->action);
}

} // namespace kordan
