// The script editors and the timer list on real widgets: the timer dialog's
// buttons and messages, the menu's start-up script editor, and the marks of
// the highlighting memo.
#include "host/workstation.h"
#include "scripts/interpreter.h"
#include "scripts/scriptline.h"
#include "scripts/scripttimers.h"
#include "ui/scripteditors.h"
#include "ui/tmain.h"
#include "uitest.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::u8;

namespace {

// Answers input boxes in order and remembers what each proposed.
class InputPrompts : public ScriptedPrompts {
public:
    QStringList proposed;
    // Initial values offered to each input box, in the order the boxes were opened.
    std::optional<QString> input(const QString& caption, const QString& prompt,
                                 const QString& initial) override {
        // The offer is recorded before delegating, so the scripted answer still comes from
        // ScriptedPrompts in turn.
        proposed << initial;
        return ScriptedPrompts::input(caption, prompt, initial);
    }
};

// guard is declared first, so it is constructed before ws and prompts and destroyed after them.
class ScriptEditors : public ::testing::Test {
protected:
    uitest::AppGuard guard;
    Workstation ws;
    InputPrompts prompts;
};

TEST_F(ScriptEditors, TimerListAddsDeletesAndProgramsTimers) {
    ScriptTimers& timers = ws.scriptTimers();
    timers.add(QStringLiteral("Gl_Timer1"));
    timers.add(QStringLiteral("Other"));
    TRedTimer dlg(timers, prompts);
    EXPECT_EQ(dlg.windowTitle(), u8("Список таймеров"));

    // One scripted answer is used per click of Add, in this order.
    prompts.texts = {QStringLiteral("Gl_Timer3"), QStringLiteral("gl_timer1"), QStringLiteral("Имя")};
    auto* add = dlg.findChild<QPushButton*>(QStringLiteral("Add"));
    add->click();
    add->click();
    add->click();
    // The proposal follows the timer count: with two timers it offers Gl_Timer3, with three
    // Gl_Timer4, and a refused answer leaves it at Gl_Timer4.
    EXPECT_EQ(prompts.proposed, (QStringList{"Gl_Timer3", "Gl_Timer4", "Gl_Timer4"}));
    // "gl_timer1" differs from Gl_Timer1 only by case and is still refused. "Имя" is refused with
    // the same message, so only Gl_Timer3 is added.
    EXPECT_EQ(prompts.asked, (QStringList{"input: " + u8("Введите имя нового таймера"),
                                          "input: " + u8("Введите имя нового таймера"),
                                          "message: " + u8("Уже есть таймер с таким именем"),
                                          "input: " + u8("Введите имя нового таймера"),
                                          "message: " + u8("Уже есть таймер с таким именем")}));
    // The list reads Gl_Timer1, Other, Gl_Timer3, so row 1 is Other.
    ASSERT_EQ(dlg.list()->count(), 3);

    dlg.list()->setCurrentRow(1);
    dlg.findChild<QPushButton*>(QStringLiteral("Delete"))->click();
    // Delete removes the timer from both the list and the ScriptTimers it edits.
    EXPECT_EQ(dlg.list()->count(), 2);
    EXPECT_EQ(timers.count(), 2);
    EXPECT_EQ(timers.indexOf(u"Other"), -1);

    dlg.list()->setCurrentRow(1); // Gl_Timer3
    // The handler runs inside the modal editor that the double-click opens, and must accept it so
    // that the editor's result is stored.
    auto edit = uitest::onNextModal([](QWidget* w) {
        auto* tim = qobject_cast<TRedScripttim*>(w);
        ASSERT_NE(tim, nullptr);
        EXPECT_EQ(tim->windowTitle(), u8("Редактор скриптов таймера"));
        // A timer with no script shows as one line holding a single space, with the interval at
        // 1000.
        EXPECT_EQ(tim->memo()->toPlainText(), " ");
        EXPECT_TRUE(tim->words()->toPlainText().startsWith(u8("Показать_сообщение\nВсегда\n")));
        EXPECT_EQ(tim->interval()->value(), 1000);
        tim->memo()->setPlainText(u8("Показать_сообщение(\"Всегда\",\"a b\")\nGoto(\"Всегда\")"));
        tim->interval()->setValue(250);
        tim->accept();
    });
    // Emitting the signal opens the editor for row 1 without a real mouse event.
    emit dlg.list()->itemDoubleClicked(dlg.list()->item(1));
    // Each memo line is stored quoted, with its inner quotes doubled, and the lines are joined by
    // commas.
    EXPECT_EQ(timers.at(1).Script,
              u8("\"Показать_сообщение(\"\"Всегда\"\",\"\"a b\"\")\",\"Goto(\"\"Всегда\"\")\""));
    EXPECT_EQ(timers.at(1).Interval, 250);
}

// TMain is given a temporary directory, so the test reads and writes no real project folder.
TEST_F(ScriptEditors, StartupEventsMenuEditsTheStartupScript) {
    QTemporaryDir dir;
    TMain w(ws, dir.path());
    w.setPrompts(&prompts);
    QAction* item = w.item(QStringLiteral("N_StartupEvents"));
    ASSERT_TRUE(item->isEnabled());
    EXPECT_TRUE(w.item(QStringLiteral("N_Timers"))->isEnabled());
    auto edit = uitest::onNextModal([](QWidget* d) {
        auto* tx = qobject_cast<TRedScriptTX*>(d);
        ASSERT_NE(tx, nullptr);
        // An empty start-up script opens as one line holding a single space, the same as an empty
        // timer script.
        EXPECT_EQ(tx->lines(), QStringList{" "});
        EXPECT_EQ(tx->memo()->font().family(), "Courier New");
        tx->memo()->setPlainText(u8("Goto(\"Всегда\")"));
        tx->accept();
    });
    item->trigger();
    // The accepted memo is stored with the same quoting as timer scripts.
    EXPECT_EQ(ws.project().StartupScript, u8("\"Goto(\"\"Всегда\"\")\""));
}

// Keywords come from kordan::keywordList(), and the second argument to setWords is left empty.
TEST_F(ScriptEditors, MemoMarksLinesThatCanNeverRunAndColoursKeywords) {
    ScriptMemo memo;
    memo.setWords(kordan::keywordList(), {});
    memo.setPlainText(u8("Нет_команды(\"Всегда\")\nПоказать_сообщение(\"Всегда\",\"x\")"));
    const QTextBlock bad = memo.document()->firstBlock();
    const QTextBlock good = bad.next();
    // The marks are read from the layout's format ranges of each block, where the highlighter puts
    // them.
    auto waved = [](const QTextBlock& b) {
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::WaveUnderline) return true;
        return false;
    };
    // An unknown command marks its whole line with a wave underline, even though its condition is
    // "Всегда".
    EXPECT_TRUE(waved(bad));
    EXPECT_FALSE(waved(good));
    ASSERT_FALSE(good.layout()->formats().isEmpty());
    // A known command is coloured blue from the first character of its line.
    EXPECT_EQ(good.layout()->formats().first().start, 0);
    EXPECT_EQ(good.layout()->formats().first().format.foreground().color(), QColor(Qt::blue));
}

} // namespace

namespace {

TEST_F(ScriptEditors, DesktopAnswersTheWindowCommandsOfScripts) {
    QTemporaryDir dir;
    TMain w(ws, dir.path());
    w.setPrompts(&prompts);
    // The window is shown so that isVisible can report the effect of Fullscreen, since an unshown
    // window's children are never visible.
    w.show();
    ws.interpreter().RunLines(
        {QStringLiteral("Масштаб(\"Всегда\",\"150\")"), QStringLiteral("Fullscreen(\"Всегда\")"),
         QStringLiteral("Show_IEC_MB_Slave(\"Всегда\")")},
        QString());
    // Масштаб sets the zoom box text, Show_IEC_MB_Slave opens the iec104_vvod child, and
    // Fullscreen hides the menu and status bars.
    EXPECT_EQ(w.zoomBox()->text(), "150");
    auto* substitution = w.findChild<QWidget*>(QStringLiteral("iec104_vvod"));
    ASSERT_NE(substitution, nullptr);
    EXPECT_TRUE(substitution->isVisible());
    EXPECT_FALSE(w.menuBar()->isVisible());
    EXPECT_FALSE(w.statusBar()->isVisible());
}

} // namespace
