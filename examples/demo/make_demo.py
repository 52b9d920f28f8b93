#!/usr/bin/env python3
"""Writes demo.kpr: a small 110/10 kV substation for `kordan run`.

The project file is cp1251 text with CR LF line ends, sections in the fixed
order of the project format. Run this script again after editing the tables
below; it rewrites demo.kpr beside itself.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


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
         Rus="Напряжение шин 110 кВ", Arch_Izmen=1),
    dict(Perem="I_T1", slot=7, Path="200+50*cos(sec*pi/30)+rnd", Value="0",
         Rus="Ток трансформатора Т1, А"),
    dict(Perem="P_T1", slot=7, Path="1.732*U_110*I_T1/1000", Value="0",
         Rus="Активная мощность Т1, МВт"),
    dict(Perem="T_oil", slot=2, Path="t_oil.txt", Line_No=2, Value="",
         Rus="Температура масла Т1, °C"),
    dict(Perem="Q1", slot=20, AppName="demo.ini", TopicName="Q1", ItemName="State", Value="",
         Rus="Выключатель Q1 110 кВ", Arch_Ghurnal=1),
    dict(Perem="U_max", slot=1, Value="121", Rus="Уставка напряжения, кВ",
         Script=comma_text([
             'Записать_в_журнал_сообщение("Всегда","Уставки","Изменена уставка напряжения","hh:nn:ss")',
             'Записать_значение_в_переменную("Value>126","U_max","126")',
         ])),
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
    w("0")
    w("0")
    w(EMPTY_SCRIPT)
    w("archiv.txt")
    w("")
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
    w("0")
    w("0")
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
    # 16 Modbus TCP slave
    w("0")
    w("2405")
    # 17 navigation table
    w("0")
    # 18 processing interval, edit password hash, IEC 104 on, port
    w("1000")
    w("")
    w("0")
    w("2404")
    # 19 object names and journal names
    for v in VARS:
        w("ПС 110/10 кВ Северная")
        w("PS_North")
        w(v.get("Reg_Name", ""))
    # 20 users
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
    # 30 alarms' further fields (none)
    # 31 web server, archive interval unit and value, IEC 104 w and k
    for x in ("0", "80", "0", "10", "8", "12"):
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
    # 37 value arrays, 38 reports
    w("0")
    w("0")
    # 39 Modbus master device types (none)
    return L


def main():
    data = "".join(line + "\r\n" for line in build()).encode("cp1251")
    with open(os.path.join(HERE, "demo.kpr"), "wb") as f:
        f.write(data)
    with open(os.path.join(HERE, "t_oil.txt"), "wb") as f:
        f.write("Температура масла Т1\r\n47.5\r\n".encode("cp1251"))
    with open(os.path.join(HERE, "demo.ini"), "wb") as f:
        f.write("[Q1]\r\nState=1\r\n".encode("cp1251"))


if __name__ == "__main__":
    main()
