/*
 * Two modal dialogs that edit recording settings in place. TArchiveDataDlg works on the project's
 * Archive settings and the recording timer's interval; TProcessRecordDlg works on one scheme's
 * recording settings. Each constructor fills a checkable list of variables from the project's
 * variable table, checking the names already stored. accept() copies the widgets back into the
 * settings before closing, while rejecting leaves the settings and the timer as they were.
 */
#include "ui/archivedialogs.h"

#include "model/project.h"
#include "model/schemes/scheme.h"
#include "ui/okcancel.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace kordan::ui {

namespace {

const QString kCaption = QStringLiteral("Сохранение значений переменных в файл");

void addCheck(QListWidget* list, const QString& name, bool checked) {
    // The QListWidgetItem constructor adds the new item to list, which then owns it.
    auto* item = new QListWidgetItem(name, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Returns the texts of checked lines in list order; these become the stored names, so an unchecked
// variable drops out of the settings.
QStringList checked(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) out << list->item(i)->text();
    return out;
}

// Variables worth recording: those with a source (kind above 1, not constants).
void addVariables(QListWidget* list, const VariableTable& t, const QStringList& chosen) {
    // Variable indices run from 1 to PeremCount inclusive; index 0 is never visited.
    for (int i = 1; i <= t.PeremCount(); ++i)
        if (t.perem(i).slot > 1) addCheck(list, t.perem(i).Perem, chosen.contains(t.perem(i).Perem));
}

} // namespace

TArchiveDataDlg::TArchiveDataDlg(Project& project, QTimer& recordingTimer, QWidget* parent)
    : QDialog(parent), project_(project), timer_(recordingTimer) {
    setWindowTitle(kCaption);
    setObjectName(QStringLiteral("ArchiveDataDlg"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Список переменных")));
    list_ = new QListWidget(this);
    const ArchiveSettings& a = project_.Archive;
    QStringList names = a.List;
    // When a stored list begins with "1" followed by the current file name, those two entries are
    // skipped, so only variable names are matched against the list. Example: {"1", "arch.txt",
    // "T1"} with FileName "arch.txt" leaves {"T1"}.
    if (names.size() >= 2 && names[0] == u"1" && names[1] == a.FileName) names = names.mid(2);
    addVariables(list_, project_.vars, names);
    layout->addWidget(list_);
    auto* form = new QFormLayout;
    file_ = new QLineEdit(a.FileName, this);
    form->addRow(QStringLiteral("Имя файла"), file_);
    interval_ = new QSpinBox(this);
    // From 100 ms up to 86 400 000 ms, which is one day.
    interval_->setRange(100, 86400000);
    // The timer's own interval wins over the stored one, and only a timer interval of 0 falls back
    // to a.Interval. The spin box clamps to its range, so a stored 50 shows as 100.
    interval_->setValue(timer_.interval() > 0 ? timer_.interval() : a.Interval);
    interval_->setSuffix(QStringLiteral(" (в милисекундах)"));
    form->addRow(QStringLiteral("Интервал архивирования  данных"), interval_);
    format_ = new QLineEdit(a.TimeFormat, this);
    form->addRow(QStringLiteral("Формат времени"), format_);
    layout->addLayout(form);
    layout->addWidget(okCancelButtons(this));
}

void TArchiveDataDlg::accept() {
    ArchiveSettings& a = project_.Archive;
    // Only the checked variable names are written, so the "1" and file-name entries that the
    // constructor skips are not written back here.
    a.List = checked(list_);
    a.FileName = file_->text().trimmed();
    a.Interval = interval_->value();
    // The recording timer takes the new interval as soon as the dialog is accepted, not only the
    // stored settings.
    timer_.setInterval(a.Interval);
    // A format shorter than five characters is replaced by the default. For example, "hh:n" (4)
    // becomes "hh:nn:ss", while "hh:nn" (5) is kept.
    a.TimeFormat = format_->text().size() < 5 ? QStringLiteral("hh:nn:ss") : format_->text();
    QDialog::accept();
}

TProcessRecordDlg::TProcessRecordDlg(Project& project, Scheme& scheme, QTimer& recordingTimer, QWidget* parent)
    : QDialog(parent), project_(project), scheme_(scheme), timer_(recordingTimer) {
    setWindowTitle(kCaption);
    setObjectName(QStringLiteral("ProcessRecordDlg"));
    const RecordingSettings& r = scheme_.recording;
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    // Project variables come first, then the scheme's used elements that have a name. Each is
    // checked when its name is in fileVariables.
    addVariables(list_, project_.vars, r.fileVariables);
    for (const DrawnElement& e : scheme_.elements)
        if (e.used && !e.name.isEmpty()) addCheck(list_, e.name, r.fileVariables.contains(e.name));
    layout->addWidget(list_);
    auto* pathRow = new QHBoxLayout;
    path_ = new QLineEdit(r.fileName, this);
    auto* browse = new QPushButton(QStringLiteral("Обзор"), this);
    connect(browse, &QPushButton::clicked, this, [this] {
        // The browser starts from the typed path and asks no overwrite question for an existing
        // file. Cancelling returns an empty name, which leaves the path as it was.
        const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Путь к файлу с данными"), path_->text(),
                                                       QString(), nullptr, QFileDialog::DontConfirmOverwrite);
        if (!f.isEmpty()) path_->setText(f);
    });
    pathRow->addWidget(path_);
    pathRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Путь к файлу с данными"), pathRow);
    interval_ = new QSpinBox(this);
    // Unlike the archive dialog, this interval may be 0.
    interval_->setRange(0, 86400000);
    interval_->setValue(r.fileInterval);
    form->addRow(QStringLiteral("Интервал обновления  данных"), interval_);
    layout->addLayout(form);
    auto* group = new QGroupBox(QStringLiteral("Обновление производится через:"), this);
    auto* gl = new QVBoxLayout(group);
    atInterval_ = new QRadioButton(QStringLiteral("Заданный промежуток"), group);
    onChange_ = new QRadioButton(QStringLiteral("При изменении значения переменной"), group);
    gl->addWidget(atInterval_);
    gl->addWidget(onChange_);
    (r.fileMode == 2 ? onChange_ : atInterval_)->setChecked(true);
    layout->addWidget(group);
    layout->addWidget(okCancelButtons(this));
}

void TProcessRecordDlg::accept() {
    RecordingSettings& r = scheme_.recording;
    r.fileVariables = checked(list_);
    // Only 2 or 1 is ever written, so any other stored mode becomes 1 once the dialog is accepted.
    r.fileMode = onChange_->isChecked() ? 2 : 1;
    r.fileName = path_->text().trimmed();
    r.fileInterval = interval_->value();
    // In on-change mode the recording timer takes the scheme's refresh interval; in interval mode
    // the timer is left untouched.
    if (r.fileMode == 2) timer_.setInterval(scheme_.refreshInterval);
    // The scheme is marked modified on every accept, even when nothing was changed.
    scheme_.modified = true;
    QDialog::accept();
}

} // namespace kordan::ui
