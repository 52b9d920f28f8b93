#pragma once
// The desktop's views of the OPC client: the history window, the server list
// and item browser behind the variable editor, and the dialog of configured
// OPC servers. The client itself is a subsystem; these only show it.
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace kordan {
class Project;
class Prompts;
class Workstation;
} // namespace kordan

namespace kordan::ui {

// "ОРС - просмотр": the history window (one per parent), shown and raised.
// Does nothing when the program has no OPC client.
void showOpcHistory(Workstation& ws, QWidget* parent);

// The server names of a computer for the variable editor (nullopt: the
// computer cannot be reached).
std::optional<QStringList> opcServerNames(const QString& computer);

// "Обзор": loads the item browser library from the program's folder, lets it
// ask, copies its answer and unloads it. nullopt when nothing was chosen;
// *problem when the library is missing or unusable.
std::optional<QString> browseOpcItemWithLibrary(const QString& server, const QString& computer, QString* problem);
// Where the program looks for the library.
QString tagpickerPath();

} // namespace kordan::ui
