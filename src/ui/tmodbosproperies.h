#pragma once
// "Параметры связи с внешними устройствами": the project's configured OPC
// servers (tab "OPC"): add, delete, and edit one in "Параметры OPC-сервера".
// The meter tab comes with the meter reading and is shown disabled.
#include "acquisition/opcserverentry.h"

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace kordan {
class Prompts;
}

namespace kordan::ui {

// "Параметры OPC-сервера" for one entry.
class TOPCServerParams : public QDialog {
    Q_OBJECT
public:
    explicit TOPCServerParams(QWidget* parent = nullptr);
    void load(const OPCservertype& e);
    void store(OPCservertype& e) const;
    // The names a computer serves; nullopt when it cannot be reached.
    std::function<std::optional<QStringList>(const QString& computer)> serverNames;
    std::function<void(const QString&)> message;

    QComboBox* Servername_B;
    QLineEdit* Comp_Name;
    QSpinBox* Interv_OPC;

private:
    void fillServers();
};

class TModBosProperies : public QDialog {
    Q_OBJECT
public:
    TModBosProperies(std::vector<OPCservertype>& entries, Prompts& prompts, QWidget* parent = nullptr);
    QListWidget* list() const { return list_; }
    void addEntry();
    void deleteEntry();
    void editEntry();
    void fill();

    std::function<std::optional<QStringList>(const QString& computer)> serverNames;

private:
    std::vector<OPCservertype>& entries_;
    Prompts& prompts_;
    QListWidget* list_;
};

} // namespace kordan::ui
