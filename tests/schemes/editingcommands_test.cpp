/*
 * Tests the SchemeEditor's canvas settings, its background picture, binding a text object to a
 * variable, and the label font helper. Each editor call here must either change the scheme as one
 * undoable step or be refused. A refusal leaves the scheme unmodified and the undo stack empty. In
 * run mode every edit is refused.
 */
#include "model/schemes/schemefile.h"
#include "model/variabletable.h"
#include "schemes/bindings.h"
#include "schemes/editing.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Saves a 4×3 red PNG and returns its path, so that case tables can create a file inline. A failed
// save is reported through EXPECT but still returns the path.
QString writePng(const QString& path) {
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    EXPECT_TRUE(img.save(path, "PNG"));
    return path;
}

} // namespace

TEST(CanvasSettings, ColourGridAndStepAreUndoableEditsRefusedInRunMode) {
    Scheme s;
    SchemeEditor ed(s);
    // Three separate edits give three undo steps, and each undo below reverts one of them, newest
    // first.
    ASSERT_TRUE(ed.setBackgroundColor(255));
    ASSERT_TRUE(ed.setGridVisible(true));
    ASSERT_TRUE(ed.setGrid(25, 0x00FF00));
    EXPECT_TRUE(s.modified);
    EXPECT_EQ(s.backgroundColor, 255);
    EXPECT_TRUE(s.gridVisible);
    EXPECT_EQ(s.gridStep, 25);
    EXPECT_EQ(s.gridColor, 0x00FF00);
    // With a step of 25 over an extent of 60, the positions are 25, 50 and 75, so the last one
    // lies past the extent.
    EXPECT_EQ(Scheme::gridPositions(60, s.gridStep), (std::vector<int>{25, 50, 75}));

    // Both refusals push nothing onto the stack, so the first undo below reverts setGrid(25,
    // 0x00FF00).
    EXPECT_FALSE(ed.setGrid(0, 0));   // a step that would never end
    EXPECT_FALSE(ed.setGrid(201, 0)); // beyond the settings page's range
    ASSERT_TRUE(ed.undo());
    // Undoing the grid edit brings back the step and colour of a new scheme.
    EXPECT_EQ(s.gridStep, 40);
    EXPECT_EQ(s.gridColor, 15780030);
    ASSERT_TRUE(ed.undo());
    EXPECT_FALSE(s.gridVisible);
    ASSERT_TRUE(ed.undo());
    EXPECT_EQ(s.backgroundColor, kClBtnFace);
    // Once every step is undone, the scheme matches its starting state and is no longer marked
    // modified.
    EXPECT_FALSE(s.modified);

    ed.setRunMode(true);
    EXPECT_FALSE(ed.setBackgroundColor(0));
    EXPECT_FALSE(ed.setGridVisible(true));
    EXPECT_EQ(s.backgroundColor, kClBtnFace);
}

TEST(CanvasSettings, BackgroundPictureKeepsItsBareNameAndTravelsWithTheScheme) {
    QTemporaryDir dir;
    // The picture and the scheme sit in separate folders, so the copy made on save can be seen.
    ASSERT_TRUE(QDir(dir.path()).mkdir("pictures"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("scheme"));
    const QString png = writePng(dir.filePath("pictures/фон 1.png"));
    Scheme s;
    SchemeEditor ed(s);
    QString error;
    // Only the bare file name is kept, including its Cyrillic letters and its space, not the
    // folder it was picked from.
    ASSERT_TRUE(ed.setBackgroundPicture(png, &error)) << error.toStdString();
    EXPECT_TRUE(s.hasBackground);
    EXPECT_EQ(s.backgroundName, QString::fromUtf8("фон 1.png"));
    EXPECT_EQ(s.backgroundImage().size(), QSize(4, 3));

    // Saved, the picture is copied beside the scheme and read back from there.
    ASSERT_TRUE(writeSchemeFile(s, dir.filePath("scheme/a.shm")).ok);
    EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromUtf8("scheme/фон 1.png"))));
    Scheme back;
    ASSERT_TRUE(readSchemeFile(back, dir.filePath("scheme/a.shm")).ok);
    EXPECT_EQ(back.backgroundName, QString::fromUtf8("фон 1.png"));
    EXPECT_EQ(back.backgroundImage().size(), QSize(4, 3));

    // One undo removes the picture and clears its stored name too.
    ASSERT_TRUE(ed.undo());
    EXPECT_FALSE(s.hasBackground);
    EXPECT_TRUE(s.backgroundName.isEmpty());
}

TEST(CanvasSettings, BackgroundPictureRefusals) {
    QTemporaryDir dir;
    // The file has a .png extension but holds text, so loading it fails the same way a missing
    // file does, and the message gives the full path.
    const QString text = dir.filePath("notes.png");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    struct Case {
        QString path;
        QString error;
    };
    const Case cases[] = {
        {text, QString::fromUtf8("Не удалось открыть рисунок ") + text},
        {dir.filePath("missing.png"),
         QString::fromUtf8("Не удалось открыть рисунок ") + dir.filePath("missing.png")},
        // A name the scheme file could not give back: a back-slash, a colon, a
        // character outside the file's code page.
        {writePng(dir.filePath("a\\b.png")),
         QString::fromUtf8("Имя файла рисунка \"a\\b.png\" нельзя сохранить в "
                           "схеме: переименуйте файл")},
        {writePng(dir.filePath("c:d.png")),
         QString::fromUtf8("Имя файла рисунка \"c:d.png\" нельзя сохранить в "
                           "схеме: переименуйте файл")},
        {writePng(dir.filePath(QString::fromUtf8("图.png"))),
         QString::fromUtf8("Имя файла рисунка \"图.png\" нельзя сохранить в схеме: переименуйте файл")},
    };
    for (const Case& c : cases) {
        Scheme s;
        SchemeEditor ed(s);
        QString error;
        // Every case must fail before anything is stored, with no background, no modified flag and
        // no undo entry.
        EXPECT_FALSE(ed.setBackgroundPicture(c.path, &error)) << c.path.toStdString();
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(s.hasBackground);
        EXPECT_FALSE(s.modified);
        EXPECT_FALSE(ed.undoStack().canUndo());
    }
}

TEST(BindingStep, NewVariableNameIsOneUndoableEditAndAFoundOneNone) {
    VariableTable vars;
    SchemeSet schemes;
    Scheme& s = schemes.add(std::make_unique<Scheme>());
    SchemeEditor ed(s, &vars);
    // The caption "12" and an empty NamePerem mean no variable is bound yet, so binding creates a
    // new one that takes the caption as its value.
    SchemeObject* text = s.addObject(SchemeObject(QStringLiteral("TStaticTextVs"), QStringLiteral("T1")));
    text->setCaption(QStringLiteral("12"));
    text->setNamePerem(QString());
    BindingQuestions ask;
    QStringList asked;
    ask.input = [&](const QString& caption, const QString&,
                    const QString& initial) -> std::optional<QString> {
        asked << caption + "|" + initial;
        return QStringLiteral("U1");
    };
    const BindResult r = ed.bindToVariable(text, schemes, ask);
    // The user is asked exactly once, and the suggested name pot1 is passed as the initial text.
    EXPECT_EQ(asked, QStringList{QString::fromUtf8("Введите имя новой переменной|pot1")});
    EXPECT_EQ(r.kind, BindResult::Created);
    EXPECT_EQ(r.variable, 1);
    EXPECT_EQ(vars.perem(1).Perem, "U1");
    EXPECT_EQ(vars.perem(1).Value, "12");
    EXPECT_EQ(text->namePerem(), "U1");
    EXPECT_TRUE(s.modified);
    // Creating the variable and setting NamePerem count as a single undo step.
    EXPECT_EQ(ed.undoStack().undoCount(), 1);

    // Bound already: the variable is found, the scheme does not change.
    const BindResult again = ed.bindToVariable(text, schemes, ask);
    // The second call finds variable 1 through NamePerem, asks nothing and records no undo step.
    EXPECT_EQ(again.kind, BindResult::Found);
    EXPECT_EQ(again.variable, 1);
    EXPECT_EQ(ed.undoStack().undoCount(), 1);

    // Undo clears NamePerem and, because this was the only edit, clears the modified flag as well.
    ASSERT_TRUE(ed.undo());
    EXPECT_EQ(text->namePerem(), "");
    EXPECT_FALSE(s.modified);
}

TEST(LabelFont, TakesTheFontAndMeasuresTheLabelAgain) {
    Tx2 v;
    v.Value = QStringLiteral("0");
    v.Left = 10;
    v.Top = 20;
    fon f;
    f.Name = QStringLiteral("Arial");
    f.Size = 16;
    f.Style = 5;
    f.Color = 255;
    // All four font fields are copied, and Right and Bottom are worked out again from Left and
    // Top.
    setLabelFont(v, f);
    EXPECT_EQ(v.Font.Name, "Arial");
    EXPECT_EQ(v.Font.Size, 16);
    EXPECT_EQ(v.Font.Style, 5);
    EXPECT_EQ(v.Font.Color, 255);
    // Without a display the label is measured by an average character: 21 px a point size of 16.
    EXPECT_EQ(v.Right, 22);
    EXPECT_EQ(v.Bottom, 46);
}
