/*
 * Connects the archive subsystem to the main window. The constructor builds the variable archive
 * window, registers this object as the workstation's ArchiveViews service, wires the menu actions
 * "N_ShowJournal" and "N_ShowArchive", and installs the history callback that forwards each new
 * journal line. Both viewers first try the "formlib" library and, when it cannot be resolved, use
 * Qt windows that are created on first use and tracked through QPointer. The destructor clears the
 * service slot, the history callbacks and the activeScheme hook, so the archives stop calling into
 * this object.
 */
#include "ui/archivewindows.h"

#include "archives/archives.h"
#include "archives/dataarchives.h"
#include "common/clock.h"
#include "common/cp1251.h"
#include "common/datetime.h"
#include "common/textfile.h"
#include "host/workstation.h"
#include "ui/tform_grafik_ghurnal.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QLibrary>
#include <QPlainTextEdit>
#include <QTableWidget>

namespace kordan::ui {

namespace {
// The exports of the report library: the project folder and the file name as
// zero-terminated cp1251 texts, and the current time as a date value.
using ShowFn = void (*)(const char* folder, const char* file, double now);
using AddLineFn = void (*)(const char* line);
} // namespace

ArchiveWindows::ArchiveWindows(Workstation& ws, Archives& archives, QWidget* mainWindow,
                               std::function<const Scheme*()> activeScheme)
    : QObject(mainWindow), ws_(ws), archives_(archives), main_(mainWindow) {
    // The archive window is parented to the main window, which owns it.
    window_ = new TForm_grafik_ghurnal(archives_.history(), archives_.files().pool(), mainWindow);
    ws_.services().archiveViews = this;
    // The Excel hook is installed only if the service exists at construction. The lambda looks the
    // service up again on each call and does nothing if it has gone since.
    if (ws_.services().excel)
        window_->setExcelExport([this](const QString& name, const std::vector<QStringList>& rows) {
            ExcelService* x = ws_.services().excel;
            if (!x) return;
            try {
                x->tableToExcel(name, rows);
            } catch (const std::exception& e) {
                // An export error is shown to the user instead of escaping from the window's
                // handler.
                ws_.prompts().message(QString::fromUtf8(e.what()));
            }
        });
    // The archive data asks this function for the scheme window in front; it may be the empty
    // default.
    archives_.data().activeScheme = std::move(activeScheme);
    // The run-mode menu "Архив" of the main window.
    const std::pair<const char*, void (ArchiveWindows::*)()> entries[] = {
        {"N_ShowJournal", &ArchiveWindows::showJournal}, {"N_ShowArchive", &ArchiveWindows::showMeasurements}};
    for (const auto& [name, fn] : entries) {
        // Actions are found by object name, and a missing action or a null main window is skipped.
        // The tips are cleared so the enabled entry shows none.
        if (QAction* a = mainWindow ? mainWindow->findChild<QAction*>(QLatin1String(name)) : nullptr) {
            a->setEnabled(true);
            a->setToolTip(QString());
            a->setStatusTip(QString());
            connect(a, &QAction::triggered, this, fn);
        }
    }
    archives_.history().onJournalLine = [this](const QString& line) {
        // A new line is appended to our viewer only while it is visible; when it is hidden, the
        // next showJournal rereads the file instead.
        if (journal_ && journal_->isVisible()) journal_->appendPlainText(line);
        if (formlibJournal_) {
            // The library is loaded and the symbol resolved again for each line. A missing library
            // or symbol just skips the call.
            QLibrary lib(QStringLiteral("formlib"));
            if (auto add = reinterpret_cast<AddLineFn>(lib.resolve("Add_To_Reg_now_dll")))
                add(toCp1251(line).constData());
        }
    };
}

ArchiveWindows::~ArchiveWindows() {
    // The slot is cleared only if it still points at this object, so a newer registration is kept.
    if (ws_.services().archiveViews == this) ws_.services().archiveViews = nullptr;
    archives_.history().onJournalLine = nullptr;
    archives_.history().onRecord = nullptr;
    archives_.data().activeScheme = nullptr;
}

bool ArchiveWindows::showVariableArchive(int index, const QDate& day) {
    // The index is 1-based, as in the variable table. Out of range gives false and shows nothing.
    if (index < 1 || index > ws_.vars().PeremCount()) return false;
    if (!window_->open(ws_.vars().perem(index).Perem, day)) return false;
    window_->show();
    window_->raise();
    window_->activateWindow();
    return true;
}

bool ArchiveWindows::callFormlib(const char* symbol, const char* file) {
    QLibrary lib(QStringLiteral("formlib"));
    // resolve yields null when the library or the symbol is missing; callers then fall back to
    // their own viewers.
    auto show = reinterpret_cast<ShowFn>(lib.resolve(symbol));
    if (!show) return false;
    const QByteArray folder = toCp1251(archives_.files().projectFolder());
    // The current time is passed as a Windows date value.
    show(folder.constData(), file, dateTimeToWindowsDate(Clock::instance().now()));
    return true;
}

void ArchiveWindows::showJournal() {
    // The pool is flushed first so that either viewer reads files that already contain every
    // pending line.
    archives_.files().pool().flush();
    if (callFormlib("Show_reg_dat", "reg.txt")) {
        // From now on the journal callback also feeds new lines to the library's journal.
        formlibJournal_ = true;
        return;
    }
    // Created once. Because journal_ is a QPointer, it becomes null if the window is deleted, and
    // a new one is then built here.
    if (!journal_) {
        journal_ = new QPlainTextEdit(main_);
        journal_->setWindowFlag(Qt::Window);
        journal_->setObjectName(QStringLiteral("JournalViewer"));
        journal_->setReadOnly(true);
        journal_->resize(640, 480);
    }
    const QDate today = Clock::instance().now().date();
    journal_->setWindowTitle(QStringLiteral("Журнал ") + formatDateTime(u"dd.mm.yyyy", today, QTime(0, 0)));
    const auto lines = readTextLines(archives_.history().journalFile(today));
    // A missing or unreadable file gives an empty viewer rather than an error.
    journal_->setPlainText(lines ? lines->join(u'\n') : QString());
    journal_->moveCursor(QTextCursor::End);
    journal_->show();
    journal_->raise();
}

void ArchiveWindows::showMeasurements() {
    archives_.files().pool().flush();
    // When the library shows the table, formlibJournal_ stays unchanged; only the journal sets it.
    if (callFormlib("Show_archive", "archiv.txt")) return;
    if (!measurements_) {
        measurements_ = new QTableWidget(main_);
        measurements_->setWindowFlag(Qt::Window);
        measurements_->setObjectName(QStringLiteral("MeasurementViewer"));
        measurements_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        measurements_->resize(720, 480);
    }
    const QDate today = Clock::instance().now().date();
    measurements_->setWindowTitle(QStringLiteral("Таблица измерений ") +
                                  formatDateTime(u"dd.mm.yyyy", today, QTime(0, 0)));
    const auto lines = readTextLines(archives_.history().intervalFile(today));
    // Grid row 0 holds the column titles and rows 1 onward hold the data. The title of column 0 is
    // replaced by "Время".
    const ArchiveGrid g = readArchiveGrid(lines ? *lines : QStringList());
    measurements_->clear();
    measurements_->setColumnCount(g.columns);
    // Data rows exclude the title row: 3 grid rows make 2 table rows, and an empty grid gives 0
    // rather than -1.
    measurements_->setRowCount(std::max(0, g.rows - 1));
    QStringList header{QStringLiteral("Время")};
    for (int c = 1; c < g.columns; ++c)
        header << g.cells[0][size_t(c)];
    measurements_->setHorizontalHeaderLabels(header);
    for (int r = 1; r < g.rows; ++r)
        for (int c = 0; c < g.columns; ++c)
            measurements_->setItem(r - 1, c, new QTableWidgetItem(g.cells[size_t(r)][size_t(c)]));
    measurements_->show();
    measurements_->raise();
}

} // namespace kordan::ui
