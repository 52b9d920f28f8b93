#pragma once
// The property list an inspector shows for an object: every stored property
// in order (also those this code does not know), then the common published
// properties that hold their defaults, each with the kind of editor it takes
// and its value as text; and the reverse, a typed text back to a value.
#include "model/schemes/schemeobject.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kordan {

enum class PropertyType {
    Number,
    Text,
    Colour,
    Boolean,
    Enumeration,
    Set,
    Strings,
    Picture,
    Font,
    Collection
};

struct PropertyRow {
    QString
        name; // "Left", "Font.Style"; picture rows by their slot ("PicOn"); "Font" for the font as a whole
    PropertyType type = PropertyType::Text;
    bool stored = false;  // false: the class default is shown
    bool integer = false; // a number row that takes whole numbers only
};

std::vector<PropertyRow> propertyRows(const SchemeObject& object);

// The current value of a row as the inspector writes it (strings without quotes).
QString propertyText(const SchemeObject& object, const PropertyRow& row);
// Known values of an enumeration property (empty when none are known).
QStringList enumerationValues(QStringView property);
// A typed text as the row's value; nullopt with *error when it is not one.
std::optional<PropValue> parsePropertyText(const PropertyRow& row, const QString& text, QString* error);

} // namespace kordan
