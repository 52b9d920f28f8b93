#pragma once
// The catalogue of object kinds: the code a creation request carries, the
// class it creates, the menu entry, the name prefix and the defaults applied
// at creation.
#include "common/clock.h"
#include "model/schemes/schemeobject.h"

#include <QString>

namespace kordan {

struct ObjectKind {
    int code;
    const char* className;
    const char* prefix; // name prefix
    const char* menu;   // menu caption (UTF-8); empty for kinds only loaded from files
    char group;         // 'C' "Создать", 'O' "Объекты", 'E' "Ещё объекты", 0 none
    bool hidden;        // the menu entry exists but is not visible
    bool bindsVariable; // the creation ends with binding to a variable
};

const ObjectKind* objectKind(int code);
const std::vector<ObjectKind>& objectKinds();

// The kind with which the loader creates an object of a stored class; 0 when
// the class is not in the catalogue of loadable classes.
int loadKindForClass(QStringView className);

// A generated name: the kind's prefix followed by a random decimal number.
QString generateObjectName(int code, RandomSource& random = RandomSource::instance());

// A new object of a kind at (left, top) with the catalogue's defaults. With an
// empty name the object is named by generateObjectName. The variant flag is the
// creation tool's (1 for menu creation; it makes some pictures proportional).
SchemeObject createObject(int code, int left, int top, const QString& name = QString(), int variant = 1,
                          RandomSource& random = RandomSource::instance());

} // namespace kordan

namespace kordan {

// A published property a class adds to the common ones of every control
// (binding, levels, texts, switching), with the value it has until one is stored.
struct ClassProperty {
    QString name;
    PropValue value;
};

// The added published properties of a class, in the order the inspector lists
// them; empty for classes that add none (TButton, TShape ...).
const std::vector<ClassProperty>& classProperties(QStringView className);
// Whether objects of the class have the property among their added ones.
bool classHasProperty(QStringView className, QStringView property);

} // namespace kordan
