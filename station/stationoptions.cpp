// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "station/stationoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace station
{

// Unknown options come back as Error with the parser's text, and the process is not ended. Help
// and version are checked before the count of maps, so "--help a.map b.map" still gives the help.
// `options` is filled only on Run.
StationAction parseStationArguments(const QStringList &arguments, StationOptions &options, QString &message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "TQM5150 수신기 여러 대의 맵을 한 창에서 차례로 업그레이드합니다: 포트마다 타일 하나, "
        "수신기 한 대가 끝나면 다음 수신기를 기다립니다. 모든 시도는 업그레이드 기록에 남습니다."));
    const QCommandLineOption port(
        {QStringLiteral("p"), QStringLiteral("port")},
        QStringLiteral("이 포트를 선택한 채로 엽니다 (여러 번 쓸 수 있음): COM3, /dev/ttyUSB0"),
        QStringLiteral("NAME"));
    const QCommandLineOption start(QStringLiteral("start"),
                                   QStringLiteral("열자마자 선택한 포트로 시작합니다."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("이 도움말"));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("버전"));
    parser.addOptions({port, start, help, version});
    parser.addPositionalArgument(QStringLiteral("MAP"), QStringLiteral("열 맵 파일 (*.map)"),
                                 QStringLiteral("[MAP]"));
    // parse() rather than process(): failure is reported here as text, and the caller decides what
    // to print and which code to return.
    if (!parser.parse(arguments)) {
        message = parser.errorText();
        return StationAction::Error;
    }
    if (parser.isSet(help)) {
        message = parser.helpText() +
                  QStringLiteral("\n예:\n  tqm5150-station --port COM3 --port COM4 --start 지도.map\n\n"
                                 "종료 코드: 0 정상, 2 잘못된 옵션.\n");
        return StationAction::Help;
    }
    if (parser.isSet(version)) {
        // The version is whatever the application set on QCoreApplication before this call. It is
        // empty if nothing was set yet.
        message = QStringLiteral("tqm5150-station %1").arg(QCoreApplication::applicationVersion());
        return StationAction::Version;
    }
    if (parser.positionalArguments().size() > 1) {
        message = QStringLiteral("맵 파일은 하나만 줄 수 있습니다.");
        return StationAction::Error;
    }
    // Repeated --port values stay in the order given. Without a MAP, value(0) gives an empty
    // string.
    options.ports = parser.values(port);
    options.start = parser.isSet(start);
    options.map = parser.positionalArguments().value(0);
    return StationAction::Run;
}

} // namespace station
