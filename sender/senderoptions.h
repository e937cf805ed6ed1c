#pragma once

#include "receiverprotocol.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace sender
{

struct SenderOptions {
    QString mapFile;
    QString port = QStringLiteral("COM1"); // as given: COM1..COM4 or a device
    int commPort = 1;                      // 1..4 for COMn, 0 for a device used as it is
    int waitSeconds = 120;
    int startDelayMs = tqm::protocol::kStartDelayMs;
    bool json = false;
    bool dryRun = false;
    QString wireFile;
    bool check = false;
    bool force = false;
    bool listPorts = false;
};

// "COM1".."COM4" (any case) gives 1..4; anything else is a device name, 0.
int commPortNumber(const QString &port);

// The command line of tqm5150-send.
class SenderCommandLine
{
  public:
    enum class Action { Run, Help, Version, Error };

    SenderCommandLine();

    // `arguments` includes the program name first, as QCoreApplication::arguments() gives it.
    Action parse(const QStringList &arguments);
    const SenderOptions &options() const { return m_options; }
    // What was wrong, for Action::Error.
    QString error() const { return m_error; }
    // Every option, examples and the exit codes.
    QString helpText() const;

  private:
    QCommandLineParser m_parser;
    SenderOptions m_options;
    QString m_error;
};

} // namespace sender
