/*
 * Tests for the in-memory object model: property text that survives edits, typed reads that fall
 * back to class defaults, colour names and values, picture encoding, the catalogue of object
 * kinds, name rules, and the name index of a Scheme. SchemeObject wraps a parsed text object, so
 * the tests move between the text form, typed getters and setters, and serialisation through
 * toTextLines. Scheme owns the objects and keeps a case-insensitive index of their names, which
 * the last test drives through each kind of change.
 */
#include "model/schemes/colors.h"
#include "model/schemes/objectkinds.h"
#include "model/schemes/scheme.h"
#include "model/schemes/schemeobject.h"
#include "printers.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace kordan;

namespace {

// A failed parse records a test failure but still returns an object built from an empty text
// object, so the calling test can continue.
SchemeObject parse(const char* text) {
    auto t = readObjectText(QString::fromUtf8(text));
    EXPECT_TRUE(t.has_value());
    return SchemeObject(t ? *t : TextObject{});
}

// The yellow top-left pixel lets a test check that encoding and decoding keep pixel positions.
QImage sample(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::blue);
    img.setPixelColor(0, 0, Qt::yellow);
    return img;
}

} // namespace

// Checks that edits change values in place and keep unknown properties and their order.
TEST(SchemeObject, UnknownPropertiesAndOrderSurviveEdits) {
    SchemeObject o = parse("object Sttx1: TStaticTextVs\n"
                           "  Left = 1\n"
                           "  Frobnicate = <\n    item\n      X = 1\n    end>\n"
                           "  Zeta = [a, b]\n"
                           "  NamePerem = 'P'\n"
                           "end");
    // An existing property keeps its position when its value changes.
    o.setLeft(50);
    o.setNamePerem(QStringLiteral("Ток"));
    // An index selects a numbered variant of the property, here NamePerem3, which is added after
    // existing properties.
    o.setNamePerem(QStringLiteral("P3"), 3);
    // A value with a colour name is written as that name, so 255 becomes clRed.
    o.setColorValue(255);
    // A value with no colour name is written as a number: 1 + 2 × 256 + 3 × 65536 = 197121.
    o.setColor(u"NormalColor", rgbColor(1, 2, 3));
    // Non-Latin text is written as #-prefixed character codes, while Latin text stays quoted.
    EXPECT_EQ(o.toTextLines(), QStringList({
                                   "object Sttx1: TStaticTextVs",
                                   "  Left = 50",
                                   "  Frobnicate = <",
                                   "    item",
                                   "      X = 1",
                                   "    end>",
                                   "  Zeta = [a, b]",
                                   "  NamePerem = #1058#1086#1082",
                                   "  NamePerem3 = 'P3'",
                                   "  Color = clRed",
                                   "  NormalColor = 197121",
                               }) + QStringList{"end"});
    // Bound variable names come in index order, taken from NamePerem and its numbered variants.
    EXPECT_EQ(o.boundNames(), QStringList({"Ток", "P3"}));
    EXPECT_TRUE(o.remove(u"zeta")); // names are compared without regard to case
    EXPECT_FALSE(o.has(u"Zeta"));
}

// Checks that typed getters return per-class defaults for properties the object does not have.
TEST(SchemeObject, TypedReadsFallBackToClassDefaults) {
    const SchemeObject text(QStringLiteral("TStaticTextVs"), QStringLiteral("a"));
    // None of these objects holds any properties, so every value below comes from the defaults for
    // its class.
    EXPECT_EQ(text.caption(), "0000");
    EXPECT_EQ(text.integer(u"Decnimal"), 2);
    EXPECT_TRUE(text.boolean(u"SetDecim"));
    EXPECT_FALSE(text.boolean(u"Ustavka"));
    EXPECT_EQ(text.color(u"AlarmColor"), 255);
    EXPECT_EQ(text.color(u"NormalColor"), rgbColor(12, 244, 12));
    EXPECT_EQ(text.color(u"PredLevelColor"), 0x00FFFF);
    EXPECT_EQ(text.fontName(), "System");
    EXPECT_EQ(text.fontSize(), 10);
    EXPECT_TRUE(text.visible());

    const SchemeObject vs2(QStringLiteral("TImageVS2"), QStringLiteral("b"));
    EXPECT_EQ(vs2.string(u"StringON"), "Включен");
    EXPECT_EQ(vs2.string(u"StringOFF"), "Отключен");
    EXPECT_EQ(vs2.ident(u"ElmStyle"), "esBlinker");

    const SchemeObject track(QStringLiteral("TPTrackBarVs"), QString());
    EXPECT_EQ(track.integer(u"Max"), 10);
    EXPECT_EQ(track.integer(u"PageSize"), 2);
    EXPECT_EQ(track.color(u"TrackColor"), colorFromIdent(u"clWindow"));

    const SchemeObject cyl(QStringLiteral("TProgressCyl"), QString());
    EXPECT_EQ(cyl.string(u"Text"), "%");
    EXPECT_EQ(cyl.fontStyle(), QStringList{"fsBold"});
    EXPECT_EQ(cyl.width(), 150);

    const SchemeObject plain(QStringLiteral("TButton"), QString());
    // A class without its own colour default still gets a colour; TButton gives kClBtnFace.
    EXPECT_EQ(plain.colorValue(), kClBtnFace);
    EXPECT_EQ(plain.tag(), 0);
    EXPECT_TRUE(plain.namePerem(8).isEmpty());
}

// Checks that the script is stored in HelpKeyword and that font size maps to font height.
TEST(SchemeObject, ScriptLinesAndFontSize) {
    SchemeObject o(QStringLiteral("TButton"), QStringLiteral("bt1"));
    o.setScriptLines({QStringLiteral("a := 1"), QStringLiteral("Beep")});
    // Index 1 is the first property after the header line; script lines are joined with #13#10
    // between quoted parts.
    EXPECT_EQ(o.toTextLines()[1], "  HelpKeyword = 'a := 1'#13#10'Beep'");
    EXPECT_EQ(o.scriptLines(), QStringList({"a := 1", "Beep"}));
    o.setFontSize(9);
    // Size 9 gives height -12, and reading the size back from that height gives 9 again.
    EXPECT_EQ(o.fontHeight(), -12);
    EXPECT_EQ(o.fontSize(), 9);
}

// Checks colour name lookup in both directions and conversion to and from QColor.
TEST(Colors, NamesValuesAndScreenColours) {
    // Name lookup ignores case.
    EXPECT_EQ(colorFromIdent(u"clbtnface"), kClBtnFace);
    EXPECT_EQ(colorToIdent(kClBtnFace), "clBtnFace");
    // clLtGray and clSilver give the same value, and the reverse lookup returns clSilver.
    EXPECT_EQ(colorFromIdent(u"clLtGray"), 0xC0C0C0);
    EXPECT_EQ(colorToIdent(0xC0C0C0), "clSilver");
    EXPECT_TRUE(colorToIdent(rgbColor(1, 2, 3)).isEmpty());
    EXPECT_FALSE(colorFromIdent(u"clNoSuch").has_value());
    EXPECT_EQ(colorToQColor(255), QColor(255, 0, 0));
    // The value holds red in its low byte: 15780030 = 240 × 65536 + 200 × 256 + 190, giving (190,
    // 200, 240).
    EXPECT_EQ(colorToQColor(15780030), QColor(190, 200, 240));
    // kClBtnFace is not a plain RGB value; it is mapped to the grey checked here.
    EXPECT_EQ(colorToQColor(kClBtnFace), QColor(240, 240, 240));
    EXPECT_EQ(colorFromQColor(QColor(12, 244, 12)), rgbColor(12, 244, 12));
}

// Checks that the picture stream format wraps BMP, JPEG and ICON files with a class name and
// decodes them back.
TEST(SchemePictures, GraphicClassesDecodeAndEncode) {
    QByteArray bmp, jpg, ico;
    {
        QBuffer b(&bmp);
        b.open(QIODevice::WriteOnly);
        sample(4, 3).save(&b, "BMP");
        QBuffer j(&jpg);
        j.open(QIODevice::WriteOnly);
        sample(8, 8).save(&j, "JPEG");
        QBuffer i(&ico);
        i.open(QIODevice::WriteOnly);
        sample(16, 16).save(&i, "ICO");
    }
    // Each case pairs a format with its encoded file, the expected image size and the class name
    // stored in the stream.
    struct Case {
        PictureFormat format;
        QByteArray file;
        QSize size;
        const char* cls;
    } cases[] = {
        {PictureFormat::Bitmap, bmp, QSize(4, 3), "TBitmap"},
        {PictureFormat::Jpeg, jpg, QSize(8, 8), "TJPEGImage"},
        {PictureFormat::Icon, ico, QSize(16, 16), "TIcon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        // The stream keeps the original file bytes, so pictureDataFile returns them unchanged.
        const QByteArray data = makePictureData(c.format, c.file);
        EXPECT_EQ(pictureDataClass(data), c.cls);
        EXPECT_EQ(pictureDataFormat(data), c.format);
        EXPECT_EQ(pictureDataFile(data), c.file);
        SchemeObject o(QStringLiteral("TimageVS"), QStringLiteral("i"));
        // Setting the raw .Data property is enough for picture() to decode an image.
        o.set(u"PicOn.Data", PropValue::ofBinary(data));
        EXPECT_EQ(o.picture(u"PicOn").size(), c.size);
        EXPECT_EQ(o.pictureFormat(u"PicOn"), c.format);
    }
    // A bitmap stream carries its length; an icon stream does not.
    EXPECT_EQ(makePictureData(PictureFormat::Bitmap, bmp).size(), 1 + 7 + 4 + bmp.size());
    EXPECT_EQ(makePictureData(PictureFormat::Icon, ico).size(), 1 + 5 + ico.size());

    // A metafile is kept as bytes: no image, but the bytes come back unchanged.
    const QByteArray wmf = QByteArray("\xD7\xCD\xC6\x9A", 4) + QByteArray(40, '\x01');
    // The metafile bytes are kept as they are and only tagged with the TMetafile class.
    SchemeObject m(QStringLiteral("TImage"), QStringLiteral("m"));
    m.setPictureFile(u"Picture", wmf, PictureFormat::Metafile);
    EXPECT_EQ(pictureDataClass(m.value(u"Picture.Data")->binary), "TMetafile");
    // No image is decoded from a metafile, so picture() returns a null image.
    EXPECT_TRUE(m.picture(u"Picture").isNull());
    EXPECT_EQ(m.pictureFile(u"Picture"), wmf);

    // Setting an image re-encodes it; TImagePic keeps it for its file instead of the text.
    SchemeObject img(QStringLiteral("TimageVS"), QStringLiteral("v"));
    // Without a format argument the picture is encoded as a bitmap.
    img.setPicture(u"PicOFF", sample(5, 2));
    EXPECT_EQ(pictureDataClass(img.value(u"PicOFF.Data")->binary), "TBitmap");
    EXPECT_EQ(img.picture(u"PicOFF").pixelColor(0, 0), QColor(Qt::yellow));
    SchemeObject pic(QStringLiteral("TImagePic"), QStringLiteral("p"));
    // For TImagePic the picture is kept as file data instead of a .Data property, so it can be
    // written to its own file.
    pic.setPicture(u"Picture", sample(5, 2), PictureFormat::Jpeg);
    EXPECT_FALSE(pic.has(u"Picture.Data"));
    EXPECT_EQ(pic.pictureFormat(u"Picture"), PictureFormat::Jpeg);
    EXPECT_EQ(pic.picture(u"Picture").size(), QSize(5, 2));
    pic.clearPicture(u"Picture");
    // Clearing resets the format to None.
    EXPECT_EQ(pic.pictureFormat(u"Picture"), PictureFormat::None);
}

// Checks that generated names follow each kind's prefix and that kind codes map to classes and
// defaults.
TEST(ObjectKinds, CatalogueNamesAndDefaults) {
    RandomSource random;
    random.seed(3);
    for (const ObjectKind& k : objectKinds()) {
        // A name is the kind's prefix followed by a non-negative number, and it must pass the name
        // rules.
        const QString name = generateObjectName(k.code, random);
        EXPECT_TRUE(name.startsWith(QLatin1String(k.prefix))) << k.code;
        bool ok = false;
        const int n = name.mid(int(qstrlen(k.prefix))).toInt(&ok);
        EXPECT_TRUE(ok && n >= 0) << k.code;
        EXPECT_TRUE(SchemeObject::isValidName(name));
    }
    // TMemo has no kind code here and gives 0.
    EXPECT_EQ(loadKindForClass(u"TImagePic"), 156);
    EXPECT_EQ(loadKindForClass(u"TimageVS"), 130);
    EXPECT_EQ(loadKindForClass(u"TAbTrend"), 182);
    EXPECT_EQ(loadKindForClass(u"TMemo"), 0);

    // Code 133 creates a TStaticTextVs yet keeps 133 as its kind, so several codes can share one
    // class.
    const SchemeObject slot = createObject(133, 10, 20, QString(), 1, random);
    EXPECT_EQ(slot.className(), "TStaticTextVs");
    EXPECT_TRUE(slot.name().startsWith(u"SttxVs"));
    EXPECT_EQ(slot.caption(), "0000");
    EXPECT_EQ(slot.left(), 10);
    EXPECT_EQ(slot.top(), 20);
    EXPECT_EQ(slot.kind(), 133);

    // Without the random source the given name is used.
    const SchemeObject sw = createObject(136, 0, 0, QStringLiteral("ImgVS1"));
    EXPECT_TRUE(sw.isSwitch());
    EXPECT_EQ(sw.ident(u"Cursor"), "crHandPoint");
    EXPECT_EQ(createObject(137, 0, 0, QStringLiteral("u")).caption(), "Уставка");
    EXPECT_TRUE(createObject(137, 0, 0, QStringLiteral("u")).isUstavka());
    EXPECT_EQ(createObject(105, 0, 0, QStringLiteral("bt5")).caption(), "Кн bt5");
    EXPECT_EQ(createObject(188, 0, 0, QStringLiteral("c")).string(u"TextOff"), "Кн c");
    EXPECT_EQ(createObject(126, 0, 0, QStringLiteral("t")).integer(u"Interval"), 1000);
    // Proportional depends on the kind code: true for 155, false for 156, and false for 157 when
    // the last argument is 0.
    EXPECT_TRUE(createObject(155, 0, 0, QStringLiteral("p")).boolean(u"Proportional"));
    EXPECT_FALSE(createObject(156, 0, 0, QStringLiteral("p")).boolean(u"Proportional"));
    EXPECT_FALSE(createObject(157, 0, 0, QStringLiteral("p"), 0).boolean(u"Proportional"));
}

// Empty names are valid; names starting with a digit, or containing spaces, dots, separators or
// Cyrillic letters, are rejected.
TEST(SchemeObject, ValidNames) {
    for (const char* ok : {"", "a", "_1", "SttxVs123", "ImgVS2_1"})
        EXPECT_TRUE(SchemeObject::isValidName(QString::fromLatin1(ok))) << ok;
    for (const char* bad : {"1a", "a b", "..\\x", "a/b", "a.b", "Ток"})
        EXPECT_FALSE(SchemeObject::isValidName(QString::fromUtf8(bad))) << bad;
}

// Checks zoom parsing, grid positions, the name of a new panel, screen scaling, and duplicate-name
// checks when adding objects.
TEST(Scheme, ZoomGridAndNames) {
    for (auto [text, zoom] :
         {std::pair{"", 100}, {"abc", 100}, {"150", 150}, {"0", 100}, {"-5", 100}, {"5a", 100}})
        EXPECT_EQ(Scheme::zoomFromText(QString::fromLatin1(text)), zoom) << text;
    // Zoom 100 and zoom 80 both give grid lines at 40, 80 and 120.
    EXPECT_EQ(Scheme::gridPositions(100), (std::vector<int>{40, 80, 120}));
    EXPECT_EQ(Scheme::gridPositions(80), (std::vector<int>{40, 80, 120}));
    EXPECT_EQ(Scheme::createdName(3), "Панель 3");
    Scheme s;
    // At zoom 150, toScreen multiplies by 1.5 and fromScreen divides by it.
    s.zoom = 150;
    EXPECT_EQ(s.toScreen(33), 50); // 49.5: halves go to even
    EXPECT_EQ(s.toScreen(31), 46); // 46.5
    // 50 / 1.5 = 33.3, which rounds to 33.
    EXPECT_EQ(s.fromScreen(50), 33);
    EXPECT_TRUE(s.addObject(SchemeObject(QStringLiteral("TButton"), QStringLiteral("bt1"))));
    // "BT1" matches the existing "bt1" without regard to case, so the add fails.
    EXPECT_FALSE(s.addObject(SchemeObject(QStringLiteral("TLabel"), QStringLiteral("BT1"))));
    // Empty names do not clash with one another, so two unnamed objects can both be added.
    EXPECT_TRUE(s.addObject(SchemeObject(QStringLiteral("TLabel"), QString())));
    EXPECT_TRUE(s.addObject(SchemeObject(QStringLiteral("TLabel"), QString())));
    EXPECT_EQ(s.objectCount(), 3);
}

// Object names are found through an index: every way a name can change or
// an object can come and go must be seen by it. Names compare without case.
TEST(Scheme, ObjectLookupsFollowEveryChange) {
    auto obj = [](const char* name) {
        return SchemeObject(QStringLiteral("TLabel"), QString::fromUtf8(name));
    };
    // The pointers returned by addObject stay in use after later inserts, removals, moves and even
    // a move of the scheme itself.
    Scheme s;
    SchemeObject* a = s.addObject(obj("Alpha"));
    SchemeObject* b = s.addObject(obj("Beta"));
    SchemeObject* c = s.addObject(obj("Гамма"));
    EXPECT_EQ(s.findObject(u"ALPHA"), a);
    EXPECT_EQ(s.findObject(u"гАММА"), c);
    EXPECT_EQ(s.findObject(u""), nullptr);

    a->setName(QStringLiteral("Delta")); // renamed in place
    EXPECT_EQ(s.findObject(u"alpha"), nullptr);
    EXPECT_EQ(s.findObject(u"delta"), a);
    EXPECT_TRUE(s.addObject(obj("ALPHA"))); // the old name is free again

    SchemeObject replaced = obj("Epsilon");
    *b = replaced; // the whole object replaced, as undo and the text editor do
    EXPECT_EQ(s.findObject(u"beta"), nullptr);
    EXPECT_EQ(s.findObject(u"EPSILON"), b);
    // Changing the name through the text form updates the index too.
    c->text().name = QStringLiteral("Zeta"); // through the text form
    EXPECT_EQ(s.findObject(u"zeta"), c);

    EXPECT_TRUE(s.removeObject(a));
    EXPECT_EQ(s.findObject(u"delta"), nullptr);
    // insertObject at position 0 puts the object first and adds its name to the index.
    SchemeObject* d = s.insertObject(0, obj("Delta"));
    EXPECT_EQ(s.findObject(u"DELTA"), d);
    // Moving the object within the list keeps its index entry.
    EXPECT_TRUE(s.moveObject(d, 5));
    EXPECT_EQ(s.findObject(u"delta"), d);

    SchemeObject outside = *d; // a copy is no part of the scheme
    outside.setName(QStringLiteral("Outside"));
    EXPECT_EQ(s.findObject(u"outside"), nullptr);

    Scheme moved = std::move(s); // the objects follow their new scheme
    d->setName(QStringLiteral("Eta"));
    EXPECT_EQ(moved.findObject(u"eta"), d);
    EXPECT_EQ(moved.findObject(u"delta"), nullptr);
    // After clearObjects no old name is found, and a freed name can be added again.
    moved.clearObjects();
    EXPECT_EQ(moved.findObject(u"zeta"), nullptr);
    EXPECT_TRUE(moved.addObject(obj("Zeta")));
}
