#pragma once
// One mnemonic scheme as data: its settings, the drawn layer of older schemes
// (elements, lines, incidence table) and its objects in order. The window that
// shows it lives in the desktop layer; this model also runs headless.
#include "model/schemes/colors.h"
#include "model/schemes/schemeobject.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kordan {

// A drawn element of older schemes. Fields whose meaning is not settled are
// carried from file to memory and back unchanged.
struct DrawnElement {
    bool used = true;
    // bounding rectangle (unscaled canvas units)
    int x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // connection points
    int p1x = 0, p3x = 0, p3y = 0, p1y = 0, p2x = 0, p2y = 0;
    int kind = 0; // 4 picture / discrete input / switch, 50 substation, others symbols
    int attrA = 0;
    int orientation = 0; // 1 vertical, 2 horizontal
    int attrB = 0;
    std::array<double, 11> r{}; // R1 ... R11
    int c1 = 0, c2 = 0;
    int sourceType = 0; // 11 and 14 select special command paths
    int c3 = 0;
    std::array<double, 11> g{}; // G1 ... G11
    int colourCode = 1;
    int d1 = 0, d2 = 0;
    int subtype = 0; // 0 picture, 1 discrete input, 2 switch
    int d3 = 0, d4 = 0;
    QString s1;
    QString name;
    QString stateFile;
    QString server;   // server name or protocol type
    QString topic;    // topic, OPC group and item, or register type
    QString item;     // item or register number
    int state = 0;    // 0 off, 1 on
    bool bad = false; // run time: its serial poller device did not answer; not stored
    int pictureNumber = 0;
    QString onPictureName, offPictureName; // bare file names
    // Loaded picture files of kind 4 elements, and where a newly chosen picture
    // is copied from on save (empty: the scheme folder already has it).
    QByteArray onPicture, offPicture;
    QString onPictureSource, offPictureSource;

    bool operator==(const DrawnElement&) const = default;
};

// A drawn line: an orthogonal polyline (xa,ya)->(xb,ya)->(xb,yb)->(xc,yb)->
// (xc,yd)->(xe,yd)->(xe,yf).
struct DrawnLine {
    int flagP = 0;
    int q0 = 0;
    double lr1 = 0, lr2 = 0;
    int q1 = 0, q2 = 0, q3 = 0, q4 = 0;
    int xa = 0, ya = 0, yb = 0, xc = 0, yd = 0, xe = 0, yf = 0, xb = 0;
    bool isLine = true; // false: short-circuit link

    bool operator==(const DrawnLine&) const = default;
};

// A scheme-local variable record of old files; the project appends these to
// its variable table (their meaning belongs to the variable record).
struct LegacyVariable {
    std::array<int, 8> label{}; // label position and size fields
    QString text1;
    std::array<int, 3> ints1{};
    QString text2;
    std::array<QString, 3> texts{};
    std::array<int, 3> ints2{};
    QString text3, text4;
    QString appended; // the string of section 9

    bool operator==(const LegacyVariable&) const = default;
};

// Process-recording settings the scheme carries for the recording subsystems.
struct RecordingSettings {
    int fileSelectedCount = 0; // written 0
    int fileMode = 1;
    int fileInterval = 5000;
    int excelOfferedCount = 0;
    int fileOfferedCount = 0;
    int excelSelectedCount = 0; // written 0
    int excelMode = 1;
    int excelInterval = 1000;
    int further = 0;
    int mainWindowSetting = 0;
    QString fileName; // the recording file line
    QStringList fileVariables, excelVariables;

    bool operator==(const RecordingSettings&) const = default;
};

// The objects of a scheme in order, with an index of their names (without
// regard to letter case). Each held object tells the list when its name may
// have changed; the index is then built again at the next lookup.
class SchemeObjectList {
public:
    using Items = std::vector<std::unique_ptr<SchemeObject>>;
    SchemeObjectList() = default;
    SchemeObjectList(SchemeObjectList&& o) noexcept { *this = std::move(o); }
    SchemeObjectList& operator=(SchemeObjectList&& o) noexcept;
    SchemeObjectList(const SchemeObjectList&) = delete;
    SchemeObjectList& operator=(const SchemeObjectList&) = delete;
    ~SchemeObjectList();

    const Items& items() const { return items_; }
    // The first object of that name (case-insensitive); nullptr for an empty name.
    SchemeObject* find(QStringView name) const;
    SchemeObject* insert(size_t at, std::unique_ptr<SchemeObject> object);
    std::unique_ptr<SchemeObject> take(size_t at);
    void clear();

private:
    void rebuild() const;
    static QString key(QStringView name) { return name.toString().toCaseFolded(); }

    Items items_;
    mutable std::unordered_map<QString, SchemeObject*> byName_;
    mutable bool stale_ = false;
    // Two objects share a name (only ever through a path that does not check):
    // then order decides, and every change of the order rebuilds.
    mutable bool duplicates_ = false;
};

class Scheme {
public:
    static constexpr int kGridStep = 40;
    static constexpr qint32 kGridColor = 15780030; // RGB(190, 200, 240)

    QString name = QStringLiteral("Панель 1");
    int documentType = 0; // 0 scheme (.shm), 1 web form (.frm)
    QString fileName;     // full path of the last load or save
    QString folder;       // its folder, with a trailing separator
    QString bareFileName;

    qint32 backgroundColor = kClBtnFace;
    bool hasBackground = false;
    QString backgroundName;   // bare file name in the scheme folder
    QByteArray background;    // the loaded picture file
    QString backgroundSource; // a newly chosen picture, copied into the folder on save

    // The background picture decoded (null when absent or not decodable).
    QImage backgroundImage() const;

    int zoom = 100;
    bool gridVisible = false;
    // Grid step (pixels) and colour; the settings dialog changes them for the
    // session, the scheme file does not hold them.
    int gridStep = kGridStep;
    qint32 gridColor = kGridColor;
    int refreshInterval = 1000;
    RecordingSettings recording;
    bool modified = false;
    int switchPictureCount = 0;

    // Run-time, never stored: the scheme's content count, taken when run mode
    // starts, and whether its canvas layer is shown (run mode hides the canvas
    // of a scheme with nothing on it).
    int contentCount = 0;
    bool canvasVisible = true;

    std::vector<DrawnElement> elements;
    std::vector<DrawnLine> lines;
    // incidence[i][j]: the byte for element i and line j
    std::vector<std::vector<quint8>> incidence;
    std::vector<LegacyVariable> localVariables;

    // ---- objects, in order
    const std::vector<std::unique_ptr<SchemeObject>>& objects() const { return objects_.items(); }
    int objectCount() const { return int(objects_.items().size()); }
    SchemeObject* object(int i) { return objects_.items()[size_t(i)].get(); }
    SchemeObject* findObject(QStringView name) const;
    bool hasObjectNamed(QStringView name) const { return !name.isEmpty() && findObject(name) != nullptr; }
    // Appends the object; returns it. A non-empty name that is taken is refused (nullptr).
    SchemeObject* addObject(SchemeObject object);
    bool removeObject(const SchemeObject* object);
    // Position of the object in the order (-1 when not on this scheme).
    int indexOf(const SchemeObject* object) const;
    // Inserts at index (clamped to the order); a taken non-empty name is refused (nullptr).
    SchemeObject* insertObject(int index, SchemeObject object);
    // Moves the object to index (clamped); the order is the stacking order, last on top.
    bool moveObject(const SchemeObject* object, int index);
    void clearObjects() { objects_.clear(); }

    // Makes the incidence table E x L (new bytes are 0, others kept).
    void resizeIncidence();
    quint8 incidenceAt(int element, int line) const;

    // The name and caption of the N-th scheme created since start: "Панель N".
    static QString createdName(int counter) { return QStringLiteral("Панель ") + QString::number(counter); }
    // The zoom of the zoom box text: a positive integer percent, otherwise 100.
    static int zoomFromText(QStringView text);
    // Grid line positions along a canvas side: step, 2*step, ... up to and
    // including the first one beyond the extent; in screen pixels, whatever the zoom.
    static std::vector<int> gridPositions(int extent, int step = kGridStep);

    // The canvas scale: coordinate * zoom / 100, rounded; and back.
    int toScreen(int v) const;
    int fromScreen(int v) const;

private:
    SchemeObjectList objects_;
};

} // namespace kordan
