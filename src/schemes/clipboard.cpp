/*
 * Turns scheme objects into clipboard text and back. copyObjectsText writes each object's text
 * lines, with its file-kept pictures folded in as binary properties, and a separator after each.
 * pasteObjectsText splits the text at separator lines into blocks, parses each block, gives the
 * object a free name, shifts it and unfolds its pictures into file form before adding it to the
 * scheme. A block that fails is reported in the result's errors and the remaining blocks still
 * paste.
 */
#include "schemes/clipboard.h"

#include "model/schemes/objectkinds.h"

namespace kordan {
namespace {

// A prefix of kClipboardSeparator: any line that starts with it counts as a separator, however
// many dashes follow.
const QString kSeparatorStart = QStringLiteral("////-----");
constexpr int kNameAttempts = 100;

// The picture slots; each travels in the text as the binary property "<slot>.Data".
const char16_t* const kSlots[] = {u"Picture", u"PicOn", u"PicOFF"};

// Inside a scheme, TImagePic and TImageVS2 pictures live in files; a pasted
// object brings them inside its text, so they move to the files' place.
void picturesFromText(SchemeObject& o) {
    // Objects that keep no pictures in files are left untouched.
    if (!o.keepsPicturesInFiles()) return;
    for (const char16_t* slot : kSlots) {
        const QString prop = QString::fromUtf16(slot) + QStringLiteral(".Data");
        const PropValue* v = o.value(prop);
        if (!v || v->kind != PropValue::Kind::Binary) continue;
        const QByteArray file = pictureDataFile(v->binary);
        const PictureFormat f = pictureDataFormat(v->binary);
        if (!file.isEmpty()) o.setFilePicture(slot, file, f);
        // The property goes even when it holds no file name, so no ".Data" property stays on a
        // pasted object.
        o.remove(prop);
    }
}

// Works on a copy, so the object in the scheme keeps its pictures in files; only slots that have a
// file picture gain a ".Data" property.
SchemeObject picturesIntoText(const SchemeObject& src) {
    SchemeObject o = src;
    if (!o.keepsPicturesInFiles()) return o;
    for (const char16_t* slot : kSlots)
        if (const SchemeObject::FilePicture* fp = src.filePicture(slot))
            o.set(QString::fromUtf16(slot) + QStringLiteral(".Data"),
                  PropValue::ofBinary(makePictureData(fp->format, fp->bytes)));
    return o;
}

} // namespace

QString copyObjectsText(const std::vector<const SchemeObject*>& objects) {
    QString out;
    for (const SchemeObject* o : objects) {
        for (const QString& line : picturesIntoText(*o).toTextLines()) {
            out += line;
            out += QStringLiteral("\r\n");
        }
        // A separator follows every object, the last one too, so the text always ends in one.
        out += kClipboardSeparator;
        out += QStringLiteral("\r\n");
    }
    return out;
}

PasteResult pasteObjectsText(Scheme& scheme, const QString& text, RandomSource& random) {
    PasteResult res;
    QString norm = text;
    norm.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    norm.replace(u'\r', u'\n');
    const QStringList lines = norm.split(u'\n');
    // Starts with one block, so lines before the first separator form a block; the empty block
    // after the last separator is dropped by the blank-line trim below.
    std::vector<QStringList> blocks(1);
    for (const QString& l : lines) {
        if (l.startsWith(kSeparatorStart)) {
            blocks.emplace_back();
            continue;
        }
        // Separator text inside a line, not at its start, drops the whole line instead of
        // splitting there.
        if (l.contains(kSeparatorStart)) continue;
        blocks.back().append(l);
    }
    int number = 0;
    for (QStringList& block : blocks) {
        while (!block.isEmpty() && block.first().trimmed().isEmpty())
            block.removeFirst();
        while (!block.isEmpty() && block.last().trimmed().isEmpty())
            block.removeLast();
        if (block.isEmpty()) continue;
        // Counts only blocks left non-empty, so blank stretches do not shift the block numbers in
        // the errors.
        ++number;
        if (!block.first().contains(u"object", Qt::CaseInsensitive)) {
            res.errors << QStringLiteral("блок %1: первая строка не содержит \"object\"").arg(number);
            continue;
        }
        random.next(
            9); // RandomRange(0, 9): the digit of the wrapping form's name, kept for the same random sequence
        ObjectTextError err;
        auto parsed = readObjectText(block, &err);
        if (!parsed) {
            res.errors << QStringLiteral("блок %1: %2").arg(number).arg(err.text());
            continue;
        }
        SchemeObject o(std::move(*parsed));
        const QString base = o.name();
        if (!SchemeObject::isValidName(base)) {
            res.errors << QStringLiteral("блок %1: недопустимое имя объекта \"%2\"").arg(number).arg(base);
            continue;
        }
        QString name = base;
        // An empty name stays empty and draws no number. Otherwise up to 100 names are drawn: base
        // "Valve" drawing 417 tries "Valve417"; if the 100th draw is taken too, the block is
        // reported and skipped.
        if (!base.isEmpty()) {
            // The copy is named after the original with a random number behind; a
            // name already taken draws again instead of failing the paste.
            int attempt = 0;
            do {
                name = base + QString::number(random.next(999)); // RandomRange(0, 999): 0 ... 998
            } while (scheme.hasObjectNamed(name) && ++attempt < kNameAttempts);
            if (scheme.hasObjectNamed(name)) {
                res.errors
                    << QStringLiteral("блок %1: нет свободного имени для \"%2\"").arg(number).arg(base);
                continue;
            }
        }
        o.setName(name);
        o.setKind(loadKindForClass(o.className()));
        // The pasted object lands 20 units up and left of the copied position.
        o.setTop(o.top() - 20);
        o.setLeft(o.left() - 20);
        picturesFromText(o);
        // The scheme is marked modified only when addObject returns the new object; a null return
        // drops it without an error line.
        if (SchemeObject* added = scheme.addObject(std::move(o))) {
            res.pasted.push_back(added);
            scheme.modified = true;
        }
    }
    return res;
}

} // namespace kordan
