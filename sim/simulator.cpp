// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sim/simulator.h"

#include "sim/receiver.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <ostream>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tqm::sim
{

namespace
{

using namespace std::chrono_literals;

// While nobody holds the slave side open there is nothing to poll for (the master only reports
// a hang-up), so the simulator looks again at this interval.
constexpr auto kProbeInterval = 20ms;
// A hung-up line comes back as a new pseudo-terminal after this long.
constexpr auto kReplugDelay = 1s;
// With --exit-after-end: time for the console to read the end answer before the line goes away
// (closing the master discards what the console has not read yet).
constexpr auto kLinger = 1s;
// A chatty receiver starts talking this long after its end answer (after the sender's verdict),
// and says its status line at this interval.
constexpr auto kChatterStart = 1500ms;
constexpr auto kChatterInterval = 250ms;
constexpr std::string_view kChatterText = "status: ready\r\n";

int g_signalPipe[2] = {-1, -1};

void onSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    }
    return "signal";
}

std::string systemError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

class PseudoTerminal
{
  public:
    ~PseudoTerminal() { close(); }

    bool open(std::string &error)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_master < 0) {
            error = systemError("posix_openpt");
            return false;
        }
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        char name[128];
        if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
            ::ptsname_r(m_master, name, sizeof name) != 0) {
            error = systemError("pseudo-terminal set-up");
            close();
            return false;
        }
        m_slavePath = name;
        // Raw 8-bit line, no echo: the console must count only what the receiver says.
        termios tio{};
        if (::tcgetattr(m_master, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::cfsetspeed(&tio, B19200);
            ::tcsetattr(m_master, TCSANOW, &tio);
        }
        // Open and close the slave once: until the console opens it, reads on the master now fail
        // with EIO (a slave never opened reads as merely empty).
        const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave >= 0)
            ::close(slave);
        return true;
    }

    void close()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    int master() const { return m_master; }
    const std::string &slavePath() const { return m_slavePath; }

  private:
    int m_master = -1;
    std::string m_slavePath;
};

bool pointLink(const std::string &link, const std::string &target, std::string &error)
{
    struct stat st {
    };
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = "refusing to replace " + link + ": it exists and is not a symbolic link";
        return false;
    }
    // A new link renamed over the old one: the path never goes missing while it is re-pointed.
    const std::string temporary = link + ".new." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) {
        error = systemError("cannot create the link " + link);
        return false;
    }
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        error = systemError("cannot create the link " + link);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void removeLink(const std::string &link, const std::string &target)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    // Leave a link that someone else has re-pointed meanwhile.
    if (n > 0 && std::string(buffer, std::size_t(n)) == target)
        ::unlink(link.c_str());
}

bool writeFileAtomically(const std::string &path, const std::string &content, std::string &error)
{
    const std::string temporary = path + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(content.data(), std::streamsize(content.size()));
        file.close();
        if (!file) {
            error = "cannot write " + path;
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = systemError("cannot write " + path);
        return false;
    }
    return true;
}

bool installSignalHandlers(std::string &error)
{
    if (::pipe2(g_signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = systemError("pipe");
        return false;
    }
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

class Simulation
{
  public:
    Simulation(const Options &options, std::ostream &out, std::ostream &err)
        : m_options(options), m_out(out), m_err(err), m_start(Clock::now()),
          m_receiver(std::make_unique<Receiver>(receiverConfig(options, 1), m_start))
    {
    }

    int run();

  private:
    static bool listed(const std::vector<std::uint64_t> &list, std::uint64_t unit)
    {
        return std::find(list.begin(), list.end(), unit) != list.end();
    }
    // Receiver `unit` (from 1) of a row: one that fails or is pulled where the options say so.
    static ReceiverConfig receiverConfig(const Options &o, std::uint64_t unit)
    {
        ReceiverConfig config;
        config.bootDelaySeconds = o.bootDelaySeconds;
        config.total = listed(o.failing, unit) ? o.failTotal : o.total;
        config.silent = o.silent;
        config.flood = o.flood;
        config.unplugAfter = o.pulled.empty() || listed(o.pulled, unit) ? o.unplugAfter : 0;
        return config;
    }

    void log(const std::string &line)
    {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "[%8.3f s] ",
                      std::chrono::duration<double>(Clock::now() - m_start).count());
        m_out << stamp << line << std::endl;
    }

    bool plugIn(std::string &error);
    void readLine(TimePoint now);
    void probeLine(TimePoint now);
    void writeLine(TimePoint now);
    void lineClosed(TimePoint now);
    void logChanges();
    bool inARow() const
    {
        return m_options.receivers > 1 || m_options.chatty > 0 || !m_options.pulled.empty();
    }
    void nextReceiver(TimePoint now);
    void chatter(TimePoint now);
    void powerOff(TimePoint now);
    // The receiver's line in the report's list, as it stands at the report's time.
    ReceiverSummary summaryOf(const Report &report) const;
    void powerOnNext(TimePoint now);
    std::string imagePath(std::uint64_t unit) const;
    bool writeImage(const Receiver &receiver, const std::string &path, std::string &error) const;
    int finish();

    const Options &m_options;
    std::ostream &m_out;
    std::ostream &m_err;
    TimePoint m_start;
    std::unique_ptr<Receiver> m_receiver; // none while one receiver is off and the next not yet on
    PseudoTerminal m_pty;
    bool m_connected = false;
    std::optional<TimePoint> m_replugAt;
    std::optional<TimePoint> m_lingerUntil;

    Receiver::Mode m_loggedMode = Receiver::Mode::Off;
    std::size_t m_loggedDownloads = 0;
    std::uint64_t m_loggedEndAnswers = 0;

    // Receivers in a row.
    std::uint64_t m_unit = 1;
    std::optional<TimePoint> m_offAt;    // the current receiver powers off
    std::optional<TimePoint> m_chatFrom; // the chatty receiver's next status line
    std::optional<TimePoint> m_nextOnAt; // the next receiver powers on
    std::uint64_t m_chatter = 0;
    std::vector<ReceiverSummary> m_receivers; // those powered off
    Report m_lastReport;                      // of the last one powered off
    int m_imageStatus = 0;
};

bool Simulation::plugIn(std::string &error)
{
    return m_pty.open(error) && pointLink(m_options.link, m_pty.slavePath(), error);
}

void Simulation::lineClosed(TimePoint now)
{
    m_connected = false;
    if (m_receiver)
        m_receiver->portClosed(now);
    log("port closed by the console");
}

void Simulation::readLine(TimePoint now)
{
    std::uint8_t buffer[4096];
    while (m_pty.master() >= 0 && !(m_receiver && m_receiver->hangUpRequested())) {
        const ssize_t n = ::read(m_pty.master(), buffer, sizeof buffer);
        if (n > 0) {
            if (m_receiver) // nobody there to hear it between receivers
                m_receiver->receive(buffer, std::size_t(n), now);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        lineClosed(now); // EIO: the console let go of the port
        return;
    }
}

void Simulation::probeLine(TimePoint now)
{
    std::uint8_t buffer[4096];
    const ssize_t n = ::read(m_pty.master(), buffer, sizeof buffer);
    if (n < 0 && errno != EAGAIN)
        return; // still nobody on the other side
    m_connected = true;
    if (m_receiver)
        m_receiver->portOpened(now);
    log("port opened by the console");
    if (n > 0) {
        if (m_receiver)
            m_receiver->receive(buffer, std::size_t(n), now);
        readLine(now);
    }
}

void Simulation::writeLine(TimePoint now)
{
    while (m_connected && m_receiver) {
        const std::string_view pending = m_receiver->pendingOutput();
        if (pending.empty())
            return;
        const ssize_t n = ::write(m_pty.master(), pending.data(), pending.size());
        if (n > 0) {
            m_receiver->outputWritten(std::size_t(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return; // the console is not reading: wait for POLLOUT
        lineClosed(now);
    }
}

void Simulation::logChanges()
{
    if (!m_receiver)
        return;
    if (m_loggedMode == Receiver::Mode::Off && m_receiver->mode() != Receiver::Mode::Off)
        log(m_options.silent
                ? "powered on (silent)"
                : "powered on: start-up text, " + std::to_string(kStartUpText.size()) + " characters" +
                      (m_options.flood ? " and a flood of " + std::to_string(m_options.flood) : ""));
    m_loggedMode = m_receiver->mode();
    if (m_receiver->downloads().size() > m_loggedDownloads) {
        m_loggedDownloads = m_receiver->downloads().size();
        log("\"y\": download mode");
    }
    if (m_receiver->endAnswers() > m_loggedEndAnswers) {
        m_loggedEndAnswers = m_receiver->endAnswers();
        const DownloadStats &d = m_receiver->downloads().back();
        log("end of download: " + std::to_string(d.frames) + " frames, " + std::to_string(d.badFrames) +
            " bad; end answer queued, " +
            std::to_string(m_receiver->charactersSent() + m_receiver->unsentCharacters()) +
            " characters since power-on");
    }
}

int Simulation::run()
{
    std::string error;
    if (!installSignalHandlers(error) || !plugIn(error)) {
        m_err << "tqm5150-sim: " << error << std::endl;
        return 1;
    }
    log("link " + m_options.link + " -> " + m_pty.slavePath() + "; waiting for the console to open the port");

    for (;;) {
        TimePoint now = Clock::now();
        if (m_receiver)
            m_receiver->advance(now);
        logChanges();
        if (m_receiver && m_receiver->hangUpRequested()) {
            m_pty.close();
            m_connected = false;
            m_receiver->lineHungUp(now);
            m_replugAt = now + kReplugDelay;
            log("line hung up after " + std::to_string(m_options.unplugAfter) + " frames");
            // A pulled receiver is taken away: off now, the next one after the pause.
            if (listed(m_options.pulled, m_unit))
                m_offAt = now;
        }
        if (m_replugAt && now >= *m_replugAt) {
            m_replugAt.reset();
            if (!plugIn(error)) {
                m_err << "tqm5150-sim: " << error << std::endl;
                finish();
                return 1;
            }
            log("plugged in again: " + m_options.link + " -> " + m_pty.slavePath());
        }
        writeLine(now);
        // After the write: the answer that has just gone out sets the power-off time in this round,
        // so the wait below has a deadline even when the sender makes no sound afterwards.
        if (inARow())
            nextReceiver(now);

        const bool lastReceiverDone =
            m_unit >= m_options.receivers &&
            (m_receiver ? m_receiver->endAnswers() > 0 && m_receiver->unsentCharacters() == 0
                        : !m_receivers.empty());
        if (m_options.exitAfterEnd && lastReceiverDone) {
            if (!m_lingerUntil)
                m_lingerUntil = now + kLinger;
            if (!m_connected || now >= *m_lingerUntil)
                return finish();
        }

        std::optional<TimePoint> wake = m_receiver ? m_receiver->nextDeadline() : std::nullopt;
        auto sooner = [&wake](TimePoint t) { wake = wake ? std::min(*wake, t) : t; };
        for (const auto &at : {m_offAt, m_chatFrom, m_nextOnAt}) {
            if (at)
                sooner(*at);
        }
        if (m_replugAt)
            sooner(*m_replugAt);
        if (m_lingerUntil)
            sooner(*m_lingerUntil);
        if (m_pty.master() >= 0 && !m_connected)
            sooner(now + kProbeInterval);
        int timeout = -1;
        if (wake)
            timeout = int(std::clamp<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count(), 0, 60000));

        pollfd fds[2] = {{g_signalPipe[0], POLLIN, 0}, {-1, 0, 0}};
        if (m_connected) {
            fds[1].fd = m_pty.master();
            fds[1].events =
                short(POLLIN | (!m_receiver || m_receiver->pendingOutput().empty() ? 0 : POLLOUT));
        }
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR) {
            m_err << "tqm5150-sim: " << systemError("poll") << std::endl;
            return 1;
        }
        if (fds[0].revents & POLLIN) {
            char signal = 0;
            [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &signal, 1);
            log(std::string(signalName(signal)) + ": exiting");
            return finish();
        }
        now = Clock::now();
        if (m_pty.master() < 0)
            continue;
        if (m_connected) {
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
                readLine(now);
        } else {
            probeLine(now);
        }
    }
}

void Simulation::nextReceiver(TimePoint now)
{
    if (m_receiver && !m_offAt && m_receiver->endAnswers() > 0 && m_receiver->unsentCharacters() == 0) {
        // Answered: it powers off once the sender has had time to read the answer; a chatty one
        // talks first.
        if (m_unit == m_options.chatty) {
            m_chatFrom = now + kChatterStart;
            m_offAt = *m_chatFrom + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(m_options.chatterSeconds));
            log("receiver " + std::to_string(m_unit) + " keeps talking");
        } else {
            m_offAt = now + kLinger;
        }
    }
    chatter(now);
    if (m_offAt && now >= *m_offAt)
        powerOff(now);
    if (m_nextOnAt && now >= *m_nextOnAt)
        powerOnNext(now);
}

ReceiverSummary Simulation::summaryOf(const Report &report) const
{
    ReceiverSummary s;
    s.powerOnSeconds = report.powerOnSeconds;
    s.powerOffSeconds = report.runSeconds;
    s.charsSent = report.sent.total();
    s.frames = report.frames;
    s.badFrames = report.badFrames;
    s.endAnswers = report.endAnswers;
    s.downloads = report.downloads.size();
    s.chatter = m_chatter;
    s.imageBytes = report.imageBytes;
    return s;
}

void Simulation::chatter(TimePoint now)
{
    if (!m_chatFrom || now < *m_chatFrom || (m_offAt && now >= *m_offAt))
        return;
    // Straight onto the line, as a receiver talks whether anyone listens or not.
    if (m_connected && ::write(m_pty.master(), kChatterText.data(), kChatterText.size()) > 0)
        m_chatter += kChatterText.size();
    m_chatFrom = now + kChatterInterval;
}

void Simulation::powerOff(TimePoint now)
{
    m_offAt.reset();
    m_chatFrom.reset();
    Report report;
    m_receiver->fillReport(report, now);
    m_receivers.push_back(summaryOf(report));
    m_lastReport = report;
    m_chatter = 0;
    std::string error;
    if (!m_options.imagePath.empty() && !writeImage(*m_receiver, imagePath(m_unit), error)) {
        m_err << "tqm5150-sim: " << error << std::endl;
        m_imageStatus = 1;
    }
    m_receiver.reset();
    log("receiver " + std::to_string(m_unit) + " powered off");
    if (m_unit < m_options.receivers)
        m_nextOnAt = now + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(m_options.betweenSeconds));
}

void Simulation::powerOnNext(TimePoint now)
{
    m_nextOnAt.reset();
    ++m_unit;
    m_receiver = std::make_unique<Receiver>(receiverConfig(m_options, m_unit), m_start);
    m_loggedMode = Receiver::Mode::Off;
    m_loggedDownloads = 0;
    m_loggedEndAnswers = 0;
    // Its boot delay counts from now when the sender has the port open already.
    if (m_connected)
        m_receiver->portOpened(now);
    log("receiver " + std::to_string(m_unit) + " switched on");
}

std::string Simulation::imagePath(std::uint64_t unit) const
{
    return m_options.receivers > 1 ? m_options.imagePath + "." + std::to_string(unit) : m_options.imagePath;
}

bool Simulation::writeImage(const Receiver &receiver, const std::string &path, std::string &error) const
{
    const MemoryImage &image = receiver.image();
    std::string content;
    if (m_options.imageFormat == ImageFormat::Hex) {
        content = image.intelHex();
    } else {
        const std::vector<std::uint8_t> bytes = image.flat();
        content.assign(bytes.begin(), bytes.end());
    }
    return writeFileAtomically(path, content, error);
}

int Simulation::finish()
{
    const TimePoint now = Clock::now();
    Report report = m_lastReport;
    if (m_receiver)
        m_receiver->fillReport(report, now);
    report.runSeconds = std::chrono::duration<double>(now - m_start).count();
    report.link = m_options.link;
    report.pty = m_pty.slavePath();
    report.imagePath = m_options.imagePath;
    report.imageFormat = m_options.imageFormat == ImageFormat::Hex ? "hex" : "bin";
    if (inARow()) {
        report.receivers = m_receivers;
        if (m_receiver)
            report.receivers.push_back(summaryOf(report));
    }

    int status = m_imageStatus;
    std::string error;
    if (!m_options.imagePath.empty() && m_receiver && !writeImage(*m_receiver, imagePath(m_unit), error)) {
        m_err << "tqm5150-sim: " << error << std::endl;
        status = 1;
    }
    if (!m_options.reportPath.empty() &&
        !writeFileAtomically(m_options.reportPath, reportJson(report), error)) {
        m_err << "tqm5150-sim: " << error << std::endl;
        status = 1;
    }
    m_out << formatSummary(report) << std::flush;
    removeLink(m_options.link, m_pty.slavePath());
    m_pty.close();
    return status;
}

} // namespace

int runSimulator(const Options &options, std::ostream &out, std::ostream &err)
{
    Simulation simulation(options, out, err);
    return simulation.run();
}

} // namespace tqm::sim
