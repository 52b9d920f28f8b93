#pragma once
// The variable editor: every field of one variable record, the project-wide
// processing and archive intervals, and the variable's script. The dialog
// works on the engine's table; what it cannot know (OPC servers on a computer,
// Modbus master devices, the scheme to redraw) it asks through hooks, and a
// hook left unset simply leaves its drop-down empty.
#include "model/variable.h"

#include <QDialog>
#include <QFont>
#include <QStringList>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace kordan {
class VariableTable;
}

namespace kordan::ui {

// Project-wide values the editor shows beside the variable. A null pointer
// disables its control.
struct ProjectIntervals {
    int32_t* processingInterval = nullptr; // ms
    int32_t* archiveValue = nullptr;       // number of units
    int32_t* archiveUnit = nullptr;        // 0 seconds, 1 minutes, 2 hours
};

// Windows colour values (0x00BBGGRR) as the files keep them.
QColor colorFromWin(int32_t c);
int32_t colorToWin(const QColor& c);

class TRedTxtDlg : public QDialog {
    Q_OBJECT
public:
    explicit TRedTxtDlg(VariableTable& table, QWidget* parent = nullptr);

    void setIntervals(const ProjectIntervals& p) { intervals_ = p; }

    // Fills the controls from variable i (1-based).
    void loadFrom(int index);
    // Stores the controls into the variable the dialog was opened for.
    void store();
    int index() const { return index_; }
    // loadFrom + exec; true when the user pressed "OK".
    bool edit(int index);

    void accept() override;

    // --- hooks ---
    // OPC servers on a computer; nullopt when the computer cannot be reached.
    std::function<std::optional<QStringList>(const QString& computer)> opcServers;
    // The item browser for a server on a computer; nullopt when nothing was chosen.
    std::function<std::optional<QString>(const QString& server, const QString& computer)> browseOpcItem;
    // Modbus master devices, and the tag names of one device (nullopt: unknown device).
    std::function<QStringList()> modbusDevices;
    std::function<std::optional<QStringList>(const QString& device)> modbusTags;
    // Redraws the scheme after "OK".
    std::function<void()> redraw;
    // Edits a script's comma text; nullopt when cancelled. Default: ScriptEditDlg.
    std::function<std::optional<QString>(const QString& commaText)> editScript;
    // A message to the user. Default: a message box.
    std::function<void(const QString&)> message;
    // A yes/no question; true for "yes". Unset: nothing is asked, the text is kept.
    std::function<bool(const QString&)> confirm;
    // The checks "OK" makes before anything is stored: a name is given (or
    // made, for OPC), a formula can use it, it is not taken yet, the formula
    // can be worked out. False: the dialog stays open and nothing changed.
    bool checkBeforeStore();

private:
    void build();
    bool askConfirm(const QString& text);
    void applyKindLabels(int kind);
    int checkedKind() const;
    void kindToggled();
    void fillOpcServers();
    void fillModbusTags();
    void browse();
    void chooseFont();
    void chooseColor();
    void editScriptClicked();
    void showMessage(const QString& text);
    void showError(const QString& text);
    void storeFont(Tx2& v);

    VariableTable& table_;
    ProjectIntervals intervals_;
    int index_ = 0;
    QFont font_; // face, size and style chosen with "Шрифт"
    bool fontChosen_ = false;
    QColor color_;

    QLineEdit* Edt;
    QLineEdit* Peremennaia;
    QButtonGroup* kinds_;
    QLineEdit* fromfil;
    QLabel* fromfilLabel;
    QLineEdit* FormulV;
    QComboBox* Appname;
    QComboBox* TopicName;
    QLineEdit* ItemName;
    QLabel* label1;
    QLabel* label2;
    QLabel* label3;
    QComboBox* CbIniName;
    QLineEdit* Sect_ini_Name;
    QLineEdit* Param_ini_Name;
    QComboBox* TypeNastr;
    QComboBox* perem_ce6850;
    QSpinBox* strinfile;
    QRadioButton* Uzel;
    QRadioButton* vetv;
    QSpinBox* SpinEdit1;
    QSpinBox* SpinEdit2;
    QSpinBox* SpinEdit3;
    QCheckBox* CheckBox1;
    QCheckBox* CB_diskr_perem;
    QCheckBox* CB_Arch_Ghurnal;
    QCheckBox* CB_Arch_Izmen;
    QCheckBox* CB_Arch_Interval;
    QLineEdit* E_rus_Name;
    QComboBox* CB_Obj_Rus_Name;
    QComboBox* CB_Obj_Eng_Name;
    QComboBox* CB_Reg_Name;
    QComboBox* Combs;
    QComboBox* Arch_Zn_period;
    QComboBox* Arch_Ed_Perid;
    QSpinBox* time;
};

} // namespace kordan::ui
