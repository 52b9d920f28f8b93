#pragma once
// "Подстановка значений МЭК 60870-5-104 Slave": the operator's window for
// substituted (blocked) values and qualities of the mapped variables and of
// the object groups. Value blocks change what the station and the slave
// images report for a variable; a quality bit goes to the variable's signal
// at once and is sent as a change.
#include <QDialog>
#include <QPointer>
#include <array>
#include <vector>

class QCheckBox;
class QLineEdit;
class QTabWidget;
class QTableWidget;

namespace kordan {
class Workstation;
class Iec104Station;
} // namespace kordan

namespace kordan::ui {

class Tiec104_vvod : public QDialog {
    Q_OBJECT
public:
    static constexpr int kBits = 7;
    static const std::array<uint8_t, kBits> kBitMasks; // IV NT SB BL IN/AV GN OV

    Tiec104_vvod(Workstation& ws, Iec104Station* station, QWidget* parent = nullptr);

    // Rows of both tabs from the variables and groups as they are now.
    void fill();
    // Values, blocks and qualities of the rows already there.
    void refreshValues();

    QTabWidget* tabs = nullptr;
    QTableWidget* Tags = nullptr;
    QTableWidget* Groups = nullptr;
    // Editors of the selected tag.
    QCheckBox* BlockValue = nullptr; // "Блок зн-е"
    QLineEdit* SubstituteValue = nullptr;
    QCheckBox* SubstituteOn = nullptr; // for telesignals: "вкл" / "откл"
    QCheckBox* BlockQuality = nullptr; // "Блок качест"
    std::array<QCheckBox*, kBits> Bits{};
    // Editors of the selected group.
    QCheckBox* GroupBlockValue = nullptr;
    QLineEdit* GroupValue = nullptr;
    QCheckBox* GroupBlockQuality = nullptr;
    std::array<QCheckBox*, kBits> GroupBits{};

private:
    int selectedVariable() const;
    int selectedGroup() const;
    void loadTagEditors();
    void loadGroupEditors();
    void setValueBlock(bool on);
    void takeSubstitute();
    void setOnOff(bool on);
    void setQualityBlock(bool on);
    void setBit(int bit, bool on);
    void setGroupValueBlock(bool on);
    void takeGroupValue();
    void setGroupQualityBlock(bool on);
    void setGroupBit(int bit, bool on);
    void applyGroupQuality(int group);
    void applied(int index);

    Workstation& ws_;
    QPointer<Iec104Station> station_;
    std::vector<int> rows_; // variable index of each row of "Тэги"
    bool loading_ = false;
};

} // namespace kordan::ui
