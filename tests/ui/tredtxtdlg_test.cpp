/*
 * Tests the variable editor dialog TRedTxtDlg against a VariableTable. Each test adds records
 * through the fixture and points the dialog at one of them with loadFrom. It then drives child
 * controls found by object name and presses OK, and checks the stored record or the hooks the
 * dialog called. Hooks (redraw, message, modbusDevices, modbusTags, opcServers and the table's
 * onRename) are set as lambdas before loadFrom, so the dialog calls them while filling, while
 * switching kind or on OK. The three interval integers reach the dialog only as pointers through
 * setIntervals, and the dialog writes its results back through them.
 */
#include "ui/tredtxtdlg.h"

#include "model/variabletable.h"
#include "uitest.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::u8;

namespace {

// Members are initialised in declaration order: the guard first, then the table, then the dialog,
// which is built on that table.
class VariableEditor : public ::testing::Test {
protected:
    // Declared before dlg, so the QApplication exists before the dialog widget is constructed.
    uitest::AppGuard guard;

    int add(const QString& name, uint8_t slot) {
        Tx2 v;
        v.Perem = name;
        v.slot = slot;
        v.Line_No = 1;
        v.Font.Size = 10;
        // The name is given here so tests can check that only the size, typed into "Combs",
        // changes on OK.
        v.Font.Name = "Arial";
        return table.append(v);
    }
    // A missing control adds a non-fatal failure that names it, but null is still returned, so the
    // caller's dereference then stops the test.
    template <class T> T* ctl(const char* name) {
        T* w = dlg.findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Tries a line edit first and falls back to a combo box's edit text, so a case can type into
    // any field without knowing which control type holds it.
    void setText(const char* name, const QString& text) {
        if (auto* e = dlg.findChild<QLineEdit*>(QLatin1String(name)))
            e->setText(text);
        else
            ctl<QComboBox>(name)->setEditText(text);
    }
    // Clicks OK on the first button box found; the dialog writes the controls back into the record
    // only then.
    void pressOk() { dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }
    // findChildren returns hidden labels too, so callers can check only which texts exist, not
    // which labels are visible.
    QStringList labelTexts() {
        QStringList out;
        for (auto* l : dlg.findChildren<QLabel*>())
            out << l->text();
        return out;
    }

    VariableTable table;
    // Values the dialog reads to fill the interval controls and writes back on OK, through the
    // pointers given to setIntervals.
    int32_t processing = 1000, archValue = 0, archUnit = 0;
    TRedTxtDlg dlg{table};
};

// Every field gets the same text in every case, and the kind alone decides where each text lands.
// For example, OPC (14) puts the "FormulV" text into ItemName and the "fromfil" text into Path,
// while the ini kind (20) fills AppName, TopicName and ItemName from the ini file, section and
// key.
TEST_F(VariableEditor, RoundTripOfEveryKindMapsControlsToTheRecord) {
    struct Case {
        const char* button;
        uint8_t kind;
        // Expected AppName, TopicName, ItemName, Path after OK.
        const char *app, *topic, *item, *path;
    };
    // The same texts typed into every control; the kind decides which ones land.
    const Case cases[] = {
        {"cons", 1, "app", "topic", "item", "formula"},
        {"FromFile", 2, "app", "topic", "item", "computer-or-file"},
        {"Rdde", 3, "app", "topic", "item", "formula"},
        {"Formul", 7, "app", "topic", "item", "formula"},
        {"OPC", 14, "app", "topic", "formula", "computer-or-file"},
        {"inifile", 20, "x.ini", "Sect", "Key", "formula"},
        {"RBce6850", 12, "app", "type", "param", "formula"},
        {"RB_Demilit_zone", 21, "app", "topic", "item", "formula"},
        {"RB_ModBus_New", 23, "app", "topic", "item", "formula"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Each case starts from an empty table and one fresh record, so the slot stored on OK
        // comes from the radio button alone.
        table.clear();
        const int i = add("Old", Slot_File);
        dlg.setIntervals({&processing, &archValue, &archUnit});
        dlg.loadFrom(i);
        // Checking the radio button after loading switches the kind in the open dialog; only OK
        // stores it.
        ctl<QRadioButton>(c.button)->setChecked(true);
        setText("Edt", "12.5");
        setText("fromfil", "computer-or-file");
        setText("FormulV", "formula");
        setText("Appname", "app");
        setText("TopicName", "topic");
        setText("ItemName", "item");
        setText("CbIniName", "x.ini");
        setText("Sect_ini_Name", "Sect");
        setText("Param_ini_Name", "Key");
        setText("TypeNastr", "type");
        setText("perem_ce6850", "param");
        pressOk();
        const Tx2& v = table.perem(i);
        EXPECT_EQ(v.slot, c.kind);
        // The "Edt" value is stored for every kind.
        EXPECT_EQ(v.Value, "12.5");
        EXPECT_EQ(v.AppName, c.app);
        EXPECT_EQ(v.TopicName, c.topic);
        EXPECT_EQ(v.ItemName, c.item);
        EXPECT_EQ(v.Path, c.path);
    }
}

TEST_F(VariableEditor, OtherFieldsIntervalsAndMeasurementPanel) {
    // Line_No 2 loads with the "vetv" radio checked and Node_Begin into SpinEdit1. Checking "Uzel"
    // later stores Line_No 1.
    const int i = add("P1", Slot_Measurement);
    table.perem(i).Line_No = 2;
    table.perem(i).Node_Begin = 5;
    processing = 2500;
    archValue = 0;
    // Unit index 1 selects the second entry of "Arch_Ed_Perid"; the test later picks index 2 and
    // expects 2 back.
    archUnit = 1;
    dlg.setIntervals({&processing, &archValue, &archUnit});
    dlg.loadFrom(i);
    EXPECT_TRUE(ctl<QRadioButton>("Izmer")->isChecked());
    EXPECT_TRUE(ctl<QRadioButton>("vetv")->isChecked());
    EXPECT_EQ(ctl<QSpinBox>("SpinEdit1")->value(), 5);
    EXPECT_EQ(ctl<QSpinBox>("time")->value(), 2500);
    // 0 is in force as 10, and is shown so.
    EXPECT_EQ(ctl<QComboBox>("Arch_Zn_period")->currentText(), "10");
    EXPECT_EQ(ctl<QComboBox>("Arch_Ed_Perid")->currentIndex(), 1);

    ctl<QRadioButton>("Uzel")->setChecked(true);
    ctl<QSpinBox>("SpinEdit2")->setValue(9);
    ctl<QSpinBox>("SpinEdit3")->setValue(3);
    ctl<QCheckBox>("CheckBox1")->setChecked(true);
    ctl<QCheckBox>("CB_diskr_perem")->setChecked(true);
    ctl<QCheckBox>("CB_Arch_Izmen")->setChecked(true);
    setText("E_rus_Name", u8("Ток фазы А"));
    setText("CB_Obj_Rus_Name", u8("Ячейка 5"));
    setText("CB_Obj_Eng_Name", "cell5");
    setText("CB_Reg_Name", "reg");
    setText("Combs", "14");
    // Text that is not a number is stored as 10, the same value a stored 0 is shown as.
    setText("Arch_Zn_period", "abc");
    ctl<QComboBox>("Arch_Ed_Perid")->setCurrentIndex(2);
    ctl<QSpinBox>("time")->setValue(700);
    pressOk();

    const Tx2& v = table.perem(i);
    EXPECT_EQ(v.Line_No, 1);
    // Node_Begin keeps its loaded 5, while SpinEdit2 and SpinEdit3 give Node_End 9 and Position 3.
    EXPECT_EQ(v.Node_Begin, 5);
    EXPECT_EQ(v.Node_End, 9);
    EXPECT_EQ(v.Position, 3);
    // CheckBox1 stores into Visible.
    EXPECT_EQ(v.Visible, 1);
    EXPECT_EQ(v.Diskr, 1);
    EXPECT_EQ(v.Arch_Izmen, 1);
    // No control for Arch_Ghurnal was touched, so it stays 0.
    EXPECT_EQ(v.Arch_Ghurnal, 0);
    EXPECT_EQ(v.Rus_name, u8("Ток фазы А"));
    EXPECT_EQ(v.Obj_Rus_Name, u8("Ячейка 5"));
    EXPECT_EQ(v.Obj_Eng_Name, "cell5");
    EXPECT_EQ(v.Reg_Name, "reg");
    EXPECT_EQ(v.Font.Size, 14);
    EXPECT_EQ(v.Font.Name, "Arial");
    EXPECT_EQ(archValue, 10); // not a number
    EXPECT_EQ(archUnit, 2);
    EXPECT_EQ(processing, 700);
}

TEST_F(VariableEditor, RenameGoesThroughTheTableHookAndOpcNamesItselfWhenEmpty) {
    const int i = add("A", Slot_Constant);
    // A second record gives FindPerem another name to search, so the lookup of "B" must still land
    // on index i.
    add("Other", Slot_Constant);
    QStringList renames;
    table.onRename = [&](const QString& from, const QString& to) { renames << from + "->" + to; };
    int redraws = 0;
    // Redraw runs on every OK, the unchanged one included, which is why two OKs count 2.
    dlg.redraw = [&] { ++redraws; };

    dlg.loadFrom(i);
    pressOk(); // unchanged name: no rename
    EXPECT_TRUE(renames.isEmpty());
    dlg.loadFrom(i);
    setText("Peremennaia", "B");
    pressOk();
    EXPECT_EQ(renames, QStringList{"A->B"});
    EXPECT_EQ(table.perem(i).Perem, "B");
    EXPECT_EQ(table.FindPerem(u"B"), i);
    EXPECT_EQ(redraws, 2);

    dlg.loadFrom(i);
    // An empty name under the OPC kind is replaced by a generated name with "OPC" in front and at
    // least two more characters.
    setText("Peremennaia", "");
    ctl<QRadioButton>("OPC")->setChecked(true);
    pressOk();
    EXPECT_TRUE(table.perem(i).Perem.startsWith("OPC"));
    EXPECT_GT(table.perem(i).Perem.size(), 4);
}

TEST_F(VariableEditor, LabelsFollowTheKind) {
    struct Case {
        uint8_t kind;
        QStringList shown;
    };
    const Case cases[] = {
        {Slot_File, {u8("Путь к файлу с данными")}},
        {Slot_DDE, {u8("DDE сервер"), "DDE TopicName", "DDE ItemName"}},
        {Slot_OPC, {u8("Имя компьютера"), u8("OPC сервер"), "OPC Group+Name"}},
        {Slot_SimpleModbus, {u8("Тип протокола"), u8("Тип регистра"), u8("Номер регистра")}},
        {Slot_ModbusMaster, {u8("Имя устройства"), u8("Название тэга")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        table.clear();
        // The record is added after clear, so each load sees a single record of the case's kind.
        dlg.loadFrom(add("V", c.kind));
        const QStringList texts = labelTexts();
        for (const auto& s : c.shown)
            EXPECT_TRUE(texts.contains(s)) << s.toStdString();
    }
    EXPECT_EQ(dlg.windowTitle(), u8("Редактор переменной"));
}

TEST_F(VariableEditor, DdeKindIsKeptForStoredVariablesButNotOfferedForNewOnes) {
    dlg.loadFrom(add("D", Slot_DDE));
    // The same radio button object is checked across both loads, so loadFrom updates the existing
    // controls rather than building new ones.
    auto* dde = ctl<QRadioButton>("Rdde");
    EXPECT_EQ(dde->text(), u8("DDE (недоступно на этой платформе)"));
    EXPECT_TRUE(dde->isEnabled());
    EXPECT_TRUE(dde->isChecked());
    table.clear();
    dlg.loadFrom(add("C", Slot_Constant));
    // Once a non-DDE record is loaded, the DDE choice can no longer be picked.
    EXPECT_FALSE(dde->isEnabled());
}

TEST_F(VariableEditor, DropDownsComeFromTheHooks) {
    dlg.modbusDevices = [] { return QStringList{"dev1", "dev2"}; };
    // Null stands for an unknown device; the dialog then puts an error entry at the head of the
    // topic list.
    dlg.modbusTags = [](const QString& d) -> std::optional<QStringList> {
        if (d == "dev1") return QStringList{"U", "I"};
        return std::nullopt;
    };
    QStringList messages;
    dlg.message = [&](const QString& m) { messages << m; };
    dlg.opcServers = [](const QString& computer) -> std::optional<QStringList> {
        if (computer == "far") return std::nullopt;
        return QStringList{"Sim.1"};
    };
    const int i = add("M", Slot_ModbusMaster);
    table.perem(i).AppName = "dev1";
    dlg.loadFrom(i);
    auto* topics = ctl<QComboBox>("TopicName");
    // For "dev1" the list is "Alarm" followed by the two tags, so there are three items.
    ASSERT_EQ(topics->count(), 3);
    EXPECT_EQ(topics->itemText(0), "Alarm");
    EXPECT_EQ(topics->itemText(2), "I");
    // Editing the device text refills the topics at once, with no OK needed.
    ctl<QComboBox>("Appname")->setEditText("nodev");
    EXPECT_EQ(topics->itemText(0), u8("Ошибка!"));

    setText("fromfil", "far");
    ctl<QRadioButton>("OPC")->setChecked(true);
    // Choosing OPC queries the servers for the computer in "fromfil"; a null answer becomes one
    // message that names that computer.
    EXPECT_EQ(messages, QStringList{u8("Не найден компьютер far")});
    setText("fromfil", "localhost");
    // OPC is already checked, so the test checks DDE first to make the next OPC check a real
    // change that queries the servers again.
    ctl<QRadioButton>("Rdde")->setChecked(true);
    ctl<QRadioButton>("OPC")->setChecked(true);
    EXPECT_EQ(ctl<QComboBox>("Appname")->itemText(0), "Sim.1");
}

TEST_F(VariableEditor, ScriptEditorStartsFromABlankAndStoresCommaText) {
    const int i = add("S", Slot_Constant);
    dlg.loadFrom(i);
    QString seen;
    // The watch must stay alive until the click returns, because the watch's timer finds the
    // editor only while exec() runs inside that click.
    const auto scriptEditor = uitest::onNextModal([&](QWidget* w) {
        auto* memo = w->findChild<QPlainTextEdit*>("Memo1");
        ASSERT_NE(memo, nullptr);
        seen = memo->toPlainText();
        // The second line holds a space and quotes, so the stored text shows both the quoting and
        // the doubled quotes.
        memo->setPlainText("a := 1\nShow(\"x y\")");
        w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    ctl<QPushButton>("ScriptButton")->click();
    // An empty script opens the editor with a single space.
    EXPECT_EQ(seen, " ");
    // Lines with spaces or quotes are quoted, inner quotes doubled.
    EXPECT_EQ(table.perem(i).Script, R"x("a := 1","Show(""x y"")")x");
}

} // namespace
