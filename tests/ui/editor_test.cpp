/*
 * Exercises the scheme editor's dialogs on one static text object parsed from its text form: the
 * property inspector, the object text window, clipboard copy and paste, the two-picture dialog,
 * and the element and line dialogs. The fixture writes the scheme to a file once, so a test can
 * compare saved bytes or schemeFileBytes before and after an edit. Refused edits must leave those
 * bytes and the undo stack untouched, and undoing accepted edits must give back the same bytes.
 * Every edit goes through the SchemeEditor that the inspector and dialogs are handed.
 */
#include "model/schemes/schemefile.h"
#include "schemes/editing.h"
#include "ui/editor/drawndialogs.h"
#include "ui/editor/editactions.h"
#include "ui/editor/objecttextdialog.h"
#include "ui/editor/propertyinspector.h"
#include "ui/editor/twopicturedialog.h"
#include "uitest.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;

namespace {

// A file that cannot be opened gives an empty array, so a failed read shows up as a mismatch in
// the comparison.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QImage solid(Qt::GlobalColor c) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

struct EditorUi : ::testing::Test {
    kordan::uitest::AppGuard guard;
    QTemporaryDir dir;
    Scheme scheme;
    SchemeEditor editor{scheme};
    SchemeObject* text = nullptr;
    QString path;

    void SetUp() override {
        // Frobnicate is the unknown property the inspector must still list and keep; the Hint
        // holds a comma inside quotes, which later checks expect to survive.
        auto parsed = readObjectText(QStringLiteral("object Sttx1: TStaticTextVs\n"
                                                    "  Left = 40\n"
                                                    "  Top = 30\n"
                                                    "  Frobnicate = 5\n"
                                                    "  Hint = 'a, b'\n"
                                                    "  NamePerem = 'U_ab'\n"
                                                    "end"));
        ASSERT_TRUE(parsed);
        text = scheme.addObject(SchemeObject(*parsed));
        scheme.elements.resize(1);
        scheme.elements[0].x2 = 20;
        scheme.elements[0].y2 = 20;
        scheme.elements[0].p2x = 20;
        scheme.lines.resize(1);
        scheme.resizeIncidence();
        path = dir.filePath(QStringLiteral("s.shm"));
        ASSERT_TRUE(writeSchemeFile(scheme, path).ok);
    }
    // Writing the file clears the modified flag; the bytes are read back for comparison.
    QByteArray save() {
        EXPECT_TRUE(writeSchemeFile(scheme, path).ok);
        return readAll(path);
    }
};

} // namespace

TEST_F(EditorUi, InspectorEditChangesTheFileAndUndoRestoresItsBytes) {
    const QByteArray original = readAll(path);
    PropertyInspector inspector;
    inspector.setEditor(&editor);
    editor.setCurrentObject(text);
    EXPECT_EQ(inspector.object(), text);
    EXPECT_EQ(inspector.captionText(), QStringLiteral("U_ab"));
    // Every stored property is listed, the unknown one too, then the common defaults.
    const QStringList names = inspector.propertyNames();
    // The six stored properties come first, in file order, the unknown one included.
    EXPECT_EQ(names.mid(0, 6), QStringList({"Name", "Left", "Top", "Frobnicate", "Hint", "NamePerem"}));
    EXPECT_TRUE(names.contains(QStringLiteral("Visible")));
    EXPECT_TRUE(names.contains(QStringLiteral("Font")));

    auto* left = qobject_cast<QLineEdit*>(inspector.editorFor(QStringLiteral("Left")));
    ASSERT_NE(left, nullptr);
    left->setText(QStringLiteral("123"));
    // The typed text is applied when editingFinished is emitted, which the test does by hand.
    emit left->editingFinished();
    EXPECT_EQ(text->left(), 123);
    EXPECT_TRUE(scheme.modified);
    auto* visible = qobject_cast<QCheckBox*>(inspector.editorFor(QStringLiteral("Visible")));
    ASSERT_NE(visible, nullptr);
    visible->setChecked(false);
    EXPECT_FALSE(text->visible());

    const QByteArray edited = save();
    EXPECT_NE(edited, original);
    EXPECT_TRUE(edited.contains("Left = 123"));
    EXPECT_FALSE(scheme.modified);

    // Two undos, one each for Visible and Left; the scheme counts as modified again because the
    // file on disk still holds the edits, and saving now gives the original bytes.
    ASSERT_TRUE(editor.undo());
    ASSERT_TRUE(editor.undo());
    EXPECT_TRUE(scheme.modified); // the file holds the edit now
    EXPECT_EQ(left->text(), QStringLiteral("40"));
    EXPECT_EQ(save(), original);
}

TEST_F(EditorUi, RefusedValueKeepsTheOldOne) {
    PropertyInspector inspector;
    inspector.setEditor(&editor);
    editor.setCurrentObject(text);
    struct Case {
        const char* prop;
        const char* text;
        const char* error;
    } cases[] = {{"Name", "1bad", "\"1bad\" - недопустимое имя компонента"},
                 {"Left", "12.5", "\"12.5\" - не целое число"},
                 {"Frobnicate", "five", "\"five\" - не целое число"},
                 {"Color", "clNoSuch", "\"clNoSuch\" - не цвет"}};
    for (const Case& c : cases) {
        // Bytes taken before each attempt: a refused value must leave them the same and set
        // lastError to the message given for that case.
        const QByteArray before = schemeFileBytes(scheme);
        EXPECT_FALSE(inspector.editProperty(QString::fromLatin1(c.prop), QString::fromLatin1(c.text)))
            << c.prop;
        EXPECT_EQ(inspector.lastError(), QString::fromUtf8(c.error));
        EXPECT_EQ(schemeFileBytes(scheme), before);
    }
    auto* name = qobject_cast<QLineEdit*>(inspector.editorFor(QStringLiteral("Name")));
    ASSERT_NE(name, nullptr);
    // The Name field still shows Sttx1, and no refused attempt left an undo entry.
    EXPECT_EQ(name->text(), QStringLiteral("Sttx1"));
    EXPECT_FALSE(editor.undoStack().canUndo());
    // A good rename goes through; deleting the object empties the inspector.
    EXPECT_TRUE(inspector.editProperty(QStringLiteral("Name"), QStringLiteral("Volt1")));
    EXPECT_EQ(text->name(), QStringLiteral("Volt1"));
    EXPECT_TRUE(editor.deleteCurrentObject());
    EXPECT_EQ(inspector.object(), nullptr);
    EXPECT_TRUE(inspector.propertyNames().isEmpty());
}

TEST_F(EditorUi, TextWindowParseErrorLeavesTheObjectUnchanged) {
    const TextObject before = text->text();
    ObjectTextDialog dlg(editor, text);
    const QString shown = dlg.textEdit()->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("object Sttx1: TStaticTextVs\n")));
    dlg.textEdit()->setPlainText(QStringLiteral("object Sttx1: TStaticTextVs\n  Left = 1\n  Top = (\nend"));
    EXPECT_FALSE(dlg.apply());
    // The open list is found unclosed at "end"; the cursor goes to that line.
    EXPECT_EQ(dlg.errorText(), QStringLiteral("строка 4: список не закрыт \")\""));
    EXPECT_EQ(dlg.textEdit()->textCursor().blockNumber() + 1, 4);
    EXPECT_EQ(text->text(), before);
    EXPECT_FALSE(scheme.modified);

    dlg.textEdit()->setPlainText(
        QStringLiteral("object Sttx1: TStaticTextVs\n  Left = 7\n  Caption = 'x, y'\nend"));
    EXPECT_TRUE(dlg.apply());
    EXPECT_EQ(text->left(), 7);
    EXPECT_EQ(text->caption(), QStringLiteral("x, y"));
    // Hint is absent from the applied text yet keeps "a, b", so properties the text leaves out
    // stay on the object.
    EXPECT_EQ(text->hint(), QStringLiteral("a, b"));
}

TEST_F(EditorUi, PasteTwiceThroughTheClipboard) {
    editor.setFrame({text});
    ASSERT_TRUE(copyToClipboard(editor));
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("////------------")));
    RandomSource random;
    // A fixed seed makes the names chosen on paste repeatable.
    random.seed(3);
    const PasteResult a = pasteFromClipboard(editor, random);
    const PasteResult b = pasteFromClipboard(editor, random);
    ASSERT_EQ(a.pasted.size(), 1u);
    ASSERT_EQ(b.pasted.size(), 1u);
    // Two pastes of one clipboard give two objects with different names, both at left 20, top 10,
    // each with the comma in its hint intact; with the original that makes three.
    EXPECT_NE(a.pasted[0]->name(), b.pasted[0]->name());
    for (SchemeObject* o : {a.pasted[0], b.pasted[0]}) {
        EXPECT_EQ(o->left(), 20);
        EXPECT_EQ(o->top(), 10);
        EXPECT_EQ(o->hint(), QStringLiteral("a, b"));
    }
    EXPECT_EQ(scheme.objectCount(), 3);
}

TEST_F(EditorUi, TwoPictureDialogAndSpecialProperties) {
    SchemeObject* pic = scheme.addObject(SchemeObject(QStringLiteral("TimageVS"), QStringLiteral("ImgVS1")));
    // An image object gets the two-picture special properties and a chart timer the chart ones.
    EXPECT_EQ(specialPropertiesOf(*pic), SpecialProperties::TwoPictures);
    EXPECT_EQ(specialPropertiesOf(SchemeObject(QStringLiteral("TChartTimer"), QString())),
              SpecialProperties::Chart);

    const QByteArray before = schemeFileBytes(scheme);
    TwoPictureDialog dlg(editor, pic);
    dlg.preset(solid(Qt::green), solid(Qt::red));
    // Loading a missing file fails and leaves the red preset in place, which apply then stores as
    // PicOFF.
    EXPECT_FALSE(dlg.loadOff(dir.filePath(QStringLiteral("missing.bmp"))));
    ASSERT_TRUE(dlg.apply());
    EXPECT_EQ(pic->picture(u"PicOn").pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ(pic->picture(u"PicOFF").pixelColor(1, 1), QColor(Qt::red));
    // Both pictures go in as one edit, so a single undo returns the exact bytes.
    EXPECT_EQ(editor.undoStack().undoCount(), 1); // both pictures in one edit
    editor.undo();
    EXPECT_EQ(schemeFileBytes(scheme), before);
}

TEST_F(EditorUi, ElementAndLineEditors) {
    ElementDialog el(editor, 1);
    el.text("name")->setText(QStringLiteral("Q1"));
    el.number("x1")->setValue(5);
    ASSERT_TRUE(el.apply());
    EXPECT_EQ(scheme.elements[0].name, QStringLiteral("Q1"));
    EXPECT_EQ(scheme.elements[0].x1, 5);
    // Setting x1 also moves the first connection point p1x to 5.
    EXPECT_EQ(scheme.elements[0].p1x, 5); // the connection points follow the rectangle

    LineDialog ln(editor, 1);
    ln.isLine()->setChecked(false);
    ln.number("ya")->setValue(10);
    ASSERT_TRUE(ln.apply());
    EXPECT_FALSE(scheme.lines[0].isLine);
    EXPECT_EQ(scheme.lines[0].ya, 10);
    editor.undo();
    editor.undo();
    EXPECT_EQ(scheme.elements[0].name, QString());
    EXPECT_TRUE(scheme.lines[0].isLine);
}

TEST_F(EditorUi, InspectorChoosesAChartSeries) {
    auto parsed = readObjectText(QStringLiteral("object Ch1: TChart\n"
                                                "  Left = 5\n"
                                                "  object S1: TLineSeries\n"
                                                "    Title = 'Напряжение'\n"
                                                "  end\n"
                                                "  object S2: TLineSeries\n"
                                                "    SeriesColor = clRed\n"
                                                "  end\n"
                                                "end"));
    ASSERT_TRUE(parsed);
    SchemeObject* chart = scheme.addObject(SchemeObject(*parsed));
    const QByteArray before = schemeFileBytes(scheme);
    PropertyInspector inspector;
    inspector.setEditor(&editor);
    editor.setCurrentObject(chart);
    // The list starts with the chart's own name, then one entry per series: its Title where set,
    // otherwise Series followed by its position.
    EXPECT_EQ(inspector.seriesNames(),
              QStringList({QStringLiteral("Ch1"), QStringLiteral("Напряжение"), QStringLiteral("Series2")}));
    // Index 2 picks S2, since index 0 is the chart itself.
    inspector.selectSeries(2);
    EXPECT_TRUE(inspector.propertyNames().contains(QStringLiteral("SeriesColor")));
    EXPECT_FALSE(inspector.editProperty(QStringLiteral("SeriesColor"), QStringLiteral("notacolour")));
    ASSERT_TRUE(inspector.editProperty(QStringLiteral("Title"), QStringLiteral("Ток")));
    EXPECT_EQ(inspector.seriesNames()[2], QStringLiteral("Ток"));
    EXPECT_EQ(chart->children()[1].find(u"Title")->value.text, QStringLiteral("Ток"));
    EXPECT_EQ(chart->left(), 5);
    editor.undo();
    EXPECT_EQ(schemeFileBytes(scheme), before);
}

TEST_F(EditorUi, InspectorForgetsAClosedScheme) {
    PropertyInspector inspector;
    auto other = std::make_unique<SchemeEditor>(scheme);
    inspector.setEditor(other.get());
    other->setCurrentObject(text);
    EXPECT_EQ(inspector.object(), text);
    // Destroying the editor the inspector was given leaves the inspector with no object and no
    // properties.
    other.reset();
    EXPECT_EQ(inspector.object(), nullptr);
    EXPECT_TRUE(inspector.propertyNames().isEmpty());
}

TEST_F(EditorUi, ObjectScriptOpensInTheScriptEditor) {
    PropertyInspector inspector;
    inspector.setEditor(&editor);
    editor.setCurrentObject(text);
    text->setScriptLines({QStringLiteral("Goto(\"0\")")});
    QString shown;
    // Replaces the script editor: it records the text it receives and returns two lines joined by
    // CRLF.
    inspector.editScript = [&](QWidget*, const QString& t) -> std::optional<QString> {
        shown = t;
        return QStringLiteral("Goto(\"Всегда\")\r\nFullscreen(\"Всегда\")");
    };
    auto* button = qobject_cast<QPushButton*>(inspector.editorFor(QStringLiteral("HelpKeyword")));
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(shown, "Goto(\"0\")");
    // The returned text is split at CRLF into two script lines.
    EXPECT_EQ(text->scriptLines(), (QStringList{"Goto(\"Всегда\")", "Fullscreen(\"Всегда\")"}));
}
