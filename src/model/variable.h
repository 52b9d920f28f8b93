#pragma once
// One process variable (tag). Field names and order are those of the project
// file and of every script that talks about variables.
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace kordan {

class SchemeObject; // a control on a scheme (schemes/)
class IecSignal;    // the variable's IEC 60870-5-104 signal (slaves/)

// Font of a variable's value text. Style codes: 0 regular, 1 bold, 2 italic,
// 3 underline, 4 strike-out, 5 bold and italic.
struct fon {
    int32_t Size = 0;
    int32_t Style = 0;
    int32_t Color = 0; // a Windows colour value (0x00BBGGRR)
    QString Name;
};

// Source kinds (`slot`).
enum SourceKind : uint8_t {
    Slot_None = 0,
    Slot_Constant = 1,
    Slot_File = 2,
    Slot_DDE = 3,
    Slot_Measurement = 4,
    Slot_Computed = 7,
    Slot_SetPoint = 10,
    Slot_SimpleModbus = 11,
    Slot_CE6850 = 12,
    Slot_OPC = 14,
    Slot_IniFile = 20,
    Slot_DMZ = 21,
    Slot_ModbusMaster = 23,
};

struct Tx2 {
    int32_t MB_Item = 0; // run-time: Modbus master row
    int32_t Out_Kind = 0;
    int32_t Position = 0;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t Line_No = 0;
    int32_t Node_Begin = 0, Node_End = 0;
    int32_t Elem_No = 0;
    fon Font;
    QString Value;
    QString Path;
    QString Perem;
    uint8_t Visible = 0;
    uint8_t slot = 0;
    QString AppName, TopicName, ItemName;
    QString Conv_Formula; // run-time
    QString Script;       // comma text of the script's lines
    QString Rus_name;
    QString Obj_Rus_Name;
    QString Obj_Eng_Name;
    QString Reg_Name;
    int32_t OPC_Item = 0;                       // run-time
    std::vector<SchemeObject*> Bound_Controls;  // run-time
    std::array<int32_t, 6> Reserved_Ints{};     // kept as read
    std::array<double, 3> Reserved_Reals{};     // kept as read
    uint8_t OPC_Good = 0;                       // run-time
    std::array<QString, 3> Reserved_Texts;      // kept as read
    // Slave mapping, recomputed at each run start.
    int32_t Pair_Index = 0;
    int32_t Pair_Own = 0;
    int32_t Pair_Other = 0;
    int32_t IEC_Type = 0;
    int32_t Inverse = 0;
    int32_t Slave_Type = -1;
    int32_t Slave_Addr = 0;
    int32_t Reg_Format = 0;
    std::array<uint8_t, 2> Pair_Wait{};
    uint8_t Diskr = 0;
    uint8_t Arch_Ghurnal = 0;
    uint8_t Arch_Izmen = 0;
    uint8_t Arch_Interval = 0;
    std::array<int32_t, 2> Reserved_Ints2{}; // stored beside the archive switches
    IecSignal* Signal = nullptr;             // run-time
    uint8_t Block_Value = 0;
    uint8_t Block_Quality = 0;
    double Blocked_Value = 0;
    uint8_t Blocked_Quality = 0;
};

// A named array of numbers used by scripts and reports. Elements are 1-based.
struct T_arrays {
    static constexpr int kMaxLength = 20000;
    QString Arr_Name;
    QString Arr_Caption;
    int32_t Arr_Length = 1000;
    std::vector<double> Arr_Values = std::vector<double>(kMaxLength + 1, 0.0);
    std::vector<int32_t> Arr_Flags = std::vector<int32_t>(kMaxLength + 1, 0);
};

} // namespace kordan
