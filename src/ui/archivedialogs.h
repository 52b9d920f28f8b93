#pragma once
// The recording dialogs of the menu "Процесс": "Архивирование данных" (the
// variables recorded into the day-folder archive by the recording timer) and
// "Запись процесса" (the process recording of the active scheme).
#include <QDialog>

class QButtonGroup;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QTimer;

namespace kordan {
class Scheme;
struct Project;
} // namespace kordan

namespace kordan::ui {

// Caption "Сохранение значений переменных в файл".
class TArchiveDataDlg : public QDialog {
    Q_OBJECT
public:
    // recordingTimer: the timer whose interval the dialog shows and sets.
    TArchiveDataDlg(Project& project, QTimer& recordingTimer, QWidget* parent = nullptr);
    void accept() override;

    QListWidget* list() const { return list_; }
    QLineEdit* fileName() const { return file_; }
    QSpinBox* interval() const { return interval_; }
    QLineEdit* timeFormat() const { return format_; }

private:
    Project& project_;
    QTimer& timer_;
    QListWidget* list_;
    QLineEdit* file_;
    QSpinBox* interval_;
    QLineEdit* format_;
};

// "Запись процесса" of one scheme: the same caption.
class TProcessRecordDlg : public QDialog {
    Q_OBJECT
public:
    TProcessRecordDlg(Project& project, Scheme& scheme, QTimer& recordingTimer, QWidget* parent = nullptr);
    void accept() override;

    QListWidget* list() const { return list_; }
    QLineEdit* path() const { return path_; }
    QRadioButton* atInterval() const { return atInterval_; }
    QRadioButton* onChange() const { return onChange_; }

private:
    Project& project_;
    Scheme& scheme_;
    QTimer& timer_;
    QListWidget* list_;
    QLineEdit* path_;
    QSpinBox* interval_;
    QRadioButton* atInterval_;
    QRadioButton* onChange_;
};

} // namespace kordan::ui
