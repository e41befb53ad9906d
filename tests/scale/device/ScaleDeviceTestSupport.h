// Helpers of the scale module tests: scale rows written straight into the database, a window that records
// the relayed messages, stand-ins for the page's gauge and log, and the indicator's end of a link.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariant>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/MessageWindow.h"
#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "platform/io/SerialPorts.h"
#include "scale/device/DMScaleAP.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "schema/SchemaNames.h"
#include "support/DatabaseTestSupport.h"
#include "support/SerialTestSupport.h"
#include "support/TestSupport.h"

namespace kestrelon::test {

using namespace std::chrono_literals;

inline QString ScaleDatabasePath() {
    return AppDocumentsFolder() + "/scale-settings.sqlite";
}

inline QString ToolPath(const QString& tool) {
    return QStringLiteral(KESTRELON_TOOLS_DIR) + "/" + tool + "/" + tool;
}

using Columns = std::map<QString, QVariant>;

// Every message of every alert window, oldest first.
inline QStringList AlertTexts(const platform::AlertWindowManager& alerts) {
    QStringList texts;
    for (int i = 0; i < alerts.Count(); ++i) {
        for (const platform::AlertMessage& message : alerts.Items(i)->Messages()) texts << message.Text;
    }
    return texts;
}

// Writes through a connection of its own, as another program would; the module sees it when it opens.
class ScaleDatabase {
public:
    ScaleDatabase() : connection_(OpenDatabase(ScaleDatabasePath())) {}

    // Column names come from the tests themselves; every value is bound.
    void Update(const QString& table, const QString& scale, const Columns& columns) {
        QStringList assignments;
        for (const auto& [column, value] : columns) assignments << column + " = :" + column;
        platform::Query query(connection_.get());
        query.SetSQL("UPDATE " + table + " SET " + assignments.join(", ") + " WHERE name = :scale_name");
        for (const auto& [column, value] : columns) query.SetParamValue(column, value);
        query.SetParamValue("scale_name", scale);
        query.ExecSQL();
    }

    void AddCondition(const QString& scale, const QString& description, const QString& text) {
        platform::Query query(connection_.get());
        query.SetSQL(
            "INSERT INTO scale_condition (name, description, msg, condition_str, pos, enabled, severity) "
            "VALUES (:name, :description, :description, :text, 0, 1, 0)");
        query.SetParamValue("name", scale);
        query.SetParamValue("description", description);
        query.SetParamValue("text", text);
        query.ExecSQL();
    }

    // Renames a scale in every table.
    void Rename(const QString& scale, const QString& newName) {
        Update(schema::scale_general::Table, scale, {{schema::scale_general::name, newName}});
        for (const char* table : schema::ScaleDetailTables)
            Update(table, scale, {{schema::scale_general::name, newName}});
    }

private:
    std::unique_ptr<platform::Connection> connection_;
};

// A new scale with its default rows, stored as the settings editor's New stores it.
inline QString CreateScale() {
    TDMScale scale(nullptr, nullptr, nullptr);
    TDMScaleSettings& settings = *scale.GetScaleSettings();
    scale.ScaleNew->Execute();
    scale.ScaleSave->Execute();
    return settings.GetScaleName();
}

// Stands in for the page's window: records every message relayed to it.
class MessageRecorder {
public:
    struct Entry {
        unsigned msg;
        qint64 at;  // milliseconds since the recorder was made
        QString weightText;
        qint32 weightStatus;
    };

    explicit MessageRecorder(const TDMScale* scale = nullptr) : scale_(scale) {
        clock_.start();
        window_.SetOnMessage([this](platform::Message& message) {
            entries_.push_back({message.Msg, clock_.elapsed(), scale_ ? scale_->WeightText : QString(),
                                scale_ ? scale_->WeightStatus : 0});
        });
    }

    platform::WindowHandle Handle() const { return window_.Handle(); }
    const std::vector<Entry>& Entries() const { return entries_; }
    std::vector<Entry> Of(unsigned msg) const {
        std::vector<Entry> found;
        for (const Entry& entry : entries_)
            if (entry.msg == msg) found.push_back(entry);
        return found;
    }
    int Count(unsigned msg) const { return static_cast<int>(Of(msg).size()); }
    void Clear() { entries_.clear(); }
    qint64 Now() const { return clock_.elapsed(); }

private:
    const TDMScale* scale_;
    QElapsedTimer clock_;
    platform::MessageWindow window_;
    std::vector<Entry> entries_;
};

// The digital read-out of a page, as far as the module drives it.
class FakeDigitalGauge : public DigitalWeightGaugeScale {
public:
    void SetStyleName(const QString& styleName) override { StyleName = styleName; }
    void SetShowBackground(bool show) override { Background = show; }
    bool ShowBackground() const override { return Background; }
    void SetValue(const QString& text) override { Values.push_back(text); }
    void SetDigitCount(int digits) override { DigitCount = digits; }
    void SetDisplayMode(int mode) override { DisplayMode = mode; }
    void SetSegmentColorOn(platform::WindowsColor colour) override { ColorOn = colour; }
    void SetSegmentColorOff(platform::WindowsColor colour) override { ColorOff = colour; }
    void ResetSegmentColors() override { ColorOn = ColorOff = kDefault; }
    void SetControlColor(platform::WindowsColor colour) override { ControlColor = colour; }
    void SetControlTransparent(bool transparent) override { Transparent = transparent; }

    QString Value() const { return Values.empty() ? QString() : Values.back(); }

    static constexpr platform::WindowsColor kDefault = -1;
    std::vector<QString> Values;
    QString StyleName;
    bool Background = false;
    int DigitCount = -1;
    int DisplayMode = -1;
    platform::WindowsColor ColorOn = 0, ColorOff = 0, ControlColor = 0;
    bool Transparent = false;
};

class FakeCircularGauge : public QuantitativeWeightGaugeScale {
public:
    void SetStyleName(const QString& styleName) override { StyleName = styleName; }
    void SetShowBackground(bool show) override { Background = show; }
    bool ShowBackground() const override { return Background; }
    void SetValue(float value) override { Value = value; }
    int CaptionCount() const override { return static_cast<int>(Captions.size()); }
    void SetCaptionText(int index, const QString& text) override { Captions[index] = text; }

    QString StyleName;
    bool Background = false;
    float Value = -1;
    std::vector<QString> Captions{QStringLiteral("caption")};
};

class FakeListBox : public RawDataListBox {
public:
    int Height() const override { return HeightPixels; }
    void Clear() override { ItemList.clear(); }
    int ItemHeight() const override { return 13; }
    int ItemCount() const override { return static_cast<int>(ItemList.size()); }
    QStringList Items() const override { return ItemList; }
    void AddItem(const QString& item) override { ItemList << item; }

    int HeightPixels = 13 * 1000;
    QStringList ItemList;
};

class FakeMemo : public RawDataMemo {
public:
    int Height() const override { return HeightPixels; }
    void Clear() override { Content.clear(); }
    int Tag() const override { return 13; }
    int LineCount() const override {
        if (Content.isEmpty()) return 0;
        return static_cast<int>(Content.count('\n')) + (Content.endsWith('\n') ? 0 : 1);
    }
    QString Text() const override { return Content; }
    void SetText(const QString& text) override { Content = text; }

    int HeightPixels = 180;
    QString Content;
};

// The indicator's end of a link, whatever the transport: what it was sent, and a way to send packets.
class IndicatorEnd {
public:
    virtual ~IndicatorEnd() = default;
    virtual void Write(const QByteArray& bytes) = 0;
    QByteArray Received() const { return received_; }
    void ClearReceived() { received_.clear(); }

    // Pumps events until the command has arrived (and takes it out); false when it did not come in time.
    bool WaitForCommand(const QByteArray& command, std::chrono::milliseconds timeout) {
        const bool arrived = WaitUntil([&] { return received_.contains(command); }, timeout);
        if (arrived) received_.remove(0, received_.indexOf(command) + command.size());
        return arrived;
    }

protected:
    QByteArray received_;
};

// The other side of a pty pair whose first end is COMn.
class SerialIndicator : public IndicatorEnd {
public:
    SerialIndicator(int portNumber, const QString& name) : pair_(TestHome(), name + "A", name + "B") {
        LinkPort(portNumber, pair_.LinkA());
        port_.setPortName(pair_.LinkB());
        if (!port_.open(QIODevice::ReadWrite)) throw std::runtime_error("cannot open the indicator end");
        QObject::connect(&port_, &QSerialPort::readyRead, [this] { received_ += port_.readAll(); });
    }

    void Write(const QByteArray& bytes) override {
        port_.write(bytes);
        port_.waitForBytesWritten(1000);
    }
    QString Device() const { return pair_.LinkA(); }

private:
    PtyPair pair_;
    QSerialPort port_;
};

// An indicator that listens on 127.0.0.1 for the scale module to connect as a client.
class TcpIndicator : public IndicatorEnd {
public:
    TcpIndicator() {
        if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("cannot listen");
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            peer_ = server_.nextPendingConnection();
            QObject::connect(peer_, &QTcpSocket::readyRead, [this] { received_ += peer_->readAll(); });
        });
    }

    quint16 Port() const { return server_.serverPort(); }
    bool WaitForPeer() {
        return WaitUntil([&] { return peer_ != nullptr; });
    }
    void Write(const QByteArray& bytes) override {
        peer_->write(bytes);
        peer_->flush();
    }
    void CloseConnection() { peer_->disconnectFromHost(); }

private:
    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
};

// A child process whose standard output is collected line by line as it comes.
class Tool {
public:
    explicit Tool(const QString& tool, const QStringList& arguments) {
        process_.setWorkingDirectory(TestHome());
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            buffer_ += process_.readAllStandardOutput();
            qsizetype end;
            while ((end = buffer_.indexOf('\n')) >= 0) {
                lines_ << QString::fromUtf8(buffer_.left(end));
                buffer_.remove(0, end + 1);
            }
        });
        process_.start(ToolPath(tool), arguments);
        if (!process_.waitForStarted(5000)) throw std::runtime_error("the tool did not start");
    }
    ~Tool() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }

    // Pumps events until a line that starts with the text has come; returns it, or nothing.
    std::optional<QString> WaitForLine(const QString& start, std::chrono::milliseconds timeout = 10s) {
        std::optional<QString> found;
        WaitUntil(
            [&] {
                for (const QString& line : lines_)
                    if (line.startsWith(start)) found = line;
                return found.has_value();
            },
            timeout);
        return found;
    }
    bool WaitForExit(std::chrono::milliseconds timeout = 15s) {
        return WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeout);
    }

    QProcess& Process() { return process_; }
    const QStringList& Lines() const { return lines_; }
    QString Errors() { return QString::fromUtf8(process_.readAllStandardError()); }

private:
    QProcess process_;
    QByteArray buffer_;
    QStringList lines_;
};

// Each test runs in its own home with one stored scale; the module is made once the rows are set.
class ScaleModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir::setCurrent(TestHome());
        scaleName = CreateScale();
        ASSERT_FALSE(scaleName.isEmpty());
    }

    void TearDown() override { scale.reset(); }

    TDMScale& MakeModule(WeightGaugeScale* gauge = nullptr, RawDataLogControl* log = nullptr) {
        scale = std::make_unique<TDMScale>(nullptr, gauge, log);
        recorder = std::make_unique<MessageRecorder>(scale.get());
        scale->NotifyWindow = recorder->Handle();
        return *scale;
    }

    TDMScale& Connect(WeightGaugeScale* gauge = nullptr, RawDataLogControl* log = nullptr) {
        MakeModule(gauge, log);
        scale->EnableDataSources();
        scale->PortConnect->Execute();
        return *scale;
    }

    void SetPort(const Columns& columns) { ScaleDatabase().Update(schema::scale_port::Table, scaleName, columns); }
    void SetPacket(const Columns& columns) {
        ScaleDatabase().Update(schema::scale_data_packet::Table, scaleName, columns);
    }
    void AddCondition(const QString& description, const QString& text) {
        ScaleDatabase().AddCondition(scaleName, description, text);
    }

    QString scaleName;
    // The page's widgets: they outlive the module, as on a page.
    FakeDigitalGauge gauge;
    FakeCircularGauge circular;
    FakeListBox log;
    FakeMemo memo;
    std::unique_ptr<TDMScale> scale;
    std::unique_ptr<MessageRecorder> recorder;
};

}  // namespace kestrelon::test
