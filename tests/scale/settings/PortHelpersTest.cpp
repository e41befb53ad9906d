/*
 * Tests the serial port helpers on pseudo-terminals linked as COM ports under the test home.
 * PortNumberFromName parses a port name. EnumerateSerialPorts replaces a list and returns its
 * size, and SerialPortListText joins the names with commas. TDMScaleSettings fills
 * FDMemTablePortNames with "Not connected" followed by the ports. LockHolder holds a port the way
 * another process would, so the tests can compare including and excluding ports in use.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>

#include "ScaleSettingsTestSupport.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "scale/settings/PortHelpers.h"
#include "support/TestSupport.h"

namespace kestrelon {
namespace {

using test::LinkPort;
using test::LockHolder;
using test::PtyPair;
using test::TestHome;

class PortHelpers : public test::ScaleSettingsTest {};

// Two pty pairs whose first ends are COM1 and COM3.
class TwoPorts : public PortHelpers {
protected:
    // COM2 is left out, so listing in port order skips the gap.
    void SetUp() override {
        PortHelpers::SetUp();
        com1_ = std::make_unique<PtyPair>(TestHome(), "pty1", "peer1");
        com3_ = std::make_unique<PtyPair>(TestHome(), "pty3", "peer3");
        LinkPort(1, com1_->LinkA());
        LinkPort(3, com3_->LinkA());
    }

    std::unique_ptr<PtyPair> com1_;
    std::unique_ptr<PtyPair> com3_;
};

std::vector<SerialPortEntry> Enumerate(PortsInUse inUse) {
    // The list starts with a stale entry, so the checks prove that enumeration replaces the list
    // instead of appending to it.
    std::vector<SerialPortEntry> ports{{"stale", 99}};
    const int count = EnumerateSerialPorts(ports, inUse);
    EXPECT_EQ(count, static_cast<int>(ports.size()));
    return ports;
}

TEST(PortNumberFromName, TakesTheNumberFromTheFirstDigitToTheEnd) {
    // The digits must run to the end of the name, so "COM3x" gives 0. A number too large to parse
    // also gives 0, while leading zeros are accepted.
    const std::pair<QString, int> cases[] = {
        {"COM12", 12}, {"COM3", 3}, {"COM 7", 7}, {"Not connected", 0}, {"", 0},
        {"COM3x", 0},  {"COM", 0},  {"7", 7},     {"COM007", 7},        {"COM99999999999", 0},
    };
    for (const auto& [name, number] : cases) EXPECT_EQ(PortNumberFromName(name), number) << name.toStdString();
}

TEST_F(PortHelpers, NoPortPresentGivesAnEmptyListAndOnlyNotConnected) {
    EXPECT_TRUE(Enumerate(PortsInUse::Include).empty());
    EXPECT_TRUE(Enumerate(PortsInUse::Exclude).empty());
    EXPECT_EQ(SerialPortListText(PortsInUse::Include), "");

    TDMScaleSettings settings;
    // Even with no ports, the list keeps its single "Not connected" row with ID 0.
    ASSERT_EQ(settings.FDMemTablePortNames.RecordCount(), 1);
    EXPECT_EQ(settings.FDMemTablePortNames.FieldByName("ID").AsInteger(), 0);
    EXPECT_EQ(settings.FDMemTablePortNames.FieldByName("Description").AsString(), "Not connected");
}

TEST_F(TwoPorts, LinkedPtysAreListedInPortOrder) {
    const std::vector<SerialPortEntry> expected{{"COM1", 1}, {"COM3", 3}};
    EXPECT_EQ(Enumerate(PortsInUse::Include), expected);
    EXPECT_EQ(Enumerate(PortsInUse::Exclude), expected);
    EXPECT_EQ(SerialPortListText(PortsInUse::Include), "COM1,COM3");
}

TEST_F(TwoPorts, PortHeldByAnotherProcessIsListedOnlyWithPortsInUse) {
    LockHolder holder(com3_->LinkA());
    EXPECT_EQ(Enumerate(PortsInUse::Include), (std::vector<SerialPortEntry>{{"COM1", 1}, {"COM3", 3}}));
    EXPECT_EQ(Enumerate(PortsInUse::Exclude), (std::vector<SerialPortEntry>{{"COM1", 1}}));
    EXPECT_EQ(SerialPortListText(PortsInUse::Include), "COM1,COM3");
    EXPECT_EQ(SerialPortListText(PortsInUse::Exclude), "COM1");
}

// The constructor fills the list once and FillPortNames fills it again; the result is three rows
// with the current record on the first, and it includes COM3 although it is locked.
TEST_F(TwoPorts, PortNamesListHoldsInUsePortsAndStaysTheSameWhenFilledAgain) {
    LockHolder holder(com3_->LinkA());
    TDMScaleSettings settings;
    settings.FillPortNames();
    platform::MemTable& names = settings.FDMemTablePortNames;
    ASSERT_EQ(names.RecordCount(), 3);
    EXPECT_EQ(names.RecNo(), 1);
    const std::pair<int, QString> expected[] = {{0, "Not connected"}, {1, "COM1"}, {3, "COM3"}};
    for (int recNo = 1; recNo <= 3; ++recNo) {
        EXPECT_EQ(names.RecordValue(recNo, 0).toInt(), expected[recNo - 1].first);
        EXPECT_EQ(names.RecordValue(recNo, 1).toString(), expected[recNo - 1].second);
    }
}

TEST_F(TwoPorts, PortsAboveThirtyTwoAreNeverListed) {
    PtyPair high(TestHome(), "pty33", "peer33");
    // COM33 exists and is linked, yet only COM1 and COM3 are listed, so ports above 32 are not
    // looked for.
    LinkPort(33, high.LinkA());
    EXPECT_EQ(SerialPortListText(PortsInUse::Include), "COM1,COM3");
}

TEST_F(TwoPorts, ProbingLeavesTheLineSettingsOfThePortAlone) {
    // O_NOCTTY keeps the pty from becoming the controlling terminal, and O_NONBLOCK keeps open
    // from waiting on the line.
    const int fd = ::open(QFile::encodeName(com3_->LinkA()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios settings{};
    ASSERT_EQ(::tcgetattr(fd, &settings), 0);
    cfsetispeed(&settings, B2400);
    cfsetospeed(&settings, B2400);
    // The port is given 2400 baud, 7 data bits and odd parity, so any reset by probing would show
    // up as a changed flag.
    settings.c_cflag = (settings.c_cflag & ~CSIZE) | CS7 | PARENB | PARODD;
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &settings), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(fd, &before), 0);

    Enumerate(PortsInUse::Exclude);
    Enumerate(PortsInUse::Include);

    termios after{};
    ASSERT_EQ(::tcgetattr(fd, &after), 0);
    ::close(fd);
    EXPECT_EQ(cfgetospeed(&after), B2400);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

}  // namespace
}  // namespace kestrelon
