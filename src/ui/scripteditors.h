#pragma once
// The script editors: TRedScriptTX for variable, drawn-element and start-up
// scripts (a highlighting memo that offers the keywords and the names of the
// project), TRedScripts2 for the scripts of scheme objects, TRedScripttim for
// timer scripts with their interval, and TRedTimer, the list of timers.
// Lines that can never run are marked in the highlighting memos.
#include <QDialog>
#include <QPlainTextEdit>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <functional>
#include <optional>

class QCompleter;
class QListWidget;
class QSpinBox;

namespace kordan {
class Prompts;
class ScriptTimers;
} // namespace kordan

namespace kordan::ui {

// Keywords blue, comments green, quoted strings navy, numbers purple; a line
// that can never run gets a red wavy underline.
class ScriptHighlighter : public QSyntaxHighlighter {
public:
    explicit ScriptHighlighter(QTextDocument* doc);
    void setWords(const QStringList& keywords, const QStringList& names);

protected:
    void highlightBlock(const QString& text) override;

private:
    QStringList keywords_;
};

// The memo of the highlighting editors: "Courier New" 13 px; Ctrl+Space (or
// typing three letters of a word) offers the keywords and the names.
class ScriptMemo : public QPlainTextEdit {
public:
    explicit ScriptMemo(QWidget* parent = nullptr);
    void setWords(const QStringList& keywords, const QStringList& names);
    QCompleter* completer() const { return completer_; }
    ScriptHighlighter* highlighter() const { return highlighter_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString wordUnderCursor() const;
    void insertCompletion(const QString& word);
    QCompleter* completer_;
    ScriptHighlighter* highlighter_;
};

class TRedScriptTX : public QDialog {
    Q_OBJECT
public:
    explicit TRedScriptTX(QWidget* parent = nullptr);
    ScriptMemo* memo() const { return memo_; }
    void setLines(const QStringList& lines);
    QStringList lines() const;
    // A comma text edited: " " when empty; the new comma text on "OK".
    static std::optional<QString> editCommaText(QWidget* parent, const QString& commaText,
                                                const QString& caption, const QStringList& names);

private:
    ScriptMemo* memo_;
};

class TRedScripts2 : public QDialog {
    Q_OBJECT
public:
    explicit TRedScripts2(QWidget* parent = nullptr);
    ScriptMemo* memo() const { return memo_; }
    // Plain lines (an object's HelpKeyword); the new text on "OK".
    static std::optional<QString> editText(QWidget* parent, const QString& text, const QStringList& names);

protected:
    void reject() override;

private:
    ScriptMemo* memo_;
};

class TRedScripttim : public QDialog {
    Q_OBJECT
public:
    explicit TRedScripttim(QWidget* parent = nullptr);
    QPlainTextEdit* memo() const { return memo_; }
    QPlainTextEdit* words() const { return words_; }
    QSpinBox* interval() const { return interval_; }

private:
    QPlainTextEdit* memo_;
    QPlainTextEdit* words_;
    QSpinBox* interval_;
};

class TRedTimer : public QDialog {
    Q_OBJECT
public:
    TRedTimer(ScriptTimers& timers, Prompts& prompts, QWidget* parent = nullptr);
    QListWidget* list() const { return list_; }
    // Rebuilds the name list before the timer script editor opens.
    std::function<QStringList()> names;

    void addTimer();
    void deleteTimer();
    void programTimer();
    void refill();

private:
    ScriptTimers& timers_;
    Prompts& prompts_;
    QListWidget* list_;
};

} // namespace kordan::ui
