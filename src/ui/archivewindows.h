#pragma once
// The desktop's views of the archives: the archive window of a variable
// (also for "История изменения"), and the journal and measurement-table
// viewers of the run-mode menu "Архив" — the report library "formlib" when
// it is installed, else our own read-only viewers.
#include "engine/services.h"

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <functional>

class QWidget;

namespace kordan {
class Archives;
class Scheme;
class Workstation;
} // namespace kordan

namespace kordan::ui {

class TForm_grafik_ghurnal;

class ArchiveWindows : public QObject, public ArchiveViews {
    Q_OBJECT
public:
    // activeScheme: the scheme window in front, for the process recording.
    ArchiveWindows(Workstation& ws, Archives& archives, QWidget* mainWindow,
                   std::function<const Scheme*()> activeScheme = {});
    ~ArchiveWindows() override;

    bool showVariableArchive(int index, const QDate& day) override;
    // "Показать журнал": today's reg.txt, following new lines.
    void showJournal();
    // "Показать таблицу измерений": today's archiv.txt as a table.
    void showMeasurements();

    TForm_grafik_ghurnal* archiveWindow() const { return window_; }
    QPlainTextEdit* journalViewer() const { return journal_; }
    QTableWidget* measurementViewer() const { return measurements_; }

private:
    bool callFormlib(const char* symbol, const char* file);

    Workstation& ws_;
    Archives& archives_;
    QWidget* main_;
    TForm_grafik_ghurnal* window_ = nullptr;
    QPointer<QPlainTextEdit> journal_;
    QPointer<QTableWidget> measurements_;
    bool formlibJournal_ = false;
};

} // namespace kordan::ui
