// The alarm window, the alarm dialogs and their menus on the desktop.
#include "alarms/alarmengine.h"
#include "common/clock.h"
#include "host/workstation.h"
#include "model/projectfile.h"
#include "scripts/soundplayer.h"
#include "ui/talarmdialogs.h"
#include "ui/tformalarm.h"
#include "ui/tmain.h"
#include "uitest.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::u8;

namespace {

class AlarmDesktop : public ::testing::Test {
protected:
    uitest::AppGuard guard;
    QTemporaryDir dir;
    Workstation ws;
    ScriptedPrompts prompts;
    // Declared after ws so that ws is built first and outlives the engine constructed on it;
    // placing this member above ws would hand the engine a workstation that is not yet
    // constructed.
    AlarmEngine engine{ws};

    void SetUp() override {
        // The fixed time 2026-03-15 07:08:09 is what the window's rows show as 15-03-26 07:08:09,
        // so every timestamp asserted below depends on it.
        Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 15), QTime(7, 8, 9))));
        // Dialogs the code raises, such as the registration asked for on acknowledgement, are
        // answered from prompts instead of by a user.
        ws.setPrompts(&prompts);
        // Variable A with value 1 backs the condition "A" that define gives every alarm; the tests
        // rely on it so that checkAlarms raises each defined alarm.
        Tx2 v;
        v.Perem = "A";
        v.Value = "1";
        ws.vars().append(v);
    }
    // The clock instance is global, so it is cleared here to keep the fixed time out of later
    // tests.
    void TearDown() override { Clock::setInstance(nullptr); }
    // Adds one definition to the workstation's project, always with condition "A"; the colours go
    // straight into BackColor and FontColor, and the first test shows they take effect only on a
    // row whose useStyle is 1.
    void define(const char* message, int priority, int useStyle, int32_t back, int32_t font) {
        TAlarm_Type a;
        a.Message = u8(message);
        a.Condition = "A";
        a.Priority = priority;
        a.UseStyle = useStyle;
        a.BackColor = back;
        a.FontColor = font;
        ws.project().Alarms.push_back(a);
    }
};

TEST_F(AlarmDesktop, WindowDrawsStyledRowsInTheirColours) {
    // Only this definition has UseStyle 1, so only its row takes the red fill; the second carries
    // the same colours with UseStyle 0 and must stay white.
    define("Стиль", 9, 1, 0x0000FF /* red */, 0xFFFFFF);
    define("Обычный", 5, 0, 0x0000FF, 0xFFFFFF);
    engine.checkAlarms();
    TFormAlarm form(engine, ws.project().AlarmWindow);
    EXPECT_EQ(form.windowTitle(), u8("Алармы"));
    form.resize(500, 200);
    form.show();
    ASSERT_EQ(form.model()->rowCount(), 2);
    // The row text is the timestamp, the priority and the message padded into columns, with the
    // fixed clock written as day-month-two-digit-year and time.
    EXPECT_EQ(form.model()->index(0).data().toString(),
              u8("15-03-26 07:08:09                9           Стиль"));
    // The viewport is grabbed after show so the rows are painted; pixels are read ten from the
    // right edge, clear of the text, at y 8 and y 24, the middles of rows 0 and 1.
    const QImage image = form.list()->viewport()->grab().toImage();
    // Row 0 (16 pixels high) is filled red; row 1 keeps the list's white.
    EXPECT_EQ(QColor(image.pixel(image.width() - 10, 8)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(image.pixel(image.width() - 10, 24)), QColor(255, 255, 255));
}

TEST_F(AlarmDesktop, WindowGeometryComesFromAndGoesToTheProject) {
    // The aggregate fills AlarmWindow in declaration order: ShowAtStart false first, then the 420
    // by 230 size that the assertion below expects.
    ws.project().AlarmWindow = {false, 420, 230, 40, 50};
    TFormAlarm form(engine, ws.project().AlarmWindow);
    form.showStored();
    EXPECT_EQ(form.size(), QSize(420, 230));
    // The form writes a resize back into the AlarmWindow it was given, so the project changes
    // without any save step.
    form.resize(450, 260);
    EXPECT_EQ(ws.project().AlarmWindow.Width, 450);
    EXPECT_EQ(ws.project().AlarmWindow.Height, 260);
}

TEST_F(AlarmDesktop, SpaceAcknowledgesTheSelectedLine) {
    define("Насос", 5, 0, 0, 0);
    // Reserved 1 is what the property dialog's CheckAck sets, so this alarm waits for
    // acknowledgement and the button starts enabled.
    ws.project().Alarms[0].Reserved = 1;
    // Acknowledgement is answered with this user's login and password, queued in prompts below.
    TUsers u;
    u.Login = "ivan";
    u.PasswordHash = PasswordHash("1");
    ws.project().Users.Users.push_back(u);
    engine.checkAlarms();
    TFormAlarm form(engine, ws.project().AlarmWindow);
    form.show();
    auto* ack = form.findChild<QPushButton*>("BtnAck");
    EXPECT_TRUE(ack->isEnabled());
    // Space acts on the current row, so a row must be selected before the key is sent.
    form.list()->setCurrentIndex(form.model()->index(0));
    prompts.registrations.push_back({"ivan", "1"});
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(form.list(), &space);
    // After the only alarm is acknowledged none is left, and the button follows that state by
    // disabling itself.
    EXPECT_FALSE(engine.anyUnacknowledged());
    EXPECT_FALSE(ack->isEnabled());
}

TEST_F(AlarmDesktop, ListDialogAddsDeletesAndEditsDefinitionsOfTheSavedProject) {
    define("Первый", 1, 0, 16777215, 0);
    define("Второй", 2, 0, 16777215, 0);
    ws.project().Alarms[0].Name = u8("Первый");
    ws.project().Alarms[1].Name = u8("Второй");
    // The dialog works directly on the project's alarm list and window settings, so the checks
    // below read ws.project() rather than the dialog.
    TAlarm_edit_dialog dlg(ws.project().Alarms, ws.project().AlarmWindow);
    EXPECT_EQ(dlg.windowTitle(), u8("Редактирование алармов"));
    QStringList asked;
    // The name prompt is replaced: it records the prompt with its suggested name and always
    // answers Третий; with two definitions present the suggestion is Аларм3.
    dlg.input = [&](const QString&, const QString& prompt, const QString& initial) {
        asked << prompt + " | " + initial;
        return std::optional<QString>(u8("Третий"));
    };
    dlg.findChild<QPushButton*>("BtnAdd")->click();
    EXPECT_EQ(asked, QStringList({u8("Введите имя нового аларма | Аларм3")}));
    ASSERT_EQ(ws.project().Alarms.size(), 3u);
    // A new definition starts with background 16777215, font colour 0 and priority 0.
    EXPECT_EQ(ws.project().Alarms[2].BackColor, 16777215);
    EXPECT_EQ(ws.project().Alarms[2].FontColor, 0);
    EXPECT_EQ(ws.project().Alarms[2].Priority, 0);

    // "Удалить": the last takes the deleted one's place.
    dlg.list()->setCurrentRow(0);
    dlg.findChild<QPushButton*>("BtnDelete")->click();
    EXPECT_EQ(dlg.list()->item(0)->text(), u8("Третий"));
    EXPECT_EQ(dlg.list()->count(), 2);

    // "Изменить" through the property dialog, every field.
    dlg.list()->setCurrentRow(0);
    // The callback runs on the next modal dialog, the property dialog opened by BtnEdit, and ends
    // with accept so its changes reach the definition.
    auto edit = uitest::onNextModal([](QWidget* w) {
        auto* p = qobject_cast<TProperty_alarm_dialog*>(w);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->windowTitle(), u8("Свойства аларма"));
        p->findChild<QLineEdit*>("EditName")->setText(u8("Масло"));
        p->findChild<QLineEdit*>("EditMessage")->setText(u8("Масло перегрето"));
        p->findChild<QLineEdit*>("EditCondition")->setText("T_oil>90");
        p->findChild<QSpinBox*>("SpinPriority")->setValue(8);
        p->findChild<QLineEdit*>("EditWave")->setText("Sounds\\oil.wav");
        p->findChild<QCheckBox*>("CheckJournal")->setChecked(true);
        p->findChild<QLineEdit*>("EditClearMessage")->setText(u8("Масло в норме"));
        p->findChild<QCheckBox*>("CheckUseStyle")->setChecked(true);
        p->findChild<QCheckBox*>("CheckBold")->setChecked(true);
        p->findChild<QCheckBox*>("CheckAck")->setChecked(true);
        // chooseColor is swapped before each colour button so the background receives (0,128,255)
        // and the font (255,255,0).
        p->chooseColor = [](const QColor&) { return std::optional<QColor>(QColor(0, 128, 255)); };
        p->findChild<QPushButton*>("BtnBackColor")->click();
        p->chooseColor = [](const QColor&) { return std::optional<QColor>(QColor(255, 255, 0)); };
        p->findChild<QPushButton*>("BtnFontColor")->click();
        p->accept();
    });
    // The list shows names, so the edited name appearing here shows the accepted dialog wrote back
    // into the definition.
    dlg.findChild<QPushButton*>("BtnEdit")->click();
    EXPECT_EQ(dlg.list()->item(0)->text(), u8("Масло"));

    // ShowAtStart belongs to the window settings, not to a definition, and is stored when BtnOk is
    // clicked.
    dlg.showAtStart()->setChecked(true);
    dlg.findChild<QPushButton*>("BtnOk")->click();

    // The saved project reads back with every field.
    ASSERT_TRUE(saveProject(ws.project(), dir.filePath("p.kpr")));
    Project back;
    ASSERT_TRUE(openProject(back, dir.filePath("p.kpr")).opened);
    ASSERT_EQ(back.Alarms.size(), 2u);
    const TAlarm_Type& a = back.Alarms[0];
    EXPECT_EQ(a.Name, u8("Масло"));
    EXPECT_EQ(a.Message, u8("Масло перегрето"));
    EXPECT_EQ(a.Condition, "T_oil>90");
    EXPECT_EQ(a.Priority, 8);
    EXPECT_EQ(a.WaveFile, "Sounds\\oil.wav");
    EXPECT_EQ(a.Journal, 1);
    EXPECT_EQ(a.ClearMessage, u8("Масло в норме"));
    EXPECT_EQ(a.UseStyle, 1);
    EXPECT_EQ(a.Bold, 1);
    // Reserved 1 comes from CheckAck.
    EXPECT_EQ(a.Reserved, 1);
    // For (0,128,255) blue is FF, green 80 and red 00, giving 0xFF8000; yellow (255,255,0)
    // likewise gives 0x00FFFF.
    EXPECT_EQ(a.BackColor, 0xFF8000); // 0x00BBGGRR
    EXPECT_EQ(a.FontColor, 0x00FFFF);
    EXPECT_TRUE(back.AlarmWindow.ShowAtStart);
    // The untouched second definition stays at index 1 after the first slot was deleted and
    // refilled.
    EXPECT_EQ(back.Alarms[1].Name, u8("Второй"));
}

TEST_F(AlarmDesktop, PropertyDialogCancelLeavesTheDefinition) {
    define("Как было", 3, 0, 16777215, 0);
    // The dialog is used through edit, which opens it modally and returns whether it was accepted.
    TProperty_alarm_dialog p;
    auto cancel = uitest::onNextModal([](QWidget* w) {
        w->findChild<QLineEdit*>("EditMessage")->setText(u8("Иначе"));
        qobject_cast<QDialog*>(w)->reject();
    });
    // Rejecting returns false, and the message typed into the field never reaches the definition.
    EXPECT_FALSE(p.edit(ws.project().Alarms[0]));
    EXPECT_EQ(ws.project().Alarms[0].Message, u8("Как было"));
}

TEST_F(AlarmDesktop, MenusOpenTheWindowAndTheList) {
    define("Меню", 4, 0, 16777215, 0);
    TMain w(ws, dir.path());
    w.setPrompts(&prompts);
    // With one definition in the project, each of the four alarm menu entries must be enabled.
    for (const char* name : {"N_AlarmList", "N_AlarmWindow", "N_ShowAlarms", "N_AckAlarms"})
        EXPECT_TRUE(w.item(name)->isEnabled()) << name;
    // Triggering N_ShowAlarms must leave a visible alarm window on the main form.
    w.item("N_ShowAlarms")->trigger();
    ASSERT_TRUE(w.alarmWindow());
    EXPECT_TRUE(w.alarmWindow()->isVisible());
    // The list dialog is modal, so its checks run in this callback; it lists the single
    // definition.
    auto list = uitest::onNextModal([](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), u8("Редактирование алармов"));
        EXPECT_EQ(d->findChild<QListWidget*>("ListAlarms")->count(), 1);
    });
    w.item("N_AlarmList")->trigger();
}

// Sound player that records the file names passed to play and reports busy as its playing state,
// so the test decides when a sound is still playing; stop does nothing.
struct BusyPlayer : SoundPlayer {
    QStringList played;
    bool busy = false;
    void play(const QString& path) override { played << QFileInfo(path).fileName(); }
    bool isPlaying() const override { return busy; }
    void stop() override {}
};

TEST_F(AlarmDesktop, LevelSoundsWaitForAPlayingSound) {
    // An empty level.wav is created so a file of that name exists in the program folder set below.
    QFile wav(dir.filePath("level.wav"));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.close();
    BusyPlayer player;
    ws.services().sound = &player;
    ws.settings().programFolder = dir.path();
    TMain w(ws, dir.path());
    player.busy = true;
    // While busy reports a playing sound, the level sound is not started at all and nothing is
    // recorded.
    w.displayOutput()->playSounds({"  ", "level.wav"});
    EXPECT_TRUE(player.played.isEmpty());
    player.busy = false;
    // Once free, the same list plays only level.wav; the blank first entry yields no call.
    w.displayOutput()->playSounds({"  ", "level.wav"});
    EXPECT_EQ(player.played, QStringList({"level.wav"}));
    // The player is a local while ws lives on in the fixture, so the pointer is cleared before the
    // player goes out of scope.
    ws.services().sound = nullptr;
}

} // namespace
