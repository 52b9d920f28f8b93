// kordan snapshot PROJECT --out DIR [--run SECONDS] [--home DIR]: pictures of
// every scheme of a project as the operator sees them, one PNG per scheme
// (DIR/<scheme name>.png). With --run the project first runs that many
// seconds in run mode, so the objects show live values. Works without a
// display: the offscreen platform is chosen when none is present.
#include "alarms/alarmengine.h"
#include "host/workstation.h"
#include "model/settings.h"
#include "schemes/displayservice.h"
#include "trends/trendservice.h"
#include "ui/creationtool.h"
#include "ui/snapshot.h"
#include "ui/tform1.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// A scheme name as a file name: separators and characters file systems refuse become "_".
QString fileNameOf(const QString& schemeName, QSet<QString>& taken) {
    QString base = schemeName.trimmed();
    for (QChar& c : base)
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = u'_';
    if (base.isEmpty() || base == u"." || base == u"..") base = QStringLiteral("scheme");
    QString name = base;
    for (int n = 2; taken.contains(name.toLower()); ++n)
        name = base + QStringLiteral("_") + QString::number(n);
    taken.insert(name.toLower());
    return name + QStringLiteral(".png");
}

// The scheme windows follow the display's changes while the project runs, so
// trends and clocks have lived through the run when they are pictured.
class FormOutput : public kordan::DisplayOutput {
public:
    std::vector<std::unique_ptr<kordan::ui::TForm1>> forms;
    void objectChanged(kordan::SchemeObject& object) override {
        for (auto& f : forms)
            if (f->widgetFor(&object)) {
                f->objectChanged(&object);
                return;
            }
    }
};

int usage() {
    std::fputs("usage: kordan snapshot PROJECT --out DIR [--run SECONDS] [--home DIR]\n", stderr);
    return 2;
}

} // namespace

int cmdSnapshot(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kordan"));
    const QStringList args = app.arguments().mid(2);

    QString project, out, home;
    double seconds = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == u"--out" || a == u"--home" || a == u"--run") && i + 1 >= args.size()) {
            std::fprintf(stderr, "kordan snapshot: %s needs a value\n", qPrintable(a));
            return 2;
        }
        if (a == u"--out") {
            out = args[++i];
        } else if (a == u"--home") {
            home = args[++i];
        } else if (a == u"--run") {
            bool ok = false;
            seconds = args[++i].toDouble(&ok);
            if (!ok || seconds < 0 || seconds > 3600) {
                std::fputs("kordan snapshot: --run takes seconds from 0 to 3600\n", stderr);
                return 2;
            }
        } else if (a.startsWith(u"--")) {
            std::fprintf(stderr, "kordan snapshot: unknown option '%s'\n", qPrintable(a));
            return 2;
        } else if (project.isEmpty()) {
            project = a;
        } else {
            return usage();
        }
    }
    if (project.isEmpty() || out.isEmpty()) return usage();

    const QString path = QFileInfo(project).absoluteFilePath();
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        std::fprintf(stderr, "kordan snapshot: cannot open %s: %s\n", qPrintable(path),
                     info.exists() ? "not a readable file" : "no such file");
        return 1;
    }
    // Without --home or KORDAN_HOME the project's folder holds its data files.
    if (home.isEmpty() && qEnvironmentVariableIsEmpty("KORDAN_HOME")) home = info.absolutePath();
    const kordan::ProgramFolder pf = kordan::resolveProgramFolder(home);
    if (!pf.error.isEmpty()) {
        std::fprintf(stderr, "kordan snapshot: %s\n", qPrintable(pf.error));
        return 1;
    }

    kordan::Workstation ws;
    ws.setLog([](const QString& line) {
        std::fprintf(stderr, "kordan snapshot: %s\n", line.toUtf8().constData());
    });
    kordan::HeadlessPrompts prompts;
    ws.setPrompts(&prompts);
    ws.settings().programFolder = pf.path;
    kordan::SchemeDisplay display(ws);
    // Alarms raised while running show in the schemes' alarm list boxes.
    kordan::AlarmEngine alarms(ws, &display);
    kordan::TrendService trends(ws); // moving trends move while the run lasts
    QString error;
    if (!ws.openProjectFile(path, &error)) {
        std::fprintf(stderr, "kordan snapshot: cannot open %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "kordan snapshot: cannot create %s\n", qPrintable(out));
        return 1;
    }

    FormOutput output;
    display.setOutput(&output);
    // A private creation tool: nothing here creates objects.
    kordan::ui::CreationTool tool;
    kordan::SchemeSet& schemes = ws.project().openSchemes;
    for (int i = 0; i < schemes.count(); ++i) {
        output.forms.push_back(std::make_unique<kordan::ui::TForm1>(schemes.scheme(i), nullptr, tool));
        output.forms.back()->setVariableTable(&ws.vars());
        output.forms.back()->setRunMode(true);
    }
    if (seconds > 0) {
        ws.startRunMode();
        ws.Timer2.start();
        QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
        QApplication::exec();
        ws.Timer2.stop();
    }

    int failed = 0;
    QSet<QString> taken;
    for (auto& form : output.forms) {
        const QString file = QDir(out).filePath(fileNameOf(form->scheme().name, taken));
        QString why;
        const QImage picture = kordan::ui::renderForm(*form);
        if (!form->outsideCanvas().isEmpty())
            std::fprintf(stderr, "kordan snapshot: %s: left out, beyond %d pixels: %s\n",
                         qPrintable(form->scheme().name), kordan::ui::TForm1::kMaxCanvasSide,
                         qPrintable(form->outsideCanvas().join(QStringLiteral(", "))));
        if (kordan::ui::writePngFile(picture, file, &why)) {
            std::fprintf(stdout, "%s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "kordan snapshot: %s: %s\n", qPrintable(file), qPrintable(why));
            ++failed;
        }
    }
    if (schemes.count() == 0) std::fputs("kordan snapshot: the project has no schemes\n", stderr);

    if (ws.isRunMode()) {
        ws.closing = true;
        ws.returnToEditMode();
    }
    display.setOutput(nullptr);
    output.forms.clear();
    return failed ? 1 : 0;
}
