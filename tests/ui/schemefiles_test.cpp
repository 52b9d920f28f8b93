// Scheme files on the desktop: the open and save menus, and the question
// asked when a modified scheme closes.
#include "host/workstation.h"
#include "model/schemes/schemefile.h"
#include "model/schemes/schemeset.h"
#include "ui/tform1.h"
#include "ui/tmain.h"
#include "uitest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;
using namespace kordan::ui;
using kordan::uitest::u8;

namespace {

class SchemeFiles : public ::testing::Test {
protected:
    uitest::AppGuard guard;
    QTemporaryDir dir;
    Workstation ws;
    ScriptedPrompts prompts;
    std::unique_ptr<TMain> w;
    QStringList dialogs;   // "open|save: title: filter"
    QStringList fileNames; // answers of the file dialogs; empty: cancelled

    void SetUp() override {
        // The start window: an untouched "Панель 1".
        addProjectScheme(ws.project(), std::make_unique<Scheme>());
        w = std::make_unique<TMain>(ws, dir.path());
        w->setPrompts(&prompts);
        w->show();
        // Logs each file dialog as "open|save: title: filter" and returns the next queued name, or
        // an empty string once the queue is empty.
        w->chooseSchemeFile = [this](const QString& title, const QString& filter, bool save) {
            dialogs << (save ? u8("save: ") : u8("open: ")) + title + u8(": ") + filter;
            return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
        };
    }

    QString path(const char* name) const { return QDir(dir.path()).filePath(u8(name)); }

    // A scheme file named "Подстанция" with one button.
    QString makeSchemeFile(const char* file, const char* schemeName) {
        Scheme s;
        s.name = u8(schemeName);
        // The form is used only to add the button to s before it is written.
        TForm1 form(s);
        form.createObject(105, 10, 20, QStringLiteral("bt1"));
        // The return value is s.fileName as left by writeSchemeFile, the path the tests then open.
        const SchemeFileResult r = writeSchemeFile(s, path(file));
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return s.fileName;
    }

    void trigger(const char* item) { w->item(u8(item))->trigger(); }
    QMdiSubWindow* subOf(TForm1* f) { return qobject_cast<QMdiSubWindow*>(f->parentWidget()); }
    // Runs pending events, so what a window close leads to can be checked right after close().
    void settle() { QCoreApplication::processEvents(); }
};

TEST_F(SchemeFiles, OpenFillsTheStartWindowThenNewWindows) {
    const QString a = makeSchemeFile("a.shm", "Подстанция");
    const QString b = makeSchemeFile("b.shm", "Линия 10 кВ");
    ASSERT_TRUE(w->item(u8("N_OpenScheme"))->isEnabled());

    fileNames << a;
    trigger("N_OpenScheme");
    // The first file goes into the untouched start window instead of a new one.
    ASSERT_EQ(w->schemeWindows().size(), 1); // read into the untouched start window
    TForm1* first = w->schemeWindows().front();
    EXPECT_EQ(first->scheme().name, u8("Подстанция"));
    EXPECT_EQ(subOf(first)->windowTitle(), u8("Подстанция"));
    EXPECT_EQ(first->scheme().fileName, a);
    EXPECT_EQ(first->scheme().objects().size(), 1u);
    EXPECT_NE(first->widgetFor(first->scheme().objects().front().get()), nullptr);
    EXPECT_EQ(dialogs, QStringList{u8("open: Открыть схему: Схемы (*.shm)")});

    fileNames << b;
    trigger("N_OpenScheme");
    ASSERT_EQ(w->schemeWindows().size(), 2);
    EXPECT_EQ(ws.project().openSchemes.count(), 2);
    TForm1* second = w->schemeWindows().back();
    EXPECT_EQ(subOf(second)->windowTitle(), u8("Линия 10 кВ"));
    EXPECT_EQ(w->activeScheme(), second);
    // The project lists the bare file names in the order they were opened.
    EXPECT_EQ(ws.project().schemes, (QStringList{u8("a.shm"), u8("b.shm")}));
}

TEST_F(SchemeFiles, OpenErrorsShowTheReadersTextAndChangeNothing) {
    QFile bad(path("bad.shm"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a scheme\n");
    bad.close();
    // An unreadable file and a missing one each give one message starting with kSchemeReadError,
    // and both opens return false.
    for (const QString& file : {path("bad.shm"), path("missing.shm")}) {
        prompts.asked.clear();
        EXPECT_FALSE(w->openSchemeFile(file));
        ASSERT_EQ(prompts.asked.size(), 1);
        EXPECT_TRUE(prompts.asked[0].startsWith(u8("message: ") + kSchemeReadError))
            << prompts.asked[0].toStdString();
    }
    // The start window is left as it was: its default name and no objects.
    ASSERT_EQ(w->schemeWindows().size(), 1);
    EXPECT_EQ(w->schemeWindows().front()->scheme().name, u8("Панель 1"));
    EXPECT_TRUE(w->schemeWindows().front()->scheme().objects().empty());
}

// Damaged object records are absorbed for editing, and the user is told
// which objects came back with their defaults.
TEST_F(SchemeFiles, OpenSaysWhichObjectsWereReset) {
    const QString file = makeSchemeFile("a.shm", "Подстанция");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // Only the button's object header is damaged; the file still opens and the button comes back
    // with default properties.
    bytes.replace("\"object bt1: TButton\"", "\"objct bt1: TButton\"");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_TRUE(w->openSchemeFile(file));
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_TRUE(prompts.asked[0].startsWith(
        u8("message: Схема открыта с ошибками:\nобъект \"bt1\" (TButton) не прочитан, взят со свойствами по "
           "умолчанию: ")))
        << prompts.asked[0].toStdString();
    EXPECT_EQ(w->schemeWindows().front()->scheme().objects().size(), 1u);
}

TEST_F(SchemeFiles, OpenIsRefusedInRunMode) {
    const QString a = makeSchemeFile("a.shm", "Подстанция");
    w->startRun();
    ASSERT_TRUE(ws.isRunMode());
    fileNames << a;
    // In run mode no file dialog is shown and a direct open is refused.
    w->openSchemeDialog();
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_FALSE(w->openSchemeFile(a));
    EXPECT_EQ(ws.project().openSchemes.count(), 1);
    EXPECT_EQ(w->schemeWindows().front()->scheme().name, u8("Панель 1"));
    w->returnToEdit();
}

TEST_F(SchemeFiles, EditSaveAndTheFileReadsBackEqual) {
    const QString a = makeSchemeFile("a.shm", "Подстанция");
    ASSERT_TRUE(w->openSchemeFile(a));
    TForm1* f = w->activeScheme();
    f->createObject(133, 40, 60, QStringLiteral("lbl1"));
    f->scheme().modified = true;

    trigger("N_SaveScheme");
    EXPECT_TRUE(dialogs.isEmpty()); // it has a file name: no dialog
    EXPECT_FALSE(f->scheme().modified);
    Scheme back;
    ASSERT_TRUE(readSchemeFile(back, a).ok);
    EXPECT_EQ(back.objects().size(), 2u);
    // The file read back matches the open scheme byte for byte when both are written out again.
    EXPECT_EQ(schemeFileBytes(back), schemeFileBytes(f->scheme()));
}

TEST_F(SchemeFiles, SaveAsAndFirstSaveAskForANameAndAppendTheExtension) {
    TForm1* f = w->activeScheme();
    f->createObject(105, 0, 0, QStringLiteral("bt1"));
    f->scheme().modified = true;

    fileNames << path("first");
    trigger("N_SaveScheme"); // no file name yet: the save dialog
    // The dialog's answer has no extension; ".shm" is appended and the stored name is absolute.
    EXPECT_EQ(f->scheme().fileName, QFileInfo(path("first.shm")).absoluteFilePath());
    EXPECT_TRUE(QFile::exists(path("first.shm")));

    fileNames << path("copy");
    trigger("N_SaveSchemeAs");
    EXPECT_TRUE(QFile::exists(path("copy.shm")));
    EXPECT_EQ(f->scheme().bareFileName, u8("copy.shm"));
    // The project's list of schemes now holds the new bare name.
    EXPECT_EQ(ws.project().schemes.value(0), u8("copy.shm"));
    EXPECT_FALSE(f->scheme().modified);

    // A web form's first save asks with its own dialog and gets ".frm".
    TForm1* web = w->newScheme();
    // Document type 1 makes the first save use the web-form dialog and the ".frm" extension.
    web->scheme().documentType = 1;
    fileNames << path("form");
    EXPECT_TRUE(w->saveScheme(web));
    EXPECT_TRUE(QFile::exists(path("form.frm")));

    // Cancelled dialogs write nothing.
    EXPECT_FALSE(w->saveSchemeAs(f));
    EXPECT_EQ(dialogs,
              (QStringList{u8("save: Сохранение схемы: Файлы схем  *.shm (*.shm)"),
                           u8("save: Сохранение схемы: Файлы схем  *.shm (*.shm)"),
                           u8("save: Сохранение формы для WEB frm: Файлы форм для WEB  *.frm (*.frm)"),
                           u8("save: Сохранение схемы: Файлы схем  *.shm (*.shm)")}));
}

TEST_F(SchemeFiles, AFailedSaveIsReportedAndKeepsTheFlag) {
    const QString a = makeSchemeFile("a.shm", "Подстанция");
    ASSERT_TRUE(w->openSchemeFile(a));
    TForm1* f = w->activeScheme();
    f->createObject(133, 40, 60, QStringLiteral("lbl1"));
    f->scheme().modified = true;
    // A folder that is a plain file cannot take the scheme.
    fileNames << a + u8("/inside");
    prompts.asked.clear();
    trigger("N_SaveSchemeAs");
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_TRUE(prompts.asked[0].startsWith(u8("message: ") + kSchemeWriteError));
    // After the failure the flag stays set, the old file name is kept and the file on disk still
    // holds one object.
    EXPECT_TRUE(f->scheme().modified);
    EXPECT_EQ(f->scheme().fileName, a);
    Scheme back;
    ASSERT_TRUE(readSchemeFile(back, a).ok);
    EXPECT_EQ(back.objects().size(), 1u);
}

TEST_F(SchemeFiles, ClosingAModifiedSchemeAsks) {
    const QString a = makeSchemeFile("a.shm", "Подстанция");
    ASSERT_TRUE(w->openSchemeFile(a));
    TForm1* f = w->activeScheme();
    f->createObject(133, 40, 60, QStringLiteral("lbl1"));
    f->scheme().modified = true;
    const QString question = u8("ask: Соханить измененения в файле Подстанция ?");

    // Cancel: the window stays.
    prompts.answers = {Answer::Cancel};
    // Cancel keeps the window open and visible.
    subOf(f)->close();
    settle();
    EXPECT_EQ(prompts.asked, QStringList{question});
    ASSERT_EQ(w->schemeWindows().size(), 1);
    EXPECT_TRUE(subOf(f)->isVisible());

    // Yes: saved, then closed and gone from the open schemes.
    prompts.asked.clear();
    prompts.answers = {Answer::Yes};
    // Yes writes both objects before the window closes and leaves the open schemes.
    subOf(f)->close();
    settle();
    EXPECT_EQ(prompts.asked, QStringList{question});
    EXPECT_TRUE(w->schemeWindows().isEmpty());
    EXPECT_EQ(ws.project().openSchemes.count(), 0);
    Scheme back;
    ASSERT_TRUE(readSchemeFile(back, a).ok);
    EXPECT_EQ(back.objects().size(), 2u);

    // No: closed without saving.
    ASSERT_TRUE(w->openSchemeFile(a));
    f = w->activeScheme();
    f->createObject(133, 80, 60, QStringLiteral("lbl2"));
    f->scheme().modified = true;
    // No closes the window; the file still holds the two objects saved earlier.
    prompts.answers = {Answer::No};
    subOf(f)->close();
    settle();
    EXPECT_TRUE(w->schemeWindows().isEmpty());
    Scheme again;
    ASSERT_TRUE(readSchemeFile(again, a).ok);
    EXPECT_EQ(again.objects().size(), 2u);

    // An unmodified scheme closes without a question.
    TForm1* plain = w->newScheme();
    prompts.asked.clear();
    subOf(plain)->close();
    settle();
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_TRUE(w->schemeWindows().isEmpty());
}

TEST_F(SchemeFiles, YesOnAnUnnamedSchemeGoesThroughTheSaveDialog) {
    TForm1* f = w->activeScheme();
    f->scheme().modified = true;
    prompts.answers = {Answer::Yes};
    // The dialog cancelled: nothing saved, the window stays.
    subOf(f)->close();
    settle();
    ASSERT_EQ(w->schemeWindows().size(), 1);
    prompts.answers = {Answer::Yes};
    // The second time a name is queued, so "named.shm" is written and the window closes.
    fileNames << path("named");
    subOf(f)->close();
    settle();
    EXPECT_TRUE(QFile::exists(path("named.shm")));
    EXPECT_TRUE(w->schemeWindows().isEmpty());
}

TEST_F(SchemeFiles, InRunModeClosingOnlyHides) {
    TForm1* f = w->activeScheme();
    f->scheme().modified = true;
    w->startRun();
    ASSERT_TRUE(ws.isRunMode());
    // In run mode closing only hides the window: no question, and it stays in the open schemes.
    subOf(f)->close();
    settle();
    EXPECT_TRUE(prompts.asked.filter(u8("Соханить")).isEmpty());
    ASSERT_EQ(w->schemeWindows().size(), 1);
    EXPECT_FALSE(subOf(f)->isVisible());
    EXPECT_EQ(ws.project().openSchemes.count(), 1);
    subOf(f)->showNormal(); // brought up again ("Перейти на схему"): whole
    EXPECT_TRUE(f->isVisible());
    w->returnToEdit();
}

TEST_F(SchemeFiles, MainWindowCloseAsksAboutEveryModifiedScheme) {
    TForm1* first = w->activeScheme();
    first->scheme().modified = true;
    TForm1* second = w->newScheme();
    second->scheme().modified = true;
    const QString secondName = second->scheme().name;

    prompts.answers = {Answer::No, Answer::Cancel};
    // Each modified scheme is asked about in window order; Cancel on the second stops the close
    // and the window stays shown.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(prompts.asked, (QStringList{u8("ask: Соханить измененения в файле Панель 1 ?"),
                                          u8("ask: Соханить измененения в файле ") + secondName + u8(" ?")}));
    EXPECT_TRUE(w->isVisible());

    prompts.asked.clear();
    prompts.answers = {Answer::No, Answer::No};
    // With No for both, the main window closes.
    EXPECT_TRUE(w->close());
    EXPECT_EQ(prompts.asked, (QStringList{u8("ask: Соханить измененения в файле Панель 1 ?"),
                                          u8("ask: Соханить измененения в файле ") + secondName + u8(" ?")}));
}

} // namespace
