// The AT dialogue with a modem simulator on the other end of a pty pair.
#include "acquisition/gsmdialogue.h"
#include "acquisition/gsmfixture.h"
#include "acquisition/gsmmodemruntime.h"
#include "acquisition/serialline.h"
#include "support/modemsim.h"
#include "support/wait.h"

#include <QTemporaryDir>
#include <future>

using namespace kordan;
using namespace kordan::test;
using Sim = ModemSimulator;

namespace {

// Each test gets a fresh pty pair in a temporary directory. The line under test opens end a at
// 9600 8N1, and each ModemSimulator attaches to end b.
class GsmDialogueTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<PtyPair> pty;
    SerialLine line;
    StopSignal stop;
    TGSMmodem cfg;
    QStringList messages;
    QStringList log;

    void SetUp() override {
        pty = std::make_unique<PtyPair>(dir.filePath("ma"), dir.filePath("mb"));
        ASSERT_TRUE(pty->start());
        QString error;
        ASSERT_TRUE(line.open(pty->a(), &error)) << error.toStdString();
        ASSERT_TRUE(line.apply({9600, 8, 1, u'N'}, &error));
        cfg.Name = "M";
        cfg.Phone = "0123";
        // Short timeouts and intervals, together with the fast clock, keep every wait in a dial
        // brief.
        cfg.ResponseTimeout = 100;
        cfg.AttemptInterval = 10;
    }
    // Builds a new runtime from cfg as it is at the call, so a test must change cfg before calling
    // this. Messages from every runtime land in the shared list.
    std::unique_ptr<GsmModemRuntime> modem() {
        auto m = std::make_unique<GsmModemRuntime>(1, cfg);
        m->onMessage = [this](const QString& t) { messages << t; };
        return m;
    }
    // Runs one dial over the line with a fast clock.
    bool dial(GsmModemRuntime& m, GsmClock& clock) {
        // A new line wrapper and dialogue are made per call, so what carries over between dial and
        // endOfCycle lives only in the runtime and the clock.
        SerialGsmLine gl(line, cfg.ResponseTimeout, 30, stop);
        GsmDialogue d(m, gl, clock, stop, [this](const QString& t) { log << t; });
        return d.dial();
    }
    void endOfCycle(GsmModemRuntime& m, GsmClock& clock) {
        SerialGsmLine gl(line, cfg.ResponseTimeout, 30, stop);
        GsmDialogue d(m, gl, clock, stop, [this](const QString& t) { log << t; });
        d.endOfCycle();
    }
    static QString u(const char* s) { return QString::fromUtf8(s); }
};

} // namespace

// The happy path: each preparation command in order, then the dial. Once connected, one
// configuration packet follows with packet number 1.
TEST_F(GsmDialogueTest, ConnectionPreparesTheModemDialsAndConfiguresTheGateway) {
    Sim sim(pty->b(), true);
    auto m = modem();
    FastGsmClock clock;
    EXPECT_TRUE(dial(*m, clock));
    EXPECT_EQ(sim.commands(), (std::vector<std::string>{"AT", "ATE1", "AT&W", "ATZ", "AT+CBST=7,0,1", "AT&D2",
                                                        "ATS7=60", "ATD0123"}));
    EXPECT_EQ(sim.configPayloads(), std::vector<std::string>{std::string("\x01\x16\x26\x04", 4)});
    EXPECT_EQ(m->packetNumber(), 1);
    const GsmModemStatusRow s = m->status();
    EXPECT_TRUE(s.connected);
    EXPECT_EQ(s.lastCommand, "ATD0123");
    EXPECT_EQ(s.lastAnswer, "CONNECT 9600");
    EXPECT_EQ(messages.last(), u("Соединение прошло удачно! \r\nCONNECT 9600\r\n"));
    EXPECT_TRUE(log.contains(" -> AT+CBST=7,0,1"));
    EXPECT_TRUE(log.contains(" <- CONNECT 9600"));
    // The logged config packet has the same bytes the codec test expects from gwWrap(1, 0, ...),
    // followed by a trailing space.
    EXPECT_TRUE(log.contains(" -> 27 B7 FC 01 00 04 00 00 01 16 26 04 40 "));
    // A call that is up is not dialled again.
    EXPECT_FALSE(dial(*m, clock));
    // The second dial sends nothing more; the AT count stays at the eight of the first dial.
    EXPECT_EQ(sim.count("AT"), 8);
}

// The simulator gives the queued dial outcomes in turn. ATZ is answered with ERROR in every case,
// so each case must also show the ATZ message. Each redial is preceded by a +++ escape and an ATH,
// which is why both counts are the same.
TEST_F(GsmDialogueTest, DialOutcomesAndAttempts) {
    const struct {
        const char* name;
        std::vector<Sim::Dial> outcomes;
        int attempts;
        bool connected;
        int dials;
        int escapes;
        size_t configs;      // configuration packets the gateway took (only in a call)
        const char* message; // one of the messages set
    } cases[] = {
        {"busy, attempts 0: one dial",
         {Sim::Dial::Busy},
         0,
         false,
         1,
         0,
         0,
         "BUSY занятость GSM-шлюза (то есть, на него уже кто-то звонит)"},
        {"no carrier, two repeats", {Sim::Dial::NoCarrier}, 2, false, 3, 2, 0, "Разъединился. Шаг набора =2"},
        {"no carrier, then connected",
         {Sim::Dial::NoCarrier, Sim::Dial::Connect9600},
         5,
         true,
         2,
         1,
         1,
         "NO CARRIER неудачная попытка соединения. попробую дозвониться ещё раз"},
        {"silence", {Sim::Dial::Nothing}, 0, false, 1, 0, 0, "GSM-модем не ответил на команду набора номера"},
        {"another speed waits out the limit",
         {Sim::Dial::Connect14400},
         0,
         false,
         1,
         0,
         1,
         "Сейчас буду набирать номер"},
        {"negative attempts: no dial",
         {Sim::Dial::Connect9600},
         -1,
         false,
         0,
         0,
         0,
         "GSM-модем не ответил ОК на комнду ATZ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new simulator per case on the same pty end, with leftover input dropped at the end of
        // the case, so no case sees another's bytes.
        Sim sim(pty->b(), true);
        sim.dialOutcomes(c.outcomes);
        sim.answer("ATZ", Sim::Answer::Error);
        cfg.DialAttempts = c.attempts;
        messages.clear();
        auto m = modem();
        FastGsmClock clock;
        EXPECT_EQ(dial(*m, clock), c.connected);
        EXPECT_EQ(m->connected(), c.connected);
        EXPECT_EQ(sim.count("ATD"), c.dials);
        EXPECT_EQ(sim.count("+++"), c.escapes);
        EXPECT_EQ(sim.count("ATH"), c.escapes);
        EXPECT_TRUE(messages.contains(u(c.message))) << messages.join(" | ").toStdString();
        EXPECT_TRUE(messages.contains(u("GSM-модем не ответил ОК на комнду ATZ")));
        // The configuration goes out whether or not a call came up.
        EXPECT_EQ(sim.configPayloads().size(), c.configs);
        line.discardInput();
    }
}

// When AT gets silence or garbage, the modem is marked as not answering. Every later command goes
// unacknowledged, yet the number is still dialled exactly once. lastCommand stays empty.
TEST_F(GsmDialogueTest, ModemThatAcknowledgesNothingIsDialledWithoutWaiting) {
    const struct {
        const char* name;
        Sim::Answer answer;
    } cases[] = {{"silence", Sim::Answer::Silence}, {"garbage", Sim::Answer::Garbage}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sim sim(pty->b(), true);
        sim.answer("AT", c.answer);
        sim.dialOutcomes({Sim::Dial::Nothing});
        messages.clear();
        auto m = modem();
        FastGsmClock clock;
        EXPECT_FALSE(dial(*m, clock));
        EXPECT_EQ(sim.count("ATD0123"), 1);
        EXPECT_FALSE(m->answersCommands);
        EXPECT_TRUE(messages.contains(u("GSM-модем не ответил ОК на комнду ATS7=60")));
        EXPECT_TRUE(messages.contains(u("Не буду набирать номер, т.к. модем не отвечает на команды")));
        EXPECT_EQ(messages.last(), u("GSM-модем не ответил на команду набора номера"));
        EXPECT_EQ(m->status().lastCommand, "");
        line.discardInput();
    }
}

// A phone number or init string with characters outside the allowed set is refused rather than
// sent. AT+CBST and ATD are missing from the commands, while the other preparation commands still
// go out.
TEST_F(GsmDialogueTest, OnlyDialCharactersAndPlainInitStringsReachTheModem) {
    Sim sim(pty->b(), true);
    cfg.Phone = "0123;H0";
    cfg.InitString = "71,0,1;+CGATT=0";
    cfg.DialAttempts = 3;
    auto m = modem();
    FastGsmClock clock;
    EXPECT_FALSE(dial(*m, clock));
    EXPECT_EQ(sim.commands(), (std::vector<std::string>{"AT", "ATE1", "AT&W", "ATZ", "AT&D2", "ATS7=60"}));
    EXPECT_TRUE(messages.contains(
        u("Строка инициализации \"71,0,1;+CGATT=0\" не отправлена: в ней допустимы только цифры и запятые")));
    EXPECT_EQ(messages.last(),
              u("Номер телефона \"0123;H0\" не набран: в номере допустимы только цифры, + * # , W P"));
    // The checks can also be called directly: parentheses are refused, and digits with + * # , W
    // and a lowercase p pass. An empty number has its own message.
    EXPECT_EQ(gsmDialNumberProblem("+7(912)"),
              u("Номер телефона \"+7(912)\" не набран: в номере допустимы только цифры, + * # , W P"));
    EXPECT_EQ(gsmDialNumberProblem("+7912,,W*#p"), QString());
    EXPECT_EQ(gsmDialNumberProblem(""), u("Номер телефона не задан, набор не выполняется"));
    EXPECT_EQ(gsmInitStringProblem("71,0,1"), QString());
}

TEST_F(GsmDialogueTest, HangUpAfterPollingOrAfterMinutesOfSilence) {
    Sim sim(pty->b(), true);
    auto m = modem();
    // Scale 0 freezes the clock, so only advance moves elapsed time.
    FastGsmClock still(0); // time moves only when the test says
    ASSERT_TRUE(dial(*m, still));
    // Two whole minutes of silence end the call, counted over the whole
    // time: an hour and one minute is not "one minute".
    still.advance(119999);
    endOfCycle(*m, still);
    EXPECT_TRUE(m->connected());
    EXPECT_EQ(sim.count("+++"), 0);
    // The total is now 3719999 ms, well past two minutes, so the call is hung up with one +++ and
    // one ATH.
    still.advance(3600000);
    endOfCycle(*m, still);
    EXPECT_FALSE(m->connected());
    EXPECT_EQ(sim.count("+++"), 1);
    EXPECT_EQ(sim.count("ATH"), 1);
    EXPECT_EQ(messages.last(), u("Успешное завершение сеанса связи"));
    EXPECT_EQ(m->status().lastCommand, "ATH");
    EXPECT_FALSE(sim.inCall());

    // A reply just now keeps the call; disconnect-after-polling does not.
    cfg.DisconnectAfterPoll = true;
    auto m2 = modem();
    ASSERT_TRUE(dial(*m2, still));
    // A 20-byte reply stamped at the current time counts as a fresh answer.
    m2->unwrap(QByteArray(20, 'x'), still.elapsedMs(), {});
    endOfCycle(*m2, still);
    // With DisconnectAfterPoll set, the call ends despite that fresh reply.
    EXPECT_FALSE(m2->connected());
    EXPECT_EQ(sim.count("ATH"), 2);
}

TEST_F(GsmDialogueTest, PollingOffEndsTheCollectionPause) {
    Sim sim(pty->b(), true);
    // 1000 minutes divided by the wait scale of 100 is still ten real minutes, far beyond the
    // five-second limit below.
    cfg.CollectionInterval = 1000; // minutes: ten real minutes even at the fast clock
    auto m = modem();
    FastGsmClock clock;
    // endOfCycle runs on another thread so this thread can fire the stop signal while it waits.
    // The test passes only if firing ends the pause and no command was sent.
    auto done = std::async(std::launch::async, [&] { endOfCycle(*m, clock); });
    stop.fire();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(sim.commands(), std::vector<std::string>{});
}
