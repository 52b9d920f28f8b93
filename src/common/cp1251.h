#pragma once
// Conversion between the Windows Cyrillic code page, in which every stored
// text of a project lives, and QString. The table is our own so that a byte
// read always comes back as the same byte: the one unassigned code (0x98)
// maps to U+0098 and back, and characters that cp1251 cannot hold become '?'.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kordan {

QString fromCp1251(QByteArrayView bytes);
QByteArray toCp1251(QStringView text);
// Appends the cp1251 form of text to out (no allocation of a temporary).
void appendCp1251(QByteArray& out, QStringView text);

} // namespace kordan
