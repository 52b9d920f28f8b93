#pragma once
// The settings dialog "Параметры окружения": the machine settings of load.ini
// and the project-wide settings (users, DMZ link, web server, tray, database
// switch), and the grid of the active scheme.
#include "model/settings.h"
#include "ui/dialoghooks.h"

#include <QColor>
#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QPushButton;

namespace kordan {
struct Project;
}

namespace kordan::ui {

struct GridSettings {
    int step = 10;
    QColor color = Qt::black;
};

using PasswordFn = std::function<std::optional<QString>(const QString& caption, const QString& label)>;

class TReshetka : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxUsers = 70;

    TReshetka(Project& project, QString loadIniPath, QWidget* parent = nullptr);

    // Fills every page from load.ini, the project and the active scheme.
    void fill();
    // Writes everything back (what "OK" does). False when load.ini could not be
    // written; the other settings are applied all the same.
    bool apply();
    void accept() override;
    // Grid rows that OK would keep as users (login and hash filled).
    int filledUserRows() const;

    QTableWidget* userGrid() const { return StringGrid1; }
    // The OPC page acts only where the program has an OPC client; otherwise
    // its controls stay disabled, with a hint that says what they need (the
    // default).
    void setOpcAvailable(bool on);
    static inline const QString kOpcMissing =
        QStringLiteral("Недоступно: в программе нет связи с OPC-серверами");
    void addUser();
    void changePassword();
    void deleteUser();

    // --- hooks ---
    std::function<std::optional<GridSettings>()> activeGrid; // nullopt: no scheme open
    std::function<void(const GridSettings&)> setActiveGrid;  // stores and redraws
    std::function<void(const LoadIniSettings&)> applyOpc;    // the OPC values into the main window
    std::function<void()> applied;                           // after everything was written
    std::function<void()> convertForSlave; // "Переделать все переменные под ведомого"
    PasswordFn password;
    MessageFn message;

private:
    void build();
    void askHash(int row, const QString& prompt);

    Project& project_;
    QString iniPath_;
    LoadIniSettings ini_;
    QColor gridColor_;
    QWidget* opcPage_ = nullptr;

    QLineEdit* Load;
    QCheckBox* Avtozapusk;
    QCheckBox* HideToTray;
    QCheckBox* CanArch;
    QCheckBox* AdviceCallback;
    QCheckBox* DataCallback;
    QCheckBox* ReadSynchronously;
    QSpinBox* OPCUpdateRate;
    QCheckBox* RashirenLog;
    QSpinBox* GridStep;
    QPushButton* GridColor;
    QTableWidget* StringGrid1;
    QCheckBox* ControlRequiresOperator;
    QCheckBox* DmzOn;
    QRadioButton* DmzMaster;
    QRadioButton* DmzSlave;
    QSpinBox* DmzPort;
    QLineEdit* DmzIp;
    QLineEdit* DmzMasters;
    QCheckBox* WebOn;
    QSpinBox* WebPort;
};

} // namespace kordan::ui
