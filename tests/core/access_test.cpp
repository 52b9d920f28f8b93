// Passwords, operator registration and the control check; navigation by
// dispatcher name.
#include "common/clock.h"
#include "common/textfile.h"
#include "engine/operatoraccess.h"
#include "engine_recorder.h"
#include "host/workstation.h"
#include "model/navigation.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kordan;

namespace {

// Digests written out by hand: the stored form must never drift.
constexpr const char* kEmpty = "d41d8cd98f00b204e9800998ecf8427e";
constexpr const char* kParol = "749789e4982b0c563f6729aac100a614";  // "пароль" in cp1251
constexpr const char* kSecret = "5eb65d433a752f20d1da4eb86c784c8a"; // "secret"
constexpr const char* kOne = "c4ca4238a0b923820dcc509a6f75849b";    // "1"
constexpr const char* kTwo = "c81e728d9d4c2f636f067f89cc14862c";    // "2"

// The expected digests are fixed texts, so any change to how stored passwords are encoded or
// hashed fails here.
TEST(PasswordDigest, IsLowercaseHexMd5OfTheCp1251Bytes) {
    EXPECT_EQ(PasswordHash(""), kEmpty);
    EXPECT_EQ(PasswordHash("пароль"), kParol);
    EXPECT_EQ(PasswordHash("secret"), kSecret);
}

// The comparison covers the whole text, so a prefix, an extra character or an empty text never
// matches; matching also respects letter case.
TEST(PasswordDigest, ComparesWholeTexts) {
    EXPECT_TRUE(digestEquals(kSecret, kSecret));
    EXPECT_FALSE(digestEquals(kSecret, kOne));
    EXPECT_FALSE(digestEquals("5ebe", kSecret)); // a prefix is no match
    EXPECT_FALSE(digestEquals(kSecret, QString(kSecret) + "0"));
    EXPECT_FALSE(digestEquals("", kEmpty));
    EXPECT_TRUE(passwordMatches("пароль", kParol));
    EXPECT_FALSE(passwordMatches("Пароль", kParol));
}

// A password is encodable only when every character has a cp1251 byte; "№" has one.
TEST(PasswordDigest, CharactersOutsideTheCodePageAreNotEncodable) {
    EXPECT_TRUE(passwordEncodable("пароль-1 №"));
    EXPECT_FALSE(passwordEncodable(QString::fromUtf8("пароль\xe2\x82\xbf"))); // bitcoin sign
    EXPECT_FALSE(passwordEncodable(QString::fromUtf8("\xe4\xb8\xad")));       // CJK
}

// Only the login and the digest are set; no other field of TUsers is used by these tests.
TUsers user(const QString& login, const QString& hash) {
    TUsers u;
    u.Login = login;
    u.PasswordHash = hash;
    return u;
}

// Both fields are null QStrings, which the scripted prompts report as Cancel.
const RegistrationAnswer kCancel{QString(), QString()};

// Each test gets a fresh Workstation whose dialogs are scripted and whose log is collected into
// logged.
class Access : public ::testing::Test {
protected:
    std::unique_ptr<Workstation> ws;
    ScriptedPrompts prompts;
    QStringList logged;

    void SetUp() override {
        kordan::test::ensureApp();
        ws = std::make_unique<Workstation>();
        ws->setPrompts(&prompts);
        ws->setLog([this](const QString& l) { logged << l; });
        // The first and third users share a login but have different digests, to test which
        // duplicate counts.
        ws->project().Users.Users = {user("ivanov", kOne), user("petrov", kTwo), user("ivanov", kTwo)};
    }
    // Clears any FixedClock set by a test so that it does not reach later tests.
    void TearDown() override { Clock::setInstance(nullptr); }
};

// --- edit password ---

struct EditCase {
    // Used as the SCOPED_TRACE label, so a failing row names itself.
    const char* name;
    QString hash; // stored edit password digest
    bool closing;
    QStringList typed; // null QString = Cancel
    bool allowed;
    int prompts;       // password dialogs shown
    int wrongMessages; // "Неверный пароль" shown
};

// Up to three password dialogs are shown. A wrong or cancelled answer shows the wrong-password
// message each time. "right at third" gives 3 dialogs and 2 messages, and in "three wrong" the
// fourth text is never asked for.
TEST_F(Access, CheckEditPasswordTable) {
    const QString none;
    const std::vector<EditCase> cases = {
        {"no password", QString(), false, {}, true, 0, 0},
        {"right at first", kSecret, false, {"secret"}, true, 1, 0},
        {"right at third", kSecret, false, {"a", "b", "secret"}, true, 3, 2},
        {"three wrong, no fourth prompt", kSecret, false, {"a", "b", "c", "secret"}, false, 3, 3},
        {"cancel", kSecret, false, {none}, false, 1, 1},
        // Cancel must not pass a lock whose digest is of the empty password.
        {"cancel against empty-password digest", kEmpty, false, {none}, false, 1, 1},
        {"empty typed against empty-password digest", kEmpty, false, {""}, true, 1, 0},
        {"closing", kSecret, true, {}, true, 0, 0},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The workstation is shared by all rows, so the scripted answers, the lock, the closing
        // flag and the cancel flag are reset before each row.
        prompts.asked.clear();
        prompts.texts = c.typed;
        ws->project().Users.EditPasswordHash = c.hash;
        ws->closing = c.closing;
        ws->passwordCancelled = false;
        EXPECT_EQ(ws->CheckEditPassword(2), c.allowed);
        EXPECT_EQ(prompts.asked.count("password: Введите пароль"), c.prompts);
        EXPECT_EQ(prompts.asked.count("message: Неверный пароль"), c.wrongMessages);
    }
}

TEST_F(Access, SettingTheEditPassword) {
    ws->project().Users.EditPasswordHash = kOne;
    prompts.texts = {QString()}; // Cancel keeps it
    ws->askEditPassword();
    EXPECT_EQ(ws->project().Users.EditPasswordHash, kOne);
    prompts.texts = {"secret"};
    ws->askEditPassword();
    EXPECT_EQ(ws->project().Users.EditPasswordHash, kSecret);
    prompts.texts = {QString::fromUtf8("secret\xe2\x82\xbf")}; // not storable: refused, old one stays
    ws->askEditPassword();
    EXPECT_EQ(ws->project().Users.EditPasswordHash, kSecret);
    prompts.texts = {""}; // empty clears
    ws->askEditPassword();
    EXPECT_EQ(ws->project().Users.EditPasswordHash, "");
    // The refusal message comes right after the third dialog and before the fourth, and a refused
    // password asks for nothing more.
    EXPECT_EQ(prompts.asked,
              (QStringList{
                  "password: Введите пароль", "password: Введите пароль", "password: Введите пароль",
                  "message: Пароль содержит символы, которые нельзя сохранить в проекте. Пароль не изменён.",
                  "password: Введите пароль"}));
    // Nothing typed reaches the log.
    for (const QString& l : logged)
        EXPECT_FALSE(l.contains("secret")) << l.toStdString();
}

// --- registration ---

struct RegCase {
    const char* name;
    QString before;            // registered before
    RegistrationAnswer answer; // kCancel = Cancel
    bool registered;
    QString after;
    // Whether the "Неправильный пароль" message appears.
    bool wrongMessage;
};

// A wrong password or an unknown login clears an operator already registered, while Cancel keeps
// them.
TEST_F(Access, RegisterOperatorTable) {
    const std::vector<RegCase> cases = {
        {"right", "", RegistrationAnswer{"petrov", "2"}, true, "petrov", false},
        {"wrong clears", "petrov", RegistrationAnswer{"petrov", "1"}, false, "", true},
        {"cancel keeps", "petrov", kCancel, false, "petrov", false},
        {"unknown login", "petrov", RegistrationAnswer{"sidorov", "1"}, false, "", true},
        // Two users named ivanov: only the first one's password counts.
        {"first duplicate", "", RegistrationAnswer{"ivanov", "1"}, true, "ivanov", false},
        {"second duplicate's password", "", RegistrationAnswer{"ivanov", "2"}, false, "", true},
    };
    for (const RegCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the operator left by the previous row.
        ws->access().ResetRegistration();
        if (!c.before.isEmpty()) {
            // Registers the row's earlier operator with that user's right password, which is "2"
            // for the second user and "1" for the first.
            prompts.registrations = {RegistrationAnswer{c.before, c.before == "petrov" ? "2" : "1"}};
            ASSERT_TRUE(ws->RegisterOperator());
        }
        prompts.asked.clear();
        prompts.registrations = {c.answer};
        EXPECT_EQ(ws->RegisterOperator(), c.registered);
        EXPECT_EQ(ws->registeredOperator(), c.after);
        EXPECT_EQ(prompts.asked.contains("message: Неправильный пароль"), c.wrongMessage);
        // The dialog lists every login in stored order, duplicates included.
        EXPECT_EQ(prompts.asked.first(), "registration: ivanov,petrov,ivanov");
    }
}

// The second call fails on a wrong password and is logged by login only. The reset entry names the
// operator who was cleared.
TEST_F(Access, RegistrationLogsLoginsNeverPasswords) {
    prompts.registrations = {RegistrationAnswer{"petrov", "2"}, RegistrationAnswer{"ivanov", "zz9"}};
    ws->RegisterOperator();
    ws->RegisterOperator();
    prompts.registrations = {RegistrationAnswer{"petrov", "2"}};
    ws->RegisterOperator();
    ws->access().ResetRegistration();
    EXPECT_EQ(logged, (QStringList{"operator registered: petrov", "operator registration failed: ivanov",
                                   "operator registered: petrov", "operator registration reset: petrov"}));
}

// The fields are: whether control needs an operator, whether one is already registered, and
// whether the check may open the registration dialog. Control passes at once when no operator is
// needed or one is registered. Otherwise the dialog opens only when allowed, and only a right
// answer lets control through.
TEST_F(Access, CheckControlAllowedTable) {
    struct Case {
        bool required, registered, ask;
        RegistrationAnswer answer;
        bool allowed;
        bool dialogShown;
    };
    const RegistrationAnswer right{"petrov", "2"};
    const RegistrationAnswer wrong{"petrov", "1"};
    const std::vector<Case> cases = {
        {false, false, true, kCancel, true, false}, {true, true, true, kCancel, true, false},
        {true, false, true, right, true, true},     {true, false, true, wrong, false, true},
        {true, false, true, kCancel, false, true},  {true, false, false, right, false, false},
        {true, true, false, kCancel, true, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        ws->project().Users.ControlRequiresOperator = c.required;
        ws->access().ResetRegistration();
        if (c.registered) {
            prompts.registrations = {right};
            ASSERT_TRUE(ws->RegisterOperator());
        }
        prompts.asked.clear();
        prompts.registrations = {c.answer};
        EXPECT_EQ(ws->CheckControlAllowed(c.ask), c.allowed);
        // Checks whether any dialog entry contains the registration text, without caring about the
        // rest of it.
        EXPECT_EQ(!prompts.asked.filter("registration: ").isEmpty(), c.dialogShown);
    }
}

// Without dialogs, registration is declined, so control that needs an operator is refused and the
// refusal is logged.
TEST_F(Access, HeadlessRefusesControlThatNeedsAnOperator) {
    QStringList lines;
    HeadlessPrompts headless([&](const QString& l) { lines << l; });
    ws->setPrompts(&headless);
    ws->project().Users.ControlRequiresOperator = true;
    EXPECT_FALSE(ws->CheckControlAllowed(true));
    EXPECT_EQ(lines, QStringList{"registration declined (no operator)"});
    EXPECT_EQ(logged, QStringList{"control refused: no registered operator"});
}

// Switching between run and edit modes keeps the operator registered; only five minutes without
// input ends the registration.
TEST_F(Access, RegistrationSurvivesModesAndEndsWhenIdle) {
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    Clock::setInstance(clock);
    ws->access().setIdleResetMinutes(5);
    prompts.registrations = {RegistrationAnswer{"petrov", "2"}};
    ASSERT_TRUE(ws->RegisterOperator());
    ws->startRunMode();
    ws->returnToEditMode();
    ws->startRunMode();
    EXPECT_EQ(ws->registeredOperator(), "petrov");

    ws->access().noteActivity(clock->now());
    // This tick comes 4:59 after the last input, under the five-minute limit.
    clock->set(QDateTime(QDate(2026, 1, 1), QTime(8, 4, 59)));
    ws->secondTick();
    EXPECT_EQ(ws->registeredOperator(), "petrov");
    ws->access().noteActivity(clock->now()); // input moves the limit on
    // This is 4:58 after the input made at 8:04:59, so the operator stays.
    clock->set(QDateTime(QDate(2026, 1, 1), QTime(8, 9, 58)));
    ws->secondTick();
    EXPECT_EQ(ws->registeredOperator(), "petrov");
    // Exactly five minutes after the last input the registration ends, so the limit is reached at
    // equality.
    clock->set(QDateTime(QDate(2026, 1, 1), QTime(8, 9, 59)));
    ws->secondTick();
    EXPECT_EQ(ws->registeredOperator(), "");
    EXPECT_EQ(logged.last(), "operator registration reset after 5 min without input: petrov");
    ws->returnToEditMode();
}

// --- navigation ---

TEST(NavigationCsv, EveryLineKind) {
    // The first line is a header and is always skipped; the other lines cover each kind of line.
    const QStringList lines = {
        "ТП1;Схема 1",        // 0: header, never taken
        "ТП2;Схема 2",        // 1: taken
        "",                   // 2: empty
        ";ТП3;Схема 3",       // 3: begins with ";"
        " ТП4;Схема 4",       // 4: begins with a blank
        "ТП5;",               // 5: one field
        "ТП6;Схема 6;лишнее", // 6: three fields, two taken
        "ТП7;;Схема 7",       // 7: empty second field
        "ТП8",                // 8: one field, no ";"
        "ТП9;Схема 9;",       // 9: trailing ";"
    };
    // One row stands for each line after the header, in order, with an empty row for each line
    // that is not taken, plus one empty row at the end.
    const std::vector<NavigationRow> expected = {
        {"ТП2", "Схема 2"}, {}, {}, {}, {}, {"ТП6", "Схема 6"}, {"ТП7", ""}, {}, {"ТП9", "Схема 9"}, {},
    };
    EXPECT_EQ(navigationRowsFromCsv(lines), expected);
    // The half-filled row of line 7 is dropped when the grid is confirmed.
    const auto table = navigationFromRows(expected);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].EnteredName, "ТП2");
    EXPECT_EQ(table[1].SchemeName, "Схема 6");
    EXPECT_EQ(table[2].EnteredName, "ТП9");
}

TEST(NavigationCsv, UnreadableFileSaysWhich) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(readNavigationCsv(dir.filePath("none.csv"), &error));
    // The error starts with a fixed text and the file's path, followed by the reason.
    EXPECT_TRUE(error.startsWith("Не удалось прочитать файл " + dir.filePath("none.csv") + ": "))
        << error.toStdString();
    ASSERT_TRUE(writeTextLines(dir.filePath("n.csv"), {"h", "ПС-1;Панель 2"}));
    const auto rows = readNavigationCsv(dir.filePath("n.csv"));
    ASSERT_TRUE(rows);
    // The parsed result again ends with one trailing empty row.
    EXPECT_EQ(*rows, (std::vector<NavigationRow>{{"ПС-1", "Панель 2"}, {}}));
}

// Dispatcher names match case-sensitively, the later of two matching entries decides, and among
// schemes of the same name the one added last is raised.
TEST_F(Access, GoToByDispatcherName) {
    kordan::test::ensureApp();
    auto& set = ws->project().openSchemes;
    auto s1 = std::make_unique<Scheme>();
    s1->name = "Панель 1";
    auto s2 = std::make_unique<Scheme>();
    s2->name = "Панель 2";
    auto s3 = std::make_unique<Scheme>();
    s3->name = "Панель 1"; // opened later under the same name
    set.add(std::move(s1));
    Scheme* second = &set.add(std::move(s2));
    Scheme* third = &set.add(std::move(s3));
    ws->project().Navigation = {
        {"ТП1", "Панель 2"}, {"ТП1", "Панель 1"}, {"тп2", "Панель 2"}, {"ТП3", "Панель 9"}};

    std::vector<Scheme*> raised;
    QObject::connect(ws.get(), &Workstation::schemeRaiseRequested, [&](Scheme* s) { raised.push_back(s); });
    EXPECT_TRUE(ws->GoToDispatcherName("ТП1"));  // the later entry decides; the newest window of that name
    EXPECT_FALSE(ws->GoToDispatcherName("ТП2")); // lower-case entries never match upper-case input
    EXPECT_FALSE(ws->GoToDispatcherName("ТП3"));
    EXPECT_TRUE(ws->GoToScheme("Панель 2"));
    // Only successful lookups raise a scheme, so the two failing calls add nothing here.
    EXPECT_EQ(raised, (std::vector<Scheme*>{third, second}));
    // A name with no entry and an entry whose scheme is not open each give their own message.
    EXPECT_EQ(prompts.asked, (QStringList{"message: Нет схемы для диспетчерского наименования ТП2",
                                          "message: Панель Панель 9 не найдена."}));
    ws->project().Navigation.clear();
    // With an empty table every dispatcher name fails with the no-scheme message.
    EXPECT_FALSE(ws->GoToDispatcherName("ТП1"));
    EXPECT_EQ(prompts.asked.last(), "message: Нет схемы для диспетчерского наименования ТП1");
}

} // namespace
