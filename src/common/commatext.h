#pragma once
// The comma text of string lists: how multi-line texts (scripts, lists) are
// kept on one line of a file.
#include <QString>
#include <QStringList>

namespace kordan {

QString toCommaText(const QStringList& items);
QStringList fromCommaText(QStringView text);

} // namespace kordan
