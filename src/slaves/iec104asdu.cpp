/*
 * Encodes and decodes IEC 104 ASDUs. A fixed type table gives each type code its element size, its
 * time tag size and a trace text. parseAsdu uses that table to check that a received ASDU is long
 * enough before it keeps the bytes. AsduBuilder and the element helpers write little-endian fields
 * for outgoing ASDUs. causeText and typeText turn codes into trace texts.
 */
#include "slaves/iec104asdu.h"

#include <bit>
#include <cstring>

namespace kordan::iec104 {

namespace {

// One row of the static type table: code, mnemonic, description, and byte sizes of the element and
// its time tag.
struct TypeRow {
    int code;
    const char* mnemonic;
    const char* description;
    int elementSize;
    int timeSize;
};

// Element and time tag sizes as the standard defines them.
const TypeRow kTypes[] = {
    {0, "M_EMPTY", "ERROR: идентификатор типа=0 не используется!", 0, 0},
    {1, "M_SP_NA", "Одноэлементная информация ТС", 1, 0},
    {2, "M_SP_TA", "Одноэлементная информация ТС с меткой времени 3 байта", 1, 3},
    {3, "M_DP_NA", "Двухэлементная информация ТС", 1, 0},
    {4, "M_DP_TA", "Двухэлементная информация ТС с меткой времени 3 байта", 1, 3},
    {5, "M_ST_NA", "Информация о положении отпаек", 2, 0},
    {6, "M_ST_TA", "Информация о положении отпаек с меткой времени 3 байта", 2, 3},
    {7, "M_BO_NA", "Строка из 32 бит", 5, 0},
    {8, "M_BO_TA", "Строка из 32 бит с меткой времени 3 байта", 5, 3},
    {9, "M_ME_NA", "Значение измеряемой величины, нормализованное значение", 3, 0},
    {10, "M_ME_TA", "Значение измеряемой величины, нормализованное значение с меткой времени 3 байта", 3, 3},
    {11, "M_ME_NB", "Значение измеряемой величины, масштабированное значение", 3, 0},
    {12, "M_ME_TB", "Значение измеряемой величины, масштабированное значение с меткой времени 3 байта", 3, 3},
    {13, "M_ME_NC", "Значение измеряемой величины, короткий формат с плавающей запятой", 5, 0},
    {14, "M_ME_TC",
     "Значение измеряемой величины, короткий формат с плавающей запятой с меткой времени 3 байта", 5, 3},
    {15, "M_IT_NA", "Интегральные суммы", 5, 0},
    {16, "M_IT_TA", "Интегральные суммы с меткой времени 3 байта", 5, 3},
    {17, "M_EP_TA", "Действие устройств защиты с меткой времени 3 байта", 3, 3},
    {18, "M_EP_TB", "Упакованная информация о срабатывании пусковых органов защиты с меткой времени 3 байта",
     4, 3},
    {19, "M_EP_TC", "Упакованная информация о срабатывании выходных цепей защиты с меткой времени 3 байта", 4,
     3},
    {20, "M_PS_NA", "Упакованная одноэлементная информация с указателем изменения состояния", 5, 0},
    {21, "M_ME_ND", "Значение измеряемой величины, нормализованное значение без описателя качества", 2, 0},
    {30, "M_SP_TB", "Одноэлементная информация ТС с меткой времени 7 байт", 1, 7},
    {31, "M_DP_TB", "Двухэлементная информация ТС с меткой времени 7 байт", 1, 7},
    {32, "M_ST_TB", "Информация о положении отпаек с меткой времени 7 байт", 2, 7},
    {33, "M_BO_TB", "Строка из 32 бит с меткой времени 7 байт", 5, 7},
    {34, "M_ME_TD", "Значение измеряемой величины, нормализованное значение с меткой времени 7 байт", 3, 7},
    {35, "M_ME_TE", "Значение измеряемой величины, масштабированное значение с меткой времени 7 байт", 3, 7},
    {36, "M_ME_TF",
     "Значение измеряемой величины, короткий формат с плавающей запятой с меткой времени 7 байт", 5, 7},
    {37, "M_IT_TB", "Интегральные суммы с меткой времени 7 байт", 5, 7},
    {38, "M_EP_TD", "Действие устройств защиты с меткой времени 7 байт", 3, 7},
    {39, "M_EP_TE", "Упакованная информация о срабатывании пусковых органов защиты с меткой времени 7 байт",
     4, 7},
    {40, "M_EP_TF", "Упакованная информация о срабатывании выходных цепей защиты с меткой времени 7 байт", 4,
     7},
    {45, "C_SC_NA", "Однопозиционная команда", 1, 0},
    {46, "C_DC_NA", "Двухпозиционная команда", 1, 0},
    {47, "C_RC_NA", "Команда пошагового регулирования", 1, 0},
    {48, "C_SE_NA", "Команда уставки, нормализованное значение", 3, 0},
    {49, "C_SE_NB", "Команда уставки, масштабированное значение", 3, 0},
    {50, "C_SE_NC", "Команда уставки, короткий формат с плавающей запятой", 5, 0},
    {51, "C_BO_NA", "Строка из 32 бит", 4, 0},
    {58, "C_SC_TA", "Однопозиционная команда с меткой времени 7 байт", 1, 7},
    {59, "C_DC_TA", "Двухпозиционная команда с меткой времени 7 байт", 1, 7},
    {60, "C_RC_TA", "Команда пошагового регулирования с меткой времени 7 байт", 1, 7},
    {61, "C_SE_TA", "Команда уставки, нормализованное значение с меткой времени 7 байт", 3, 7},
    {62, "C_SE_TB", "Команда уставки, масштабированное значение с меткой времени 7 байт", 3, 7},
    {63, "C_SE_TC", "Команда уставки, короткий формат с плавающей запятой с меткой времени 7 байт", 5, 7},
    {64, "C_BO_TA", "Строка из 32 бит с меткой времени 7 байт", 4, 7},
    {70, "M_EI_NA", "Окончание инициализации", 1, 0},
    {100, "C_IC_NA", "Команда опроса", 1, 0},
    {101, "C_CI_NA", "Команда опроса счетчиков", 1, 0},
    {102, "C_RD_NA", "Команда чтения", 0, 0},
    {103, "C_CS_NA", "Команда синхронизации часов", 0, 7},
    {104, "C_TS_NA", "Тестовая команда", 2, 0},
    {105, "C_RP_NA", "Команда сброса процесса", 1, 0},
    {106, "C_CD_NA", "Команда задержки опроса", 2, 0},
    {107, "C_TS_TA", "Тестовая команда с меткой времени 7 байт", 2, 7},
    {110, "P_ME_NA", "Параметр измеряемой величины, нормализованное значение", 3, 0},
    {111, "P_ME_NB", "Параметр измеряемой величины, масштабированное значение", 3, 0},
    {112, "P_ME_NC", "Параметр измеряемой величины, короткий формат с плавающей запятой", 5, 0},
    {113, "P_AC_NA", "Активация параметра", 1, 0},
    {136, "M_BO_TC", "Строка из 32 бит с меткой времени 7 байт (частный)", 5, 7},
    {139, "M_ME_NE", "Значение измеряемой величины, короткий формат с плавающей запятой (частный)", 5, 0},
    {144, "M_ME_TI", "Значение измеряемой величины с меткой времени 7 байт (частный)", 5, 7},
    {145, "M_ME_TJ", "Значение измеряемой величины с меткой времени 7 байт (частный)", 5, 7},
    {150, "M_CB_TA", "Частный тип M_CB_TA", 1, 7},
    {151, "M_CB_TB", "Частный тип M_CB_TB", 1, 7},
    {152, "M_CB_TC", "Частный тип M_CB_TC", 1, 7},
};

} // namespace

// Copies kTypes in order into the fixed array, stopping at kSlots entries. Entries past that limit
// are never searchable.
TypeTable::TypeTable() {
    for (const TypeRow& r : kTypes) {
        if (count_ >= kSlots) break;
        TypeIdent& e = entries_[count_];
        e.code = r.code;
        // The text is "(" + mnemonic + ") " + description; the description is read as UTF-8
        // because it holds Cyrillic.
        e.text = QStringLiteral("(") + QLatin1String(r.mnemonic) + QStringLiteral(") ") +
                 QString::fromUtf8(r.description);
        e.elementSize = r.elementSize;
        e.timeSize = r.timeSize;
        // position is the entry's index, the same as its row in kTypes.
        e.position = count_;
        ++count_;
    }
}

// A function-local static, built on first use and then shared; only this function can construct
// it.
const TypeTable& TypeTable::instance() {
    static const TypeTable t;
    return t;
}

// A linear search over count_ entries. It returns nullptr for a code absent from the table, such
// as 22..29.
const TypeIdent* TypeTable::find(int code) const {
    for (int i = 0; i < count_; ++i)
        if (entries_[i].code == code) return &entries_[i];
    return nullptr;
}

QString typeText(int code) {
    const TypeIdent* t = TypeTable::instance().find(code);
    return t ? t->text : QStringLiteral("Нет идентификатора типа=%1").arg(code);
}

// Returns texts for causes 0..13, 20..41 and 44..47; every other value gives the reserve text.
QString causeText(int cause) {
    static const char* const kBase[] = {
        "не используется",
        "периодическая передача",
        "фоновое сканирование",
        "спорадическая передача",
        "сообщение об инициализации",
        "запрос или запрашиваемые данные",
        "активация",
        "подтверждение активации",
        "деактивация",
        "подтверждение деактивации",
        "завершение активации",
        "обратная информация,вызванная удаленной командой",
        "обратная информация,вызванная местной командой",
        "передача файлов",
    };
    if (cause >= 0 && cause <= 13) return QString::fromUtf8(kBase[cause]);
    if (cause == 20) return QStringLiteral("общий опрос");
    // Causes 21..36 are group interrogations 1..16: 21 gives group 1 and 36 gives group 16.
    if (cause >= 21 && cause <= 36) return QStringLiteral("опрос группы %1").arg(cause - 20);
    if (cause == 37) return QStringLiteral("общий опрос счетчиков");
    // Causes 38..41 are counter groups 1..4; 38 gives group 1.
    if (cause >= 38 && cause <= 41) return QStringLiteral("запрос счетчиков группы %1").arg(cause - 37);
    switch (cause) {
    case 44:
        return QStringLiteral("неизвестный тип идентификатора");
    case 45:
        return QStringLiteral("неизвестная причина передачи");
    case 46:
        return QStringLiteral("неизвестный общий адрес станции");
    case 47:
        return QStringLiteral("неизвестный адрес объекта информации");
    default:
        return QStringLiteral("резерв");
    }
}

ParseResult parseAsdu(const QByteArray& asdu, AsduView* out, QString* why) {
    const auto* p = reinterpret_cast<const uint8_t*>(asdu.constData());
    const int n = int(asdu.size());
    // At least 9 bytes are needed: the 6-byte header and the first 3-byte object address.
    if (n < kHeaderSize + kAddressSize) {
        *why = QStringLiteral("ASDU короче заголовка и адреса объекта. Длина=%1").arg(n);
        return ParseResult::TooShort;
    }
    // The header fields are written to *out before the type is checked, so they are filled even on
    // UnknownType or the second TooShort.
    out->type = p[0];
    out->vsq = p[1];
    out->causeByte = p[2];
    // The mask 0x3F drops the P/N bit (0x40) and the test bit (0x80); causeByte keeps them.
    out->cause = p[2] & 0x3F;
    out->originator = p[3];
    // The common address is 2 bytes and the object address is 3 bytes, both low byte first.
    out->commonAddress = uint16_t(p[4] | (p[5] << 8));
    out->objectAddress = uint32_t(p[6] | (p[7] << 8) | (p[8] << 16));
    const TypeIdent* t = TypeTable::instance().find(p[0]);
    if (!t) {
        *why = QStringLiteral("Нет идентификатора типа=%1").arg(p[0]);
        return ParseResult::UnknownType;
    }
    // Only one object is required. For type 36 this is 6 + 3 + 5 + 7 = 21 bytes.
    const int need = kHeaderSize + kAddressSize + t->elementSize + t->timeSize;
    if (n < need) {
        *why = QStringLiteral("ASDU короче, чем нужно для типа=%1. Длина=%2, нужно %3")
                   .arg(p[0])
                   .arg(n)
                   .arg(need);
        return ParseResult::TooShort;
    }
    // element holds everything after the first address: the element, its time tag and any further
    // objects.
    out->element = asdu.mid(kHeaderSize + kAddressSize);
    return ParseResult::Ok;
}

// Only byte 2, the cause byte, is replaced. An ASDU of 2 bytes or fewer is returned unchanged.
QByteArray withCause(const QByteArray& asdu, uint8_t causeByte) {
    QByteArray b = asdu;
    if (b.size() > 2) b[2] = char(causeByte);
    return b;
}

// Starts a new ASDU with VSQ 0 and originator 0. The VSQ is filled in as objects are added.
void AsduBuilder::begin(uint8_t type, uint8_t cause, uint16_t commonAddress) {
    bytes_.resize(0);
    bytes_.append(char(type));
    bytes_.append(char(0));
    bytes_.append(char(cause));
    bytes_.append(char(0));
    bytes_.append(char(commonAddress & 0xFF));
    bytes_.append(char(commonAddress >> 8));
    count_ = 0;
    type_ = type;
    cause_ = cause;
}

// Appends the 3-byte address low byte first, then size bytes of the element. The VSQ count is
// rewritten after each object.
void AsduBuilder::addObject(uint32_t address, const char* element, int size) {
    bytes_.append(char(address & 0xFF));
    bytes_.append(char((address >> 8) & 0xFF));
    bytes_.append(char((address >> 16) & 0xFF));
    bytes_.append(element, size);
    ++count_;
    // The count field is the low 7 bits; the SQ bit stays 0, so every object carries its own
    // address.
    bytes_[1] = char(count_ & 0x7F);
}

// bit_cast takes the float's IEEE bits, and shifting writes them low byte first on any host. out
// needs room for 5 bytes.
void measuredValue(float value, uint8_t quality, char* out) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    out[0] = char(bits & 0xFF);
    out[1] = char((bits >> 8) & 0xFF);
    out[2] = char((bits >> 16) & 0xFF);
    out[3] = char((bits >> 24) & 0xFF);
    out[4] = char(quality);
}

// Writes the 7-byte time tag. Each value fits its field, so the flag and weekday bits stay 0.
void timeTag(const QDateTime& t, char* out) {
    const QDate d = t.date();
    const QTime tm = t.time();
    // Seconds are folded into the milliseconds: 12.345 s gives 12345 = 0x3039, written as 0x39,
    // 0x30.
    const int ms = tm.second() * 1000 + tm.msec();
    out[0] = char(ms & 0xFF);
    out[1] = char(ms >> 8);
    out[2] = char(tm.minute());
    out[3] = char(tm.hour());
    out[4] = char(d.day());
    out[5] = char(d.month());
    out[6] = char(d.year() % 100);
}

// The same 7 bytes, returned as a QByteArray.
QByteArray timeTag(const QDateTime& t) {
    char b[7];
    timeTag(t, b);
    return QByteArray(b, 7);
}

// Ten bytes: type 100, VSQ 1, the cause byte, originator 0, the common address, object address 0
// and the qualifier.
QByteArray interrogation(uint8_t causeByte, uint16_t commonAddress, uint8_t qualifier) {
    const char b[10] = {
        char(C_IC_NA_1), 1, char(causeByte), 0, char(commonAddress & 0xFF), char(commonAddress >> 8), 0, 0, 0,
        char(qualifier)};
    return QByteArray(b, 10);
}

} // namespace kordan::iec104
