#pragma once
// The alarm engine: at each processing tick of run mode it evaluates the
// project's alarm definitions, keeps the list of active alarms (raising,
// clearing, journalling and sounding them) and, when the list changed, the
// display list sorted by priority with one text line per alarm. The alarm
// window and the alarm list boxes of the schemes show these; no widgets here.
#include "engine/services.h"
#include "model/config/alarmdef.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <vector>

namespace kordan {

class Engine;
class SchemeObject;

// An active alarm: copied from its definition when raised.
struct TAlarm_Out {
    QString Name;
    QString Message;
    int32_t Priority = 0;
    int32_t TypeIndex = 0; // 1-based definition that raised it
    QDateTime Time;
    int32_t BackColor = 16777215;
    int32_t FontColor = 0;
    int32_t Bold = 0;
    int32_t UseStyle = 0;
    QString WaveFile;
    uint8_t Journal = 0;
    QString ClearMessage;
    // Acknowledgement, for definitions that ask for it (Reserved = 1).
    bool NeedsAck = false;     // raised and not acknowledged yet
    bool Held = false;         // its condition returned to 0 before the acknowledgement
};

class AlarmEngine : public QObject, public AlarmChecker {
    Q_OBJECT
public:
    // Registers itself as the workstation's alarm checker and takes the alarm
    // list boxes from the scheme display at each start of run mode.
    explicit AlarmEngine(Engine& ws, DisplayService* display = nullptr);
    ~AlarmEngine() override;

    void checkAlarms() override;
    std::vector<ActiveAlarmRow> activeAlarms() const override;

    // The active list in its own order (AlarmCount = size) and the display list.
    const std::vector<TAlarm_Out>& active() const { return active_; }
    int AlarmCount() const { return int(active_.size()); }
    const std::vector<TAlarm_Out>& displayList() const { return display_; }
    const QStringList& displayLines() const { return lines_; }

    // "dd-mm-yy hh:mm:ss", 16 blanks, the priority, 11 blanks, the message.
    static QString lineText(const TAlarm_Out& a);
    // The same with the separators of bold text (8 and 8 blanks).
    static QString boldLineText(const TAlarm_Out& a);
    // Display group of a priority, 10 first: above 10 counts as 10, below 0 as -1.
    static int displayRank(int priority);

    // The start of run mode: list capacity, alarms of deleted definitions
    // dropped, the alarm list boxes collected.
    void startRun();
    // Empties the active list and the displays (a project is opened).
    void clear();

    // Acknowledgement by the registered operator (asked to register when
    // nobody is); false when refused or nothing was waiting. `row` is a
    // display-list row, 0-based.
    bool acknowledge(int row);
    bool acknowledgeAll();
    bool anyUnacknowledged() const;

    // The alarm list boxes being fed (collected at run start).
    const std::vector<SchemeObject*>& listBoxes() const { return listBoxes_; }

signals:
    // The display list and lines were rebuilt.
    void displayChanged();

private:
    // 0 or 1 when the condition gave exactly that, 2 for any other value,
    // -1 when it could not be evaluated (logged once until it evaluates again).
    int evaluate(int typeIndex);
    void removeAt(size_t pos);
    void journal(const QString& text);
    void rebuildDisplay();
    bool mayAcknowledge(QString* login);
    void acknowledgeEntry(size_t pos, const QString& login);

    Engine& ws_;
    DisplayService* schemes_;
    std::vector<TAlarm_Out> active_;
    std::vector<int> activeOf_;   // per definition (1-based): position in active_, -1 none
    std::vector<char> failing_;   // per definition: its condition failed last time
    std::vector<TAlarm_Out> display_;
    QStringList lines_;
    std::vector<SchemeObject*> listBoxes_;
    bool dirty_ = false; // the displays are to be rebuilt at the next check
};

} // namespace kordan
