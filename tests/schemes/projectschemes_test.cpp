// The project's scheme list opens and saves the scheme files, and the scheme
// display runs as the workstation's service.
#include "common/cp1251.h"
#include "host/workstation.h"
#include "model/projectfile.h"
#include "model/schemes/schemefile.h"
#include "printers.h"
#include "schemes/displayservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kordan;

namespace {

// The source-directory macro is pasted in as a string literal, so both fixture paths are fixed
// when the tests are built. The tests read the checked-in project and scheme files directly from
// there, and the project fixture is shared with the core tests.
const QString kFullProject = QStringLiteral(KORDAN_SOURCE_DIR "/tests/core/data/full.kpr");
const QString kSchemeDir = QStringLiteral(KORDAN_SOURCE_DIR "/tests/schemes/data/full");

// A file that cannot be opened yields the bytes "<missing>" rather than an empty array. An absent
// file therefore never equals an empty or real expected value, while two absent files still
// compare equal.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Copies files and subfolders depth first, creating each target folder before anything is copied
// into it. Copy failures are not reported, so a broken fixture shows up later as failed byte
// comparisons.
void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    const QDir src(from);
    for (const QFileInfo& fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir())
            copyTree(fi.filePath(), QDir(to).filePath(fi.fileName()));
        else
            QFile::copy(fi.filePath(), QDir(to).filePath(fi.fileName()));
    }
}

// A folder with the full project and its two schemes (the scheme fixture
// under both names that section 1 lists).
struct ProjectFolder {
    // The temporary folder is deleted with the ProjectFolder, so the folder object must outlive
    // every use of kpr and of the scheme paths.
    QTemporaryDir dir;
    QString kpr;
    // The copy to the second name must come before the rename: after the rename, scheme.shm no
    // longer exists. Both scheme files end up byte-identical. The project file is copied in last,
    // beside them, so the scheme names it lists resolve inside this folder.
    ProjectFolder() {
        copyTree(kSchemeDir, dir.path());
        const QString scheme = dir.filePath(QStringLiteral("scheme.shm"));
        QFile::copy(scheme, dir.filePath(QStringLiteral("подстанция.shm")));
        QFile::rename(scheme, dir.filePath(QStringLiteral("feeder2.shm")));
        kpr = dir.filePath(QStringLiteral("full.kpr"));
        QFile::copy(kFullProject, kpr);
    }
};

// Creates at most one application object for the process and never deletes it. argc and argv are
// static because QCoreApplication needs them to stay valid for as long as it lives.
void ensureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_schemes";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

} // namespace

// Opens the fixture project and saves it into an empty folder, then compares the output byte by
// byte with the source. Both the scheme files and the bitmaps are compared, including those in the
// ivs2 subfolder, so the save must bring those images along.
TEST(ProjectSchemes, OpenAndResaveByteExact) {
    ProjectFolder src;
    Project p;
    const ProjectReadReport rep = openProject(p, src.kpr);
    ASSERT_TRUE(rep.opened);
    ASSERT_FALSE(rep.stoppedEarly) << rep.error.toStdString();
    EXPECT_TRUE(rep.schemeProblems.isEmpty()) << rep.schemeProblems.join('\n').toStdString();
    ASSERT_EQ(p.openSchemes.count(), 2);
    EXPECT_TRUE(p.openSchemes.isLoaded(0));
    EXPECT_GT(p.openSchemes.scheme(0).objectCount(), 0);

    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("full.kpr"));
    QStringList problems;
    // A null error pointer is accepted; non-fatal messages go to the problems list, which must
    // stay empty here.
    ASSERT_TRUE(saveProject(p, target, nullptr, &problems));
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_EQ(bytesOf(target), bytesOf(src.kpr));
    for (const char* f :
         {"подстанция.shm", "feeder2.shm", "fon.bmp", "ivs2/ImgVS2_1.bmp", "ivs2/ImgVS2_1on.bmp"})
        EXPECT_EQ(bytesOf(out.filePath(QString::fromUtf8(f))),
                  bytesOf(src.dir.filePath(QString::fromUtf8(f))))
            << f;
}

TEST(ProjectSchemes, MissingSchemeKeepsItsNameAndIsNotWritten) {
    ProjectFolder src;
    // The scheme file is removed before opening, so the second listed scheme stays unloaded while
    // still counted.
    QFile::remove(src.dir.filePath(QStringLiteral("feeder2.shm")));
    Project p;
    const ProjectReadReport rep = openProject(p, src.kpr);
    ASSERT_EQ(rep.schemeProblems.size(), 1);
    EXPECT_TRUE(rep.schemeProblems[0].contains(u"feeder2.shm"));
    ASSERT_EQ(p.openSchemes.count(), 2);
    EXPECT_FALSE(p.openSchemes.isLoaded(1));
    QTemporaryDir out;
    QStringList problems;
    // The save still reports success with one scheme unloaded; the gap is reported only through
    // the problems list.
    ASSERT_TRUE(saveProject(p, out.filePath(QStringLiteral("x.kpr")), nullptr, &problems));
    // The saved project names a file it does not have, and says so.
    EXPECT_EQ(problems, QStringList{QStringLiteral("Схема \"%1\": не прочитана и не перенесена (файла нет); "
                                                   "проект называет отсутствующий файл")
                                        .arg(out.filePath(QStringLiteral("feeder2.shm")))});
    // No file exists to copy and there is no loaded content to write, so the missing scheme is not
    // created in the target.
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("feeder2.shm"))));
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("подстанция.shm"))));
    // The project file is CP1251 text with CRLF line endings. Its first line is the scheme count,
    // followed by the names as the source listed them, including the missing one.
    const QStringList lines =
        fromCp1251(bytesOf(out.filePath(QStringLiteral("x.kpr")))).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.mid(0, 3), (QStringList{QStringLiteral("2"), QStringLiteral("Подстанция.shm"),
                                            QStringLiteral("feeder2.shm")}));
}

TEST(ProjectSchemes, SchemeNamesOutsideTheFolderAreNotFollowed) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("p"));
    QFile::copy(kSchemeDir + QStringLiteral("/scheme.shm"), dir.filePath(QStringLiteral("outside.shm")));
    Project p;
    // The name uses a backslash separator and a parent reference that would reach outside.shm one
    // level above p. Only the folder of the project path matters here; x.kpr is never created.
    p.schemes = {QStringLiteral("..\\outside.shm")};
    const QStringList problems = openProjectSchemes(p, dir.filePath(QStringLiteral("p/x.kpr")));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_FALSE(p.openSchemes.isLoaded(0));
}

TEST(ProjectSchemes, NewSchemesAreNamedAfterTheProject) {
    Project p;
    auto a = std::make_unique<Scheme>();
    a->name = QStringLiteral("Панель 1");
    auto b = std::make_unique<Scheme>();
    b->name = QStringLiteral("Форма");
    // Document type 1 is saved with the .frm extension rather than .shm, as the expected names
    // show.
    b->documentType = 1;
    Scheme& first = addProjectScheme(p, std::move(a));
    addProjectScheme(p, std::move(b));
    QTemporaryDir out;
    // The target has no extension; the reopen below uses station.kpr, so the save adds it. The
    // number in each scheme name comes from its window position: the last added is 0, the first is
    // 1.
    ASSERT_TRUE(saveProject(p, out.filePath(QStringLiteral("station"))));
    // Window positions count from the last opened: the first window is 1.
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("station1.shm"))));
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("station0.frm"))));
    EXPECT_EQ(p.schemes, (QStringList{QStringLiteral("station1.shm"), QStringLiteral("station0.frm")}));
    // A successful save clears the modified flag of each scheme it wrote.
    EXPECT_FALSE(first.modified);

    Project q;
    openProject(q, out.filePath(QStringLiteral("station.kpr")));
    ASSERT_EQ(q.openSchemes.count(), 2);
    EXPECT_EQ(q.openSchemes.scheme(1).name, QStringLiteral("Форма"));
    // Removing a scheme also drops its file name from the project's list of scheme names.
    EXPECT_TRUE(removeProjectScheme(q, &q.openSchemes.scheme(0)));
    EXPECT_EQ(q.schemes, QStringList{QStringLiteral("station0.frm")});
}

TEST(ProjectSchemes, ResaveCommandWritesTheSchemes) {
    ProjectFolder src;
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("copy.kpr"));
    QProcess proc;
    // Runs the built program as a separate process with a 30-second limit. A resave with no damage
    // must exit 0 and reproduce both the project and a scheme file unchanged.
    proc.start(QStringLiteral(KORDAN_BINARY), {QStringLiteral("resave"), src.kpr, target});
    ASSERT_TRUE(proc.waitForFinished(30000));
    EXPECT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    EXPECT_EQ(bytesOf(target), bytesOf(src.kpr));
    EXPECT_EQ(bytesOf(out.filePath(QStringLiteral("feeder2.shm"))),
              bytesOf(src.dir.filePath(QStringLiteral("feeder2.shm"))));
}

// A scheme file that could not be read is not written, but a save into
// another folder takes it along unchanged, so the project there is whole.
TEST(ProjectSchemes, UnreadableSchemeTravelsWithTheProject) {
    ProjectFolder src;
    const QString feeder = src.dir.filePath(QStringLiteral("feeder2.shm"));
    QByteArray cut = bytesOf(feeder);
    // The file is cut just before the ImgVS2_1 image record, so the scheme ends in the middle and
    // cannot be read.
    cut.truncate(cut.indexOf("TImageVS2\r\nImgVS2_1"));
    QFile f(feeder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(cut);
    f.close();
    Project p;
    ASSERT_EQ(openProject(p, src.kpr).schemeProblems.size(), 1);
    EXPECT_FALSE(p.openSchemes.isLoaded(1));
    QTemporaryDir out;
    QStringList problems;
    // No problem is listed because the unreadable file exists and is copied as is. It is compared
    // below against the cut bytes, not the original.
    ASSERT_TRUE(saveProject(p, out.filePath(QStringLiteral("full.kpr")), nullptr, &problems));
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_EQ(bytesOf(out.filePath(QStringLiteral("feeder2.shm"))), cut);
    EXPECT_EQ(bytesOf(out.filePath(QStringLiteral("full.kpr"))), bytesOf(src.kpr));
}

// Damage in a scheme stops a resave like damage in the project file: nothing
// is written unless --force asks for what was read.
TEST(ProjectSchemes, ResaveStopsAtDamagedSchemes) {
    ensureApp();
    // Returns the exit code of one resave run and fills err with its standard error, decoded as
    // UTF-8.
    auto resave = [](const QStringList& args, QString* err) {
        QProcess proc;
        proc.start(QStringLiteral(KORDAN_BINARY), QStringList{QStringLiteral("resave")} + args);
        EXPECT_TRUE(proc.waitForFinished(30000));
        *err = QString::fromUtf8(proc.readAllStandardError());
        return proc.exitCode();
    };
    // An object record cut in half: the object would come back at 0,0 with its defaults.
    ProjectFolder damaged;
    const QString feeder = damaged.dir.filePath(QStringLiteral("feeder2.shm"));
    QByteArray bytes = bytesOf(feeder);
    const qsizetype record = bytes.indexOf("\"object bt1234: TButton\"");
    const qsizetype end = bytes.indexOf("\r\n", record);
    // Removes the second half of the record line but keeps its CRLF. For example, a record at
    // offset 1000 ending at 1040 loses the 20 bytes starting at 1020.
    bytes.remove(record + (end - record) / 2, (end - record) / 2);
    QFile f(feeder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // A scheme file that is not there at all.
    ProjectFolder missing;
    QFile::remove(missing.dir.filePath(QStringLiteral("feeder2.shm")));

    struct Case {
        ProjectFolder* folder;
        const char* said; // in the messages
    } cases[] = {{&damaged, "объект \"bt1234\" (TButton) не прочитан, взят со свойствами по умолчанию"},
                 {&missing, "feeder2.shm\": файл не найден"}};
    for (const Case& c : cases) {
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("copy.kpr"));
        QString err;
        EXPECT_EQ(resave({c.folder->kpr, target}, &err), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.said))) << err.toStdString();
        EXPECT_TRUE(err.contains(u"nothing saved; use --force")) << err.toStdString();
        // The output folder must stay completely empty, hidden files included, so no partial or
        // temporary file may remain after a refused resave.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }

    QTemporaryDir out;
    QString err;
    EXPECT_EQ(
        resave({QStringLiteral("--force"), damaged.kpr, out.filePath(QStringLiteral("copy.kpr"))}, &err), 0)
        << err.toStdString();
    EXPECT_EQ(bytesOf(out.filePath(QStringLiteral("copy.kpr"))), bytesOf(damaged.kpr));
    // Forced with a scheme that is nowhere: saved, but the missing file is named
    // and the exit status says the project is not whole.
    QTemporaryDir out2;
    // Even when forced, a missing scheme makes the exit status 1, while the project file is still
    // written byte for byte.
    EXPECT_EQ(
        resave({QStringLiteral("--force"), missing.kpr, out2.filePath(QStringLiteral("copy.kpr"))}, &err), 1);
    EXPECT_TRUE(err.contains(u"проект называет отсутствующий файл")) << err.toStdString();
    EXPECT_EQ(bytesOf(out2.filePath(QStringLiteral("copy.kpr"))), bytesOf(missing.kpr));
}

// A save that fails on the project file leaves the schemes beside it as they
// were: they are replaced only once the project file is written. Here a
// file-size limit lets the small scheme through and stops the large project.
TEST(ProjectSchemes, FailedProjectSaveLeavesTheSchemesAlone) {
    QTemporaryDir dir;
    const QString shm = dir.filePath(QStringLiteral("panel.shm"));
    const QString kpr = dir.filePath(QStringLiteral("station.kpr"));
    // Both files start as "old", so any replacement or truncation by the failed save is visible.
    for (const QString& path : {shm, kpr}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The save runs in a forked child so that the file-size limit applies only to that child. The
    // result comes back through the pipe as text.
    const pid_t pid = fork();
    if (pid == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        Project p;
        auto scheme = std::make_unique<Scheme>();
        scheme->name = QStringLiteral("Панель");
        scheme->fileName = shm;
        scheme->modified = true;
        addProjectScheme(p, std::move(scheme));
        // Four hundred variables push the project file past the 8192-byte limit, while the one
        // small scheme stays under it.
        for (int i = 0; i < 400; ++i) {
            Tx2 v;
            v.Perem = QStringLiteral("V%1").arg(i);
            p.vars.append(v);
        }
        QString error;
        const bool ok = saveProject(p, kpr, &error);
        const Scheme& s = p.openSchemes.scheme(0);
        const QByteArray out = QByteArray(ok ? "saved" : "failed") + (error.isEmpty() ? "" : " with reason") +
                               (s.modified ? "; still modified" : "; marked saved");
        (void)!write(fds[1], out.constData(), size_t(out.size()));
        // _exit skips destructors and exit handlers. The child's copy of the temporary folder is
        // therefore not deleted, and the parent's gtest state is not touched.
        _exit(0);
    }
    // The parent closes its write end so that the read cannot wait forever for data from its own
    // descriptor. A failed read gives -1, which is clamped to an empty result below.
    close(fds[1]);
    char buf[256];
    const ssize_t k = read(fds[0], buf, sizeof buf);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(QByteArray(buf, int(std::max<ssize_t>(k, 0))), "failed with reason; still modified");
    EXPECT_EQ(bytesOf(shm), "old");
    EXPECT_EQ(bytesOf(kpr), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("panel.shm"), QStringLiteral("station.kpr")}));
}

namespace {

// Counts how often the display reports a changed object, to check that a variable write reached
// the screen.
struct Changes : DisplayOutput {
    int changed = 0;
    void objectChanged(SchemeObject&) override { ++changed; }
};

} // namespace

// Records each OPC write as "name=text" in order, in place of a real OPC connection.
struct OpcWrites : OpcWriter {
    QStringList writes;
    void writeOPC(const QString& name, const QString& text) override { writes << name + u'=' + text; }
};

TEST(SchemeDisplayService, RunModeBindsAndUpdates) {
    ensureApp();
    Workstation ws;
    Changes out;
    SchemeDisplay display(ws, &out);
    Scheme& s = addProjectScheme(ws.project(), std::make_unique<Scheme>());
    SchemeObject t(QStringLiteral("TStaticTextVs"), QStringLiteral("SttxVs1"));
    t.setNamePerem(QStringLiteral("P"));
    SchemeObject* text = s.addObject(std::move(t));
    s.addObject(SchemeObject(QStringLiteral("TAlarmListBox"), QStringLiteral("AlarmLstBx1")));
    DrawnElement e;
    e.name = QStringLiteral("Q5");
    e.sourceType = 14; // bound to an OPC item
    s.elements.push_back(e);
    OpcWrites opc;
    ws.services().opc = &opc;
    Tx2 v;
    v.Perem = QStringLiteral("P");
    v.slot = Slot_Constant;
    ws.vars().append(v);

    ws.startRunMode();
    ASSERT_TRUE(ws.isRunMode());
    // Only the text object names the variable, so it alone is bound. The alarm list box is
    // collected separately by the display.
    EXPECT_EQ(ws.vars().perem(1).Bound_Controls, std::vector<SchemeObject*>{text});
    EXPECT_EQ(display.alarmLists().size(), 1u);
    ws.WriteValue(QStringLiteral("P"), QStringLiteral("12.345"));
    // The value is shown with two decimals: 12.345 becomes 12.35.
    EXPECT_EQ(text->caption(), QStringLiteral("12.35"));
    EXPECT_GE(out.changed, 1);

    // A write to a name no variable has reaches the drawn element.
    int written = 0;
    // The callback receives the scheme, the element index and its state before the write, here 0
    // before "True".
    display.onElementWritten = [&](Scheme&, int element, int old) {
        EXPECT_EQ(element, 0);
        EXPECT_EQ(old, 0);
        ++written;
    };
    ws.WriteValue(QStringLiteral("Q5"), QStringLiteral("True"));
    EXPECT_EQ(s.elements[0].state, 1);
    EXPECT_EQ(written, 1);
    // The element's name is usable in expressions: state 1 times 3 gives 3.
    EXPECT_EQ(ws.evaluator().evaluate(QStringLiteral("Q5*3"), 0), 3);
    EXPECT_FALSE(display.writeElement(QStringLiteral("nothing"), QStringLiteral("1")));
    display.onElementWritten = nullptr;
    // The item's own value comes back without being written again; a write does go out.
    display.deliverToObject(0, QStringLiteral("Q5"), QStringLiteral("-1"));
    ws.WriteValue(QStringLiteral("Q5"), QStringLiteral("0"));
    EXPECT_EQ(s.elements[0].state, 0);
    EXPECT_EQ(opc.writes, (QStringList{QStringLiteral("Q5=-1"), QStringLiteral("Q5=0")}));
    ws.services().opc = nullptr;

    // Leaving run mode clears both the variable bindings and the display's alarm lists built at
    // start.
    ASSERT_TRUE(ws.returnToEditMode());
    EXPECT_TRUE(ws.vars().perem(1).Bound_Controls.empty());
    EXPECT_TRUE(display.alarmLists().empty());

    // Renaming the variable renames the objects bound to it; find by name follows.
    ws.vars().rename(1, QStringLiteral("P_new"));
    EXPECT_EQ(text->namePerem(), QStringLiteral("P_new"));
    EXPECT_TRUE(s.modified);
    EXPECT_EQ(display.findByName(u"P_new").variable, 1);
    EXPECT_EQ(display.findByName(u"Q5").kind, FoundName::Element);
}

TEST(SchemeDisplayService, OpensTheAutorunScheme) {
    ensureApp();
    Workstation ws;
    SchemeDisplay display(ws);
    // Constructing the display installs the workstation's openSchemeFile hook. A missing file adds
    // nothing, and the project stores only the bare file name.
    ASSERT_TRUE(bool(ws.openSchemeFile));
    ws.openSchemeFile(kSchemeDir + QStringLiteral("/scheme.shm"));
    ws.openSchemeFile(kSchemeDir + QStringLiteral("/missing.shm"));
    ASSERT_EQ(ws.project().openSchemes.count(), 1);
    EXPECT_GT(ws.project().openSchemes.scheme(0).objectCount(), 0);
    EXPECT_EQ(ws.project().schemes, QStringList{QStringLiteral("scheme.shm")});
}

// The engine may outlive the display: its parts leave the run sequence with it.
TEST(SchemeDisplayService, LeavesTheRunSequenceWhenGone) {
    ensureApp();
    Workstation ws;
    QStringList log;
    ws.setLog([&](const QString& l) { log << l; });
    {
        SchemeDisplay display(ws);
        ws.startRunMode();
        ASSERT_TRUE(ws.returnToEditMode());
        EXPECT_EQ(log, (QStringList{"mode: run", "start scheme content counts", "start scheme bindings",
                                    "start scheme canvases", "start processing cycle (1000 ms)", "mode: edit",
                                    "stop processing cycle", "stop scheme bindings"}));
    }
    log.clear();
    ws.startRunMode();
    ASSERT_TRUE(ws.returnToEditMode());
    EXPECT_EQ(log, (QStringList{"mode: run", "start processing cycle (1000 ms)", "mode: edit",
                                "stop processing cycle"}));
}

TEST(ProjectSchemes, SchemesOfOneNameDoNotOverwriteEachOther) {
    QTemporaryDir a, b, out;
    Project p;
    // Each scheme is written as same.shm in its own folder. The second one is renamed after the
    // project on save, to st0.shm, so it cannot overwrite the first.
    for (QTemporaryDir* d : {&a, &b}) {
        auto s = std::make_unique<Scheme>();
        s->name = d == &a ? QStringLiteral("A") : QStringLiteral("B");
        ASSERT_TRUE(writeSchemeFile(*s, d->filePath(QStringLiteral("same.shm"))).ok);
        addProjectScheme(p, std::move(s));
    }
    ASSERT_TRUE(saveProject(p, out.filePath(QStringLiteral("st.kpr"))));
    EXPECT_EQ(p.schemes, (QStringList{QStringLiteral("same.shm"), QStringLiteral("st0.shm")}));
    Project q;
    EXPECT_TRUE(openProject(q, out.filePath(QStringLiteral("st.kpr"))).schemeProblems.isEmpty());
    ASSERT_EQ(q.openSchemes.count(), 2);
    EXPECT_EQ(q.openSchemes.scheme(0).name, QStringLiteral("A"));
    EXPECT_EQ(q.openSchemes.scheme(1).name, QStringLiteral("B"));
}
