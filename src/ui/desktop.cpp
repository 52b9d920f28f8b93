#include "ui/desktop.h"

#include "archives/archives.h"
#include "archives/excel/excelexport.h"
#include "archives/web/webserver.h"
#include "common/clock.h"
#include "host/subsystems.h"
#include "host/workstation.h"
#include "model/settings.h"
#include "scripts/interpreter.h"
#include "slaves/modbusslaveservice.h"
#include "ui/archivewindows.h"
#include "ui/editor/propertyinspector.h"
#include "ui/editor/schemecommands.h"
#include "ui/loadingwindow.h"
#include "ui/scripteditors.h"
#include "ui/tform1.h"
#include "ui/tgrafik.h"
#include "ui/tmain.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>

namespace kordan::ui {
namespace {

class ActivityFilter : public QObject {
public:
    explicit ActivityFilter(std::function<void()> onInput) : onInput_(std::move(onInput)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            onInput_();
            break;
        default:
            break;
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> onInput_;
};

} // namespace

int runDesktop(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kordan"));
    // Closing the main window ends the program even while it sits in the tray.
    QApplication::setQuitOnLastWindowClosed(true);

    QString project, home;
    bool startRun = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--home" && i + 1 < args.size()) {
            home = args[++i];
        } else if (args[i] == u"--run") {
            startRun = true;
        } else if (args[i].startsWith(u"--")) {
            std::fprintf(stderr, "kordan: unknown option '%s'\n", qPrintable(args[i]));
            return 2;
        } else if (project.isEmpty()) {
            project = args[i];
        } else {
            std::fputs("kordan: only one project may be given\n", stderr);
            return 2;
        }
    }

    const ProgramFolder pf = resolveProgramFolder(home);
    if (!pf.error.isEmpty()) {
        std::fprintf(stderr, "kordan: %s\n", qPrintable(pf.error));
        return 1;
    }

    Workstation ws;
    ws.setLog([](const QString& line) { std::fprintf(stderr, "kordan: %s\n", line.toUtf8().constData()); });
    ws.settings().programFolder = pf.path;
    // The subsystems live as long as the engine; the windows only show them.
    Subsystems subsystems(ws);
    const LoadIniSettings ini = LoadIniSettings::read(pf.path + QStringLiteral("/load.ini"));
    ws.access().setIdleResetMinutes(ini.OperatorResetMinutes);
    // Keyboard and mouse input anywhere keeps the operator's registration
    // alive; without an idle limit nobody needs to watch every event.
    ActivityFilter activity([&ws] { ws.access().noteActivity(Clock::instance().now()); });
    if (ini.OperatorResetMinutes > 0) app.installEventFilter(&activity);
    TMain w(ws, pf.path);
    // The slave's client counts go to status panels 4 and 5.
    subsystems.modbusSlave().onStatus = [&w](const QString& clients, const QString& connections) {
        if (auto* p = w.findChild<QLabel*>(QStringLiteral("Panel4"))) p->setText(clients);
        if (auto* p = w.findChild<QLabel*>(QStringLiteral("Panel5"))) p->setText(connections);
    };
    // A web server that could not open its port says so on the status bar.
    subsystems.web().onNote = [&w](const QString& text) { w.statusBar()->showMessage(text, 15000); };
    // Scheme editing: the edit commands act on the active scheme window.
    auto* inspector = new PropertyInspector(&w);
    inspector->editScript = [&ws](QWidget* parent, const QString& text) {
        return TRedScripts2::editText(parent, text, ws.interpreter().buildNameList());
    };
    installSchemeEditing(w, inspector);
    // The archive window, the journal viewers and the active scheme's process recording.
    new ArchiveWindows(ws, subsystems.archives(), &w, [&w]() -> const Scheme* {
        TForm1* f = w.activeScheme();
        return f ? &f->scheme() : nullptr;
    });
    installTrends(w, subsystems.trends());
    // The Excel recording follows the active scheme window.
    subsystems.excel().activeScheme = [&w]() -> const Scheme* {
        TForm1* f = w.activeScheme();
        return f ? &f->scheme() : nullptr;
    };
    // "Идет загрузка проекта" while a project opens.
    new LoadingWindow(ws, &w);
    if (project.isEmpty()) {
        // The first tick of Timer2 opens the "Load" file and may start run mode.
        ws.setAutorun(ini.Load, ini.Avtozapusk || startRun);
        // With nothing to load the engineer meets one empty scheme.
        if (ini.Load.isEmpty()) w.newScheme();
    } else {
        QTimer::singleShot(0, &w, [&w, &ws, startRun, path = QFileInfo(project).absoluteFilePath()] {
            if (!w.openProjectFile(path)) {
                if (w.schemeWindows().isEmpty()) w.newScheme();
                return;
            }
            ws.log(QStringLiteral("project %1: %2 variables").arg(path).arg(ws.vars().PeremCount()));
            if (startRun) ws.startRunMode();
        });
    }
    w.show();
    ws.Timer2.start();
    const int rc = QApplication::exec();
    ws.Timer2.stop();
    if (ws.isRunMode()) {
        ws.closing = true;
        ws.returnToEditMode();
    }
    return rc;
}

} // namespace kordan::ui
