/*
 * Tests how TDMScaleSettings applies an indicator type's preset port and data-packet values, and
 * how its framing and parity accessors behave. SetUp adds a scale and posts port and packet values
 * unlike any preset. ChooseType moves the type table to an ID. ApplyIndicatorDefaults then asks a
 * Yes/No question through the dialog service, which ScopedDialogAnswerer answers. PortAndPacket
 * renders the affected fields into one string for comparison. The tests check the written values
 * and dataset states, saving with PostPendingChanges, undoing with CancelPendingChanges, and
 * conversion between notation and raw characters.
 */
#include <gtest/gtest.h>

#include "ScaleSettingsTestSupport.h"
#include "platform/core/DialogService.h"
#include "platform/core/Exception.h"
#include "scale/settings/DMScaleSettingsAP.h"
#include "support/TestSupport.h"

namespace kestrelon {
namespace {

using platform::DataSetState;
using platform::DialogButton;
using platform::ScopedDialogAnswerer;

// A stored scale whose port and framing differ from every preset.
class IndicatorPresets : public test::ScaleSettingsTest {
protected:
    // device_layer, ip_address and tcp_port are set here so the YesWrites test can show that
    // presets leave them untouched.
    void SetUp() override {
        test::ScaleSettingsTest::SetUp();
        settings_ = std::make_unique<TDMScaleSettings>();
        settings_->AddScale();
        platform::Query& port = settings_->QueryScalePort;
        port.Edit();
        port.FieldByName("device_layer").SetAsInteger(1);
        port.FieldByName("ip_address").SetAsString("10.1.2.3");
        port.FieldByName("tcp_port").SetAsString("4001");
        port.FieldByName("baud_rate").SetAsInteger(300);
        port.FieldByName("parity").SetAsInteger(3);
        port.FieldByName("data_bits").SetAsInteger(5);
        port.FieldByName("stop_bits").SetAsInteger(0);
        port.Post();
        platform::Query& packet = settings_->QueryScaleDataPacket;
        packet.Edit();
        packet.FieldByName("length").SetAsInteger(20);
        packet.FieldByName("start_condition").SetAsInteger(3);
        packet.FieldByName("end_condition").SetAsInteger(9);
        packet.FieldByName("start_string").SetAsString("S");
        packet.FieldByName("end_string").SetAsString("E");
        packet.Post();
    }

    // A failing ASSERT in this void helper returns only from the helper. The calling test keeps
    // running with the previous type selected.
    void ChooseType(int id) { ASSERT_TRUE(settings_->FDMemTableScaleType.Locate("ID", id)); }

    // baud, parity, data bits, stop bits | start, end, start position, end position, length
    QString PortAndPacket() const {
        // Framing strings are read as stored, so they come out in notation such as "^B", not as
        // raw characters.
        const platform::Query& port = settings_->QueryScalePort;
        const platform::Query& packet = settings_->QueryScaleDataPacket;
        QStringList values;
        for (const char* column : {"baud_rate", "parity", "data_bits", "stop_bits"})
            values << port.FieldByName(column).AsString();
        QStringList framing;
        for (const char* column : {"start_string", "end_string", "start_condition", "end_condition", "length"})
            framing << packet.FieldByName(column).AsString();
        return values.join(' ') + " | " + framing.join(' ');
    }

    std::unique_ptr<TDMScaleSettings> settings_;
};

TEST_F(IndicatorPresets, YesWritesTheTypesPortAndFramingIntoRowsLeftInEdit) {
    // Each expected string follows PortAndPacket's layout. For type 9, "9600 1 7 1 | ^B ^M 5 10 0"
    // means baud 9600, parity 1, 7 data bits, 1 stop bit, start "^B", end "^M", start condition 5,
    // end condition 10 and length 0. Types 11, 12 and 15 share the same values.
    const std::pair<int, const char*> cases[] = {
        {0, "2400 1 7 1 | ^B ^J 1 1 0"},  {1, "9600 2 7 2 | ^B ^J 1 1 0"},  {3, "1200 4 7 2 | ^M ^C 1 1 0"},
        {5, "2400 0 7 2 | ^B ^J 1 1 0"},  {9, "9600 1 7 1 | ^B ^M 5 10 0"}, {10, "9600 0 8 1 | G ^J 1 1 0"},
        {11, "9600 0 8 1 | ^B ^J 1 1 0"}, {12, "9600 0 8 1 | ^B ^J 1 1 0"}, {15, "9600 0 8 1 | ^B ^J 1 1 0"},
    };
    for (const auto& [id, expected] : cases) {
        // Cancelling first returns both rows to the values stored in SetUp, so each case starts
        // from the same non-preset values.
        settings_->CancelPendingChanges();
        ChooseType(id);
        ScopedDialogAnswerer answerer(DialogButton::Yes);
        settings_->ApplyIndicatorDefaults();
        EXPECT_EQ(PortAndPacket(), expected) << "type " << id;
        EXPECT_EQ(settings_->QueryScalePort.State(), DataSetState::Edit);
        EXPECT_EQ(settings_->QueryScaleDataPacket.State(), DataSetState::Edit);
    }
    // The network fields set in SetUp survive every preset. The type column of the general row
    // holds the last case's ID, 15.
    EXPECT_EQ(settings_->QueryScalePort.FieldByName("device_layer").AsInteger(), 1);
    EXPECT_EQ(settings_->QueryScalePort.FieldByName("ip_address").AsString(), "10.1.2.3");
    EXPECT_EQ(settings_->QueryScalePort.FieldByName("tcp_port").AsString(), "4001");
    EXPECT_EQ(settings_->QueryScaleGeneral.FieldByName("type").AsInteger(), 15);
}

// Answering No leaves every value as it was, and both rows stay in Browse rather than being left
// in Edit.
TEST_F(IndicatorPresets, QuestionNamesTheTypeAndNoChangesNothing) {
    const QString before = PortAndPacket();
    ChooseType(4);
    ScopedDialogAnswerer answerer(DialogButton::No);
    settings_->ApplyIndicatorDefaults();
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    EXPECT_EQ(answerer.Dialogs()[0].Type, platform::DialogType::Confirmation);
    EXPECT_EQ(answerer.Dialogs()[0].Buttons, DialogButton::Yes | DialogButton::No);
    EXPECT_EQ(answerer.Dialogs()[0].Text,
              "Do you want to use the default Port and Data Packet settings for the Condec indicator?");
    EXPECT_EQ(PortAndPacket(), before);
    EXPECT_EQ(settings_->QueryScalePort.State(), DataSetState::Browse);
    EXPECT_EQ(settings_->QueryScaleDataPacket.State(), DataSetState::Browse);
}

TEST_F(IndicatorPresets, SaveStoresThePresetAndUndoBringsBackTheStoredValues) {
    const QString before = PortAndPacket();
    ChooseType(9);
    ScopedDialogAnswerer answerer(DialogButton::Yes);
    settings_->ApplyIndicatorDefaults();
    // Cancelling after applying brings back SetUp's stored values. The answerer still answers Yes,
    // so the second apply writes the preset again before it is posted.
    settings_->CancelPendingChanges();
    EXPECT_EQ(PortAndPacket(), before);

    settings_->ApplyIndicatorDefaults();
    settings_->PostPendingChanges();
    auto db = test::OpenDatabase();
    // A separate connection reads what was saved: type 9's end string "^M", start condition 5 and
    // end condition 10 are concatenated into "^M510".
    EXPECT_EQ(
        db->ExecSQLScalar("SELECT end_string || start_condition || end_condition FROM scale_data_packet").toString(),
        "^M510");
    EXPECT_EQ(db->ExecSQLScalar("SELECT parity FROM scale_port").toInt(), 1);
}

// Setters take raw characters and store notation; getters decode it back. A stored value with an
// unclosed quote makes the getter throw.
TEST_F(IndicatorPresets, FramingAccessorsConvertBetweenNotationAndRawCharacters) {
    platform::Query& packet = settings_->QueryScaleDataPacket;
    packet.Edit();
    settings_->SetStartString(QString(QChar(2)));
    settings_->SetEndString(QString(QChar(13)) + QChar(10));
    settings_->SetPacketLength(12);
    EXPECT_EQ(packet.FieldByName("start_string").AsString(), "^B");
    EXPECT_EQ(packet.FieldByName("end_string").AsString(), "^M^J");
    EXPECT_EQ(settings_->GetStartString(), QString(QChar(2)));
    EXPECT_EQ(settings_->GetPacketLength(), 12);
    packet.FieldByName("end_string").SetAsString("'abc");
    EXPECT_THROW(settings_->GetEndString(), platform::Exception);
}

// The data-packet row is not in Edit here, so SetPacketLength throws. Parity 7 is not in the
// parity list and is rejected. Setting 2 also moves the parity table to its row, whose description
// is "Even".
TEST_F(IndicatorPresets, SettersNeedTheRowInEditAndAParityOfTheList) {
    EXPECT_THROW(settings_->SetPacketLength(3), platform::Exception);
    settings_->QueryScalePort.Edit();
    EXPECT_THROW(settings_->SetPortParity(7), platform::Exception);
    settings_->SetPortParity(2);
    EXPECT_EQ(settings_->QueryScalePort.FieldByName("parity").AsInteger(), 2);
    EXPECT_EQ(settings_->FDMemTablePortParity.FieldByName("Description").AsString(), "Even");
}

}  // namespace
}  // namespace kestrelon
