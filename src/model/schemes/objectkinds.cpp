/*
 * Holds the catalogue of object kinds and builds new scheme objects from it. It also holds the
 * table of extra published properties for each class. createObject looks up a kind by code, names
 * the object through generateObjectName when no name is given, and then applies defaults for that
 * code. loadKindForClass maps a stored class name back to the code the loader creates it with.
 * classProperties and classHasProperty read a table that is built once, on first use, and takes
 * its values from SchemeObject::classDefault wherever that function returns one. Every lookup is a
 * linear scan over a small static table.
 */
#include "model/schemes/objectkinds.h"

namespace kordan {
namespace {

// Entries follow the ObjectKind fields in order: code, class, prefix, menu caption, group, hidden,
// bindsVariable. Several codes share one class and prefix; TimageVS, for example, serves 130, 132,
// 136, 141 and 142. A class name alone therefore does not identify a kind. Code 156 has an empty
// caption and group 0, which the header describes as a kind that is only loaded from files.
const std::vector<ObjectKind> kKinds = {
    {105, "TButton", "bt", "Кнопка", 'E', false, false},
    {106, "TChart", "Ch", "График", 'E', false, false},
    {111, "TStringGrid", "table", "Таблица", 'E', false, false},
    {112, "TDateTimePicker", "Dtp", "Выбор даты", 'E', false, false},
    {113, "TLabel", "Lb", "Метка", 'E', true, false},
    {114, "TStaticText", "Sttxt", "Текст", 'E', false, false},
    {115, "TListBox", "LstBx", "Список строк", 'E', false, false},
    {116, "TImage", "Img", "Изображение", 'E', true, false},
    {117, "TShape", "Shp", "Графические примитивы", 'E', false, false},
    {121, "TRxSwitch", "swtch", "Switch", 'E', true, false},
    {122, "TBitBtn", "bt", "Кнопка2", 'E', false, false},
    {123, "TOrImage", "Img", "Картинка", 'E', true, false},
    {124, "TRxClock", "cl", "Часы", 'E', false, false},
    {126, "TChartTimer", "Trend", "Движущийся тренд", 'C', false, false},
    {127, "TTrackBarVs", "Trbr", "Ползунок (старый)", 'E', false, false},
    {128, "TProgressBarVs", "Pb", "ProgressBar", 'E', false, false},
    {129, "TStaticTextVs", "SttxVs", "Текстовая метка 2", 'E', true, false},
    {130, "TimageVS", "ImgVS", "Изображение с двумя состояниями", 'E', true, false},
    {131, "TProgressCyl", "Pb", "Расширенный ProgressBar", 'E', false, false},
    {132, "TimageVS", "ImgVS", "Дискретный вход", 'C', false, true},
    {133, "TStaticTextVs", "SttxVs", "Слот", 'C', false, true},
    {134, "TImage", "Img", "Рисунок (маленькие изображения)", 'C', false, false},
    {135, "TStaticText", "Sttxt", "Текст", 'C', false, false},
    {136, "TimageVS", "ImgVS", "Выключатель", 'C', false, true},
    {137, "TStaticTextVs", "SttxVs", "Уставку", 'C', false, true},
    {140, "TStaticTextVs", "SttxVs", "Слот без переменной", 'E', false, false},
    {141, "TimageVS", "ImgVS", "Выключатель без переменной", 'E', false, false},
    {142, "TimageVS", "ImgVS", "Дискретный вход без переменной", 'E', false, false},
    {150, "TPTrackBarVs", "PTrckBr", "Ползунок без переменной", 'E', false, false},
    {151, "TPTrackBarVs", "PTrckBr", "Ползунок", 'C', false, true},
    {155, "TImagePic", "ImgPic", "Рисунок (большие изображения)", 'C', false, false},
    {156, "TImagePic", "ImgPic", "", 0, false, false},
    {157, "TImageVS2", "ImgVS2", "Дискретный вход - 2", 'C', false, true},
    {158, "TImageVS2", "ImgVS2", "Выключатель - 2", 'C', false, true},
    {159, "TImageVS2", "ImgVS2", "Дискретный вход без переменной - 2", 'E', false, false},
    {160, "TImageVS2", "ImgVS2", "Выключатель без переменной - 2", 'E', false, false},
    {170, "TAbValueInd", "ValI", "Индикатор", 'O', true, false},
    {171, "TAbBar", "vsBar", "AbBar", 'O', true, false},
    {172, "TAbVBar", "vsvBar", "Bar (вертикальный)", 'O', true, false},
    {173, "TAbHBar", "vsHBar", "Bar (горизонтальный)", 'O', true, false},
    {174, "TAbThermometer", "vsThermometer", "Термометр", 'O', true, false},
    {175, "TAbTank", "vsTank", "Ёмкость (цистерна)", 'O', false, false},
    {176, "TAbVMeter", "vsThermometer", "Прибор (вертикальный)", 'O', true, false},
    {177, "TAbHMeter", "vsThermometer", "Прибор (горизонтальный)", 'O', true, false},
    {178, "TAb120Meter", "vs120Meter", "Стрелочный прибор 120 град", 'O', true, false},
    {179, "TAb180Meter", "vs180Meter", "Стрелочный прибор 180 град", 'O', true, false},
    {180, "TAb270Meter", "vs270Meter", "Стрелочный прибор 270 град", 'O', true, false},
    {181, "TAbMiniTrend", "mtrend", "Тренд на 2 канала (осциллограф)", 'O', true, false},
    {182, "TAbTrend", "vsTrend", "Тренд на 8 каналов", 'O', true, false},
    {183, "TAbDial", "vsDial", "Круговой потенциометр", 'O', false, false},
    {184, "TAbGearDial", "vsGearDial", "Круговой потенциометр - 2", 'O', false, false},
    {185, "TAbHSlider", "vsHSlider", "Ползунок (горизонтальный)", 'O', false, false},
    {186, "TAbVSlider", "vsVSlider", "Ползунок (вертикальный)", 'O', false, false},
    {187, "TAbLED", "vsLED", "Лампочка", 'O', false, false},
    {188, "TAbColBitBtn", "vsVSlider", "Цветная кнопка", 'O', false, false},
    {189, "TAbRockerSwitch", "vsVSlider", "Тумблер", 'O', false, false},
    {190, "TAbToggleSwitch", "vsToggleSwitch", "Переключатель", 'O', false, false},
    {191, "TAlarmListBox", "AlarmLstBx", "Список Алармов", 'O', false, false},
};

// Classes the loader accepts, with the kind it creates them with.
struct LoadKind {
    // Compared by exact, case-sensitive match in loadKindForClass.
    const char* className;
    int code;
};
// Each class appears once, so the first match is the only match. A class shared by several codes
// loads as just one of them: TimageVS as 130, TImagePic as 156, TImageVS2 as 159 and TStaticTextVs
// as 129. TOrImage (123) is not listed, so loadKindForClass returns 0 for it.
const LoadKind kLoadKinds[] = {
    {"TButton", 105},         {"TChart", 106},        {"TStringGrid", 111},    {"TDateTimePicker", 112},
    {"TLabel", 113},          {"TStaticText", 114},   {"TListBox", 115},       {"TImage", 116},
    {"TShape", 117},          {"TRxSwitch", 121},     {"TBitBtn", 122},        {"TRxClock", 124},
    {"TChartTimer", 126},     {"TTrackBarVs", 127},   {"TProgressBarVs", 128}, {"TStaticTextVs", 129},
    {"TProgressCyl", 131},    {"TPTrackBarVs", 150},  {"TImagePic", 156},      {"TImageVS2", 159},
    {"TAbValueInd", 170},     {"TAbBar", 171},        {"TAbVBar", 172},        {"TAbHBar", 173},
    {"TAbThermometer", 174},  {"TAbTank", 175},       {"TAbVMeter", 176},      {"TAbHMeter", 177},
    {"TAb120Meter", 178},     {"TAb180Meter", 179},   {"TAb270Meter", 180},    {"TAbMiniTrend", 181},
    {"TAbTrend", 182},        {"TAbDial", 183},       {"TAbGearDial", 184},    {"TAbHSlider", 185},
    {"TAbVSlider", 186},      {"TAbLED", 187},        {"TAbColBitBtn", 188},   {"TAbRockerSwitch", 189},
    {"TAbToggleSwitch", 190}, {"TAlarmListBox", 191}, {"TimageVS", 130},
};

// Converts this file's UTF-8 literals, such as the Cyrillic captions, into QString.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Signal names of the instrument pack.
void signalNames(SchemeObject& o, const QString& first) {
    // Sets the first signal name and clears the second. createObject passes either "Имя1" or an
    // empty string as the first name.
    o.setString(u"SignalSettings.Name1", first);
    o.setString(u"SignalSettings.Name2", QString());
}

} // namespace

// Returns the same static vector on every call. The vector is never modified, so element addresses
// stay fixed, and the pointers handed out by objectKind depend on that.
const std::vector<ObjectKind>& objectKinds() {
    return kKinds;
}

// Returns a pointer into the static catalogue that stays valid for the whole program, or nullptr
// for an unknown code.
const ObjectKind* objectKind(int code) {
    for (const ObjectKind& k : kKinds)
        if (k.code == code) return &k;
    return nullptr;
}

// Compares case-sensitively against Latin-1 class names, whereas classProperties ignores case. A
// return of 0 means the class cannot be loaded.
int loadKindForClass(QStringView className) {
    for (const LoadKind& k : kLoadKinds)
        if (className == QLatin1String(k.className)) return k.code;
    return 0;
}

// The number is the sum of two draws from the RandomSource, and the bounds depend on the code
// group. The prefix comes from the catalogue, so kinds that share a prefix can produce the same
// name (105 and 122 both use "bt"). Nothing here checks the name against existing objects. Returns
// an empty string for an unknown code.
QString generateObjectName(int code, RandomSource& random) {
    const ObjectKind* k = objectKind(code);
    if (!k) return QString();
    int n;
    // Codes 130, 136 and 141 enter this branch but use the same bounds as the final else.
    if (code == 132 || code == 142 || code == 157 || code == 159 || code == 130 || code == 136 || code == 141)
        n = (code == 130 || code == 136 || code == 141) ? random.next(6988) + random.next(1788)
                                                        : random.next(69880) + random.next(17880);
    else if (code == 158 || code == 160)
        n = random.next(69882) + random.next(17882);
    else if (code == 155 || code == 156)
        n = random.next(69880) + random.next(170088);
    else
        n = random.next(6988) + random.next(1788);
    // Example: code 113 with a drawn number of 42 gives "Lb42".
    return QLatin1String(k->prefix) + QString::number(n);
}

// An unknown code still yields an object. It has an empty class name, an empty generated name
// unless a name is passed, and no defaults, because the switch falls through to default.
SchemeObject createObject(int code, int left, int top, const QString& name, int variant,
                          RandomSource& random) {
    const ObjectKind* k = objectKind(code);
    // The name is fixed before any caption is set, so kn below already contains a generated name.
    SchemeObject o(k ? QLatin1String(k->className) : QString(),
                   name.isEmpty() ? generateObjectName(code, random) : name);
    o.setKind(code);
    o.setLeft(left);
    o.setTop(top);
    // Caption for the button and label kinds: "Кн " followed by the object name, for example "Кн
    // bt512".
    const QString kn = QStringLiteral("Кн ") + o.name();
    switch (code) {
    case 105:
    case 121:
    case 122:
        o.setCaption(kn);
        break;
    case 106:
        // The plain chart starts with panning and zoom switched off. The class table's fallbacks
        // for these are pmBoth and true.
        o.setIdent(u"AllowPanning", QStringLiteral("pmNone"));
        o.setBoolean(u"AllowZoom", false);
        break;
    case 113:
        o.setCaption(kn);
        o.setVisible(true);
        break;
    case 114:
        o.setCaption(kn);
        o.setBoolean(u"ShowHint", true);
        break;
    case 116:
        o.setBoolean(u"Transparent", true);
        o.setBoolean(u"Stretch", true);
        break;
    case 126:
        // The moving trend gets Interval 1000, no zoom or panning, and the 3D view and walls
        // switched off. These override the chart fallbacks in the class table.
        o.setInteger(u"Interval", 1000);
        o.setBoolean(u"AllowZoom", false);
        o.setInteger(u"BottomAxis.LabelsSeparation", 0);
        // The trend's own window of points, flat and fixed in place.
        o.setBoolean(u"BottomAxis.Automatic", false);
        o.setReal(u"BottomAxis.Maximum", 10);
        o.setBoolean(u"View3D", false);
        o.setBoolean(u"View3DWalls", false);
        o.setIdent(u"AllowPanning", QStringLiteral("pmNone"));
        break;
    case 129:
    case 133:
    case 140:
        // The value-text kinds start with the placeholder caption "0000" and show hints.
        o.setCaption(u8("0000"));
        o.setBoolean(u"ShowHint", true);
        break;
    case 137:
        // The setpoint kind (137) shares TStaticTextVs with the slot kinds. The Ustavka flag and
        // the hand cursor are what set it apart.
        o.setCaption(u8("Уставка"));
        o.setBoolean(u"Ustavka", true);
        o.setIdent(u"Cursor", QStringLiteral("crHandPoint"));
        break;
    case 130:
    case 132:
    case 136:
    case 141:
    case 142:
        // All five two-state pictures get Proportional, Transparent and Stretch. The switch kinds
        // (136, 141) also get Switch. Only 136, the one that binds a variable, gets the hand
        // cursor.
        o.setBoolean(u"Proportional", true);
        o.setBoolean(u"Transparent", true);
        o.setBoolean(u"Stretch", true);
        if (code == 136 || code == 141) o.setBoolean(u"Switch", true);
        if (code == 136) o.setIdent(u"Cursor", QStringLiteral("crHandPoint"));
        break;
    case 134:
        o.setBoolean(u"Transparent", true);
        o.setBoolean(u"Stretch", true);
        // Per the header, variant is 1 for menu creation. Any other value leaves Proportional
        // unset.
        if (variant == 1) o.setBoolean(u"Proportional", true);
        break;
    case 150:
    case 151:
        o.setIdent(u"Cursor", QStringLiteral("crHandPoint"));
        break;
    case 155:
    case 156:
        o.setBoolean(u"Transparent", true);
        o.setBoolean(u"Stretch", true);
        // Code 156 is the load-only kind, so only the menu kind 155 becomes proportional.
        if (code == 155) o.setBoolean(u"Proportional", true);
        break;
    case 157:
    case 158:
    case 159:
    case 160:
        o.setBoolean(u"Transparent", true);
        o.setBoolean(u"Stretch", true);
        if (variant == 1) o.setBoolean(u"Proportional", true);
        // Codes 158 and 160 are the switch variants of TImageVS2; 157 and 159 remain plain inputs.
        if (code == 158 || code == 160) o.setBoolean(u"Switch", true);
        break;
    case 170:
    case 171:
    case 175:
    case 183:
    case 184:
        // Only 170 in this group turns AutoSize off. All five get "Имя1" as the first signal name.
        if (code == 170) o.setBoolean(u"AutoSize", false);
        signalNames(o, u8("Имя1"));
        break;
    case 172:
    case 173:
    case 174:
    case 176:
    case 177:
    case 178:
    case 179:
    case 180:
        // The bars, thermometer and meters all turn AutoSize off and get the default first signal
        // name.
        o.setBoolean(u"AutoSize", false);
        signalNames(o, u8("Имя1"));
        break;
    case 182:
        // The eight-channel trend clears both names of each channel, SignalSettings1 through
        // SignalSettings8. It does not use the single SignalSettings prefix.
        for (int ch = 1; ch <= 8; ++ch) {
            o.setString(QStringLiteral("SignalSettings%1.Name1").arg(ch), QString());
            o.setString(QStringLiteral("SignalSettings%1.Name2").arg(ch), QString());
        }
        break;
    case 185:
    case 186:
        // Sliders get both signal names empty.
        signalNames(o, QString());
        break;
    case 188:
        // The coloured button starts with the same kn text for its on state and its off state.
        o.setString(u"TextOn", kn);
        o.setString(u"TextOff", kn);
        break;
    default:
        break;
    }
    return o;
}

} // namespace kordan

namespace kordan {
namespace {

using Props = std::vector<ClassProperty>;

// The value a property holds until one is stored: the class's own default
// where the model knows one, else the given one.
ClassProperty prop(const char* cls, const char* name, PropValue fallback) {
    const QString n = QString::fromLatin1(name);
    // Example: prop("TStaticTextVs", "Decnimal", ofInt(2)) yields 2 unless classDefault returns a
    // value for that class and property.
    auto d = SchemeObject::classDefault(QString::fromLatin1(cls), n);
    return {n, d ? *d : std::move(fallback)};
}

// Shorthand fallbacks for the most common property values: an empty string, 0.0, false and 0.
PropValue str() {
    return PropValue::ofString(QString());
}
PropValue real0() {
    return PropValue::ofReal(0);
}
PropValue no() {
    return PropValue::ofBool(false);
}
PropValue int0() {
    return PropValue::ofInt(0);
}

// Lists the value-text class's properties in inspector order. The colour fallbacks are identifiers
// such as "clRed", the form the object text stores, not numbers.
Props valueTextProps() {
    const char* c = "TStaticTextVs";
    return {prop(c, "NamePerem", str()),
            prop(c, "HiHiLevel", real0()),
            prop(c, "HiLevel", real0()),
            prop(c, "LoLevel", real0()),
            prop(c, "LoLoLevel", real0()),
            prop(c, "LevelWave", str()),
            prop(c, "AlarmLevWave", str()),
            prop(c, "Decnimal", PropValue::ofInt(2)),
            prop(c, "SetDecim", no()),
            prop(c, "AlarmText", str()),
            prop(c, "NormalText", str()),
            prop(c, "PredupredText", str()),
            prop(c, "AlarmColor", PropValue::ofIdent(QStringLiteral("clRed"))),
            prop(c, "NormalColor", PropValue::ofIdent(QStringLiteral("clLime"))),
            prop(c, "PredLevelColor", PropValue::ofIdent(QStringLiteral("clYellow"))),
            prop(c, "TextRegim", no()),
            prop(c, "Formula", str()),
            prop(c, "HintOnStatusBar", str()),
            prop(c, "Ustavka", no())};
}

// Shared by both two-state picture classes. The class name is passed in so that classDefault is
// asked separately for each class.
Props twoStateProps(const char* c) {
    return {prop(c, "NamePerem", str()),
            prop(c, "NamePeremTU", str()),
            prop(c, "BlokirovkaON", str()),
            prop(c, "BlokirovkaOFF", str()),
            prop(c, "ActionMessageON", str()),
            prop(c, "ActionMessageOFF", str()),
            prop(c, "RegName", str()),
            prop(c, "StringON", str()),
            prop(c, "StringOFF", str()),
            prop(c, "HintOnStatusBar", str()),
            prop(c, "Switch", no()),
            prop(c, "OnOff", int0()),
            prop(c, "ElmStyle", PropValue::ofIdent(QStringLiteral("esBlinker"))),
            prop(c, "TagOn", int0()),
            prop(c, "TagOFF", int0()),
            prop(c, "Ask_before_Switch", no())};
}

// What every chart shows in the inspector beyond the controls' properties:
// the mouse, the legend and the 3D view.
Props chartProps(const char* c) {
    // Every fallback here is true, pmBoth, laRight or 15 unless classDefault supplies a value for
    // the class.
    const PropValue yes = PropValue::ofBool(true);
    return {prop(c, "AllowZoom", yes),
            prop(c, "AllowPanning", PropValue::ofIdent(QStringLiteral("pmBoth"))),
            prop(c, "Legend.Visible", yes),
            prop(c, "Legend.Alignment", PropValue::ofIdent(QStringLiteral("laRight"))),
            prop(c, "View3D", yes),
            prop(c, "View3DWalls", yes),
            prop(c, "Chart3DPercent", PropValue::ofInt(15))};
}

// The trend's own properties come first and the chart properties are appended after them. The
// inspector therefore lists Peremens before AllowZoom.
Props trendProps() {
    const char* c = "TChartTimer";
    Props chart = chartProps(c);
    Props own = {prop(c, "Peremens", PropValue::ofStrings({})),
                 prop(c, "Legends", PropValue::ofStrings({})),
                 prop(c, "Period", int0()),
                 prop(c, "Interval", PropValue::ofInt(1000)),
                 prop(c, "Tag2", int0()),
                 prop(c, "ShowPoints", int0()),
                 prop(c, "TimeFormat", PropValue::ofString(QStringLiteral("hh:nn:ss"))),
                 prop(c, "DinaGrafika", PropValue::ofInt(10)),
                 prop(c, "Mask", PropValue::ofIdent(QStringLiteral("MsSecs"))),
                 prop(c, "Delitel", int0()),
                 prop(c, "OwnerTimeFormat", no()),
                 prop(c, "SaveOldArchToMem", no()),
                 prop(c, "MaxCount", PropValue::ofInt(10000)),
                 prop(c, "Period_Val", PropValue::ofInt(1)),
                 prop(c, "Period_Type", int0()),
                 prop(c, "Last_Minute_vivod_AxisX", int0()),
                 prop(c, "Last_Hour_vivod_AxisX", int0()),
                 prop(c, "Use_Arrays", no())};
    own.insert(own.end(), chart.begin(), chart.end());
    return own;
}

// className points to a string literal, which lives for the whole program.
struct ClassEntry {
    const char16_t* className;
    Props props;
};

const std::vector<ClassEntry>& classTable() {
    // Built once, on the first call, by an immediately invoked lambda. C++ makes initialisation of
    // a local static happen exactly once, even across threads. The builder calls
    // SchemeObject::classDefault, so that function must already be usable when the table is first
    // read.
    static const std::vector<ClassEntry> table = [] {
        std::vector<ClassEntry> t;
        t.push_back({u"TStaticTextVs", valueTextProps()});
        t.push_back({u"TimageVS", twoStateProps("TimageVS")});
        t.push_back({u"TImageVS2", twoStateProps("TImageVS2")});
        t.push_back({u"TChartTimer", trendProps()});
        t.push_back({u"TChart", chartProps("TChart")});
        // These classes add only a binding name with an empty fallback. prop is not used here, so
        // classDefault is not consulted.
        for (const char16_t* c :
             {u"TPTrackBarVs",    u"TTrackBarVs",    u"TProgressBarVs", u"TProgressCyl",   u"TAbValueInd",
              u"TAbBar",          u"TAbVBar",        u"TAbHBar",        u"TAbThermometer", u"TAbTank",
              u"TAbVMeter",       u"TAbHMeter",      u"TAb120Meter",    u"TAb180Meter",    u"TAb270Meter",
              u"TAbDial",         u"TAbGearDial",    u"TAbHSlider",     u"TAbVSlider",     u"TAbLED",
              u"TAbRockerSwitch", u"TAbToggleSwitch"})
            t.push_back({c, {{QStringLiteral("NamePerem"), str()}}});
        t.push_back(
            {u"TAbMiniTrend", {{QStringLiteral("NamePerem"), str()}, {QStringLiteral("NamePerem2"), str()}}});
        // The names run NamePerem, NamePerem2 and so on up to NamePerem8; the first one has no
        // digit.
        Props eight;
        for (int i = 1; i <= 8; ++i)
            eight.push_back(
                {i == 1 ? QStringLiteral("NamePerem") : QStringLiteral("NamePerem%1").arg(i), str()});
        t.push_back({u"TAbTrend", eight});
        const char* rx = "TRxSwitch";
        t.push_back({u"TRxSwitch",
                     {prop(rx, "NamePerem", str()), prop(rx, "CanControl", no()), prop(rx, "InRegion", no()),
                      prop(rx, "HiLevel", real0()), prop(rx, "LoLevel", real0())}});
        return t;
    }();
    return table;
}

} // namespace

// Lookup ignores letter case. An unknown class gets a reference to a static empty vector, so the
// result can always be iterated and never dangles.
const std::vector<ClassProperty>& classProperties(QStringView className) {
    static const std::vector<ClassProperty> none;
    for (const ClassEntry& e : classTable())
        if (className.compare(QStringView(e.className), Qt::CaseInsensitive) == 0) return e.props;
    return none;
}

// Both the class name and the property name are matched without regard to letter case.
bool classHasProperty(QStringView className, QStringView property) {
    for (const ClassProperty& p : classProperties(className))
        if (property.compare(p.name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace kordan
