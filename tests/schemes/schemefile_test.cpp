/*
 * Tests that exercise reading and writing the scheme file format, from a hand-written scheme with
 * pictures, legacy sections, malformed and truncated input, crafted object names, and pasting
 * objects as clipboard text. Each test gets a fresh temporary folder from the fixture, and tests
 * that need the sample scheme copy its data tree into that folder so saving never touches the
 * source data. Reads go through readSchemeFile or readSchemeBytes into a Scheme. Writes go through
 * writeSchemeFile or schemeFileBytes, and round trips compare bytes against the original file.
 */
#include "common/textfile.h"
#include "model/schemes/schemefile.h"
#include "printers.h"
#include "schemes/clipboard.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Root of the sample data in the source tree, used read-only; tests that write copy it into the
// temporary folder first.
const QString kData = QStringLiteral(KORDAN_SOURCE_DIR "/tests/schemes/data");

// An empty array stands for a file that could not be opened, so comparing two missing files gives
// equal results.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

// Copies recursively and ignores individual copy failures, since QFile::copy returns false rather
// than overwriting an existing target.
void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDir src(from);
    for (const QFileInfo& fi : src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (fi.isDir())
            copyTree(fi.filePath(), to + u'/' + fi.fileName());
        else
            QFile::copy(fi.filePath(), to + u'/' + fi.fileName());
    }
}

// gtest builds a new fixture for each test, so every test starts with its own empty QTemporaryDir
// that is removed afterwards.
class SchemeFileTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Returns a subfolder path of the temporary folder and creates it, including any missing
    // parent folders.
    QString dir(const QString& sub) {
        const QString d = tmp.filePath(sub);
        QDir().mkpath(d);
        return d;
    }
    // Copies the full sample only the first time it is asked for within a test, so later calls
    // return the same writable copy with any changes kept.
    QString full() {
        const QString d = tmp.filePath(QStringLiteral("full"));
        if (!QDir(d).exists()) copyTree(kData + QStringLiteral("/full"), d);
        return d;
    }
};

} // namespace

// Checks that each section of the sample scheme is read: header, drawn elements, lines, incidence,
// recording settings and the six objects.
TEST_F(SchemeFileTest, HandWrittenSchemeReadsEverySection) {
    Scheme s;
    const SchemeFileResult r = readSchemeFile(s, full() + QStringLiteral("/scheme.shm"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // A well-formed file must read without warnings, so any warning text is printed when this
    // fails.
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(u'\n').toStdString();
    EXPECT_EQ(s.name, "Подстанция 1");
    EXPECT_EQ(s.documentType, 0);
    EXPECT_EQ(s.backgroundColor, kClBtnFace);
    EXPECT_EQ(s.refreshInterval, 1000);
    EXPECT_TRUE(s.hasBackground);
    EXPECT_EQ(s.backgroundName, "fon.bmp");
    // The background picture is loaded from fon.bmp next to the scheme file, not from the scheme
    // text.
    EXPECT_EQ(s.backgroundImage().size(), QSize(2, 2));

    ASSERT_EQ(s.elements.size(), 2u);
    const DrawnElement& sw = s.elements[0];
    EXPECT_EQ(sw.kind, 4);
    EXPECT_EQ(sw.subtype, 2);
    EXPECT_EQ(sw.x2, 140);
    EXPECT_EQ(sw.p1y, 200);
    EXPECT_DOUBLE_EQ(sw.r[0], 12.5);
    EXPECT_DOUBLE_EQ(sw.r[2], -2.5); // written right after R2 without a blank
    EXPECT_EQ(sw.sourceType, 14);
    EXPECT_EQ(sw.c3, 7);
    EXPECT_DOUBLE_EQ(sw.g[0], 3);
    EXPECT_DOUBLE_EQ(sw.g[10], -1.5);
    EXPECT_EQ(sw.name, "Q5");
    EXPECT_EQ(sw.server, "Kepware.KEPServerEX.V4");
    EXPECT_EQ(sw.item, "Tag5");
    EXPECT_EQ(sw.state, 1);
    EXPECT_EQ(sw.pictureNumber, 2);
    // Both switch pictures must have been read, but only their presence is checked here.
    EXPECT_FALSE(sw.onPicture.isEmpty());
    EXPECT_FALSE(sw.offPicture.isEmpty());
    EXPECT_EQ(s.elements[1].name, "Подстанция 2");
    EXPECT_EQ(s.elements[1].kind, 50);

    ASSERT_EQ(s.lines.size(), 1u);
    EXPECT_TRUE(s.lines[0].isLine);
    EXPECT_DOUBLE_EQ(s.lines[0].lr2, -2.0);
    EXPECT_EQ(s.lines[0].q1, 3);
    EXPECT_EQ(s.lines[0].xb, 80);
    // The incidence table is read alongside the lines; one cell is 1 and its neighbour is 0.
    EXPECT_EQ(s.incidenceAt(0, 0), 1);
    EXPECT_EQ(s.incidenceAt(1, 0), 0);
    EXPECT_EQ(s.recording.fileMode, 2);
    EXPECT_EQ(s.recording.excelOfferedCount, 3);
    EXPECT_EQ(s.recording.further, 7);
    EXPECT_EQ(s.recording.mainWindowSetting, 9);

    // Six is the number of object records in the sample; later tests rely on this count.
    ASSERT_EQ(s.objectCount(), 6);
    const SchemeObject* tx = s.findObject(u"SttxVs123");
    ASSERT_TRUE(tx);
    EXPECT_EQ(tx->kind(), 129);
    EXPECT_EQ(tx->namePerem(), "Ia");
    EXPECT_DOUBLE_EQ(tx->real(u"HiLevel"), 100);
    EXPECT_DOUBLE_EQ(tx->real(u"LoLoLevel"), 5.5);
    EXPECT_EQ(tx->string(u"AlarmText"), "Авария");
    EXPECT_EQ(tx->string(u"PredupredText"), "Предупреждение");
    // The hint keeps its comma and embedded quotes, so quoted property text is unescaped
    // correctly.
    EXPECT_EQ(tx->hint(), "a, b \"c\"");
    EXPECT_EQ(tx->color(u"NormalColor"), rgbColor(12, 244, 12));
    EXPECT_EQ(tx->color(u"AlarmColor"), 255); // class default
    EXPECT_EQ(tx->integer(u"Decnimal"), 1);
    EXPECT_TRUE(tx->boolean(u"SetDecim"));
    EXPECT_EQ(tx->fontSize(), 10);
    // Font style comes back as a list of set names, here a single bold flag.
    EXPECT_EQ(tx->fontStyle(), QStringList{"fsBold"});

    const SchemeObject* img = s.findObject(u"ImgVS4567");
    ASSERT_TRUE(img);
    EXPECT_TRUE(img->isSwitch());
    EXPECT_EQ(img->onOff(), 1);
    EXPECT_EQ(img->namePeremTU(), "Q1_TU");
    EXPECT_EQ(img->string(u"StringON"), "Включен");
    EXPECT_EQ(img->string(u"ActionMessageON"), "Включить?");
    EXPECT_EQ(img->pictureFormat(u"PicOn"), PictureFormat::Bitmap);
    const QImage on = img->picture(u"PicOn");
    ASSERT_EQ(on.size(), QSize(2, 2));
    EXPECT_EQ(on.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(on.pixelColor(1, 1), QColor(255, 255, 255));
    // No PicOFF data exists for this object, so the image is null rather than an empty default
    // picture.
    EXPECT_TRUE(img->picture(u"PicOFF").isNull());

    const SchemeObject* bt = s.findObject(u"bt1234");
    ASSERT_TRUE(bt);
    EXPECT_EQ(bt->caption(), "Кн bt1234");
    // The script is split into one entry per stored line.
    EXPECT_EQ(bt->scriptLines(), QStringList({"SetValue(\"Q1\", 1)", "Beep"}));

    const SchemeObject* ch = s.findObject(u"Ch77");
    ASSERT_TRUE(ch);
    // Nested child records, such as chart series, are kept as children of their object.
    ASSERT_EQ(ch->children().size(), 1u);
    EXPECT_EQ(ch->children()[0].className, "TLineSeries");
    EXPECT_EQ(ch->strings(u"Title.Text.Strings"), QStringList{"Ток"});

    const SchemeObject* gauge = s.findObject(u"Gauge1");
    ASSERT_TRUE(gauge);
    EXPECT_EQ(gauge->kind(), 0);
    // A collection property is kept as a value with items; this gauge has two sections.
    ASSERT_TRUE(gauge->value(u"Sections"));
    EXPECT_EQ(gauge->value(u"Sections")->items.size(), 2u);

    const SchemeObject* vs2 = s.findObject(u"ImgVS2_1");
    ASSERT_TRUE(vs2);
    // For this class the pictures live in separate files under ivs2, so they appear as file
    // pictures; PicOFF has no file and is absent.
    ASSERT_TRUE(vs2->filePicture(u"Picture"));
    ASSERT_TRUE(vs2->filePicture(u"PicOn"));
    EXPECT_FALSE(vs2->filePicture(u"PicOFF"));
    EXPECT_EQ(vs2->picture(u"PicOn").pixelColor(0, 0), QColor(255, 0, 0)); // from ivs2/ImgVS2_1on.bmp
}

// Checks that reading and writing give back the original bytes, both in memory and when saved to
// another folder.
TEST_F(SchemeFileTest, HandWrittenSchemeWritesBackByteForByte) {
    const QString src = full();
    Scheme s;
    ASSERT_TRUE(readSchemeFile(s, src + QStringLiteral("/scheme.shm")).ok);
    const QByteArray original = fileBytes(src + QStringLiteral("/scheme.shm"));
    // schemeFileBytes serialises without touching the disk, so this compares the in-memory model
    // to the file it came from.
    EXPECT_EQ(schemeFileBytes(s), original);

    // Saved elsewhere: the text is the same and every picture comes along.
    const QString out = dir(QStringLiteral("out"));
    s.modified = true;
    // The target has no extension; for document type 0 ".shm" is appended, which is why the file
    // below is copy.shm.
    const SchemeFileResult w = writeSchemeFile(s, out + QStringLiteral("/copy"));
    ASSERT_TRUE(w.ok) << w.detail.toStdString();
    // A successful save clears the modified flag and records the new bare file name.
    EXPECT_FALSE(s.modified);
    EXPECT_EQ(s.bareFileName, "copy.shm");
    EXPECT_EQ(fileBytes(out + QStringLiteral("/copy.shm")), original);
    // Pictures are copied beside the new file with the same relative paths, including the ivs2
    // subfolder.
    for (const char* f : {"fon.bmp", "on.bmp", "off.bmp", "ivs2/ImgVS2_1.bmp", "ivs2/ImgVS2_1on.bmp"})
        EXPECT_EQ(fileBytes(out + u'/' + QLatin1String(f)), fileBytes(src + u'/' + QLatin1String(f))) << f;
    // No off file is written because this object has no PicOFF picture.
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/ivs2/ImgVS2_1off.bmp")));

    // Saving twice reuses the folders; a background already there is not replaced.
    QFile bg(out + QStringLiteral("/fon.bmp"));
    ASSERT_TRUE(bg.open(QIODevice::WriteOnly));
    bg.write("kept");
    bg.close();
    // s.fileName now points at the copy, so this saves over the same place a second time.
    ASSERT_TRUE(writeSchemeFile(s, s.fileName).ok);
    // The existing background is left alone even though its contents differ from the scheme's
    // background file.
    EXPECT_EQ(fileBytes(out + QStringLiteral("/fon.bmp")), QByteArray("kept"));

    // Read back from the new place: same model.
    Scheme again;
    ASSERT_TRUE(readSchemeFile(again, out + QStringLiteral("/copy.shm")).ok);
    // Reading from the new folder gives the same bytes, showing that the copied pictures are
    // enough for a full read.
    EXPECT_EQ(schemeFileBytes(again), original);
}

// Checks that a picture or property changed in memory reaches both the saved text and the picture
// files.
TEST_F(SchemeFileTest, ChangedPictureAndPropertiesAreWritten) {
    Scheme s;
    ASSERT_TRUE(readSchemeFile(s, full() + QStringLiteral("/scheme.shm")).ok);
    SchemeObject* vs2 = s.findObject(u"ImgVS2_1");
    QImage red(3, 1, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Asking for JPEG sets the stored format, so the saved file gets a .jpg extension instead of
    // .bmp.
    vs2->setPicture(u"PicOFF", red, PictureFormat::Jpeg);
    SchemeObject* img = s.findObject(u"ImgVS4567");
    // No format argument is given here; the read-back check below only needs the red pixels to
    // survive.
    img->setPicture(u"PicOFF", red);
    img->setNamePerem(QStringLiteral("Q9"));
    const QString out = dir(QStringLiteral("out2"));
    ASSERT_TRUE(writeSchemeFile(s, out + QStringLiteral("/s.shm")).ok);
    // Writing a new off picture sets the TagOFF property to 1 on the object itself.
    EXPECT_EQ(vs2->integer(u"TagOFF"), 1);
    EXPECT_TRUE(fileBytes(out + QStringLiteral("/ivs2/ImgVS2_1off.jpg")).startsWith("\xFF\xD8"));

    Scheme back;
    ASSERT_TRUE(readSchemeFile(back, out + QStringLiteral("/s.shm")).ok);
    // The 3 by 1 size confirms that the new picture, not a stale file, was read back.
    EXPECT_EQ(back.findObject(u"ImgVS2_1")->picture(u"PicOFF").size(), QSize(3, 1));
    const SchemeObject* img2 = back.findObject(u"ImgVS4567");
    EXPECT_EQ(img2->namePerem(), "Q9");
    EXPECT_EQ(img2->picture(u"PicOFF").pixelColor(2, 0), QColor(Qt::red));
    // An untouched picture is written back with the same file contents.
    EXPECT_EQ(img2->pictureFile(u"PicOn"), img->pictureFile(u"PicOn"));
}

// Checks that an older layout with local variables and legacy object records is read, and that a
// save drops those parts.
TEST_F(SchemeFileTest, LegacySectionsAreReadAndDropped) {
    const QString d = dir(QStringLiteral("legacy"));
    copyTree(kData + QStringLiteral("/legacy"), d);
    Scheme s;
    const SchemeFileResult r = readSchemeFile(s, d + QStringLiteral("/legacy.shm"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(s.name, "Старая схема");
    ASSERT_EQ(s.localVariables.size(), 1u);
    const LegacyVariable& v = s.localVariables[0];
    // Legacy variable records are read field by field into fixed arrays; the checks pick one entry
    // from several of them.
    EXPECT_EQ(v.label[7], 80);
    EXPECT_EQ(v.text1, "Per1");
    EXPECT_EQ(v.ints1[2], 3);
    EXPECT_EQ(v.text2, "Метка");
    EXPECT_EQ(v.texts[2], "c");
    EXPECT_EQ(v.ints2[1], 5);
    EXPECT_EQ(v.text4, "y");
    // The appended field is read even though it comes after the fixed part of the record.
    EXPECT_EQ(v.appended, "ПеременнаяСтрока");
    // The legacy file has no main-window setting, so it stays 0.
    EXPECT_EQ(s.recording.mainWindowSetting, 0);
    // Old objects: a known class with its ".obj" file, an unknown class with a
    // file; an unknown class without a file and a crafted name are dropped.
    ASSERT_EQ(s.objectCount(), 2);
    EXPECT_EQ(s.object(0)->name(), "Old1");
    EXPECT_EQ(s.object(0)->left(), 5);
    EXPECT_EQ(s.object(0)->namePerem(), "P1");
    EXPECT_EQ(s.object(1)->name(), "Bar2");
    EXPECT_EQ(s.object(1)->left(), 7); // kept where it was, under its own name
    // Dropped objects and the unknown-class fallback each leave a warning, so the read still
    // succeeds but reports them.
    EXPECT_FALSE(r.warnings.isEmpty());

    // Written in the current layout: no local variables, slots or old records.
    const QStringList lines = splitTextLines(schemeFileBytes(s));
    // The first ten lines are the header, written in the current layout with the defaults the
    // legacy file lacked.
    EXPECT_EQ(lines.mid(0, 10),
              QStringList({"Старая схема", "0", "0", "0", "0", "0", "255", "500", "", "0"}));
    // The recording settings line is written with its default values.
    EXPECT_EQ(lines[10], "0 1 5000 0 0 0 1 1000 0 0 0");
    // After the blank line come four counts, and the last is 2, matching the two kept objects; the
    // legacy counts are written as 0.
    EXPECT_EQ(lines.mid(12, 4), QStringList({"0", "0", "0", "2"}));
}

// Checks that a web form document (type 1) is saved under a .frm name and that an empty scheme
// writes a complete minimal layout.
TEST_F(SchemeFileTest, EmptySchemeAndWebFormLayout) {
    Scheme s;
    s.name = QStringLiteral("Форма");
    s.documentType = 1;
    const QString d = dir(QStringLiteral("web"));
    ASSERT_TRUE(writeSchemeFile(s, d + QStringLiteral("/page.shm")).ok);
    // For document type 1 ".frm" is appended to the given name, so page.shm becomes page.shm.frm.
    EXPECT_TRUE(QFile::exists(d + QStringLiteral("/page.shm.frm")));
    // A name that already ends in .frm is kept, regardless of the case of the extension.
    EXPECT_EQ(schemeSavePath(QStringLiteral("a.FRM"), 1), "a.FRM");
    const QStringList lines = splitTextLines(fileBytes(d + QStringLiteral("/page.shm.frm")));
    // An empty scheme still writes every section: the header, the recording line, a blank line and
    // four zero counts.
    EXPECT_EQ(lines, QStringList({"Форма", "1", "0", "0", "0", "0", "-16777201", "1000", "", "0",
                                  "0 1 5000 0 0 0 1 1000 0 0 0", "", "0", "0", "0", "0"}));
}

// Checks how the last word of a drawn line record is read as the isLine flag.
TEST_F(SchemeFileTest, DrawnLineFlagWordsAndCase) {
    for (auto [word, expected] :
         {std::pair{"TRUE", true}, {"false", false}, {"FALSE", false}, {"maybe", true}}) {
        // A minimal scheme with one drawn element line; only the final word changes between cases.
        const QByteArray text = QByteArray("s\r\n0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n1000\r\n\r\n0 \r\n"
                                           "0 1.0 2.0 3 3 0 0 0 1 2 3 4 5 6 7 8 ") +
                                word + "\r\n0\r\n0 1 5000 0 0 0 1 1000 0 0 0\r\n\r\n0\r\n0\r\n0\r\n0\r\n";
        Scheme s;
        ASSERT_TRUE(readSchemeBytes(s, text, QString()).ok) << word;
        ASSERT_EQ(s.lines.size(), 1u);
        // Only a case-insensitive "false" gives false; "maybe" is read as true, so any other word
        // counts as true.
        EXPECT_EQ(s.lines[0].isLine, expected) << word;
    }
}

// Checks that a failed read keeps the records read before the failure and that the error names a
// line.
TEST_F(SchemeFileTest, MalformedFileKeepsWhatWasReadAndSaysWhere) {
    QByteArray text = fileBytes(kData + QStringLiteral("/full/scheme.shm"));
    // cut inside the last object record
    text.truncate(text.indexOf("TImageVS2\r\nImgVS2_1"));
    Scheme s;
    SchemeFileResult r = readSchemeBytes(s, text, QString());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(kSchemeReadError)) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(u"строка")) << r.error.toStdString();
    // The text is cut where the sixth object record starts, so the five complete objects are kept.
    EXPECT_EQ(s.objectCount(), 5);

    // A bad number in the header; a broken property text only loses its record.
    Scheme s2;
    r = readSchemeBytes(s2, "name\r\nzero\r\n", QString());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(u"строка 2")) << r.error.toStdString();

    QByteArray broken = fileBytes(kData + QStringLiteral("/full/scheme.shm"));
    // Removing "=" from one property line breaks that object's property text, but the outer file
    // structure stays intact.
    broken.replace("\"  Left = 40\",\"  Top = 60\"", "\"  Left 40\",\"  Top = 60\"");
    Scheme s3;
    r = readSchemeBytes(s3, broken, QString());
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(s3.objectCount(), 6);
    EXPECT_EQ(r.warnings,
              QStringList{QString::fromUtf8(
                  "объект \"SttxVs123\" (TStaticTextVs) не прочитан, взят со свойствами по умолчанию: строка 2: ожидается \"=\", найдено \"4\"")});
    // the object stays with the defaults of its kind
    EXPECT_EQ(s3.object(0)->name(), "SttxVs123");
    // "0000" is the caption default of TStaticTextVs, so the object has fallen back to its class
    // defaults.
    EXPECT_EQ(s3.object(0)->caption(), "0000");
    EXPECT_TRUE(s3.object(0)->namePerem().isEmpty());
}

// Checks that a save into a folder that does not exist fails without clearing the modified flag.
TEST_F(SchemeFileTest, FailedSaveKeepsModifiedFlagAndOldFile) {
    Scheme s;
    s.modified = true;
    // The parent folders are not created by writeSchemeFile, so opening the file fails.
    const SchemeFileResult r = writeSchemeFile(s, tmp.filePath(QStringLiteral("missing/dir/x.shm")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kSchemeWriteError);
    EXPECT_TRUE(s.modified);
}

// Checks that object names from a file or from code are never used to build paths outside the
// scheme folder.
TEST_F(SchemeFileTest, CraftedObjectNamesCannotReachOutsideTheFolder) {
    // A TImagePic record whose name climbs out of the scheme folder.
    const QString d = dir(QStringLiteral("a/b"));
    QFile outside(tmp.filePath(QStringLiteral("evil.bmp")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(fileBytes(kData + QStringLiteral("/full/on.bmp")));
    outside.close();
    // The record with the count 1 is a legacy object with a bad name, followed by two TImagePic
    // objects, only the second of which has a valid name.
    const QByteArray text =
        "s\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1000\r\n\r\n0\r\n0 1 5000 0 0 0 1 1000 0 0 0\r\n\r\n"
        "1\r\nTStaticTextVs\r\n..\\..\\evil\r\n0\r\n0\r\n2\r\n"
        "TImagePic\r\n..\\..\\evil\r\n\"object x: TImagePic\",\"  Tag = 3\",end\r\n"
        "TImagePic\r\nPic1\r\n\"object Pic1: TImagePic\",\"  Tag = 3\",end\r\n";
    Scheme s;
    SchemeFileResult r = readSchemeBytes(s, text, d + u'/');
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Both records with "..\\..\\evil" are dropped, leaving Pic1 alone.
    ASSERT_EQ(s.objectCount(), 1);
    EXPECT_EQ(s.object(0)->name(), "Pic1");
    // The legacy record gives two warnings, one for the .obj file not being read and one for
    // skipping the object; the TImagePic record gives one.
    EXPECT_EQ(
        r.warnings,
        QStringList({QString::fromUtf8(
                         "объект \"..\\..\\evil\": имя не годится для имени файла; файл .obj не читается"),
                     QString::fromUtf8("объект \"..\\..\\evil\": недопустимое имя, объект пропущен"),
                     QString::fromUtf8("объект \"..\\..\\evil\": недопустимое имя, объект пропущен")}));

    // A name set by a program is not used as a path either.
    SchemeObject bad(QStringLiteral("TImagePic"), QStringLiteral("../../evil2"));
    // The picture is set as file bytes, so writing it would need a file name derived from the bad
    // object name.
    bad.setFilePicture(u"Picture", fileBytes(kData + QStringLiteral("/full/on.bmp")), PictureFormat::Bitmap);
    s.addObject(bad);
    r = writeSchemeFile(s, d + QStringLiteral("/s.shm"));
    ASSERT_TRUE(r.ok);
    // Nothing is written beside the temporary folder, so the relative name was not followed.
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("evil2.bmp"))));
    // Not even the picture folder is created for the rejected object.
    EXPECT_FALSE(QDir(d + QStringLiteral("/img")).exists());
    EXPECT_EQ(r.warnings,
              QStringList{QString::fromUtf8(
                  "объект \"../../evil2\": имя не годится для имени файла; рисунки не записаны")});

    // Bare picture names of the scheme folder must be bare.
    EXPECT_FALSE(isSafeBareFileName(u"..\\fon.bmp"));
    // Both separator styles are rejected in bare file names, while spaces and non-Latin letters
    // are accepted.
    EXPECT_FALSE(isSafeBareFileName(u"../fon.bmp"));
    EXPECT_TRUE(isSafeBareFileName(u"фон 1.bmp"));
}

// Checks that copying objects to text and pasting it twice adds renamed copies, shifted up and to
// the left.
TEST_F(SchemeFileTest, PasteTwiceGivesTwoRenamedObjectsMovedUpLeft) {
    Scheme s;
    ASSERT_TRUE(readSchemeFile(s, full() + QStringLiteral("/scheme.shm")).ok);
    const SchemeObject* tx = s.findObject(u"SttxVs123");
    const SchemeObject* vs2 = s.findObject(u"ImgVS2_1");
    // copyObjectsText writes each object as text followed by a separator line.
    const QString clip = copyObjectsText({tx, vs2});
    // Two objects give two separators, one after each block.
    EXPECT_EQ(clip.count(kClipboardSeparator + QStringLiteral("\r\n")), 2);
    EXPECT_TRUE(clip.startsWith(QStringLiteral("object SttxVs123: TStaticTextVs\r\n  Left = 40\r\n")));

    RandomSource random;
    random.seed(7);
    // The same seeded source is passed to both pastes, so each paste draws new numbers for the
    // names.
    const PasteResult a = pasteObjectsText(s, clip, random);
    const PasteResult b = pasteObjectsText(s, clip, random);
    ASSERT_TRUE(a.errors.isEmpty()) << a.errors.join(u'\n').toStdString();
    ASSERT_EQ(a.pasted.size(), 2u);
    ASSERT_EQ(b.pasted.size(), 2u);
    EXPECT_EQ(s.objectCount(), 10);
    // Each paste renames the copies, so the two pastes produce different names that start with the
    // original name.
    EXPECT_NE(a.pasted[0]->name(), b.pasted[0]->name());
    for (const PasteResult* p : {&a, &b}) {
        const SchemeObject* t = p->pasted[0];
        EXPECT_TRUE(t->name().startsWith(u"SttxVs123"));
        EXPECT_GT(t->name().size(), 9);
        // The original sits at 40, 60, so pasting moves it 20 up and 20 left, and the second paste
        // gives the same position.
        EXPECT_EQ(t->left(), 20);
        EXPECT_EQ(t->top(), 40);
        EXPECT_EQ(t->string(u"AlarmText"), "Авария");
        EXPECT_EQ(t->kind(), 129);
        const SchemeObject* v = p->pasted[1];
        // The picture object moves by the same 20 on each axis as the text object.
        EXPECT_EQ(v->left(), 480);
        EXPECT_EQ(v->top(), 300);
        ASSERT_TRUE(v->filePicture(u"PicOn"));
        // Pasted file pictures carry the same bytes as the source object.
        EXPECT_EQ(v->filePicture(u"PicOn")->bytes, vs2->filePicture(u"PicOn")->bytes);
    }
    // Pasting marks the scheme as modified.
    EXPECT_TRUE(s.modified);

    // Saved, the pasted picture object keeps its pictures in files of its new name.
    const QString out = dir(QStringLiteral("pasted"));
    ASSERT_TRUE(writeSchemeFile(s, out + QStringLiteral("/p.shm")).ok);
    // On save, the pasted picture object's files are named after its new name, not after ImgVS2_1.
    EXPECT_TRUE(
        QFile::exists(out + QStringLiteral("/ivs2/") + a.pasted[1]->name() + QStringLiteral("on.bmp")));
}

// Checks that a bad block is reported and skipped, and that a separator-like text inside a line
// does not split a block.
TEST_F(SchemeFileTest, PasteSkipsBadBlocksAndDropsSeparatorLookalikes) {
    Scheme s;
    const QString clip =
        QStringLiteral("object A: TButton\r\n  Left = 5\r\n  Top = 5\r\nx ////----- y\r\nend\r\n"
                       "////------------\r\nnothing here\r\n////------------\r\n"
                       "object B: TButton\r\n  Left = \r\nend\r\n////------------\r\n");
    // Only object A is pasted; its line "x ////----- y" does not split it.
    RandomSource random;
    random.seed(1);
    const PasteResult r = pasteObjectsText(s, clip, random);
    ASSERT_EQ(r.pasted.size(), 1u);
    // Left 5 moved 20 to the left gives -15.
    EXPECT_EQ(r.pasted[0]->left(), -15);
    // Blocks are numbered from 1; the text after the last separator is empty and gives no error.
    EXPECT_EQ(r.errors, QStringList({QString::fromUtf8("блок 2: первая строка не содержит \"object\""),
                                     QString::fromUtf8("блок 3: строка 3: нет \"end\" объекта B")}));
}

// Checks that every prefix of the sample either reads or fails with an error that names a line
// within the given bytes.
TEST_F(SchemeFileTest, EveryTruncationReadsOrFailsCleanly) {
    const QByteArray text = fileBytes(kData + QStringLiteral("/full/scheme.shm"));
    static const QRegularExpression lineOf(QStringLiteral("строка (\\d+)"));
    // Stepping by 7 bytes keeps the run short while still cutting inside lines, records and
    // multi-byte characters.
    for (qsizetype cut = 0; cut < text.size(); cut += 7) {
        SCOPED_TRACE(cut);
        Scheme s;
        const QByteArray part = text.left(cut);
        const SchemeFileResult r = readSchemeBytes(s, part, QString());
        // Never more objects than the whole file holds.
        EXPECT_LE(s.objectCount(), 6);
        // A prefix can read successfully when it ends on a record boundary.
        if (r.ok) continue;
        // A failure says where: a line of the bytes it was given.
        EXPECT_TRUE(r.error.startsWith(kSchemeReadError)) << r.error.toStdString();
        // The line number may be in either the error or the detail text, so both are searched.
        const QRegularExpressionMatch m = lineOf.match(r.error + u' ' + r.detail);
        ASSERT_TRUE(m.hasMatch()) << r.error.toStdString() << " / " << r.detail.toStdString();
        EXPECT_GE(m.captured(1).toInt(), 1);
        // A line one past the last newline is allowed, since the cut may fall inside the last,
        // unterminated line.
        EXPECT_LE(m.captured(1).toInt(), part.count('\n') + 1);
    }
}
