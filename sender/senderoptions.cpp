// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sender/senderoptions.h"

#include <QDir>
#include <QRegularExpression>

namespace sender
{

namespace
{
// The long option names, shared by the parser setup, the mode table and the option-use table, so
// that each name is spelled once; the short forms -p, -w and -n are added only in the constructor.
const QString kPort = QStringLiteral("port");
const QString kWait = QStringLiteral("wait");
const QString kJson = QStringLiteral("json");
const QString kDryRun = QStringLiteral("dry-run");
const QString kWire = QStringLiteral("wire");
const QString kCheck = QStringLiteral("check");
const QString kForce = QStringLiteral("force");
const QString kListPorts = QStringLiteral("list-ports");
const QString kStartDelay = QStringLiteral("start-delay-ms");
const QString kRepeat = QStringLiteral("repeat");
const QString kQuiet = QStringLiteral("quiet");
const QString kHistory = QStringLiteral("history");
const QString kCsv = QStringLiteral("csv");
const QString kSince = QStringLiteral("since");
const QString kMap = QStringLiteral("map");
// Upper bounds in seconds for --wait (one day) and --quiet; the seconds lambda multiplies by 1000,
// so the largest wait, 86400 * 1000 = 86 400 000 ms, still fits an int.
constexpr int kMaxWaitSeconds = 24 * 3600;
constexpr int kMaxQuietSeconds = 600;

// The options that choose what the run does, and the mode each stands for.
struct ModeOption {
    // Binds to one of the constants above rather than copying it.
    const QString &name;
    Mode mode;
};
// parseModeAndConflicts walks this table in order, so with two mode options the message names the
// earlier entry first: "--history --check" gives "--check과(와) --history…". Upgrade has no entry;
// it is the mode when none of these is set.
const ModeOption kModeOptions[] = {
    {kCheck, Mode::Check},
    {kDryRun, Mode::DryRun},
    {kListPorts, Mode::ListPorts},
    {kHistory, Mode::History},
};

// Which modes take which option (--json works with every mode); anything else is refused, so that
// an option is never silently dropped.
struct OptionUse {
    const QString &name;
    QList<Mode> modes;
};
// The first mode of an entry is the one the message names when the option comes without any mode
// option, e.g. "--wire x" alone gives "--wire은(는) --dry-run과(와) 함께만 씁니다." Check accepts none of
// these options.
const OptionUse kOptionUses[] = {
    {kPort, {Mode::Upgrade}},   {kWait, {Mode::Upgrade}},  {kStartDelay, {Mode::Upgrade}},
    {kRepeat, {Mode::Upgrade}}, {kQuiet, {Mode::Upgrade}}, {kForce, {Mode::Upgrade, Mode::DryRun}},
    {kWire, {Mode::DryRun}},    {kCsv, {Mode::History}},   {kSince, {Mode::History}},
    {kMap, {Mode::History}},
};

// Gives the option that selects a mode, for messages. Upgrade has no entry and yields an empty
// string, but it is only called with the first mode of an entry that excludes Upgrade, which is
// DryRun or History.
QString optionName(Mode mode)
{
    for (const ModeOption &m : kModeOptions) {
        if (m.mode == mode)
            return QStringLiteral("--") + m.name;
    }
    return {};
}

// "--repeat" takes an optional count: "--repeat 3" or "--repeat=3" for three units, a bare
// "--repeat" for no limit. The parser knows only options with a value or without, so the bare
// form becomes "--repeat=" here.
QStringList withRepeatValue(const QStringList &arguments)
{
    // Only a run of ASCII digits counts as the count. For example, "--repeat 16 map.map" becomes
    // "--repeat=16 map.map" and "--repeat map.map" becomes "--repeat= map.map", so the map file is
    // not swallowed. "--repeat=3" and the program name pass through unchanged.
    static const QRegularExpression count(QStringLiteral("^[0-9]+$"));
    QStringList out;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != QLatin1String("--repeat")) {
            out.append(arguments[i]);
            continue;
        }
        // The ++i consumes the count so that it is not read again as a positional argument. "0"
        // matches here too and is refused in parseValues.
        if (i + 1 < arguments.size() && count.match(arguments[i + 1]).hasMatch())
            out.append(QStringLiteral("--repeat=") + arguments[++i]);
        else
            out.append(QStringLiteral("--repeat="));
    }
    return out;
}
} // namespace

// Registers every option. The Korean texts are the --help descriptions. --repeat is declared with
// a value name, so the parser insists on a value, which withRepeatValue supplies.
SenderCommandLine::SenderCommandLine()
{
    m_parser.setApplicationDescription(QStringLiteral(
        "TQM5150 수신기에 맵 파일(Intel HEX)을 직렬 포트로 보내고 수신기의 응답으로 성공 여부를 "
        "판정합니다. 업그레이드 콘솔과 같은 순서, 같은 바이트입니다."));
    m_parser.addPositionalArgument(QStringLiteral("MAPFILE"), QStringLiteral("보낼 맵 파일 (*.map)"),
                                   QStringLiteral("MAPFILE"));
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    // --port may appear more than once; parseValues reads all its values and splits each on
    // commas.
    m_parser.addOptions({
        {{QStringLiteral("p"), kPort},
#ifdef Q_OS_WIN
         QStringLiteral("포트: COM1..COM4 (콘솔과 같은 대응) 또는 다른 포트의 이름 (COM7, \\\\.\\COM12). "
                        "기본값 COM1. 여러 번 쓰거나 쉼표로 나열하면 모든 포트에 동시에 보냅니다."),
#else
         QStringLiteral("포트: COM1..COM4 (콘솔과 같은 대응) 또는 장치 경로 (/dev/ttyUSB0, "
                        "/dev/serial/by-id/...). 기본값 COM1. 여러 번 쓰거나 쉼표로 나열하면 모든 포트에 "
                        "동시에 보냅니다."),
#endif
         QStringLiteral("PORT")},
        {{QStringLiteral("w"), kWait},
         QStringLiteral("수신기가 켜져 응답할 때까지 기다리는 시간(초). 기본값 120 (--repeat의 두 번째 "
                        "수신기부터는 이 옵션을 줄 때만 제한이 있습니다)."),
         QStringLiteral("SECONDS")},
        {kJson,
         QStringLiteral("끝에 JSON 요약 하나를 표준 출력에 씁니다 (맵, 포트, 프레임, 바이트, 시간, 수신 "
                        "문자 수, 판정).")},
        {{QStringLiteral("n"), kDryRun},
         QStringLiteral(
             "포트를 열지 않고 아무것도 보내지 않습니다. 보낼 프레임을 한 줄에 하나씩 16진수로, 맵 파일의 "
             "줄 번호와 함께 표준 출력에 씁니다.")},
        {kWire,
         QStringLiteral(
             "--dry-run과 함께: 프레임 목록 대신 시작 바이트 \"y\" 다음에 보낼 바이트를 그대로 파일에 "
             "씁니다."),
         QStringLiteral("FILE")},
        {kCheck,
         QStringLiteral("맵 파일을 확인만 합니다: 문제를 모두 줄 번호와 함께 보이고, 문제가 없으면 0, 있으면 "
                        "3으로 끝납니다.")},
        {kForce, QStringLiteral("확인에서 문제가 나와도 보냅니다 (문제는 경고로 보입니다).")},
        {kListPorts, QStringLiteral("COM1..COM4가 지금 어느 장치인지와 그 출처를 보이고 끝납니다.")},
        {kRepeat,
         QStringLiteral("판정 뒤에 다음 수신기를 기다려 이어서 업그레이드합니다: 포트마다 N대까지. N 없이 "
                        "--repeat만 쓰면 Ctrl+C까지."),
         QStringLiteral("N")},
        {kQuiet,
         QStringLiteral("--repeat와 함께: 두 번째 수신기부터, 선로가 이 시간(초) 동안 조용해야 다음 "
                        "수신기를 기다립니다. 기본값 3."),
         QStringLiteral("SECONDS")},
        {kHistory, QStringLiteral("지금까지의 업그레이드 기록을 표로 보입니다 (최근 것이 마지막).")},
        {kCsv, QStringLiteral("--history와 함께: 모든 기록을 CSV로 표준 출력에 씁니다.")},
        {kSince, QStringLiteral("--history와 함께: 이 날짜(YYYY-MM-DD)부터의 기록만."),
         QStringLiteral("DATE")},
        {kMap, QStringLiteral("--history와 함께: 이 맵 파일의 기록만."), QStringLiteral("FILE")},
    });
    // Tests only: the receiver needs the full 8 s after "y".
    QCommandLineOption startDelay(kStartDelay, QStringLiteral("start delay"), QStringLiteral("ms"));
    // Hidden from --help but still parsed; its value is in milliseconds, not seconds.
    startDelay.setFlags(QCommandLineOption::HiddenFromHelp);
    m_parser.addOption(startDelay);
}

// Clears the previous result so that the object can parse again. Help and version win over the
// mode checks, so "--help --check --history" shows help rather than a conflict.
SenderCommandLine::Action SenderCommandLine::parse(const QStringList &arguments)
{
    m_options = SenderOptions();
    m_error.clear();
#ifdef Q_OS_WIN
    // Windows programs take "/?" for their help.
    if (arguments.mid(1).contains(QStringLiteral("/?")))
        return Action::Help;
#endif
    // Unknown options and missing values are reported in the parser's own words.
    if (!m_parser.parse(withRepeatValue(arguments))) {
        m_error = m_parser.errorText();
        return Action::Error;
    }
    if (m_parser.isSet(QStringLiteral("help")))
        return Action::Help;
    if (m_parser.isSet(QStringLiteral("version")))
        return Action::Version;
    // Modes and conflicts are settled first because parseValues relies on them. The ||
    // short-circuits, so no value is read once a conflict is found.
    if (!parseModeAndConflicts() || !parseValues())
        return Action::Error;
    return Action::Run;
}

bool SenderCommandLine::parseModeAndConflicts()
{
    SenderOptions &o = m_options;
    // Holds the mode option as typed with its dashes, for messages; it stays empty in Upgrade
    // mode.
    QString modeOption;
    for (const ModeOption &m : kModeOptions) {
        if (!m_parser.isSet(m.name))
            continue;
        if (!modeOption.isEmpty()) {
            m_error = QStringLiteral("%1과(와) --%2은(는) 함께 쓸 수 없습니다.").arg(modeOption, m.name);
            return false;
        }
        modeOption = QStringLiteral("--") + m.name;
        o.mode = m.mode;
    }
    // In Upgrade mode the message names the mode the option needs. Otherwise it names the mode
    // option that excludes it, e.g. "--check --port COM2" gives "--port은(는) --check과(와) 함께 쓸 수
    // 없습니다."
    for (const OptionUse &use : kOptionUses) {
        if (!m_parser.isSet(use.name) || use.modes.contains(o.mode))
            continue;
        const QString name = QStringLiteral("--") + use.name;
        if (o.mode == Mode::Upgrade)
            m_error =
                QStringLiteral("%1은(는) %2과(와) 함께만 씁니다.").arg(name, optionName(use.modes.first()));
        else
            m_error = QStringLiteral("%1은(는) %2과(와) 함께 쓸 수 없습니다.").arg(name, modeOption);
        return false;
    }
    // Checked after the table, so "--check --quiet" gets the table's message, and "--quiet 5"
    // alone in Upgrade mode gets this one.
    if (m_parser.isSet(kQuiet) && !m_parser.isSet(kRepeat)) {
        m_error = QStringLiteral("--quiet은(는) --repeat과(와) 함께만 씁니다.");
        return false;
    }

    const QStringList files = m_parser.positionalArguments();
    // These two modes read no map. Any positional argument is refused, and for --history the
    // message points to --map.
    if (o.mode == Mode::ListPorts || o.mode == Mode::History) {
        if (!files.isEmpty()) {
            m_error = QStringLiteral("%1에는 맵 파일이 필요 없습니다.").arg(modeOption);
            if (o.mode == Mode::History)
                m_error += QStringLiteral(" 맵으로 거르려면 --map FILE을 쓰십시오.");
            return false;
        }
        return true;
    }
    // Check, DryRun and Upgrade need exactly one map; none and two have different messages.
    if (files.size() != 1) {
        m_error = files.isEmpty() ? QStringLiteral("맵 파일을 지정하십시오.")
                                  : QStringLiteral("맵 파일은 하나만 지정합니다.");
        return false;
    }
    o.mapFile = QDir::toNativeSeparators(files.first()); // shown as the system writes paths
    return true;
}

bool SenderCommandLine::parseValues()
{
    SenderOptions &o = m_options;
    o.json = m_parser.isSet(kJson);
    o.force = m_parser.isSet(kForce);
    o.csv = m_parser.isSet(kCsv);
    // Stays empty when --wire is not given, because value() of an unset option is empty.
    o.wireFile = QDir::toNativeSeparators(m_parser.value(kWire));
    // The default {COM1} is replaced only when --port is given. "--port COM1,COM2 --port COM7"
    // yields three ports in that order.
    if (m_parser.isSet(kPort)) {
        o.ports.clear();
        for (const QString &value : m_parser.values(kPort)) {
            for (const QString &name : value.split(QLatin1Char(','))) {
                const PortChoice port = tqm::desk::portChoice(name);
                if (port.name.isEmpty()) {
                    m_error = QStringLiteral("--port에 포트가 없습니다.");
                    return false;
                }
                // Duplicates are compared on the name portChoice returns, not on the text typed.
                for (const PortChoice &earlier : std::as_const(o.ports)) {
                    if (earlier.name == port.name) {
                        m_error = QStringLiteral("포트 %1이(가) 두 번 있습니다.").arg(port.name);
                        return false;
                    }
                }
                o.ports.append(port);
            }
        }
    }
    // Whole seconds from 1 to `most`, kept as milliseconds; false (and the message) otherwise.
    const auto seconds = [this](const QString &option, int most, int &ms) {
        if (!m_parser.isSet(option))
            return true;
        bool ok = false;
        const int value = m_parser.value(option).toInt(&ok);
        if (ok && value >= 1 && value <= most) {
            ms = value * 1000;
            return true;
        }
        m_error = QStringLiteral("--%1는 1에서 %2 사이의 초입니다: %3")
                      .arg(option)
                      .arg(most)
                      .arg(m_parser.value(option));
        return false;
    };
    tqm::desk::SessionSettings &s = o.session;
    // A bad --wait stops here, before --quiet is read.
    if (!seconds(kWait, kMaxWaitSeconds, s.firstWaitMs) || !seconds(kQuiet, kMaxQuietSeconds, s.quietMs))
        return false;
    // Under --repeat the wait for the units after the first has no limit unless --wait says so.
    if (m_parser.isSet(kWait))
        s.nextWaitMs = s.firstWaitMs;
    if (m_parser.isSet(kStartDelay)) {
        bool ok = false;
        // Any integer of zero or more is accepted, with no upper bound.
        s.startDelayMs = m_parser.value(kStartDelay).toInt(&ok);
        if (!ok || s.startDelayMs < 0) {
            m_error = QStringLiteral("--%1: %2").arg(kStartDelay, m_parser.value(kStartDelay));
            return false;
        }
    }
    if (m_parser.isSet(kRepeat)) {
        const QString value = m_parser.value(kRepeat);
        bool ok = true;
        // A bare --repeat arrives empty and becomes -1. ok starts true because the empty case
        // skips toInt. "--repeat=0" and counts too big for an int are refused.
        s.repeat = value.isEmpty() ? -1 : value.toInt(&ok);
        if (!ok || s.repeat == 0) {
            m_error = QStringLiteral("--repeat의 대수는 1 이상입니다: %1").arg(value);
            return false;
        }
    }
    if (m_parser.isSet(kSince)) {
        // Qt::ISODate requires a real date, so "2026-13-01" is refused.
        o.since = QDate::fromString(m_parser.value(kSince), Qt::ISODate);
        if (!o.since.isValid()) {
            m_error =
                QStringLiteral("--since는 YYYY-MM-DD 형식의 날짜입니다: %1").arg(m_parser.value(kSince));
            return false;
        }
    }
    // Kept as typed, without native separators, unlike mapFile and wireFile; it is empty when
    // --map is not given.
    o.historyMap = m_parser.value(kMap);
    return true;
}

// The three-argument arg fills %1..%3 with the platform's examples in one pass, so text in a
// replacement is not substituted again.
QString SenderCommandLine::helpText() const
{
    return m_parser.helpText() +
           QStringLiteral(R"(
순서:
  포트를 열고, 수신기의 DOWN LOAD 스위치를 ON으로 하고 전원을 켜라고 알린 뒤, 수신기가 4자보다 많이
  보낼 때까지 기다립니다. 그다음 "y"를 보내고 8초를 센 뒤 프레임을 선로 속도(19200 baud)로 보내고,
  1초 뒤 판정합니다: 포트를 연 뒤 수신기가 보낸 문자가 정확히 77자 또는 78자이면 성공입니다.
  그래서 수신기는 이 프로그램을 시작한 다음에 켜십시오. Ctrl+C는 언제든 바로 멈춥니다.

예:
  tqm5150-send --port COM1 map.map
%1
  tqm5150-send --check map.map
  tqm5150-send --force --port COM2 map.map
%2
  tqm5150-send --dry-run --wire map.bin map.map
  tqm5150-send --list-ports
%3
  tqm5150-send --repeat 16 --port COM1 map.map
  tqm5150-send --history --since 2026-01-01
  tqm5150-send --history --csv > history.csv

종료 코드:
  0    성공 (--check: 문제 없음)
  1    업그레이드 실패: 수신기의 응답이 77자나 78자가 아님 (받은 문자 수를 보임)
  2    잘못된 옵션, 또는 맵 파일을 읽을 수 없음
  3    맵 파일 확인에서 문제가 나옴 (--force 없이 거부, 또는 --check)
  4    포트를 열 수 없음
  5    수신기가 --wait 초 안에 응답하지 않음
  6    전송이 끝나기 전에 연결이 끊김, 또는 수신기나 어댑터가 5초 동안 데이터를 받지 않음
  (포트가 여럿이거나 --repeat이면: 모두 성공일 때 0, 아니면 포트 순서로 첫 실패의 코드)
  130  Ctrl+C 등으로 중단됨
)")
#ifdef Q_OS_WIN
               .arg(QStringLiteral("  tqm5150-send --port COM7 --wait 300 --json map.map > result.json\n"
                                   "  tqm5150-send --port \\\\.\\COM12 map.map"),
                    QStringLiteral("  tqm5150-send --dry-run map.map | more"),
                    QStringLiteral("  tqm5150-send --port COM1,COM2 --port COM7 map.map"));
#else
               .arg(QStringLiteral(
                        "  tqm5150-send --port /dev/ttyUSB0 --wait 300 --json map.map > result.json"),
                    QStringLiteral("  tqm5150-send --dry-run map.map | less"),
                    QStringLiteral("  tqm5150-send --port COM1,COM2 --port /dev/ttyUSB3 map.map"));
#endif
}

} // namespace sender
