#pragma once
// Variables in and out of the exchange file (tag.csv), the operations of the
// value-array list and the record of a variable created on a scheme.
//
// Exchange file: a header line, then one line per variable with the fields
// Perem;AppName;TopicName;ItemName;slot;Path;Script;Rus_name;Obj_Rus_Name;
// Obj_Eng_Name;Reg_Name; each followed by ";". A field that contains ";" is
// written in double quotes with inner quotes doubled (so are the rare texts
// beginning with a quote that would otherwise read back wrongly); every other
// field is written as it is, so files look exactly as they always did. A field
// read back is taken as quoted only when it is a well-formed quoted field
// whose text contains ";" or begins with a double quote; any other field,
// such as the comma text of a one-line script ("Cmd(""a"")"), reads
// literally as before.
#include "model/variabletable.h"

#include <QString>
#include <QStringList>

namespace kordan {

class RandomSource;

struct ImportResult {
    bool ok = true; // false: nothing was imported (see error)
    int added = 0;
    int updated = 0;
    int skipped = 0; // data lines left out: malformed, or the name exists (without replace)
    // One entry per line left out: "строка N: why" (N counts from 1, the header included).
    QStringList skippedLines;
    QString error;
};

// The outcome of an import in words for the engineer: how many were added
// and updated, then every line left out and why.
QString importReport(const ImportResult& r);

// Reads the exchange file into the table. Without replace a line whose name
// already exists is ignored; with replace the last variable of that name is
// overwritten (Perem .. slot, and Path .. Reg_Name when the line has them;
// the value and everything else stay). When the file cannot be read or the
// new variables would take the table past its limit, nothing is imported and
// the error says why.
ImportResult ImportVariables(VariableTable& table, const QString& file, bool replace);

// Writes every variable to path, replacing it atomically.
bool ExportVariables(const VariableTable& table, const QString& path, QString* error = nullptr);

// The file the export menu writes, in the current folder.
inline constexpr const char* kExportFileName = "tag.csv";
extern const char* const kExportHeader;

// One data line split into its fields by the rules above.
QStringList splitExchangeLine(QStringView line);
// One field as it is written (without the ";" after it).
QString exchangeField(QStringView text);

// --- value-array list ---

// The rows of the list: "<name> L= <length>" for every array with a name.
QStringList arrayListRows(const VariableTable& table);
// The array name a row shows.
QString arrayNameOfRow(QStringView row);
// Appends an array of that name and length 1000. An empty name adds nothing
// and returns 0; a full table returns 0 with the reason in *error.
int addNamedArray(VariableTable& table, const QString& name, QString* error = nullptr);
// Sets the length from the text typed by the user: 1000 when it is not a
// number. A length outside 0..20000 is refused: the length stays and the
// message is returned. Returns an empty text on success.
QString setArrayLengthFromText(T_arrays& array, QStringView text);
// Deletes every array of that name (the last array moves into each freed
// place); returns how many went.
int deleteArraysNamed(VariableTable& table, QStringView name);

// --- variable created on a scheme ---

// Kind 2 (text file), invisible, value "меткa", the scheme's font face and
// size in colour 12, line 1, named "Per" and a random number 0..9998.
Tx2 makeNewSchemeVariable(const QString& fontName, int fontSize, RandomSource& random);

} // namespace kordan
