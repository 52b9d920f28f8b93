#!/usr/bin/env python3
# Writes full.kpr, a project that uses every section of the project file with
# non-trivial values. Written line by line from the file layout, not by the
# program's writer, so reading and writing are checked against it.
# Run: python3 make_full_kpr.py  (prints the first line of each section)
import os

S = []  # (section, [lines])


def sec(n, *lines):
    S.append((n, [str(x) for x in lines]))


R = lambda s: s  # a real already in its 23-character form

sec(1, 2, "Подстанция.shm", "feeder2.shm")
sec(2, 2,
    "Gl_Timer1", 5000, '"Значение(Ток_A) = 5",Звук',
    "Tmr_2", 0, '" "')
sec(3, '"Запуск := 1",Готово')
sec(4, "arch_day", 'Ток_A,"Напряжение B",P3', 15000)
sec(5, 2,
    "Ячейка 1", "\\\\.\\COM3", "E", "9600  8  1  17  1  120  10  125  100  64 1 0  1", 250,
    "ПУ-2", "\\\\.\\COM4", "N", "19200  8  2  5  3  16  1  8  1  8 0 1  0", 0)
sec(6, 1, "ЦЭ6850 №1", "com1:", "9600", "009123456", "500")
sec(7, 3,
    # variable 1: a visible file variable (kind 2) reading line 7
    "-5  180  40  58  11 3 5 9 1 2 3 4 5 6  1.25000000000000E+0001 -3.50000000000000E-0002  0.00000000000000E+0000",
    "12.5", 1, 255, 10, "Arial Cyr", "", "", "", "0  7  2",
    "C:\\data\\values.txt", "Ток_A", "r1", "", "резерв", '"Если Ток_A > 100 то",Тревога',
    # variable 2: OPC (kind 14)
    "0  0  0  0  0 0 0 0 0 0 0 0 0 0  0.00000000000000E+0000  0.00000000000000E+0000  0.00000000000000E+0000",
    "??", 0, 0, 8, "MS Sans Serif", "OPC1", "Channel1.Device1.Tag1", "x*2", "1  1  14",
    "SCADA-PC", "P2", "", "", "", "",
    # variable 3: computed (kind 7)
    "10  90  100  116  0 0 0 0 -1 0 0 0 0 2147483647 -1.00000000000000E+0300  9.99999999999999E-0301  1.00000000000000E+0000",
    "-1.5E-7", 0, 12, 14, "Times New Roman", "", "", "", "5  0  7",
    "Ток_A*2+P2", "Мощность", "", "", "", "")
sec(8, "3 7 2 60000")
sec(9, "C:\\logs\\switch.txt")
sec(10, "Ток_A", 1, " 1.25000000000000E+0001", "Мощность", 0, "-2.00000000000000E+0003")
sec(11, "C:\\logs\\switch.txt")
sec(12, 1, "OPC1", "SCADA-PC", 1000, "Kepware.KEPServerEX.V6")
sec(13, 2,
    "Перегрузка", "Ток выше нормы", "Ток_A>100", 0, 5, "Sounds\\alarm.wav", 255, 16777215, 1, 1,
    "Связь", "Нет связи с OPC", "P2=0", 7, 1, "", 16777215, 0, 0, 0)
sec(14, "COM2", "19200", "1", "Even", 17, 1, 0, 1, 2, 2,
    "Ток_A", 0,
    "P2", 10, "Мощность", 11,
    "Ток_A", 100, 5, "Мощность", 102, 6)
sec(15, "Ток фазы А", "", "Активная мощность")
sec(16, 1, 502)
sec(17, 2, "ТП-1", "Подстанция", "Ф-2", "feeder2")
sec(18, 2000, "5f4dcc3b5aa765d61d8327deb882cf99", 1, 2404)
sec(19, "ТП-1", "TP1", "Журнал1", "", "", "", "ТП-1", "TP1", "Журнал2")
sec(20, 2,
    "ivanov", "e10adc3949ba59abbe56e057f20f883e", "Иванов И.И.", "Диспетчер", 0,
    "admin", "21232f297a57a5a743894a0e4a801fc3", "", "", 3)
sec(21, 1, 640, 300, 20, 40)
sec(22, 1, 1, 0, 30001, "192.168.1.20")
sec(23, 2,
    "Счетчик_1", 2, "\\\\.\\COM5", 0, 0, 1500, 9600, 8, 1, "E", 3, 130,
    "REG1", 1, 10, 4, 5,
    "DI", 1, 120, 1, 0,
    "ASTRO", 1, "\\\\.\\COM1", 1, 2, 1500, 115200, 8, 2, "N", 247, 12,
    "CH", 2, 12, 3, 1)
sec(24, "+79001234567", 1, 0, 0, 502, "",
    "", 65280, 0, 1, 5020, "10.0.0.7")
sec(25, 1, "GSM1", "\\\\.\\COM5", 0, 2, "+79007654321", 1, 3, 30, 6, 0, 600, 4, 15, "71,0,1", 400)
sec(26, 1)
sec(27, 3)
sec(28, 1, 1, 0, 1, 0, 0,
    0, 0, 1, 0, 5, -6,
    1, 0, 0, 0, 0, 0)
sec(29, 1)
sec(30, "Ток в норме", 1, "", 0)
sec(31, 1, 8080, 1, 15, 10, 20)
sec(32, "hh:nn:ss.zzz", "резерв")
sec(33, 2001, 0)
sec(34, 1, 1, 2, "192.168.1.10", "АРМ диспетчера", "10.0.0.1", "")
sec(35, 3, "Мощность", 1, "")
sec(36, 1)
sec(37, 2, "Arr1", "Суточный график", 96, "Массив2", "", 20000)
sec(38, 1, "Отчет_смены", "", 2, 3, "shablon.xlt",
    "time", "Ток_A", "P2",
    "date", "Мощность", "")
sec(39, 0, "", "", "", "", "", "",
    1, "Arr1", "Массив2", "", "", "", "")

assert [n for n, _ in S] == list(range(1, 40))
data = b""
line = 1
for n, lines in S:
    print(f"section {n:2}: line {line}")
    for l in lines:
        data += l.encode("cp1251") + b"\r\n"
    line += len(lines)
print(f"total lines: {line - 1}")
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "full.kpr"), "wb") as f:
    f.write(data)
