#pragma once
// The script interpreter: runs the scripts of variables and drawn elements,
// of scheme objects, of timers and of the start of run mode, one line after
// another, each line a command whose first argument is its condition.
//
// Every top-level run (a change, a click, a tick, the start of run mode)
// has a budget of lines, shared with every run it sets off through writes;
// past it the run stops with one log line and the engine goes on. An error
// inside a command ends the script it was raised in, with one log line.
#include "engine/services.h"
#include "scripts/scriptline.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kordan {

class Engine;

class ScriptInterpreter : public ScriptRunner {
public:
    static constexpr int kDefaultLineBudget = 100000;

    explicit ScriptInterpreter(Engine& ws);
    ~ScriptInterpreter() override;

    // A variable's or drawn element's script, run by value propagation.
    void runScript(const QString& commaText, const QString& newValue) override;
    void runScriptFrom(const QString& source, const QString& commaText, const QString& newValue) override {
        RunScript(commaText, newValue, source);
    }
    void runScriptLine(const QString& line, const QString& newValue, const QString& source) override {
        RunScriptLine(line, newValue, source);
    }
    void selectDatePicker(const QString& name) override { Cur_Date_Picker = name; }

    // A script in comma text; source names it in log lines ("timer T").
    void RunScript(const QString& commaText, const QString& value, const QString& source = QString());
    // One line (the click handling calls this for each line of an object script).
    void RunScriptLine(const QString& line, const QString& value, const QString& source = QString());
    // Plain lines as one run (an object's script).
    void RunLines(const QStringList& lines, const QString& value, const QString& source = QString());
    // The command itself: the condition, then the command of that exact name.
    void ExecuteCommand(const QString& name, const QStringList& args, const QString& value);

    void setLineBudget(int lines) { budget_ = lines > 0 ? lines : 1; }
    int lineBudget() const { return budget_; }

    // The components of the open schemes (the scheme layer sets them).
    void setComponents(ScriptComponents* c) { components_ = c; }
    ScriptComponents* components() const { return components_; }

    // Cur_Date_Picker: the date picker clicked last, by its component name
    // (empty while none was clicked). Commands that show a stored day read it.
    QString Cur_Date_Picker;
    // The day the selected date picker shows; invalid while none is selected.
    QDate selectedDay() const;

    // The name list of the editors: every variable, then the names of the
    // open schemes' drawn elements and script-visible components.
    QStringList buildNameList() const;

    // --- the desktop's part (unset headless: the command logs once and does nothing)
    std::function<void()> fullscreen;
    std::function<void(int percent)> zoomChanged; // the main window's zoom box text
    std::function<void()> gotoDialog;
    // Plays a found sound file; unset: the built-in player.
    std::function<void(const QString& path)> playSound;

    // The file a sound name stands for: itself, in the program folder, or in
    // its "Sounds" folder; empty when none exists.
    static QString findSoundFile(const QString& name, const QString& programFolder);

    // Parsed scripts and lines are kept per text; how many are kept.
    int cachedTexts() const { return int(scripts_.size() + lines_.size()); }

private:
    struct Parsed {
        ScriptLine line;
        CommandInfo info;
    };
    using ParsedScript = std::vector<Parsed>;
    struct RunScope;

    std::shared_ptr<const ParsedScript> parsedScript(const QString& commaText);
    std::shared_ptr<const Parsed> parsedLine(const QString& line);
    // False once the run's budget is spent (the line is not run).
    bool takeLine();
    void runParsed(const Parsed& p, const QString& value);
    void runSafely(const QString& source, const std::function<void()>& body);
    bool conditionPasses(const QString& condition);
    double evaluate(const QString& expression);
    void perform(ScriptCommand c, const QStringList& a, const QString& value);
    void absent(const QString& command);
    SchemeObject* find(const QString& name, ComponentKind kind) const;
    void changed(SchemeObject& o);
    void message(const QString& text);

    void writeVariable(const QStringList& a);
    void setProperty(const QStringList& a, bool integer);
    void changeText(const QStringList& a, const QString& value);
    void scale(const QStringList& a);
    void startProgram(const QStringList& a);
    void randomArrays();
    void arrayToTable(const QStringList& a);
    void writeValuesFile(const QStringList& a);
    void writeOpc(const QStringList& a);
    void writeModbus(const QStringList& a);
    void playSoundCommand(const QStringList& a);
    void switchingToSql(const QStringList& a);
    void chartCommand(ScriptCommand c, const QStringList& a);
    void archiveCommand(ScriptCommand c, const QStringList& a, const QString& value);
    void excelCommand(ScriptCommand c, const QStringList& a);

    Engine& ws_;
    ScriptComponents* components_ = nullptr;
    int budget_ = kDefaultLineBudget;
    int depth_ = 0;
    int linesLeft_ = 0;
    bool spent_ = false;
    QString topSource_;
    QSet<QString> absentLogged_;
    QHash<QString, std::shared_ptr<const ParsedScript>> scripts_;
    QHash<QString, std::shared_ptr<const Parsed>> lines_;
};

} // namespace kordan
