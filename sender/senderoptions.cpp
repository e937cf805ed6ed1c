#include "senderoptions.h"

#include <QRegularExpression>

namespace sender
{

namespace
{
const QString kPort = QStringLiteral("port");
const QString kWait = QStringLiteral("wait");
const QString kJson = QStringLiteral("json");
const QString kDryRun = QStringLiteral("dry-run");
const QString kWire = QStringLiteral("wire");
const QString kCheck = QStringLiteral("check");
const QString kForce = QStringLiteral("force");
const QString kListPorts = QStringLiteral("list-ports");
const QString kStartDelay = QStringLiteral("start-delay-ms");
constexpr int kMaxWaitSeconds = 24 * 3600;
} // namespace

int commPortNumber(const QString &port)
{
    static const QRegularExpression com(QStringLiteral("^COM([1-4])$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(port);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

SenderCommandLine::SenderCommandLine()
{
    m_parser.setApplicationDescription(QStringLiteral(
        "TQM5150 수신기에 맵 파일(Intel HEX)을 직렬 포트로 보내고 수신기의 응답으로 성공 여부를 "
        "판정합니다. 업그레이드 콘솔과 같은 순서, 같은 바이트입니다."));
    m_parser.addPositionalArgument(QStringLiteral("MAPFILE"), QStringLiteral("보낼 맵 파일 (*.map)"),
                                   QStringLiteral("MAPFILE"));
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    m_parser.addOptions({
        {{QStringLiteral("p"), kPort},
#ifdef Q_OS_WIN
         QStringLiteral("포트: COM1..COM4 (콘솔과 같은 대응) 또는 다른 포트의 이름 (COM7, \\\\.\\COM12). "
                        "기본값 COM1."),
#else
         QStringLiteral("포트: COM1..COM4 (콘솔과 같은 대응) 또는 장치 경로 (/dev/ttyUSB0, "
                        "/dev/serial/by-id/...). 기본값 COM1."),
#endif
         QStringLiteral("PORT")},
        {{QStringLiteral("w"), kWait},
         QStringLiteral("수신기가 켜져 응답할 때까지 기다리는 시간(초). 기본값 120."),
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
    });
    // Tests only: the receiver needs the full 8 s after "y".
    QCommandLineOption startDelay(kStartDelay, QStringLiteral("start delay"), QStringLiteral("ms"));
    startDelay.setFlags(QCommandLineOption::HiddenFromHelp);
    m_parser.addOption(startDelay);
}

SenderCommandLine::Action SenderCommandLine::parse(const QStringList &arguments)
{
    m_options = SenderOptions();
    if (!m_parser.parse(arguments)) {
        m_error = m_parser.errorText();
        return Action::Error;
    }
    if (m_parser.isSet(QStringLiteral("help")))
        return Action::Help;
    if (m_parser.isSet(QStringLiteral("version")))
        return Action::Version;

    SenderOptions &o = m_options;
    o.json = m_parser.isSet(kJson);
    o.dryRun = m_parser.isSet(kDryRun);
    o.check = m_parser.isSet(kCheck);
    o.force = m_parser.isSet(kForce);
    o.listPorts = m_parser.isSet(kListPorts);
    if (m_parser.isSet(kPort)) {
        o.port = m_parser.value(kPort);
        if (o.port.isEmpty()) {
            m_error = QStringLiteral("--port에 포트가 없습니다.");
            return Action::Error;
        }
    }
    o.commPort = commPortNumber(o.port);
    if (o.commPort > 0)
        o.port = QStringLiteral("COM%1").arg(o.commPort);
    if (m_parser.isSet(kWait)) {
        bool ok = false;
        o.waitSeconds = m_parser.value(kWait).toInt(&ok);
        if (!ok || o.waitSeconds < 1 || o.waitSeconds > kMaxWaitSeconds) {
            m_error = QStringLiteral("--wait는 1에서 %1 사이의 초입니다: %2")
                          .arg(kMaxWaitSeconds)
                          .arg(m_parser.value(kWait));
            return Action::Error;
        }
    }
    if (m_parser.isSet(kStartDelay)) {
        bool ok = false;
        o.startDelayMs = m_parser.value(kStartDelay).toInt(&ok);
        if (!ok || o.startDelayMs < 0) {
            m_error = QStringLiteral("--%1: %2").arg(kStartDelay, m_parser.value(kStartDelay));
            return Action::Error;
        }
    }
    if (m_parser.isSet(kWire)) {
        o.wireFile = m_parser.value(kWire);
        if (!o.dryRun) {
            m_error = QStringLiteral("--wire는 --dry-run과 함께만 씁니다.");
            return Action::Error;
        }
    }

    const QStringList files = m_parser.positionalArguments();
    if (o.listPorts) {
        if (!files.isEmpty()) {
            m_error = QStringLiteral("--list-ports에는 맵 파일이 필요 없습니다.");
            return Action::Error;
        }
        return Action::Run;
    }
    if (files.size() != 1) {
        m_error = files.isEmpty() ? QStringLiteral("맵 파일을 지정하십시오.")
                                  : QStringLiteral("맵 파일은 하나만 지정합니다.");
        return Action::Error;
    }
    o.mapFile = files.first();
    return Action::Run;
}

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

종료 코드:
  0    성공 (--check: 문제 없음)
  1    업그레이드 실패: 수신기의 응답이 77자나 78자가 아님 (받은 문자 수를 보임)
  2    잘못된 옵션, 또는 맵 파일을 읽을 수 없음
  3    맵 파일 확인에서 문제가 나옴 (--force 없이 거부, 또는 --check)
  4    포트를 열 수 없음
  5    수신기가 --wait 초 안에 응답하지 않음
  6    전송이 끝나기 전에 연결이 끊김
  130  Ctrl+C 등으로 중단됨
)")
#ifdef Q_OS_WIN
               .arg(QStringLiteral("  tqm5150-send --port COM7 --wait 300 --json map.map > result.json\n"
                                   "  tqm5150-send --port \\\\.\\COM12 map.map"),
                    QStringLiteral("  tqm5150-send --dry-run map.map | more"));
#else
               .arg(QStringLiteral(
                        "  tqm5150-send --port /dev/ttyUSB0 --wait 300 --json map.map > result.json"),
                    QStringLiteral("  tqm5150-send --dry-run map.map | less"));
#endif
}

} // namespace sender
