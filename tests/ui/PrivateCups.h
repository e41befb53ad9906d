// A CUPS scheduler of the test's own (its own folders and socket, nothing of the system's) with raw queues,
// which pass a document through unchanged to their device, and this process's CUPS client pointed at it.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

namespace kestrelon::test {

class PrivateCups {
public:
    // Empty when the scheduler is running; otherwise why not.
    QString Start();
    ~PrivateCups();
    // Ends the scheduler, as a machine whose print system is down.
    void Stop();

    // An enabled queue that prints on the device; empty when the scheduler lists it, otherwise why not.
    QString AddQueue(const QString& name, const QString& deviceUri);
    // A CUPS command-line tool run against this scheduler; what it printed.
    QString Run(const QString& program, const QStringList& arguments) const;

    QString Server() const { return socket_; }

private:
    QTemporaryDir folder_{"/tmp/kestrelon-cups-XXXXXX"};
    QString socket_;
    QProcess scheduler_;
};

// The device of a queue: a socket on 127.0.0.1 that receives its jobs. (A raw queue writes nothing into a
// file device: with no filter to run, the scheduler never opens the file.)
class SocketDevice {
public:
    // Empty when it listens; otherwise why not.
    QString Listen();
    QString Uri() const;
    // Waits for the first job to have arrived whole.
    bool WaitForJob();
    int Jobs() const { return jobsReceived_; }
    QByteArray Received() const { return received_; }

private:
    QTcpServer server_;
    QByteArray received_;
    int jobsReceived_ = 0;
};

// This process's CUPS client asks the scheduler at the socket, then the one it asked before. The client
// reads CUPS_SERVER once, at its first request, so the variable alone would not reach a process whose
// earlier tests already asked the system's scheduler.
class ScopedCupsServer {
public:
    explicit ScopedCupsServer(const QString& socket);
    ~ScopedCupsServer();
    ScopedCupsServer(const ScopedCupsServer&) = delete;
    ScopedCupsServer& operator=(const ScopedCupsServer&) = delete;

private:
    QString saved_;
    bool hadVariable_ = false;
};

}  // namespace kestrelon::test
