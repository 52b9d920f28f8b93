#!/usr/bin/env python3
"""Writes demo.kpr and its scheme substation.shm: a small 110/10 kV substation
for `kordan run` and the desktop.

The project file is cp1251 text with CR LF line ends, sections in the fixed
order of the project format. Run this script again after editing the tables
below; it rewrites demo.kpr beside itself.
"""
import hashlib
import io
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def line_list(text):
    """The lines of a comma text written by comma_text."""
    out, i = [], 0
    while i < len(text):
        if text[i] == '"':
            j, buf = i + 1, []
            while True:
                if text[j] == '"' and j + 1 < len(text) and text[j + 1] == '"':
                    buf.append('"')
                    j += 2
                elif text[j] == '"':
                    break
                else:
                    buf.append(text[j])
                    j += 1
            out.append("".join(buf))
            i = j + 2
        else:
            j = text.find(",", i)
            j = len(text) if j < 0 else j
            out.append(text[i:j])
            i = j + 1
    return out


def comma_text(lines):
    out = []
    for s in lines:
        if s == "" or any(c in s for c in ' ,"'):
            out.append('"' + s.replace('"', '""') + '"')
        else:
            out.append(s)
    return ",".join(out)


def real(x):
    mant, exp = ("%.14e" % abs(x)).split("e")
    e = int(exp)
    return ("-" if x < 0 else " ") + mant + "E" + ("-" if e < 0 else "+") + "%04d" % abs(e)


EMPTY_SCRIPT = '" "'

# name, kind, Path (formula / data file), Value, Russian name, extra fields
VARS = [
    dict(Perem="U_110", slot=7, Path="115+3*sin(sec*pi/30)", Value="0",
         Rus="Напряжение шин 110 кВ", Arch_Izmen=1, Arch_Interval=1),
    dict(Perem="I_T1", slot=7, Path="200+50*cos(sec*pi/30)+rnd", Value="0",
         Rus="Ток трансформатора Т1, А", Arch_Izmen=1, Arch_Interval=1),
    dict(Perem="P_T1", slot=7, Path="1.732*U_110*I_T1/1000", Value="0",
         Rus="Активная мощность Т1, МВт"),
    dict(Perem="T_oil", slot=2, Path="t_oil.txt", Line_No=2, Value="",
         Rus="Температура масла Т1, °C"),
    dict(Perem="Q1", slot=20, AppName="demo.ini", TopicName="Q1", ItemName="State", Value="",
         Rus="Выключатель Q1 110 кВ", Arch_Ghurnal=1),
    # Breaker states that change with the clock, so the scheme moves on its own.
    dict(Perem="Q2", slot=7, Path="1-((sec div 20) mod 2)*((sec div 10) mod 2)", Value="",
         Rus="Выключатель Q2 10 кВ", Arch_Ghurnal=1),
    dict(Perem="Q3", slot=7, Path="(sec div 5) mod 2", Value="", Rus="Выключатель фидера Ф-1"),
    dict(Perem="Q4", slot=7, Path="1", Value="", Rus="Выключатель фидера Ф-2"),
    dict(Perem="Q5", slot=7, Path="((sec+7) div 9) mod 2", Value="", Rus="Выключатель фидера Ф-3"),
    # Switched by the operator through its command (here the same ini entry).
    dict(Perem="Q6", slot=20, AppName="demo.ini", TopicName="Q6", ItemName="State", Value="",
         Rus="Выключатель фидера Ф-4"),
    dict(Perem="U_max", slot=1, Value="121", Rus="Уставка напряжения, кВ",
         Script=comma_text([
             'Записать_в_журнал_сообщение("Всегда","Уставки","Изменена уставка напряжения","hh:nn:ss")',
             'Записать_значение_в_переменную("Value>126","U_max","126")',
         ])),
    # Counted by the timer below; set by the start-up script.
    dict(Perem="Ticks", slot=1, Value="0", Rus="Счётчик таймера Gl_Timer1"),
    dict(Perem="Started", slot=1, Value="0", Rus="Признак запуска"),
    # From the OPC simulation server (`kordan opcsim`): one through the
    # configured entry OPC1, one naming the server directly.
    dict(Perem="OPC_U", slot=14, AppName="OPC1", TopicName="Device1.Voltage", Value="",
         Rus="Напряжение с OPC-сервера, кВ"),
    dict(Perem="OPC_Ramp", slot=14, AppName="Kordan.Simulation.1", TopicName="Simulation.Ramp.Int1", Value="",
         Rus="Счётчик OPC-сервера"),
]

# Configured OPC servers: object name, computer, update rate (ms), ProgID.
OPC_SERVERS = [("OPC1", "", 1000, "Kordan.Simulation.1")]

# Alarms: name, message, condition, priority, sound, journal, clear message,
# back colour, font colour, bold, use style (colours as 0x00BBGGRR).
ALARMS = [
    dict(Name="Масло Т1", Message="Температура масла Т1 выше 45 °C", Condition="T_oil>45", Priority=7,
         Wave="", Journal=1, Clear="Температура масла Т1 в норме", Back=0x00FFFF, Font=0, Bold=1, Style=1),
    dict(Name="Отключение Q2", Message="Отключился выключатель Q2 10 кВ", Condition="Q2=0", Priority=9,
         Wave="alarm.wav", Journal=1, Clear="Выключатель Q2 10 кВ включен", Back=0x0000FF, Font=0xFFFFFF,
         Bold=0, Style=1),
]

# Script timers: name, interval (ms), script lines.
TIMERS = [
    ("Gl_Timer1", 1000, ['Записать_значение_в_переменную("Всегда","Ticks","Ticks+1")']),
]
# Run once when run mode starts.
STARTUP = [
    'Записать_значение_в_переменную("Всегда","Started","1")',
    'Записать_значение_в_переменную("Всегда","Ticks","0")',
]

# Value arrays: name, caption, length. The check readings of T1's load are
# shown in the scheme's table and go from there to a workbook.
ARRAYS = [("Zamery", "Загрузка Т1, %", 8)]
# The template of that workbook (in the program folder): a title over the table.
GRID_TEMPLATE = "zamery.xlsx"

# Reports for "Report_To_Excel": name, columns, rows, template, cells per column.
REPORTS = [
    ("Смена", 2, 4, "", [["datetime", "", "", ""], ["U_110", "I_T1", "P_T1", "T_oil"]]),
]

# Modbus slave map: coils (name, address), discrete inputs (name, address,
# information type, command address, inverse name), registers (name, address, format).
COILS = []
DISCRETES = [("Q1", 1, 1, 0, "")]
REGISTERS = [("U_110", 0, 5), ("I_T1", 2, 0), ("P_T1", 3, 1), ("T_oil", 4, 0), ("U_max", 5, 0)]


def build():
    L = []
    w = L.append
    # 1 schemes, 2 timers, 3 start-up script, 4 archive to file
    w(str(len(SCHEMES)))
    for name in SCHEMES:
        w(name)
    w(str(len(TIMERS)))
    for name, interval, lines in TIMERS:
        w(name)
        w(str(interval))
        w(comma_text(lines))
    w(comma_text(STARTUP))
    # the recording timer's day-folder archive: file name, variables, interval
    w("demo_zapis")
    w(comma_text(["U_110", "I_T1", "P_T1"]))
    w("10000")
    # 5 simple poller devices, 6 meter settings
    w("0")
    w("0")
    # 7 variables
    w(str(len(VARS)))
    for i, v in enumerate(VARS):
        # Left, Right, Top, Bottom and Out_Kind two blanks apart, then one blank.
        ints = "  ".join(str(x) for x in (10, 200, 20 + 30 * i, 40 + 30 * i, v.get("Out_Kind", 0)))
        ints += " " + " ".join(str(v.get(k, 0)) for k in ("Position", "Node_Begin", "Node_End"))
        ints += " " + " ".join("0" for _ in range(6))
        ints += " " + " ".join(real(0) for _ in range(3))
        w(ints)
        w(v.get("Value", ""))
        w("1")
        w("0")
        w("10")
        w("Arial")
        w(v.get("AppName", ""))
        w(v.get("TopicName", ""))
        w(v.get("ItemName", ""))
        w("0  %d  %d" % (v.get("Line_No", 1), v["slot"]))
        w(v.get("Path", ""))
        w(v["Perem"])
        w("")
        w("")
        w("")
        w(v.get("Script", EMPTY_SCRIPT))
    # 8 counters, trend channels, Excel interval; 9 switching log; 10 channels; 11 log again
    w("0 0 0 0")
    w("switch.txt")
    w("switch.txt")
    # 12 OPC servers, 13 alarms
    w(str(len(OPC_SERVERS)))
    for name, computer, rate, progid in OPC_SERVERS:
        w(name)
        w(computer)
        w(str(rate))
        w(progid)
    w(str(len(ALARMS)))
    for a in ALARMS:
        w(a["Name"])
        w(a["Message"])
        w(a["Condition"])
        w("0")
        w(str(a["Priority"]))
        w(a["Wave"])
        for k in ("Back", "Font", "Bold", "Style"):
            w(str(a[k]))
    # 14 Modbus slave, serial side
    w("COM1")
    w("9600")
    w("1")
    w("None")
    w("1")
    w("0")
    w("0")
    w(str(len(COILS)))
    w(str(len(DISCRETES)))
    w(str(len(REGISTERS)))
    for name, addr in COILS:
        w(name)
        w(str(addr))
    for name, addr, _t, _c, _inv in DISCRETES:
        w(name)
        w(str(addr))
    for name, addr, fmt in REGISTERS:
        w(name)
        w(str(addr))
        w(str(fmt))
    # 15 Russian names
    for v in VARS:
        w(v["Rus"])
    # 16 Modbus TCP slave: on, port 5020 (the registers above)
    w("1")
    w("5020")
    # 17 navigation table: dispatcher names typed after F9 -> scheme names
    w(str(len(NAVIGATION)))
    for entered, scheme in NAVIGATION:
        w(entered)
        w(scheme)
    # 18 processing interval, edit password hash, IEC 104 on, port
    w("1000")
    w("")
    w("1")
    w("2404")
    # 19 object names and journal names
    for v in VARS:
        w("ПС 110/10 кВ Северная")
        w("PS_North")
        w(v.get("Reg_Name", ""))
    # 20 users: login, password digest, full name, position, reserved
    w(str(len(USERS)))
    for login, password, full, position in USERS:
        w(login)
        w(hashlib.md5(password.encode("cp1251")).hexdigest())
        w(full)
        w(position)
        w("0")
    # 21 alarm window
    for x in ("0", "400", "300", "0", "0"):
        w(x)
    # 22 control needs registration, DMZ on, role, port, address
    for x in ("0", "0", "0", "30000", "127.0.0.1"):
        w(x)
    # 23 Modbus master devices, 24 their phone lines (none), 25 GSM modems, 26 (none)
    w("0")
    w("0")
    # 27 repeated requests of the Modbus master
    w("3")
    # 28 archive switches
    for v in VARS:
        for k in ("Diskr", "Arch_Ghurnal", "Arch_Izmen", "Arch_Interval"):
            w(str(v.get(k, 0)))
        w("0")
        w("0")
    # 29 database switch
    w("0")
    # 30 alarms' clear messages and journal switches
    for a in ALARMS:
        w(a["Clear"])
        w(str(a["Journal"]))
    # 31 web server (on, port 8080), archive interval unit and value, IEC 104 w and k
    for x in ("1", "8080", "0", "10", "8", "12"):
        w(x)
    # 32 archive time format, reserved text
    w("dd.mm.yyyy hh:nn:ss")
    w("")
    # 33 command addresses of the discrete rows
    for _n, _a, _t, cmd, _inv in DISCRETES:
        w(str(cmd))
    # 34 tray, allowed addresses only, allowed address table
    w("0")
    w("0")
    w("0")
    # 35 information type and inverse name of the discrete rows
    for _n, _a, t, _c, inv in DISCRETES:
        w(str(t))
        w(inv)
    # 36 single points without time
    w("0")
    # 37 value arrays (name, caption, length), 38 reports (name, reserved, columns, rows, template,
    # cells column by column)
    w(str(len(ARRAYS)))
    for name, caption, length in ARRAYS:
        w(name)
        w(caption)
        w(str(length))
    w(str(len(REPORTS)))
    for name, cols, rows, template, cells in REPORTS:
        w(name)
        w("")
        w(str(cols))
        w(str(rows))
        w(template)
        for c in range(cols):
            for r in range(rows):
                w(cells[c][r])
    # 39 Modbus master device types (none)
    return L


# ---------------------------------------------------------------- the scheme

SCHEMES = ["substation.shm"]
SCHEME_NAME = "ПС 110/10 кВ Северная"
NAVIGATION = [("ПС1", SCHEME_NAME), ("СЕВЕРНАЯ", SCHEME_NAME)]
# The demo's operator; the README gives the password.
USERS = [("dispatcher", "1234", "Иванов И.И.", "Диспетчер")]

# Colours as the scheme files store them: 0x00BBGGRR.
def rgb(r, g, b):
    return r | g << 8 | b << 16


KV110 = rgb(0, 0, 200)     # 110 kV: blue
KV10 = rgb(150, 0, 0)      # 10 kV: dark red
BACK = rgb(236, 236, 228)  # scheme background


def pas_string(text):
    """A string as the object text writes it: printable ASCII in quotes, the rest as #code."""
    out, run = [], ""
    for ch in text:
        c = ord(ch)
        if 32 <= c <= 127 and ch != "'":
            run += ch
            continue
        if run:
            out.append("'" + run + "'")
            run = ""
        out.append("#%d" % c)
    if run:
        out.append("'" + run + "'")
    return "".join(out) if out else "''"


def pas_string_lines(text, width=64):
    """A string longer than one line as the object text writes it: cut every
    64 characters, each cut line ending in " +"."""
    lines, i, n = [], 0, len(text)
    plain = lambda ch: 32 <= ord(ch) <= 127 and ch != "'"
    while i < n:
        k, cur, brk = i, "", False
        while True:
            brk = False
            if plain(text[i]):
                j = i
                while True:
                    i += 1
                    if not (i < n and plain(text[i]) and i - k < width):
                        break
                brk = i - k >= width
                cur += "'" + text[j:i] + "'"
            else:
                cur += "#%d" % ord(text[i])
                i += 1
                brk = i - k >= width
            if brk and i < n:
                cur += " +"
            if brk or i >= n:
                break
        lines.append(cur)
    return lines


def long_string(text):
    return pas_string_lines(text) if len(text) > 64 else pas_string(text)


def pas_real(x):
    return "%.18f" % x


def bitmap(draw, size=24):
    """A 24-bit bitmap file of size x size; draw(x, y) gives (r, g, b), y from the top."""
    row = b""
    rows = []
    for y in range(size - 1, -1, -1):
        row = b"".join(bytes((b, g, r)) for (r, g, b) in (draw(x, y) for x in range(size)))
        row += b"\0" * ((4 - len(row) % 4) % 4)
        rows.append(row)
    pixels = b"".join(rows)
    header = b"BM" + (54 + len(pixels)).to_bytes(4, "little") + b"\0\0\0\0" + (54).to_bytes(4, "little")
    info = (40).to_bytes(4, "little") + size.to_bytes(4, "little") + size.to_bytes(4, "little")
    info += (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + b"\0" * 4
    info += len(pixels).to_bytes(4, "little") + (2835).to_bytes(4, "little") * 2 + b"\0" * 8
    return header + info + pixels


def breaker(on):
    """A breaker square: closed is filled red, open is a green frame."""
    def draw(x, y):
        edge = x in (2, 3, 20, 21) or y in (2, 3, 20, 21)
        inside = 2 <= x <= 21 and 2 <= y <= 21
        if not inside:
            return (236, 236, 228)
        if on:
            return (90, 0, 0) if edge else (230, 20, 20)
        return (0, 140, 0) if edge else (255, 255, 255)
    return bitmap(draw)


def picture_data(bmp):
    """A picture property's data: the class name "TBitmap", the length, the file."""
    return b"\x07TBitmap" + len(bmp).to_bytes(4, "little") + bmp


def binary_lines(name, data):
    hexs = data.hex().upper()
    lines = ["  %s = {" % name]
    for i in range(0, len(hexs), 64):
        lines.append("    " + hexs[i:i + 64])
    lines[-1] += "}"
    return lines


class SchemeWriter:
    def __init__(self):
        self.objects = []
        self.counts = {}

    def add(self, cls, prefix, left, top, width, height, props):
        n = self.counts.get(prefix, 0) + 1
        self.counts[prefix] = n
        name = "%s%d" % (prefix, n)
        lines = ["object %s: %s" % (name, cls),
                 "  Left = %d" % left, "  Top = %d" % top,
                 "  Width = %d" % width, "  Height = %d" % height]
        for key, value in props:
            if isinstance(value, bytes):
                lines += binary_lines(key, value)
            elif isinstance(value, list):  # a long string, one line per piece
                lines.append("  %s = " % key)
                lines += ["    " + x for x in value]
            else:
                lines.append("  %s = %s" % (key, value))
        lines.append("end")
        self.objects.append((cls, name, comma_text(lines)))
        return name

    def shape(self, left, top, width, height, color, shape=None, brush=True, pen_width=1):
        props = []
        if brush:
            props.append(("Brush.Color", str(color)))
        else:
            props.append(("Brush.Style", "bsClear"))
        props.append(("Pen.Color", str(color)))
        if pen_width != 1:
            props.append(("Pen.Width", str(pen_width)))
        if shape:
            props.append(("Shape", shape))
        return self.add("TShape", "Shp", left, top, width, height, props)

    def text(self, left, top, caption, size=-13, bold=False, color=0):
        props = [("Caption", pas_string(caption)), ("Font.Charset", "RUSSIAN_CHARSET"),
                 ("Font.Color", str(color)), ("Font.Height", str(size)), ("Font.Name", "'Arial'")]
        if bold:
            props.append(("Font.Style", "[fsBold]"))
        props.append(("ParentFont", "False"))
        props.append(("Transparent", "True"))
        width = int(len(caption) * -size * (0.78 if bold else 0.68)) + 8
        return self.add("TStaticText", "Sttxt", left, top, width, -size + 6, props)

    def value(self, left, top, var, lolo, lo, hi, hihi, decimals=1, hint=""):
        props = [("Alignment", "taRightJustify"), ("AutoSize", "False"), ("BorderStyle", "sbsSunken"),
                 ("Caption", "'0000'"), ("Color", "clWhite"), ("Font.Charset", "RUSSIAN_CHARSET"),
                 ("Font.Color", "clBlack"), ("Font.Height", "-16"), ("Font.Name", "'Arial'"),
                 ("Font.Style", "[fsBold]"), ("ParentColor", "False"), ("ParentFont", "False"),
                 ("NamePerem", pas_string(var)),
                 ("HiHiLevel", pas_real(hihi)), ("HiLevel", pas_real(hi)),
                 ("LoLevel", pas_real(lo)), ("LoLoLevel", pas_real(lolo)),
                 ("Decnimal", str(decimals)), ("SetDecim", "True")]
        if hint:
            props.append(("HintOnStatusBar", pas_string(hint)))
        return self.add("TStaticTextVs", "SttxVs", left, top, 86, 26, props)

    def breaker(self, left, top, var, title, control=()):
        props = [("Proportional", "True"), ("Stretch", "True"), ("NamePerem", pas_string(var)),
                 ("RegName", pas_string("Выключатели")),
                 ("StringON", pas_string("включен")), ("StringOFF", pas_string("отключен")),
                 ("Hint", pas_string(title)), ("ShowHint", "True"),
                 ("PicOn.Data", picture_data(breaker(True))),
                 ("PicOFF.Data", picture_data(breaker(False)))]
        props += list(control)  # values already in object text form
        return self.add("TimageVS", "ImgVS", left, top, 24, 24, props)

    def button(self, left, top, width, caption, script):
        """A push button whose click runs its script lines."""
        return self.add("TButton", "Button", left, top, width, 25,
                        [("Caption", pas_string(caption)), ("HelpKeyword", long_string("\r\n".join(script)))])

    def trend(self, left, top, width, height, series, props):
        """A moving trend: one series (title, colour, expression) per line."""
        name = self.add("TChartTimer", "Trend", left, top, width, height, props)
        cls, name, line = self.objects.pop()
        lines = [x for x in line_list(line)][:-1]
        lines.append("  Peremens.Strings = (")
        for i, (_, _, expr) in enumerate(series):
            lines.append("    " + pas_string(expr) + (")" if i == len(series) - 1 else ""))
        for i, (title, color, _) in enumerate(series):
            lines += ["  object Series%d: TFastLineSeries" % (i + 1),
                      "    SeriesColor = %s" % color,
                      "    Title = %s" % pas_string(title),
                      "  end"]
        lines.append("end")
        self.objects.append((cls, name, comma_text(lines)))
        return name

    def bytes(self):
        L = ["ПС 110/10 кВ Северная", "0", "0", "0", "0", "0", str(BACK), "1000", "",
             "0", "0 1 5000 0 0 0 1 1000 0 0 0", "", "0", "0", "0", str(len(self.objects))]
        for cls, name, line in self.objects:
            L += [cls, name, line]
        return "".join(x + "\r\n" for x in L).encode("cp1251")


def build_scheme():
    s = SchemeWriter()
    s.text(20, 8, "ПС 110/10 кВ «Северная»", size=-20, bold=True)
    # 110 kV: incoming line and busbar
    s.text(20, 44, "ВЛ 110 кВ «Южная»", color=KV110)
    s.shape(158, 40, 4, 40, KV110)
    s.shape(40, 76, 580, 8, KV110)
    s.text(40, 88, "1 СШ 110 кВ", bold=True, color=KV110)
    # transformer bay: Q1, T1, Q2
    s.shape(298, 84, 4, 34, KV110)
    # Q1 is operated through the switching dialog, with confirmations.
    s.breaker(288, 118, "Q1", "Выключатель Q1 110 кВ",
              [("Switch", "True"), ("Ask_before_Switch", "True"),
               ("ActionMessageON", pas_string("Включить выключатель Q1 110 кВ?")),
               ("ActionMessageOFF", pas_string("Отключить выключатель Q1 110 кВ?"))])
    s.text(318, 122, "Q1", bold=True)
    s.shape(298, 142, 4, 34, KV110)
    s.shape(268, 176, 64, 64, KV110, shape="stCircle", brush=False, pen_width=3)
    s.shape(268, 218, 64, 64, KV10, shape="stCircle", brush=False, pen_width=3)
    s.text(200, 222, "Т1", size=-16, bold=True)
    s.text(180, 244, "25 МВА")
    s.shape(298, 282, 4, 36, KV10)
    s.breaker(288, 318, "Q2", "Выключатель Q2 10 кВ")
    s.text(318, 322, "Q2", bold=True)
    s.shape(298, 342, 4, 34, KV10)
    # 10 kV busbar and feeders
    s.shape(40, 376, 580, 8, KV10)
    s.text(40, 388, "1 СШ 10 кВ", bold=True, color=KV10)
    for i, x in enumerate((130, 230, 430, 530)):
        q = "Q%d" % (i + 3)
        s.shape(x - 2, 384, 4, 36, KV10)
        # Ф-4 is commanded through its command variable; it may not be
        # switched on while Q1 is off (interlock).
        control = [("Switch", "True"), ("NamePeremTU", pas_string(q)), ("BlokirovkaON", pas_string("1-Q1")),
                   ("ActionMessageON", pas_string("Включить фидер Ф-4?")),
                   ("ActionMessageOFF", pas_string("Отключить фидер Ф-4?"))] if q == "Q6" else ()
        s.breaker(x - 12, 420, q, "Выключатель фидера Ф-%d" % (i + 1), control)
        s.text(x + 16, 424, q)
        s.shape(x - 2, 444, 4, 46, KV10)
        s.shape(x - 8, 490, 16, 10, KV10)
        s.text(x - 14, 506, "Ф-%d" % (i + 1), bold=True)
    # measurements
    s.text(360, 120, "U 110, кВ")
    s.value(450, 116, "U_110", 100, 105, 118, 126, hint="Напряжение шин 110 кВ")
    s.text(360, 180, "I Т1, А")
    s.value(450, 176, "I_T1", 20, 50, 240, 300, hint="Ток трансформатора Т1")
    s.text(360, 214, "P Т1, МВт")
    s.value(450, 210, "P_T1", 1, 5, 45, 60, hint="Активная мощность Т1")
    s.text(360, 248, "T масла, °C")
    s.value(450, 244, "T_oil", -30, -20, 75, 90, hint="Температура масла Т1")
    # the voltage set-point: typed into its value (Ustavka) or set on the slider
    s.text(360, 290, "Уставка U, кВ")
    s.add("TStaticTextVs", "SttxVs", 450, 286, 86, 26,
          [("Alignment", "taRightJustify"), ("AutoSize", "False"), ("BorderStyle", "sbsSunken"),
           ("Caption", "'0000'"), ("Color", "clWhite"), ("Font.Height", "-16"), ("Font.Name", "'Arial'"),
           ("ParentColor", "False"), ("ParentFont", "False"), ("NamePerem", "'U_max'"),
           ("Decnimal", "0"), ("SetDecim", "True"), ("Ustavka", "True"),
           ("HintOnStatusBar", pas_string("Уставка напряжения: щёлкните, чтобы ввести"))])
    s.add("TPTrackBarVs", "PTrackBarVs", 360, 320, 180, 30,
          [("NamePerem", "'U_max'"), ("Min", "100"), ("Max", "130"), ("Position", "121")])
    # instruments
    s.text(660, 40, "Напряжение 110 кВ", bold=True)
    s.add("TAb180Meter", "vs180Meter", 660, 62, 220, 150,
          [("NamePerem", "'U_110'"), ("SignalSettings.Name1", "'U 110'"),
           ("SignalSettings.ValueFrom", pas_real(100)), ("SignalSettings.ValueTo", pas_real(130)),
           ("SignalSettings.ValueUnit", pas_string("кВ"))])
    s.text(660, 236, "Ток Т1, А и мощность Т1, МВт", bold=True)
    s.add("TAbTrend", "vsTrend", 660, 258, 320, 200,
          [("NamePerem", "'I_T1'"), ("NamePerem2", "'P_T1'"), ("SampleInterval", "500"),
           ("SignalSettings.ValueFrom", pas_real(0)), ("SignalSettings.ValueTo", pas_real(300))])
    # check readings of T1's load: the table, and buttons that fill it and
    # write it or the shift report to a workbook (in the Excel folder)
    s.text(660, 472, "Контрольные замеры нагрузки Т1", bold=True)
    s.add("TStringGrid", "table", 660, 494, 320, 196,
          [("ColCount", "2"), ("RowCount", "9"), ("DefaultColWidth", "155"), ("DefaultRowHeight", "20"),
           ("FixedCols", "1"), ("FixedRows", "1")])
    s.button(660, 700, 100, "Новые замеры",
             ['Записать_в_массив_случайные_данные("Всегда")',
              'Array_To_Table("Всегда","table1","Zamery","1")'])
    s.button(770, 700, 100, "Замеры в Excel",
             ['Таблицу_в_Excel("Всегда","table1","%s","2","0")' % GRID_TEMPLATE])
    s.button(880, 700, 100, "Отчет за смену", ['Report_To_Excel("Всегда","Смена")'])
    # active alarms
    s.text(40, 530, "Алармы", bold=True)
    s.add("TAlarmListBox", "AlarmLstBx", 40, 552, 580, 90,
          [("Font.Charset", "RUSSIAN_CHARSET"), ("Font.Height", "-12"), ("Font.Name", "'Arial'"),
           ("ItemHeight", "14"), ("ParentFont", "False")])
    # moving trend of the transformer's load and oil temperature
    s.text(40, 656, "Нагрузка и температура масла Т1", bold=True)
    s.trend(40, 678, 600, 230,
            [("P Т1, МВт", "clRed", "P_T1"), ("T масла, °C", "clBlue", "T_oil")],
            [("Legend.Alignment", "laBottom"), ("View3D", "False"), ("View3DWalls", "False"),
             ("BottomAxis.Automatic", "False"), ("BottomAxis.AutomaticMaximum", "False"),
             ("BottomAxis.AutomaticMinimum", "False"), ("BottomAxis.Maximum", pas_real(60)),
             ("AllowPanning", "pmNone"), ("AllowZoom", "False"),
             ("Interval", "1000"), ("DinaGrafika", "60"), ("Delitel", "10")])
    return s.bytes()


def wave(seconds=0.6, rate=8000):
    """A 16-bit mono WAV: two short tones, the alarm's sound."""
    import math
    import struct
    n = int(seconds * rate)
    samples = b"".join(
        struct.pack("<h", int(9000 * math.sin(2 * math.pi * (880 if (i * 4 // n) % 2 == 0 else 660) * i / rate)))
        for i in range(n))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    return (b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt " + struct.pack("<I", 16) + fmt
            + b"data" + struct.pack("<I", len(samples)) + samples)


def xlsx_template(title):
    """A workbook of one sheet whose cell A1 holds the title (inline text)."""
    esc = title.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    head = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    pkg = "http://schemas.openxmlformats.org/package/2006/relationships"
    parts = [
        ("[Content_Types].xml",
         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/xl/workbook.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
         '<Override PartName="/xl/worksheets/sheet1.xml" '
         'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>'),
        ("_rels/.rels",
         '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
         'Target="xl/workbook.xml"/></Relationships>' % (pkg, rel)),
        ("xl/workbook.xml",
         '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Замеры" sheetId="1" r:id="rId1"/>'
         '</sheets></workbook>' % (main, rel)),
        ("xl/_rels/workbook.xml.rels",
         '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" '
         'Target="worksheets/sheet1.xml"/></Relationships>' % (pkg, rel)),
        ("xl/worksheets/sheet1.xml",
         '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>%s</t></is></c></row>'
         '</sheetData></worksheet>' % (main, esc)),
    ]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            # A fixed date keeps the file the same each time it is made.
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), (head + text).encode("utf-8"),
                       zipfile.ZIP_DEFLATED)
    return out.getvalue()


def main():
    data = "".join(line + "\r\n" for line in build()).encode("cp1251")
    with open(os.path.join(HERE, "demo.kpr"), "wb") as f:
        f.write(data)
    with open(os.path.join(HERE, SCHEMES[0]), "wb") as f:
        f.write(build_scheme())
    with open(os.path.join(HERE, "t_oil.txt"), "wb") as f:
        f.write("Температура масла Т1\r\n47.5\r\n".encode("cp1251"))
    with open(os.path.join(HERE, "demo.ini"), "wb") as f:
        f.write("[Q1]\r\nState=1\r\n[Q6]\r\nState=0\r\n".encode("cp1251"))
    with open(os.path.join(HERE, GRID_TEMPLATE), "wb") as f:
        f.write(xlsx_template("ПС 110/10 кВ «Северная»: контрольные замеры нагрузки Т1"))
    # Found in the program folder's "Sounds" (run with --home at this folder).
    os.makedirs(os.path.join(HERE, "Sounds"), exist_ok=True)
    with open(os.path.join(HERE, "Sounds", "alarm.wav"), "wb") as f:
        f.write(wave())


if __name__ == "__main__":
    main()
