// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The station as a desk uses it, against simulated receivers: results that stay on their tiles
// until the next receiver answers, one port stopped while the others send, tallies and unit numbers
// that agree with the history, nothing sent for a map without frames, the choices remembered, focus
// visible on every Tab stop.
#include "desk/portstatus.h"
#include "serial/portmap.h"
#include "station/deskport.h"
#include "station/historypage.h"
#include "station/portlogdialog.h"
#include "station/porttile.h"
#include "station/questions.h"
#include "station/stationwindow.h"
#include "station/tilegrid.h"
#include "tests/common/testmaps.h"
#include "upgrade/mapcheckreport.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <vector>

using tqm::desk::Stage;

namespace
{
const QString kSim = QStringLiteral(TQM_SIM_PATH);
const QString kStation = QStringLiteral(TQM_STATION_PATH);

struct Question {
    QString title;
    QString text;
};

// What a tile showed at one moment.
struct Seen {
    Stage stage;
    int unit;
    QString headline;
    QString unitLine;
    QString tone;
};

// Receives the URLs the program asks the system to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
  public:
    QList<QUrl> urls;
  public slots:
    void open(const QUrl &url) { urls.append(url); }
};
} // namespace

class TestStation : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void resultsStayUntilTheNextReceiverAnswers();
    void onePortStopsWhileTheOthersSend();
    void numbersRunWithoutGapsAcrossTroubleAndRestarts();
    void mapWithoutFramesIsNeverSent();
    void ticksSurviveTheAlertSetting();
    void focusIsVisibleOnEveryTabStop();
    void helpOpensTheStationChapter();
    void terminationMidTransferEndsThePortAtOnce();
    void portListFollowsAdaptersWithTheirComNumbers();

  private:
    QString link(int n) const { return m_dir.filePath(QStringLiteral("com%1").arg(n)); }
    QString report(int n) const { return m_dir.filePath(QStringLiteral("report%1.json").arg(n)); }
    void startSimulator(int n, const QStringList &extra);
    QJsonObject stopSimulator(int n);
    QString writeMap(const QString &name, const QByteArray &bytes);
    // Each tile's look while `done` does not hold, sampled every 20 ms.
    bool watch(station::StationWindow &window, const QStringList &ports, const std::function<bool()> &done,
               int limitMs, QMap<QString, QList<Seen>> *seen = nullptr);

    QTemporaryDir m_dir;
    std::map<int, std::unique_ptr<QProcess>> m_sims;
    QList<Question> m_questions;
    QList<bool> m_answers; // for the questions, in order; empty: Yes
};

void TestStation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The remembered choices go to a folder of the test's own, never the user's.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("HOME", m_dir.filePath(QStringLiteral("home")).toLocal8Bit());
    QDir().mkpath(m_dir.filePath(QStringLiteral("home")));
    for (int n = 1; n <= 4; ++n)
        qunsetenv(qPrintable(QStringLiteral("TQM5150_COM%1").arg(n)));
}

void TestStation::init()
{
    // Each case starts a day with no records and nothing remembered.
    QFile::remove(tqm::history::defaultPath());
    QSettings(QStringLiteral("tqm5150"), QStringLiteral("tqm5150-station")).clear();
    m_questions.clear();
    m_answers.clear();
    station::setQuestionHandler([this](const QString &title, const QString &text) {
        m_questions.append({title, text});
        return m_answers.isEmpty() || m_answers.takeFirst();
    });
}

void TestStation::cleanup()
{
    station::setQuestionHandler({});
    for (auto &[n, sim] : m_sims) {
        sim->terminate();
        sim->waitForFinished(5000);
    }
    m_sims.clear();
}

void TestStation::startSimulator(int n, const QStringList &extra)
{
    QFile::remove(report(n));
    auto sim = std::make_unique<QProcess>();
    sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim->setStandardOutputFile(QProcess::nullDevice());
    sim->start(kSim, QStringList{QStringLiteral("--link"), link(n), QStringLiteral("--boot-delay"),
                                 QStringLiteral("0.2"), QStringLiteral("--report"), report(n)} +
                         extra);
    QVERIFY(sim->waitForStarted());
    m_sims[n] = std::move(sim);
    QTRY_VERIFY(QFileInfo::exists(link(n)));
}

QJsonObject TestStation::stopSimulator(int n)
{
    auto it = m_sims.find(n);
    if (it == m_sims.end())
        return {};
    it->second->terminate();
    it->second->waitForFinished(10000);
    m_sims.erase(it);
    QFile f(report(n));
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

QString TestStation::writeMap(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    tqmtest::writeFile(path, bytes);
    return path;
}

bool TestStation::watch(station::StationWindow &window, const QStringList &ports,
                        const std::function<bool()> &done, int limitMs, QMap<QString, QList<Seen>> *seen)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QTest::qWait(20);
        if (!seen)
            continue;
        for (const QString &port : ports) {
            const station::PortTile *t = window.tile(port);
            const tqm::desk::PortStatus &s = window.deskPort(port)->status();
            const Seen now{s.stage, s.unit, t->headline(), t->unitLine(), t->tone()};
            QList<Seen> &list = (*seen)[port];
            if (list.isEmpty() || list.last().stage != now.stage || list.last().headline != now.headline ||
                list.last().unitLine != now.unitLine)
                list.append(now);
        }
    }
    return true;
}

void TestStation::resultsStayUntilTheNextReceiverAnswers()
{
    // Port 1: three receivers in a row, the second keeps talking after its upgrade, the third fails
    // its verdict. Port 2: the line hangs up after 40 frames of the first receiver.
    const QByteArray map = tqmtest::mapOfFrames(160);
    const QString mapPath = writeMap(QStringLiteral("desk.map"), map);
    startSimulator(1, {QStringLiteral("--receivers"), QStringLiteral("3"), QStringLiteral("--between"),
                       QStringLiteral("3"), QStringLiteral("--chatty"), QStringLiteral("2"),
                       QStringLiteral("--chatter"), QStringLiteral("4"), QStringLiteral("--fail"),
                       QStringLiteral("3")});
    startSimulator(2, {QStringLiteral("--unplug-after"), QStringLiteral("40")});

    station::StationWindow window;
    window.setSessionTimes(200, 2500); // quiet longer than the chatty receiver's first pause
    window.show();
    QVERIFY(window.loadMap(mapPath));
    window.tickPort(link(1));
    window.tickPort(link(2));
    QCOMPARE(window.tickedPorts(), QStringList({link(1), link(2)}));
    QVERIFY(window.start());
    QVERIFY(window.running());
    QVERIFY(window.setupFolded()); // the map and the ports leave the room to the tiles
    station::DeskPort *one = window.deskPort(link(1));
    station::DeskPort *two = window.deskPort(link(2));

    QMap<QString, QList<Seen>> seen;
    QString sendingName;
    QVERIFY(watch(
        window, {link(1), link(2)},
        [&] {
            if (sendingName.isEmpty() && one->status().stage == Stage::Sending)
                sendingName = window.tile(link(1))->accessibleName();
            return one->succeeded() + one->failed() == 3 && one->status().stage == Stage::Waiting;
        },
        120000, &seen));

    // Port 1: each result stayed, big and with its number, through the quiet wait and the wait for
    // the next receiver, and went only when the next receiver answered.
    QList<int> shownUnits;
    for (const Seen &s : seen[link(1)]) {
        if (s.stage == Stage::Quiet || s.stage == Stage::Talking || s.stage == Stage::Waiting) {
            if (s.unit > 1 || s.stage != Stage::Waiting) {
                // After a unit: its verdict, never "waiting" in grey.
                QVERIFY2(s.headline == QStringLiteral("성공") || s.headline == QStringLiteral("실패"),
                         qPrintable(s.headline));
                QVERIFY(s.tone == QStringLiteral("ok") || s.tone == QStringLiteral("failed"));
                if (!shownUnits.contains(s.unitLine.chopped(2).toInt()))
                    shownUnits.append(s.unitLine.chopped(2).toInt());
            }
        }
        if (s.stage == Stage::StartDelay)
            QCOMPARE(s.unitLine,
                     QStringLiteral("%1대째").arg(s.unit)); // the new receiver's, not the last one's
    }
    QCOMPARE(shownUnits, (QList<int>{1, 2, 3}));
    station::PortTile *tile1 = window.tile(link(1));
    QCOMPARE(tile1->headline(), QStringLiteral("실패"));
    QCOMPARE(tile1->unitLine(), QStringLiteral("3대째"));
    // Why, on the tile: the count against 77 or 78 and the end of what the receiver said.
    QVERIFY2(
        tile1->reason().startsWith(QStringLiteral("수신기의 응답 80자 (성공이면 77자 또는 78자)\n수신기: ")),
        qPrintable(tile1->reason()));
    QCOMPARE(tile1->advice(), QStringLiteral("다음 수신기를 연결하고 전원을 켜십시오"));
    QCOMPARE(tile1->tally(), QStringLiteral("오늘: 성공 2 · 실패 1 · 중단 0"));
    // A screen reader hears the port, the stage with its percent, and the receiver's number.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^%1, 전송 중 \\d+ %, 1대째$").arg(QRegularExpression::escape(link(1))))
                 .match(sendingName)
                 .hasMatch(),
             qPrintable(sendingName));
    // The chatty receiver was told to be disconnected, under its result.
    bool talked = false;
    for (const Seen &s : seen[link(1)])
        talked = talked || (s.stage == Stage::Talking && s.headline == QStringLiteral("성공"));
    QVERIFY(talked);

    // Port 2: the pulled line is its result, with how far it got; the port goes on trying by itself
    // and never stopped the other.
    station::PortTile *tile2 = window.tile(link(2));
    QCOMPARE(tile2->headline(), QStringLiteral("연결 끊김"));
    QVERIFY2(tile2->reason().startsWith(QStringLiteral("전송 중에 케이블이나 어댑터가 빠졌습니다 (프레임 ")),
             qPrintable(tile2->reason()));
    QCOMPARE(two->failed(), 1);
    QVERIFY(two->running());

    // Its log: what happened on the port, with times.
    station::PortLogDialog log(*one, QStringLiteral("COM"));
    QVERIFY2(log.text().contains(
                 QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  시작했습니다: desk.map"),
                                    QRegularExpression::MultilineOption)),
             qPrintable(log.text()));
    QVERIFY(log.text().contains(QStringLiteral("3대째: 실패 (수신기의 응답 80자")));

    // Stopping ports that only wait records nothing and paints nothing red: the results stay.
    QVERIFY(window.stop(true));
    QVERIFY(m_questions.isEmpty()); // nothing was sending: no question
    QVERIFY(!window.running());
    QVERIFY(!window.setupFolded());
    QCOMPARE(tile1->headline(), QStringLiteral("실패"));
    QCOMPARE(tile1->advice(), QStringLiteral("중지됨: 이 포트는 수신기를 기다리지 않습니다"));
    QCOMPARE(tile1->tally(), QStringLiteral("오늘: 성공 2 · 실패 1 · 중단 0"));
    tile1->clearVerdict();
    QCOMPARE(tile1->headline(), QStringLiteral("중지됨"));
    QCOMPARE(tile1->tone(), QStringLiteral("idle"));

    // The history agrees with the tiles: numbers 1, 2, 3 on port 1, 1 on port 2.
    station::HistoryPage *page = window.historyPage();
    page->reload();
    const QList<tqm::history::Record> shown = page->shown();
    QCOMPARE(shown.size(), 4);
    QMap<QString, QList<int>> units;
    QMap<QString, QStringList> outcomes;
    for (auto r = shown.crbegin(); r != shown.crend(); ++r) {
        QCOMPARE(r->program, QStringLiteral("tqm5150-station"));
        QCOMPARE(r->mapSha256, window.map()->sha256);
        units[r->port].append(r->unit);
        outcomes[r->port].append(r->outcome);
    }
    QCOMPARE(units[link(1)], (QList<int>{1, 2, 3}));
    QCOMPARE(outcomes[link(1)], (QStringList{"success", "success", "failed_verdict"}));
    QCOMPARE(units[link(2)], QList<int>{1});
    QCOMPARE(outcomes[link(2)], QStringList{"line_lost"});

    // The history page reads what the receiver said as lines, never as escapes.
    const QString said = page->table()->item(0, 9)->text();
    QVERIFY2(said.startsWith(QStringLiteral("TQM5150 boot V2.10\ndownload mode")) &&
                 !said.contains(QLatin1Char('\\')),
             qPrintable(said));

    // The CSV for a spreadsheet: Korean columns and outcomes, local times, what the receiver said.
    const QString csvPath = m_dir.filePath(QStringLiteral("day.csv"));
    QVERIFY(page->exportCsv(csvPath));
    QFile file(csvPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF")); // Hangul intact in a spreadsheet
    const QString csv = QString::fromUtf8(bytes.mid(3));
    QVERIFY2(csv.startsWith(QStringLiteral("시작 시각,끝 시각,프로그램,")), qPrintable(csv.left(80)));
    QVERIFY(csv.contains(QStringLiteral(",수신기가 보낸 문자\r\n")));
    QCOMPARE(csv.count(QStringLiteral(",성공,")), 2);
    QCOMPARE(csv.count(QStringLiteral(",업그레이드 실패,")), 1);
    QCOMPARE(csv.count(QStringLiteral(",연결 끊김,")), 1);
    const QRegularExpression localTime(QStringLiteral("\r\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,"));
    QCOMPARE(int(csv.count(localTime)), 4);
    QVERIFY(csv.contains(QStringLiteral(",\"TQM5150 boot V2.10\ndownload mode\n")));
    // No English outcome codes and no UTC stamps ("…:05Z" or "…:05.123Z"); the map's temporary
    // folder may well hold a Z of its own, so look for the stamp, not the letter.
    const QRegularExpression utcStamp(QStringLiteral("\\d\\d:\\d\\d(\\.\\d+)?Z"));
    QVERIFY2(!csv.contains(QStringLiteral("failed_verdict")) && !csv.contains(utcStamp), qPrintable(csv));
}

void TestStation::onePortStopsWhileTheOthersSend()
{
    // Two ports sending a map of about 12 s, a third waiting for a receiver that is not switched on.
    const QString mapPath = writeMap(QStringLiteral("long.map"), tqmtest::mapOfFrames(3600));
    startSimulator(1, {});
    startSimulator(2, {});
    startSimulator(3, {QStringLiteral("--boot-delay"), QStringLiteral("600")});
    station::StationWindow window;
    window.setSessionTimes(200, 2000);
    window.show();
    QVERIFY(window.loadMap(mapPath));
    for (int n = 1; n <= 3; ++n)
        window.tickPort(link(n));
    QVERIFY(window.start());
    station::DeskPort *one = window.deskPort(link(1));
    station::DeskPort *two = window.deskPort(link(2));
    station::DeskPort *three = window.deskPort(link(3));
    QVERIFY(watch(
        window, {},
        [&] {
            return one->status().frames > 200 && two->status().frames > 200 &&
                   three->status().stage == Stage::Waiting;
        },
        30000));
    QCOMPARE(window.sendingCount(), 2);

    // The questions count what they would end, and say No by default.
    m_answers = {false, false, false};
    QVERIFY(!window.stop(true));
    QVERIFY(!window.stopPort(link(1), true));
    QVERIFY(!window.close());
    QCOMPARE(m_questions.size(), 3);
    QCOMPARE(m_questions[0].title, QStringLiteral("모두 중지"));
    QVERIFY2(m_questions[0].text.startsWith(QStringLiteral("2개 포트에서 전송 중입니다. 중지하면 그 2대의")),
             qPrintable(m_questions[0].text));
    QCOMPARE(m_questions[1].title, link(1) + QStringLiteral(" 중지"));
    QVERIFY(m_questions[1].text.contains(QStringLiteral("이 수신기의 업그레이드는 중단으로 기록됩니다")));
    QCOMPARE(m_questions[2].title, QStringLiteral("스테이션 닫기"));
    QVERIFY(m_questions[2].text.startsWith(QStringLiteral("2개 포트에서 전송 중입니다. 닫으면")));
    QCOMPARE(window.sendingCount(), 2);

    // A port that only waits stops without a question, and counts nothing.
    QVERIFY(window.stopPort(link(3), true));
    QCOMPARE(m_questions.size(), 3);
    QTRY_VERIFY(!three->running());
    QCOMPARE(window.tile(link(3))->headline(), QStringLiteral("중지됨"));
    QCOMPARE(window.tile(link(3))->tone(), QStringLiteral("idle"));

    // Port 1 stopped mid-transfer (answered Yes): port 2 goes on sending, untouched.
    QVERIFY(window.stopPort(link(1), true));
    QTRY_VERIFY(!one->running());
    QVERIFY(two->sending());
    QVERIFY(watch(
        window, {}, [&] { return two->succeeded() == 1; }, 60000));
    // An operator's stop is a stop, not a failure: on the tile and in the history.
    QCOMPARE(window.tile(link(1))->headline(), QStringLiteral("중단"));
    QCOMPARE(window.tile(link(1))->tone(), QStringLiteral("stopped"));
    QCOMPARE(window.tile(link(1))->tally(), QStringLiteral("오늘: 성공 0 · 실패 0 · 중단 1"));
    QCOMPARE(window.tile(link(3))->tally(), QStringLiteral("오늘: 성공 0 · 실패 0 · 중단 0"));
    QVERIFY(window.stop(false));
    const QList<tqm::history::Record> records = tqm::history::readAll(tqm::history::defaultPath());
    QCOMPARE(records.size(), 2);
    for (const tqm::history::Record &r : records) {
        QCOMPARE(r.outcome, r.port == link(1) ? QStringLiteral("interrupted") : QStringLiteral("success"));
        QCOMPARE(r.unit, 1);
    }
    // The receiver on port 2 got every frame; the one on port 3 nothing at all.
    QCOMPARE(stopSimulator(2).value(QStringLiteral("frames")).toInt(), 3600);
    QCOMPARE(stopSimulator(3).value(QStringLiteral("bytes_received")).toInt(), 0);

    // A port can be ticked and started while others run, and removed on its own.
    startSimulator(4, {QStringLiteral("--boot-delay"), QStringLiteral("600")});
    QVERIFY(window.startPort(link(2)));
    window.tickPort(link(4));
    QVERIFY(window.tile(link(4)));
    QCOMPARE(window.tile(link(4))->headline(), QStringLiteral("시작 전"));
    QVERIFY(window.startPort(link(4)));
    QTRY_COMPARE(window.deskPort(link(4))->status().stage, Stage::Waiting);
    QVERIFY(window.removePort(link(4), true));
    QVERIFY(!window.tile(link(4)));
    QVERIFY(!window.tickedPorts().contains(link(4)));
    QVERIFY(window.deskPort(link(2))->running());
    QVERIFY(window.stop(false));
}

void TestStation::numbersRunWithoutGapsAcrossTroubleAndRestarts()
{
    // A port ticked before its adapter is there; the first receiver's cable is pulled in the middle,
    // the second fails, the third takes the map. Then the program is started again.
    const QString mapPath = writeMap(QStringLiteral("short.map"), tqmtest::mapOfFrames(320));
    {
        station::StationWindow window;
        window.setSessionTimes(200, 1500);
        QVERIFY(window.loadMap(mapPath));
        window.tickPort(link(1));
        QVERIFY(window.start());
        station::DeskPort *port = window.deskPort(link(1));
        station::PortTile *tile = window.tile(link(1));
        // Missing: it says so and tries again every 2 s.
        QTRY_COMPARE_WITH_TIMEOUT(tile->headline(), QStringLiteral("포트 없음"), 5000);
        QCOMPARE(tile->advice(), QStringLiteral("2초 후 다시 시도합니다"));
        QCOMPARE(tile->tone(), QStringLiteral("trouble"));
        startSimulator(1, {QStringLiteral("--receivers"), QStringLiteral("3"), QStringLiteral("--between"),
                           QStringLiteral("2.5"), QStringLiteral("--pull"), QStringLiteral("1"),
                           QStringLiteral("--unplug-after"), QStringLiteral("100"), QStringLiteral("--fail"),
                           QStringLiteral("2")});
        QVERIFY(watch(
            window, {}, [&] { return port->succeeded() == 1; }, 90000));
        QCOMPARE(tile->headline(), QStringLiteral("성공"));
        QCOMPARE(tile->unitLine(), QStringLiteral("3대째"));
        QCOMPARE(tile->tally(), QStringLiteral("오늘: 성공 1 · 실패 2 · 중단 0"));
        QCOMPARE(port->nextUnit(), 4);
        QVERIFY(window.stop(false));
    }
    QList<int> units;
    QStringList outcomes;
    for (const tqm::history::Record &r : tqm::history::readAll(tqm::history::defaultPath())) {
        units.append(r.unit);
        outcomes.append(r.outcome);
    }
    QCOMPARE(units, (QList<int>{1, 2, 3}));
    QCOMPARE(outcomes, (QStringList{"line_lost", "failed_verdict", "success"}));

    // The program again, the same day: the tile goes on from the history, the next receiver is 4.
    station::StationWindow again;
    again.tickPort(link(1));
    QCOMPARE(again.tile(link(1))->tally(), QStringLiteral("오늘: 성공 1 · 실패 2 · 중단 0"));
    QCOMPARE(again.deskPort(link(1))->nextUnit(), 4);
}

void TestStation::mapWithoutFramesIsNeverSent()
{
    // A map with nothing to send, even with its problems accepted: refused with its reason, and the
    // receiver hears nothing, not even "y".
    startSimulator(1, {});
    station::StationWindow window;
    window.tickPort(link(1));
    for (const QByteArray &bytes : {QByteArray(), QByteArray(":020000021000EC\r\n:00000001FF\r\n")}) {
        QVERIFY(window.loadMap(writeMap(QStringLiteral("empty.map"), bytes)));
        QCheckBox *sendAnyway = nullptr;
        for (QCheckBox *box : window.findChildren<QCheckBox *>()) {
            if (box->text() == QStringLiteral("문제가 있어도 보내기(&A)"))
                sendAnyway = box;
        }
        QVERIFY(sendAnyway);
        sendAnyway->setChecked(true);
        QCOMPARE(window.startHint(), noFramesText());
        QVERIFY(!window.start());
        QVERIFY(!window.startPort(link(1)));
        QVERIFY(!window.running());
    }
    QTest::qWait(500);
    QCOMPARE(stopSimulator(1).value(QStringLiteral("port_opens")).toInt(), 0);
    QVERIFY(tqm::history::readAll(tqm::history::defaultPath()).isEmpty());

    // What 시작 needs is said beside it, step by step.
    QSettings(QStringLiteral("tqm5150"), QStringLiteral("tqm5150-station")).clear();
    station::StationWindow fresh;
    QCOMPARE(fresh.startHint(), QStringLiteral("먼저 맵 파일을 여십시오."));
    QVERIFY(fresh.tileGrid()->guide().contains(QStringLiteral("1. 맵 열기")));
    QVERIFY(fresh.loadMap(writeMap(QStringLiteral("ok.map"), tqmtest::mapOfFrames(16))));
    QCOMPARE(fresh.startHint(), QStringLiteral("수신기를 연결한 포트를 목록에서 고르십시오."));
    QVERIFY(fresh.tileGrid()->guide().contains(QStringLiteral("(창에 끌어다 놓아도 됩니다). ✔")));
}

void TestStation::ticksSurviveTheAlertSetting()
{
    // The choices of last time, the alert box on: every remembered port comes back ticked (setting
    // the box used to save the list before it was read).
    {
        QSettings s(QStringLiteral("tqm5150"), QStringLiteral("tqm5150-station"));
        s.setValue(QStringLiteral("ports"), QStringList{link(1), link(2)});
        s.setValue(QStringLiteral("alert"), true);
    }
    {
        station::StationWindow window;
        QCOMPARE(window.tickedPorts(), QStringList({link(1), link(2)}));
        QVERIFY(window.tile(link(1)) && window.tile(link(2)));
        window.close(); // saves the choices again, and the window's place
    }
    QSettings s(QStringLiteral("tqm5150"), QStringLiteral("tqm5150-station"));
    QCOMPARE(s.value(QStringLiteral("ports")).toStringList(), QStringList({link(1), link(2)}));
    QVERIFY(!s.value(QStringLiteral("geometry")).toByteArray().isEmpty());
    station::StationWindow again;
    QCOMPARE(again.tickedPorts(), QStringList({link(1), link(2)}));
    // A shortcut's --port list is what it means: the remembered ports not in it give way.
    again.tickOnly({link(2), link(3)});
    QCOMPARE(again.tickedPorts(), QStringList({link(2), link(3)}));
    QVERIFY(!again.tile(link(1)));
}

void TestStation::focusIsVisibleOnEveryTabStop()
{
    // Tab goes round the desk page; wherever it stops, the control looks different from when it
    // has no focus: the tiles too, and no stop is left unmarked.
    station::StationWindow window;
    QVERIFY(window.loadMap(writeMap(QStringLiteral("focus.map"), tqmtest::mapOfFrames(16))));
    window.tickPort(link(1));
    window.tickPort(link(2));
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget *first = window.findChild<QListWidget *>();
    first->setFocus(Qt::TabFocusReason);
    // The Tab chain, as the keyboard goes.
    QList<QWidget *> chain;
    for (QWidget *w = QApplication::focusWidget(); w && !chain.contains(w) && chain.size() < 80;) {
        chain.append(w);
        QTest::keyClick(w, Qt::Key_Tab);
        w = QApplication::focusWidget();
    }
    QSet<QWidget *> visited(chain.cbegin(), chain.cend());
    // Each with the focus and without (no other control holding it meanwhile).
    QStringList unmarked;
    for (QWidget *w : std::as_const(chain)) {
        w->setFocus(Qt::TabFocusReason);
        const QImage focused = w->grab().toImage();
        w->clearFocus();
        if (w->grab().toImage() == focused)
            unmarked.append(QStringLiteral("%1 \"%2\"")
                                .arg(QString::fromLatin1(w->metaObject()->className()), w->accessibleName()));
    }
    QVERIFY(visited.size() > 10);
    QVERIFY(visited.contains(window.tile(link(1))) && visited.contains(window.tile(link(2))));
    QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QStringLiteral(", "))));
}

void TestStation::helpOpensTheStationChapter()
{
    // F1 opens the manual installed beside the program, at the station's chapter.
    const QString manual = QCoreApplication::applicationDirPath() + QStringLiteral("/tqm5150-manual.html");
    QVERIFY(tqmtest::writeFile(manual, "<h1 id=\"station\">station</h1>"));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    station::StationWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QFile::remove(manual);
    QCOMPARE(catcher.urls.size(), 1);
    QFile page(catcher.urls.first().toLocalFile());
    QVERIFY(page.open(QIODevice::ReadOnly));
    QUrl chapter = QUrl::fromLocalFile(QFileInfo(manual).canonicalFilePath());
    chapter.setFragment(QStringLiteral("station"));
    QVERIFY2(page.readAll().contains(chapter.toEncoded()), qPrintable(chapter.toString()));
}

void TestStation::terminationMidTransferEndsThePortAtOnce()
{
    // The program started from a desk's shortcut, sending a long map, gets SIGTERM (a logout, or
    // Ctrl+C in its terminal): it ends within a second and the unit is recorded as interrupted.
    const QString mapPath = writeMap(QStringLiteral("long.map"), tqmtest::mapOfFrames(8000)); // about 25 s
    startSimulator(3, {});
    QProcess station;
    station.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    station.setProcessEnvironment(env);
    station.start(kStation, {QStringLiteral("--port"), link(3), QStringLiteral("--start"), mapPath});
    QVERIFY(station.waitForStarted());
    // The simulator's receiver answers at once, the 8 s start delay counts down, then the frames go
    // for about 25 s: twelve seconds in, the transfer is well under way.
    QTest::qWait(12000);
    QCOMPARE(station.state(), QProcess::Running);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(station.processId()), SIGTERM);
    QVERIFY(station.waitForFinished(10000));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QCOMPARE(station.exitStatus(), QProcess::NormalExit);
    QCOMPARE(station.exitCode(), 130);
    const QList<tqm::history::Record> records = tqm::history::readAll(tqm::history::defaultPath());
    QVERIFY(!records.isEmpty());
    QCOMPARE(records.last().outcome, QStringLiteral("interrupted"));
    QVERIFY(records.last().framesSent > 0 && records.last().framesSent < 8000);
}

void TestStation::portListFollowsAdaptersWithTheirComNumbers()
{
    // The ports the system reports, as a desk plugs and pulls USB adapters; each listed with the
    // COMn the console and the sender give it and the adapter's own name.
    QList<FoundPort> present{
        {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART"), PortKind::Usb},
        {QStringLiteral("/dev/ttyS0"), QString(), PortKind::Other}};
    const PortFinder before = setPortFinder([&present] { return present; });
    station::StationWindow window;
    auto *list = window.findChild<QListWidget *>();
    QVERIFY(list);
    const auto texts = [list] {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    };
    QCOMPARE(texts(), QStringList({QStringLiteral("COM1 (/dev/ttyS0)"),
                                   QStringLiteral("COM2 (/dev/ttyUSB0) — FT232R USB UART")}));

    // Another adapter comes: the first keeps its number, and its tick.
    list->item(1)->setCheckState(Qt::Checked);
    present.prepend({QStringLiteral("/dev/ttyACM0"), QStringLiteral("Receiver cable"), PortKind::Usb});
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 3, 2500);
    QVERIFY2(texts().contains(QStringLiteral("COM2 (/dev/ttyUSB0) — FT232R USB UART")),
             qPrintable(texts().join('|')));
    QVERIFY2(texts().contains(QStringLiteral("COM3 (/dev/ttyACM0) — Receiver cable")),
             qPrintable(texts().join('|')));
    QCOMPARE(window.tickedPorts(), QStringList{QStringLiteral("/dev/ttyUSB0")});

    // Two pulled: the one not ticked goes from the list within the refresh; the ticked one stays
    // with its tile (it tries again until its adapter is back or it is unticked).
    present.removeLast(); // ttyS0
    present.removeAt(1);  // ttyUSB0
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 2, 2500);
    QVERIFY(texts().contains(QStringLiteral("COM3 (/dev/ttyACM0) — Receiver cable")));
    QCOMPARE(window.tickedPorts(), QStringList{QStringLiteral("/dev/ttyUSB0")});
    QVERIFY(window.tile(QStringLiteral("/dev/ttyUSB0")));
    // Listed as absent, not under its adapter's name, until the adapter is back.
    QVERIFY2(texts().contains(QStringLiteral("/dev/ttyUSB0 — 포트 없음")), qPrintable(texts().join('|')));
    present.append({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART"), PortKind::Usb});
    QTRY_VERIFY2_WITH_TIMEOUT(texts().join('|').contains(QStringLiteral("(/dev/ttyUSB0) — FT232R USB UART")),
                              qPrintable(texts().join('|')), 2500);
    present.removeLast();
    QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("/dev/ttyUSB0 — 포트 없음")), 2500);
    // Unticked, it goes with its tile.
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole).toString() == QStringLiteral("/dev/ttyUSB0"))
            list->item(i)->setCheckState(Qt::Unchecked);
    }
    QVERIFY(!window.tile(QStringLiteral("/dev/ttyUSB0")));
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{QStringLiteral("COM3 (/dev/ttyACM0) — Receiver cable")},
                              2500);
    setPortFinder(before);
}

QTEST_MAIN(TestStation)
#include "tst_station.moc"
