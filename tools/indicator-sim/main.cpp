// indicator-sim: sends weighing-indicator packets over a serial device, TCP or UDP, at a fixed rate or
// only when polled, so that tests, benchmarks and demos have an indicator to talk to.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QUdpSocket>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// Cap on bytes held while no full poll command has arrived. Past it, only the last
// poll-command-length bytes are kept, enough to hold the start of a command split across reads.
constexpr qsizetype kMaxPollBuffer = 4096;

// Shown by --help. The "ready", "listening", "connected" and "done" lines it describes are printed
// by Say as each transport opens and when the count is reached.
const char* const kDescription =
    "Weighing indicator simulator.\n"
    "\n"
    "Sends packets made of START, a weight, SUFFIX and END (or the packets of a file) over one transport,\n"
    "either every INTERVAL ms or one packet each time the poll command arrives. Texts take the escapes\n"
    "\\r \\n \\t \\\\ and \\xHH. On stdout it prints one line when it is ready:\n"
    "  ready serial <device> | listening <address>:<port> | connected <host>:<port> | ready udp <host>:<port>\n"
    "and \"done <n>\" after the last of --count packets. Exit status: 0 done or peer left, 2 bad arguments\n"
    "or a transport that cannot be opened.\n"
    "\n"
    "Examples:\n"
    "  indicator-sim --serial /tmp/ptyB --start '\\x02' --weights 0,1250,-40 --suffix kg --end '\\r\\n'\n"
    "  indicator-sim --tcp-server 0 --poll 'R\\r' --weights 1250 --width 8\n"
    "  indicator-sim --udp 127.0.0.1:12000 --file packets.txt --interval 50 --count 100\n"
    "  indicator-sim --tcp-client 127.0.0.1:7777 --weights 1250 --width 8 --end ''   (fixed 8-byte packets)";

// Works on Latin-1 bytes. A backslash must be followed by r, n, t, a backslash, or x with exactly
// two hex digits; anything else, including a trailing lone backslash, gives nullopt. Example:
// "\\x02kg" becomes the three bytes 0x02, 'k', 'g'.
std::optional<QByteArray> Unescape(const QString& text) {
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out.append(in[i]);
            continue;
        }
        // Steps onto the character after the backslash; a backslash at the end has none.
        if (++i >= in.size()) return std::nullopt;
        switch (in[i]) {
            case 'r':
                out.append('\r');
                break;
            case 'n':
                out.append('\n');
                break;
            case 't':
                out.append('\t');
                break;
            case '\\':
                out.append('\\');
                break;
            case 'x': {
                // mid yields fewer than two bytes near the end, so the size check rejects "\\x2".
                // The i += 2 plus the loop's increment moves past both digits.
                const QByteArray hex = in.mid(i + 1, 2);
                bool ok = false;
                const int value = hex.toInt(&ok, 16);
                if (hex.size() != 2 || !ok) return std::nullopt;
                out.append(static_cast<char>(value));
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

std::optional<std::pair<QString, quint16>> HostAndPort(const QString& text) {
    const qsizetype colon = text.lastIndexOf(':');
    if (colon <= 0) return std::nullopt;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port == 0 || port > 65535) return std::nullopt;
    return std::make_pair(text.left(colon), static_cast<quint16>(port));
}

// Flushed at once, since stdout to a pipe is buffered and a reading parent would otherwise wait
// for the line.
void Say(const QString& line) {
    std::fputs(qPrintable(line + "\n"), stdout);
    std::fflush(stdout);
}

// Status 2 is the one the description gives for bad arguments and transports that cannot be
// opened.
[[noreturn]] void Quit(const QString& message) {
    std::fputs(qPrintable("indicator-sim: " + message + "\n"), stderr);
    std::exit(2);
}

// Packets in the order they are sent, cycled.
class PacketSource {
public:
    void SetPackets(QList<QByteArray> packets) { packets_ = std::move(packets); }
    bool Empty() const { return packets_.isEmpty(); }
    // Needs at least one packet; main quits on an empty file, and splitting the weights text
    // always yields at least one entry. With three packets, next_ runs 0, 1, 2, 0.
    QByteArray Next() {
        const QByteArray packet = packets_[next_];
        next_ = (next_ + 1) % packets_.size();
        return packet;
    }

private:
    QList<QByteArray> packets_;
    qsizetype next_ = 0;
};

// One transport, whatever its kind: bytes go out, received bytes come back through onReceived.
class Simulator : public QObject {
public:
    // The interval matters only when there is no poll command; a count of 0 never stops.
    Simulator(PacketSource source, QByteArray pollCommand, int interval, qint64 count)
        : source_(std::move(source)), poll_(std::move(pollCommand)), count_(count) {
        timer_.setInterval(interval);
        connect(&timer_, &QTimer::timeout, this, [this] { SendNext(); });
    }

    // Each read is passed to Received for poll matching; failure to open exits with status 2.
    void OpenSerial(const QString& device, int baud) {
        serial_ = new QSerialPort(this);
        serial_->setPortName(device);
        serial_->setBaudRate(baud);
        if (!serial_->open(QIODevice::ReadWrite)) Quit("cannot open " + device + ": " + serial_->errorString());
        connect(serial_, &QSerialPort::readyRead, this, [this] { Received(serial_->readAll()); });
        Say("ready serial " + device);
        Begin();
    }

    // Every accepted connection becomes a peer whose leaving keeps the program running. serverPort
    // reports the real port when 0 was asked for.
    void OpenTcpServer(const QString& address, quint16 port) {
        server_ = new QTcpServer(this);
        QHostAddress bind;
        if (!bind.setAddress(address)) Quit("not an address: " + address);
        if (!server_->listen(bind, port)) Quit("cannot listen: " + server_->errorString());
        connect(server_, &QTcpServer::newConnection, this, [this] {
            while (server_->hasPendingConnections()) AddPeer(server_->nextPendingConnection(), PeerLeaves::KeepRunning);
        });
        Say(QString("listening %1:%2").arg(address).arg(server_->serverPort()));
        Begin();
    }

    // The peer is added only once connected, and its disconnect ends the program with 0. Begin
    // runs at once: ticks before the connection send nothing and are not counted, because SendNext
    // needs a receiver.
    void OpenTcpClient(const QString& host, quint16 port) {
        auto* socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, [this, socket, host, port] {
            AddPeer(socket, PeerLeaves::Quit);
            Say(QString("connected %1:%2").arg(host).arg(port));
        });
        // The program may not listen yet: try again until it does.
        connect(socket, &QTcpSocket::errorOccurred, this, [socket, host, port] {
            // errorOccurred can also fire on a connected socket; only a failed connect is retried.
            // The socket is the timer's context, so the retry is dropped if the socket is deleted.
            if (socket->state() == QAbstractSocket::ConnectedState) return;
            QTimer::singleShot(250, socket, [socket, host, port] { socket->connectToHost(host, port); });
        });
        socket->connectToHost(host, port);
        Begin();
    }

    void OpenUdp(const QString& host, quint16 port) {
        udp_ = new QUdpSocket(this);
        if (!udpTarget_.setAddress(host)) Quit("not an address: " + host);
        udpPort_ = port;
        // Bound to any free IPv4 port so that datagrams sent back, such as poll commands, are
        // read; each one is read whole and passed to Received.
        if (!udp_->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) Quit("cannot bind: " + udp_->errorString());
        connect(udp_, &QUdpSocket::readyRead, this, [this] {
            while (udp_->hasPendingDatagrams()) {
                QByteArray datagram(udp_->pendingDatagramSize(), '\0');
                udp_->readDatagram(datagram.data(), datagram.size());
                Received(datagram);
            }
        });
        Say(QString("ready udp %1:%2").arg(host).arg(port));
        Begin();
    }

private:
    enum class PeerLeaves { Quit, KeepRunning };

    void Begin() {
        if (poll_.isEmpty()) timer_.start();
    }

    // On disconnect the socket leaves peers_ before deleteLater, so SendNext never writes to it
    // again.
    void AddPeer(QTcpSocket* socket, PeerLeaves leaves) {
        peers_.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Received(socket->readAll()); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, leaves] {
            peers_.removeAll(socket);
            socket->deleteLater();
            if (leaves == PeerLeaves::Quit) QCoreApplication::exit(0);
        });
    }

    // Serial and UDP count once opened; TCP needs at least one connected peer.
    bool HasReceiver() const { return serial_ || udp_ || !peers_.isEmpty(); }

    // Ignored when streaming. Example with poll "R\r": receiving "xR\rR" sends one packet and
    // leaves "R"; a later "\r" completes the second command.
    void Received(const QByteArray& bytes) {
        if (poll_.isEmpty()) return;
        pollBuffer_.append(bytes);
        qsizetype found;
        while ((found = pollBuffer_.indexOf(poll_)) >= 0) {
            pollBuffer_.remove(0, found + poll_.size());
            SendNext();
        }
        if (pollBuffer_.size() > kMaxPollBuffer) pollBuffer_ = pollBuffer_.right(poll_.size());
    }

    // Each open receiver gets the same packet. finished_ stops further ticks and polls after the
    // count is reached.
    void SendNext() {
        if (!HasReceiver() || finished_) return;
        const QByteArray packet = source_.Next();
        if (serial_) serial_->write(packet);
        if (udp_) udp_->writeDatagram(packet, udpTarget_, udpPort_);
        for (QTcpSocket* peer : std::as_const(peers_)) peer->write(packet);
        // Only packets actually sent are counted. Example: with --count 100, Finish runs right
        // after the 100th.
        if (count_ > 0 && ++sent_ >= count_) Finish();
    }

    // Waits up to 2000 ms for serial output and flushes TCP peers, then defers the exit by 300 ms
    // with the event loop still running.
    void Finish() {
        finished_ = true;
        timer_.stop();
        if (serial_) serial_->waitForBytesWritten(2000);
        for (QTcpSocket* peer : std::as_const(peers_)) peer->flush();
        Say(QString("done %1").arg(sent_));
        QTimer::singleShot(300, qApp, [] { QCoreApplication::exit(0); });
    }

    PacketSource source_;
    QByteArray poll_;
    QByteArray pollBuffer_;
    qint64 count_;
    qint64 sent_ = 0;
    bool finished_ = false;
    QTimer timer_;
    QPointer<QSerialPort> serial_;
    QPointer<QTcpServer> server_;
    QPointer<QUdpSocket> udp_;
    QHostAddress udpTarget_;
    quint16 udpPort_ = 0;
    QList<QTcpSocket*> peers_;
};

// Each packet keeps its end text, and trailing bytes without one form the last packet; an empty
// end makes the whole input one packet. Example: "A\r\nB\r\nC" with "\r\n" gives "A\r\n", "B\r\n"
// and "C".
QList<QByteArray> SplitAfter(const QByteArray& bytes, const QByteArray& end) {
    QList<QByteArray> packets;
    if (end.isEmpty()) {
        if (!bytes.isEmpty()) packets.append(bytes);
        return packets;
    }
    qsizetype start = 0;
    qsizetype found;
    while ((found = bytes.indexOf(end, start)) >= 0) {
        packets.append(bytes.mid(start, found + end.size() - start));
        start = found + end.size();
    }
    if (start < bytes.size()) packets.append(bytes.mid(start));
    return packets;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("indicator-sim");

    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    parser.addHelpOption();
    const QCommandLineOption serial("serial", "Write to the serial device or pty at PATH.", "PATH");
    const QCommandLineOption baud("baud", "Baud rate of the serial device (default 9600).", "RATE", "9600");
    const QCommandLineOption tcpServer("tcp-server", "Listen on PORT (0: any free port) and send to every client.",
                                       "PORT");
    const QCommandLineOption listen("listen", "Address the TCP server listens on (default 127.0.0.1).", "ADDRESS",
                                    "127.0.0.1");
    const QCommandLineOption tcpClient("tcp-client",
                                       "Connect to HOST:PORT, retrying until it answers; exits when it "
                                       "closes the connection.",
                                       "HOST:PORT");
    const QCommandLineOption udp("udp", "Send each packet as one datagram to HOST:PORT.", "HOST:PORT");
    const QCommandLineOption start("start", "Text before the weight (default empty).", "TEXT", "");
    const QCommandLineOption weights("weights", "Comma-separated weight texts, sent in turn (default 0).", "LIST", "0");
    const QCommandLineOption width("width", "Right-align each weight in N characters (default 0).", "N", "0");
    const QCommandLineOption suffix("suffix", "Text after the weight, such as kg (default empty).", "TEXT", "");
    const QCommandLineOption end("end", "Text that ends each packet (default \\r\\n).", "TEXT", "\\r\\n");
    const QCommandLineOption file("file", "Send the packets of FILE instead: its bytes cut after each end text.",
                                  "FILE");
    const QCommandLineOption interval("interval", "Milliseconds between packets (default 100; 0: back to back).", "MS",
                                      "100");
    const QCommandLineOption count("count", "Stop after N packets (default 0: never).", "N", "0");
    const QCommandLineOption poll("poll", "Send nothing unasked: one packet each time TEXT arrives.", "TEXT");
    parser.addOptions({serial, baud, tcpServer, listen, tcpClient, udp, start, weights, width, suffix, end, file,
                       interval, count, poll});
    parser.process(app);

    // Each isSet adds 0 or 1, so this counts the chosen transports.
    const int transports = parser.isSet(serial) + parser.isSet(tcpServer) + parser.isSet(tcpClient) + parser.isSet(udp);
    if (transports != 1) Quit("choose exactly one of --serial, --tcp-server, --tcp-client, --udp (see --help)");

    // Quits on a bad escape, naming the option.
    auto text = [&](const QCommandLineOption& option) {
        const std::optional<QByteArray> bytes = Unescape(parser.value(option));
        if (!bytes) Quit("bad escape in --" + option.names().first());
        return *bytes;
    };
    // Quits when the value is not a whole number or is below lowest: 1 for the baud rate, 0 for
    // the other options.
    auto number = [&](const QCommandLineOption& option, qint64 lowest) {
        bool ok = false;
        const qint64 value = parser.value(option).toLongLong(&ok);
        if (!ok || value < lowest) Quit("bad number for --" + option.names().first());
        return value;
    };

    PacketSource source;
    // The same end text cuts the file into packets and closes each packet built from the weights.
    const QByteArray endText = text(end);
    if (parser.isSet(file)) {
        QFile input(parser.value(file));
        if (!input.open(QIODevice::ReadOnly)) Quit("cannot read " + input.fileName());
        source.SetPackets(SplitAfter(input.readAll(), endText));
        if (source.Empty()) Quit(input.fileName() + " is empty");
    } else {
        QList<QByteArray> packets;
        const int fieldWidth = static_cast<int>(number(width, 0));
        // Example: --weights "0, 1250" --width 6 --suffix kg gives "     0kg\r\n" and "
        // 1250kg\r\n". A width of 0, or a weight longer than the width, is left as it is.
        for (const QString& weight : parser.value(weights).split(',')) {
            packets.append(text(start) + weight.trimmed().rightJustified(fieldWidth, ' ').toLatin1() + text(suffix) +
                           endText);
        }
        source.SetPackets(packets);
    }
    const QByteArray pollCommand = parser.isSet(poll) ? text(poll) : QByteArray();
    // An empty command would mean streaming, so "--poll ''" is refused rather than silently
    // ignored.
    if (parser.isSet(poll) && pollCommand.isEmpty()) Quit("--poll needs a command");

    Simulator simulator(source, pollCommand, static_cast<int>(number(interval, 0)), number(count, 0));
    if (parser.isSet(serial)) {
        simulator.OpenSerial(parser.value(serial), static_cast<int>(number(baud, 1)));
    } else if (parser.isSet(tcpServer)) {
        // Port 0 is allowed and asks for any free port.
        const qint64 port = number(tcpServer, 0);
        if (port > 65535) Quit("bad port for --tcp-server");
        simulator.OpenTcpServer(parser.value(listen), static_cast<quint16>(port));
    } else {
        const bool isTcp = parser.isSet(tcpClient);
        // The same HOST:PORT parsing serves both --tcp-client and --udp.
        const auto target = HostAndPort(parser.value(isTcp ? tcpClient : udp));
        if (!target) Quit("expected HOST:PORT");
        if (isTcp) {
            simulator.OpenTcpClient(target->first, target->second);
        } else {
            simulator.OpenUdp(target->first, target->second);
        }
    }
    // Returns the code passed to QCoreApplication::exit: 0 when the count is done or a
    // --tcp-client peer leaves.
    return app.exec();
}
