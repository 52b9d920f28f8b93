#pragma once
// The variable list: every variable name, then the names of the elements of
// the open schemes. Opens the editor of the chosen name, deletes it, or (as
// the bind dialog) binds the object selected on the active scheme to it.
#include <QDialog>
#include <functional>

class QListWidget;
class QPushButton;

namespace kordan {
class VariableTable;
}

namespace kordan::ui {

class TSearch_perem : public QDialog {
    Q_OBJECT
public:
    enum class Mode { List, Bind };

    explicit TSearch_perem(VariableTable& table, QWidget* parent = nullptr);

    // Sets the caption for the mode and fills the list.
    void prepare(Mode mode);
    Mode mode() const { return mode_; }
    void refill();
    QListWidget* list() const { return ListBoxPerems; }

    // "OK" or a double click on the current row.
    void choose();
    // "Удалить" on the current row.
    void deleteCurrent();

    // --- hooks ---
    // Element names of the open schemes, the last opened scheme first.
    std::function<QStringList()> schemeElementNames;
    std::function<void(int index)> openVariable;
    std::function<void(const QString& name)> openElement;
    std::function<void(const QString& name)> deleteElement;
    // Bind mode: give the object selected on the active scheme this variable name.
    std::function<void(const QString& name)> bindSelected;
    // Deleting and binding are edit-mode operations.
    std::function<bool()> isRunMode;

    static constexpr int kIndexRole = Qt::UserRole; // variable index, 0 for a scheme element

private:
    bool runMode() const { return isRunMode && isRunMode(); }

    VariableTable& table_;
    Mode mode_ = Mode::List;
    QListWidget* ListBoxPerems;
    QPushButton* deleteButton_;
};

} // namespace kordan::ui
