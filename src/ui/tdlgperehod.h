#pragma once
// "Переход на схему": the operator types a dispatcher name (upper case) and
// the scheme it stands for comes to the front.
#include <QDialog>

class QComboBox;
class QCompleter;
class QStringListModel;

namespace kordan::ui {

class TDlg_perehod : public QDialog {
    Q_OBJECT
public:
    explicit TDlg_perehod(QWidget* parent = nullptr);
    // Empties the list and refills it with these names, duplicates included.
    void fill(const QStringList& names);
    QString text() const;

    QComboBox* CB_Names;
    QCompleter* completer;

private:
    QStringListModel* model_;
};

} // namespace kordan::ui
