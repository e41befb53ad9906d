// Every data-aware editor of the scale settings page is bound to the column that the page's tables name for
// it, and to no other: over a database file that holds a distinct value in every column, each editor shows
// its own column's value, and an edit through it changes exactly that column of the file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QTest>
#include <map>
#include <set>
#include <tuple>

#include "platform/widgets/DbCardView.h"
#include "platform/widgets/DbTableGrid.h"
#include "scale/device/GaugeControlHelpers.h"
#include "tests/ui/SettingsScaleTestSupport.h"

namespace kestrelon::test {
namespace {

// An editor of the page: its component name, the caption of its row (a check box's own text), and the table
// and column it edits, written out by hand rather than taken from the page's code.
struct BoundEditor {
    // Looked up with findChild, so it must match the widget's object name exactly.
    const char* objectName;
    // Compared with what CaptionOf finds, so a label's colon is part of it; captions may repeat,
    // as only the editor's own label is compared.
    const char* caption;
    // Table and column, with row 1, form the one cell an edit through this editor may change.
    const char* table;
    const char* column;
};

// The columns a rule of the scale module resets with a device layer: a new layer starts without an address.
const std::set<QString> kResetWithTheDeviceLayer{"port_name", "ip_address", "tcp_port", "mode"};

// Checked both ways against the page: each entry must be found there, and every bound editor of
// the page must appear here. Column names such as pos_factor_x occur in several tables, so the
// table tells those editors apart. The edit pass follows this order, and edits accumulate in the
// file, each one measured against the reading taken just before it.
const BoundEditor kEditors[] = {
    // The scale list
    {"cxGridScalesDBCardView1name", "Name", "scale_general", "name"},
    {"cxGridScalesDBCardView1type", "Type", "scale_general", "type"},
    {"cxGridScalesDBCardView1description", "Description", "scale_general", "description"},
    {"cxGridScalesDBCardView1measurement_system", "Measurement system", "scale_general", "measurement_system"},
    {"cxGridScalesDBCardView1increment_size", "Increment size", "scale_general", "increment_size"},
    {"cxGridScalesDBCardView1certification_date", "Date", "scale_general", "certification_date"},
    {"cxGridScalesDBCardView1certification_id", "Certification ID", "scale_general", "certification_id"},
    {"cxGridScalesDBCardView1certified_by", "Certified by", "scale_general", "certified_by"},
    {"cxGridScalesDBCardView1inspection_date", "Date", "scale_general", "inspection_date"},
    {"cxGridScalesDBCardView1inspection_id", "Inspection ID", "scale_general", "inspection_id"},
    {"cxGridScalesDBCardView1inspected_by", "Inspected by", "scale_general", "inspected_by"},
    // Device
    {"cxDBLookupComboBoxDeviceLayer", "Type:", "scale_port", "device_layer"},
    {"cxDBLookupComboBoxPortName", "Port name:", "scale_port", "port_name"},
    {"cxDBTextEditIPAddress", "IP address:", "scale_port", "ip_address"},
    {"cxDBTextEditTCPPort", "Port number:", "scale_port", "tcp_port"},
    {"cxDBLookupComboBoxBaudRate", "Baud rate:", "scale_port", "baud_rate"},
    {"cxDBLookupComboBoxDataBits", "Data bits:", "scale_port", "data_bits"},
    {"cxDBLookupComboBoxParity", "Parity:", "scale_port", "parity"},
    {"cxDBLookupComboBoxStopBits", "Stop bits:", "scale_port", "stop_bits"},
    {"cxDBSpinEditTimeOut", "Time out (ms):", "scale_port", "time_out"},
    {"cxDBSpinEditDelayAfterPortClose", "Delay after port close (ms):", "scale_port", "delay_after_port_close"},
    // Display
    {"cxDBLookupComboBoxScaleType", "Display type:", "scale_display", "scale_type"},
    {"cxDBLookupComboBoxDisplayMode", "Display mode:", "scale_display", "display_mode"},
    {"cxDBLookupComboBoxRotation", "Rotation:", "scale_display", "rotation_angle"},
    {"cxDBComboBoxStyleName", "Style:", "scale_display", "style_name"},
    {"cxDBCheckBoxBackgroundVisible", "Use Style property", "scale_display", "background_visible"},
    {"cxDBMaskEditCaptionFormat", "Format:", "scale_display", "caption_format"},
    {"cxDBColorEditBackground", "Background:", "scale_display", "background_color"},
    {"cxDBColorEditError", "Error:", "scale_display", "pixel_color_error"},
    {"cxDBColorEditMotion", "Motion:", "scale_display", "pixel_color_motion"},
    {"cxDBColorEditOff", "Off:", "scale_display", "pixel_color_off"},
    {"cxDBColorEditStable", "Stable:", "scale_display", "pixel_color_on"},
    // Display, "Layout"
    {"cxDBLookupComboBoxPositionType", "Position type:", "scale_display_scale_layout", "pos_type"},
    {"cxDBSpinEditLayoutFactorX", "Factor X:", "scale_display_scale_layout", "pos_factor_x"},
    {"cxDBSpinEditLayoutFactorY", "Factor Y:", "scale_display_scale_layout", "pos_factor_y"},
    {"cxDBSpinEditLayoutX", "X:", "scale_display_scale_layout", "pos_x"},
    {"cxDBSpinEditLayoutY", "Y:", "scale_display_scale_layout", "pos_y"},
    // Display, "Caption"
    {"cxDBSpinEditCaptionFactorX", "Factor X:", "scale_display_scale_caption", "pos_factor_x"},
    {"cxDBSpinEditCaptionFactorY", "Factor Y:", "scale_display_scale_caption", "pos_factor_y"},
    {"cxDBColorEditCaptionFont", "Color:", "scale_display_scale_caption", "font_color"},
    {"cxDBFontNameComboBoxCaption", "Font:", "scale_display_scale_caption", "font_name"},
    {"cxDBSpinEditCaptionFontSize", "Size:", "scale_display_scale_caption", "font_size"},
    {"cxDBCheckListCaptionFontStyle", "Style:", "scale_display_scale_caption", "font_style"},
    {"cxDBSpinEditCaptionRotation", "Rotation angle:", "scale_display_scale_caption", "rotation_angle"},
    {"cxDBCheckBoxCaptionVisible", "Visible", "scale_display_scale_caption", "visible"},
    // Display, "Animation"
    {"cxDBLookupComboBoxTransitionEffect", "Effect:", "scale_display_scale_animation", "transition_effect"},
    {"cxDBLookupComboBoxTransitionEffectMode", "Mode:", "scale_display_scale_animation", "transition_effect_mode"},
    {"cxDBSpinEditAnimationInterval", "Interval:", "scale_display_scale_animation", "interval"},
    {"cxDBCheckBoxAnimationEnabled", "Enabled", "scale_display_scale_animation", "enabled"},
    // Data Packet
    {"cxDBComboBoxStartString", "Start:", "scale_data_packet", "start_string"},
    {"cxDBComboBoxEndString", "End:", "scale_data_packet", "end_string"},
    {"cxDBSpinEditPacketLength", "Packet length:", "scale_data_packet", "length"},
    {"cxDBSpinEditStartPosition", "Start position:", "scale_data_packet", "start_condition"},
    {"cxDBSpinEditEndPosition", "End position:", "scale_data_packet", "end_condition"},
    // Server
    {"cxDBTextEditServerPort", "Port:", "scale_server", "port"},
    {"cxDBSpinEditUpdateInterval", "Update interval:", "scale_server", "update_interval"},
    {"cxDBTextEditUDPHost", "Host:", "scale_udp_client", "ip_address"},
    {"cxDBTextEditUDPPort", "Port:", "scale_udp_client", "port"},
    {"cxDBCheckBoxUDPEnabled", "UDP Client enabled", "scale_udp_client", "enabled"},
    // Remote Display
    {"cxDBLookupComboBoxRemoteDeviceLayer", "Device type:", "scale_remote_display_port", "device_layer"},
    {"cxDBLookupComboBoxRemotePortName", "Name:", "scale_remote_display_port", "port_name"},
    {"cxDBTextEditRemoteIPAddress", "IP Address:", "scale_remote_display_port", "ip_address"},
    {"cxDBTextEditRemoteTCPPort", "Port:", "scale_remote_display_port", "tcp_port"},
    {"cxDBLookupComboBoxRemoteBaudRate", "Baud rate:", "scale_remote_display_port", "baud_rate"},
    {"cxDBLookupComboBoxRemoteDataBits", "Data bits:", "scale_remote_display_port", "data_bits"},
    {"cxDBLookupComboBoxRemoteParity", "Parity:", "scale_remote_display_port", "parity"},
    {"cxDBLookupComboBoxRemoteStopBits", "Stop bits:", "scale_remote_display_port", "stop_bits"},
    {"cxDBSpinEditRemoteTimeOut", "Time out:", "scale_remote_display_port", "time_out"},
    {"cxDBSpinEditRemoteDelayAfterPortClose", "Delay after port close:", "scale_remote_display_port",
     "delay_after_port_close"},
    {"cxDBCheckBoxSendRawString", "Send raw scale data", "scale_remote_display_port", "send_raw_string"},
};

// The status conditions grid, its columns in order: caption, column, and the text the stored value shows.
struct GridColumn {
    // Header text of the grid column at this position.
    const char* caption;
    // Database column of scale_condition the grid column edits, used to find its index for an
    // edit.
    const char* column;
    // Display text expected in row 0, or "checked", which makes the test compare the check state
    // instead of the text.
    const char* shows;
};

// A distinct value in every column of every table, as far as each column's choices allow: text where the
// column is text, a different number in each number column of a table, and a 1 in each flag that a check box
// edits and in no other column of its table. The scale's name links the tables and is the same in each.
constexpr char kScale[] = "Scale1";
// Written into the scale's row of each table before the page is built. Values differ within each
// table, so an editor bound to a neighbouring column shows the wrong value. Columns that no editor
// edits, such as height and width, are filled too, so an edit that spills into them shows up as a
// changed cell.
const std::map<QString, std::map<QString, QVariant>> kStored{
    {"scale_general",
     {{"type", 5},
      {"description", "East weighbridge"},
      {"measurement_system", 1},
      {"increment_size", 2.5},
      {"certification_date", "2021-03-04"},
      {"certification_id", "CERT-11"},
      {"certified_by", "Ames"},
      {"inspection_date", "2023-06-07"},
      {"inspection_id", "INSP-22"},
      {"inspected_by", "Byrne"}}},
    // scale_type and style_name are chosen at the start of the test: a style that two gauge types share.
    {"scale_display",
     {{"caption_format", "0000"},
      {"background_color", 0x102030},
      {"pixel_color_on", 0x203040},
      {"pixel_color_off", 0x304050},
      {"pixel_color_error", 0x405060},
      {"pixel_color_motion", 0x506070},
      {"height", 111},
      {"width", 222},
      {"display_mode", 4},
      {"background_visible", 1},
      {"rotation_angle", 3}}},
    {"scale_port",
     {{"device_layer", 1},
      {"port_name", "COM3"},
      {"ip_address", "127.0.0.21"},
      {"tcp_port", "4011"},
      {"mode", 0},
      {"baud_rate", 19200},
      {"parity", 3},
      {"data_bits", 7},
      {"stop_bits", 2},
      {"time_out", 4500},
      {"delay_after_port_close", 150}}},
    {"scale_data_packet",
     {{"start_condition", 12}, {"start_string", "^B"}, {"end_condition", 19}, {"end_string", "^M^J"}, {"length", 33}}},
    {"scale_condition",
     {{"description", "CmdTare"},
      {"msg", "Tare message"},
      {"condition_str", "'T'^M"},
      {"pos", 7},
      {"enabled", 1},
      {"severity", 3}}},
    {"scale_server", {{"port", 8181}, {"update_interval", 3000}}},
    {"scale_udp_client",
     {{"ip_address", "127.0.0.23"}, {"port", 12001}, {"enabled", 1}, {"format", 4}, {"format_string", "fmt"}}},
    {"scale_remote_display_port",
     {{"device_layer", 2},
      {"port_name", "COM4"},
      {"ip_address", "127.0.0.22"},
      {"tcp_port", "4012"},
      {"mode", 0},
      {"baud_rate", 4800},
      {"parity", 4},
      {"data_bits", 6},
      {"stop_bits", 0},
      {"time_out", 3300},
      {"delay_after_port_close", 250},
      {"send_raw_string", 1}}},
    {"scale_display_scale_animation",
     {{"transition_effect", 6}, {"transition_effect_mode", 2}, {"interval", 700}, {"enabled", 1}}},
    {"scale_display_scale_caption",
     {{"pos_factor_x", 0.35},
      {"pos_factor_y", 0.65},
      {"font_color", 0x607080},
      {"font_name", "Caption Face"},
      {"font_size", 17},
      {"font_style", 5},
      {"rotation_angle", 45},
      {"use_own_font", 0},
      {"visible", 1}}},
    {"scale_display_scale_layout",
     {{"pos_factor_x", 0.25},
      {"pos_factor_y", 0.75},
      {"pos_type", 1},
      {"pos_x", 123},
      {"pos_y", 234},
      {"height", 345},
      {"height_factor", 0.45},
      {"stretch", 0},
      {"width", 456},
      {"width_factor", 0.55}}},
};

// Each entry's position is the model column it must sit at: the stored severity 3 shows as
// "Command", the name column shows the scale's name, and Enabled is compared by its check state.
const GridColumn kConditionColumns[] = {
    {"Name", "name", kScale},           {"Description", "description", "CmdTare"},
    {"Message", "msg", "Tare message"}, {"String", "condition_str", "'T'^M"},
    {"Position", "pos", "7"},           {"Enabled", "enabled", "checked"},
    {"Type", "severity", "Command"},
};

// Every cell of every table: table, row number, column.
using Cell = std::tuple<QString, int, QString>;
using Snapshot = std::map<Cell, QString>;

// Opens its own connection for each reading, so it sees what has been written to the file, not
// what the page's data sets hold. Only the tables of kStored are read; rows are numbered from 1 in
// rowid order and every value is turned into text, so two readings compare cell by cell as
// strings.
Snapshot ReadFile() {
    const auto file = OpenDatabase(ScaleDatabasePath());
    Snapshot cells;
    for (const auto& [table, columns] : kStored) {
        platform::Query query(file.get());
        query.SetSQL(QString("SELECT * FROM %1 ORDER BY rowid").arg(table));
        query.Open();
        for (int recNo = 1; recNo <= query.RecordCount(); ++recNo)
            for (int i = 0; i < query.FieldCount(); ++i)
                cells[{table, recNo, query.FieldByIndex(i).FieldName()}] =
                    platform::fieldvalue::ToString(query.RecordValue(recNo, i));
    }
    return cells;
}

// Looks at row 1 only. A column missing from the reading gives a marker text that no editor shows,
// so a mistyped column fails the comparison instead of matching an empty value.
QString StoredText(const Snapshot& file, const QString& table, const QString& column) {
    const auto cell = file.find({table, 1, column});
    return cell == file.end() ? QString("(no such column)") : cell->second;
}

// The cells that differ between two readings of the file.
std::set<Cell> Changed(const Snapshot& before, const Snapshot& after) {
    // A cell counts when its value differs, when only the later reading has it, or when only the
    // earlier one has it, as with a deleted row; for example scale_port.tcp_port going from "4011"
    // to "4022" is one changed cell.
    std::set<Cell> changed;
    for (const auto& [cell, value] : after)
        if (!before.count(cell) || before.at(cell) != value) changed.insert(cell);
    for (const auto& [cell, value] : before)
        if (!after.count(cell)) changed.insert(cell);
    return changed;
}

// Gives table.column pairs joined by commas for failure messages; the row number is left out.
QString Describe(const std::set<Cell>& cells) {
    QStringList names;
    for (const auto& [table, row, column] : cells) names << table + "." + column;
    return names.join(", ");
}

// What an editor shows, written as the column stores it (a lookup: the entry's text).
QString Shown(QWidget* editor) {
    // The first cast that succeeds decides, so the order of these checks matters for any editor
    // class derived from another in the list. Each kind is written as its column stores it: a
    // lookup with no current entry gives its placeholder, a check box "1" or "0", a colour its
    // integer value, a date ISO text or empty when blank, and a check list its bit mask.
    if (auto* lookup = dynamic_cast<platform::DbLookupComboBox*>(editor))
        return lookup->currentIndex() >= 0 ? lookup->currentText() : lookup->placeholderText();
    if (auto* text = dynamic_cast<platform::DbTextEdit*>(editor)) return text->text();
    if (auto* combo = dynamic_cast<platform::DbComboEdit*>(editor)) return combo->currentText();
    if (auto* box = dynamic_cast<platform::DbCheckBox*>(editor)) return box->isChecked() ? "1" : "0";
    if (auto* spin = dynamic_cast<platform::DbSpinEdit*>(editor)) return QString::number(spin->value());
    if (auto* real = dynamic_cast<platform::DbRealSpinEdit*>(editor)) return QString::number(real->value());
    if (auto* colour = dynamic_cast<platform::DbColorEdit*>(editor)) return QString::number(colour->ColorValue());
    if (auto* date = dynamic_cast<platform::DbDateEdit*>(editor))
        return date->IsBlank() ? QString() : date->date().toString(Qt::ISODate);
    if (auto* font = dynamic_cast<platform::DbFontNameComboBox*>(editor)) return font->FontName();
    if (auto* list = dynamic_cast<platform::DbCheckList*>(editor)) return QString::number(list->CheckedMask());
    return "(an editor of no known kind)";
}

// What the editor shows for a stored value.
QString ShownFor(QWidget* editor, const QString& stored) {
    // A lookup's stored value becomes its entry's text; when no entry matches, the stored value is
    // returned, so a mismatch names both sides. A real spin edit's stored text passes through a
    // double, so it is formatted the same way as Shown formats the spin value.
    if (auto* lookup = dynamic_cast<platform::DbLookupComboBox*>(editor)) {
        const QString text = lookup->DisplayText(stored);
        return text.isEmpty() ? stored : text;
    }
    if (dynamic_cast<platform::DbRealSpinEdit*>(editor)) return QString::number(stored.toDouble());
    return stored;
}

// The caption of an editor's row: the label whose buddy the editor (or the row it sits in) is.
QString CaptionOf(QWidget* page, QWidget* editor) {
    // A check box carries its caption in its own text. Otherwise the first label whose buddy is
    // the editor, or else the widget it sits in, gives the caption.
    if (auto* box = qobject_cast<QCheckBox*>(editor)) return box->text();
    for (QWidget* field : {editor, editor->parentWidget()})
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->buddy() == field) return label->text();
    return "(no caption)";
}

// Edits the editor as the user would, to a value of its kind other than the one it shows, and posts the row.
void EditAsTheUserWould(platform::DbDataAware& bound, QWidget* editor) {
    // Picks the first entry that is neither the current one nor "UDP"; if no such entry exists
    // nothing is picked, and the check that the editor's own cell changed then fails.
    if (auto* lookup = dynamic_cast<platform::DbLookupComboBox*>(editor)) {
        for (int i = 0; i < lookup->count(); ++i) {
            // A UDP device layer gets an address of its own besides (an edit of another column).
            if (i != lookup->currentIndex() && lookup->itemText(i) != "UDP") {
                lookup->PickIndex(i);
                break;
            }
        }
    } else if (auto* text = dynamic_cast<platform::DbTextEdit*>(editor)) {
        // The typed value depends on the editor and its field, later rules overriding earlier
        // ones: the shown text plus "x"; a number or empty text plus 11, so "4011" becomes "4022"
        // and empty becomes "11"; "000000" for a mask edit; the integer field's value plus 11;
        // "7.75" for a float field.
        const platform::Field* field = bound.GetField();
        QString typed = text->text() + "x";
        // A number, or nothing, becomes a number: the port editors of text columns take port numbers only.
        bool number = false;
        const qlonglong shown = text->text().toLongLong(&number);
        if (number || text->text().isEmpty()) typed = QString::number(shown + 11);
        if (qobject_cast<platform::DbMaskEdit*>(editor)) typed = "000000";
        if (field && field->DataType() == platform::FieldType::Integer)
            typed = QString::number(field->AsInteger() + 11);
        if (field && field->DataType() == platform::FieldType::Float) typed = "7.75";
        // Focus and select-all make the key clicks replace the whole text, as typing over a
        // selection would.
        text->setFocus();
        text->selectAll();
        QTest::keyClicks(text, typed);
    } else if (auto* combo = dynamic_cast<platform::DbComboEdit*>(editor)) {
        // "^D" replaces the whole text and differs from both stored strings, "^B" and "^M^J".
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), "^D");
    } else if (auto* box = dynamic_cast<platform::DbCheckBox*>(editor)) {
        box->click();
    } else if (auto* spin = dynamic_cast<platform::DbSpinEdit*>(editor)) {
        // Steps up by one unless already at the maximum, then down, so the value changes even at
        // the top of the range.
        spin->setValue(spin->value() < spin->maximum() ? spin->value() + 1 : spin->value() - 1);
    } else if (auto* real = dynamic_cast<platform::DbRealSpinEdit*>(editor)) {
        // Same rule as the whole-number spin edit, by the editor's own step.
        real->setValue(real->value() < real->maximum() ? real->value() + real->singleStep()
                                                       : real->value() - real->singleStep());
    } else if (auto* colour = dynamic_cast<platform::DbColorEdit*>(editor)) {
        // Flipping the lowest bit of each byte always changes the colour: 0x102030 becomes
        // 0x112131.
        colour->PickColor(colour->ColorValue() ^ 0x010101);
    } else if (auto* date = dynamic_cast<platform::DbDateEdit*>(editor)) {
        // The next day, so 2021-03-04 becomes 2021-03-05.
        date->setDate(date->date().addDays(1));
    } else if (auto* font = dynamic_cast<platform::DbFontNameComboBox*>(editor)) {
        font->PickFontName("Another Face");
    } else if (auto* list = dynamic_cast<platform::DbCheckList*>(editor)) {
        // The page gives the list no items; these stand for the four font styles.
        list->SetItems({"Bold", "Italic", "Underline", "Strike out"});
        // Toggles bit value 2, item 1: the stored style 5, binary 101, has it clear, so it is
        // checked and the mask becomes 7.
        list->SetItemChecked(1, (list->CheckedMask() & 2) == 0);
    }
    // PostEditValue moves the editor's value into its field; Post is called only if the data set
    // is still in Edit state, so an editor whose change already left that state is not posted
    // again.
    bound.PostEditValue();
    platform::DataSet* dataSet = bound.GetDataSource()->GetDataSet();
    if (dataSet->State() == platform::DataSetState::Edit) dataSet->Post();
    // The indicator preset question comes after the type has changed.
    QCoreApplication::processEvents();
}

// ChooseSharedStyle must run before MakePageOverDistinctValues, which writes the chosen display
// type and style into scale_display.
class BoundEditors : public SettingsScaleTest {
protected:
    // A page over a file that holds kStored, with a display type and style that another type shares.
    TFrameSettingsScale& MakePageOverDistinctValues() {
        // The first page only sets up the scale's rows; it is reset together with weighing before
        // the file is rewritten, and the MakePage at the end builds the page that reads the new
        // values.
        MakePage();
        page.reset();
        weighing.reset();
        const auto file = OpenDatabase(ScaleDatabasePath());
        for (const auto& [table, columns] : kStored) {
            QStringList assignments;
            // Each column is bound to a parameter of its own name, and the row is chosen by the
            // scale's name, which kStored leaves unchanged.
            platform::SqlParams params{{"scale", QString(kScale)}};
            for (const auto& [column, value] : columns) {
                assignments << QString("%1 = :%1").arg(column);
                params.push_back({column, value});
            }
            if (table == "scale_display") {
                assignments << "scale_type = :scale_type"
                            << "style_name = :style_name";
                params.push_back({"scale_type", displayType});
                params.push_back({"style_name", sharedStyle});
            }
            file->ExecSQL(QString("UPDATE %1 SET %2 WHERE name = :scale").arg(table, assignments.join(", ")), params);
        }
        return MakePage();
    }

    // Two gauge types of the display-type list and a style both offer, so that a change of the one to the
    // other keeps the style.
    void ChooseSharedStyle() {
        // Tries type pairs 0 to 7 in order and keeps the first style both offer that is not the
        // first type's first style. The break leaves only the style loop; the outer loops stop
        // through their sharedStyle.isEmpty() conditions.
        for (int first = 0; first <= 7 && sharedStyle.isEmpty(); ++first) {
            for (int second = first + 1; second <= 7 && sharedStyle.isEmpty(); ++second) {
                QStringList a, b;
                GetGaugeStyleNames(static_cast<quint8>(first), a);
                GetGaugeStyleNames(static_cast<quint8>(second), b);
                for (const QString& style : a)
                    if (b.contains(style) && style != a.front()) {
                        sharedStyle = style;
                        displayType = first;
                        otherType = second;
                        break;
                    }
            }
        }
        // Without a shared style the scale_type edit could not keep the stored style, so the test
        // stops here.
        ASSERT_FALSE(sharedStyle.isEmpty());
    }

    // Style stored in scale_display, offered by both chosen types.
    QString sharedStyle;
    // Type stored in scale_display before the page is built.
    int displayType = 0;
    // Type the scale_type edit switches to, which also offers sharedStyle.
    int otherType = 0;
};

TEST_F(BoundEditors, EachEditorOfTheSettingsPageShowsItsOwnColumnAndAnEditChangesExactlyThatColumnOfTheFile) {
    ChooseSharedStyle();
    TFrameSettingsScale& f = MakePageOverDistinctValues();
    // Answers No to every dialog asked while it lives, such as a question that follows a type
    // change.
    const platform::ScopedDialogAnswerer answers(platform::DialogButton::No);
    // The page must be showing the scale whose rows kStored filled, or every comparison would read
    // another row.
    ASSERT_EQ(Settings().GetScaleName(), kScale);

    // Every bound editor of the page is one of the table's, and each of the table's is on the page.
    std::set<QString> listed;
    for (const BoundEditor& e : kEditors) listed.insert(e.objectName);
    // Only widgets bound to both a data source and a field count as editors; unbound ones may be
    // missing from kEditors.
    for (QWidget* widget : f.findChildren<QWidget*>()) {
        auto* bound = dynamic_cast<platform::DbDataAware*>(widget);
        if (bound && bound->GetDataSource() && !bound->DataField().isEmpty()) {
            EXPECT_TRUE(listed.count(widget->objectName())) << widget->objectName().toStdString() << " is not listed";
        }
    }

    // First pass, before any edit: each editor's caption and shown value are compared with the
    // file as written.
    const Snapshot stored = ReadFile();
    for (const BoundEditor& e : kEditors) {
        SCOPED_TRACE(std::string(e.objectName) + " (" + e.table + "." + e.column + ")");
        auto* editor = f.findChild<QWidget*>(e.objectName);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(CaptionOf(&f, editor), e.caption);
        EXPECT_EQ(Shown(editor), ShownFor(editor, StoredText(stored, e.table, e.column)));
    }

    // Second pass: one edit per editor, each compared with a fresh reading of the file, so earlier
    // edits count as part of the starting state.
    for (const BoundEditor& e : kEditors) {
        SCOPED_TRACE(std::string(e.objectName) + " (" + e.table + "." + e.column + ")");
        auto* editor = f.findChild<QWidget*>(e.objectName);
        ASSERT_NE(editor, nullptr);
        auto& bound = dynamic_cast<platform::DbDataAware&>(*editor);
        const Snapshot before = ReadFile();
        if (QString(e.column) == "scale_type")
            // To a type that offers the style too: another would take its own first style.
            Pick(f.cxDBLookupComboBoxScaleType, f.cxDBLookupComboBoxScaleType->DisplayText(otherType));
        else
            EditAsTheUserWould(bound, editor);
        const Snapshot after = ReadFile();
        const std::set<Cell> changed = Changed(before, after);
        // The name editor must leave the file unchanged.
        if (QString(e.column) == "name") {
            // Read only.
            EXPECT_TRUE(changed.empty()) << Describe(changed).toStdString();
            continue;
        }
        // The editor's own cell must change. Any other changed cell is allowed only for a
        // device_layer edit, and only in the reset columns of the same table: a
        // scale_port.device_layer edit may change scale_port.port_name, but never
        // scale_remote_display_port.port_name.
        const Cell own{e.table, 1, e.column};
        EXPECT_TRUE(changed.count(own)) << "changed: " << Describe(changed).toStdString();
        for (const Cell& cell : changed) {
            const bool alsoReset = QString(e.column) == "device_layer" && std::get<0>(cell) == e.table &&
                                   kResetWithTheDeviceLayer.count(std::get<2>(cell));
            EXPECT_TRUE(cell == own || alsoReset) << "changed: " << Describe(changed).toStdString();
        }
        // After the edit the editor must show the value now stored, so it reads back from the same
        // column it wrote.
        EXPECT_EQ(Shown(editor), ShownFor(editor, StoredText(after, e.table, e.column)));
    }
}

TEST_F(BoundEditors, EachConditionsGridColumnShowsItsOwnColumnAndAnEditChangesExactlyThatColumnOfTheFile) {
    ChooseSharedStyle();
    TFrameSettingsScale& f = MakePageOverDistinctValues();
    // The grid shows one row, the scale's condition, with exactly as many columns as
    // kConditionColumns lists.
    platform::DbTableModel& model = *f.cxGridStatusConditions->Model();
    ASSERT_EQ(model.rowCount(), 1);
    ASSERT_EQ(model.columnCount(), static_cast<int>(std::size(kConditionColumns)));
    for (int i = 0; i < model.columnCount(); ++i) {
        const GridColumn& c = kConditionColumns[i];
        SCOPED_TRACE(c.column);
        EXPECT_EQ(model.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), c.caption);
        const QModelIndex cell = model.index(0, i);
        if (QString(c.shows) == "checked") {
            EXPECT_EQ(cell.data(Qt::CheckStateRole).toInt(), Qt::Checked);
        } else {
            EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), c.shows);
        }
    }

    // The columns the user edits: a new value of each, and the role it is given in.
    const struct {
        // Database column to edit.
        const char* column;
        // New value, different from the one kStored wrote.
        QVariant value;
        // Model role the value is set in: the enabled flag goes in as a check state.
        int role;
    } edits[] = {
        {"description", "CmdZero", Qt::EditRole},
        {"msg", "Zero message", Qt::EditRole},
        {"condition_str", "'Z'^M", Qt::EditRole},
        {"enabled", Qt::Unchecked, Qt::CheckStateRole},
        {"severity", 2, Qt::EditRole},
    };
    // Posting this data set after each setData writes the row, so the following reading sees it.
    platform::DataSet& conditions = Settings().QueryScaleCondition;
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.column);
        // The model column is the index of the entry naming the database column; -1 means the
        // column is missing from kConditionColumns.
        int column = -1;
        for (int i = 0; i < static_cast<int>(std::size(kConditionColumns)); ++i)
            if (QString(kConditionColumns[i].column) == edit.column) column = i;
        ASSERT_GE(column, 0);
        const Snapshot before = ReadFile();
        ASSERT_TRUE(model.setData(model.index(0, column), edit.value, edit.role));
        conditions.Post();
        const std::set<Cell> changed = Changed(before, ReadFile());
        // Exactly one cell may change: the condition's own column in row 1.
        EXPECT_EQ(changed, (std::set<Cell>{{"scale_condition", 1, edit.column}})) << Describe(changed).toStdString();
    }
    const Snapshot before = ReadFile();
    // Column 0, the name, refuses the edit, and the file stays as it was.
    EXPECT_FALSE(model.setData(model.index(0, 0), "Another scale", Qt::EditRole)) << "the name is read only";
    EXPECT_TRUE(Changed(before, ReadFile()).empty());
}

// A value of the field's type that differs from the stored one.
QVariant OtherValue(const platform::Field& field) {
    // Integers and flags alternate between 1 and 0, floats between 0.25 and 0.5, texts between
    // "Round trip" and "Round trip 2"; date fields always get the same day.
    switch (field.DataType()) {
        case platform::FieldType::Integer:
        case platform::FieldType::Boolean:
            return field.AsInteger() == 1 ? 0 : 1;
        case platform::FieldType::Float:
            return field.AsFloat() == 0.25 ? 0.5 : 0.25;
        case platform::FieldType::Date:
        case platform::FieldType::DateTime:
            return QDate(2024, 5, 6);
        default:
            return field.AsString() == "Round trip" ? QString("Round trip 2") : QString("Round trip");
    }
}

// For each bound editor, the named field must exist and its data set must be one of the settings
// tables; a new value is posted through the data set, read back from the file through a separate
// connection, and compared with what the editor now reports.
TEST_F(SettingsScaleTest, EveryBoundEditorOfTheSettingsPageNamesAnExistingColumnAndRoundTripsAValue) {
    TFrameSettingsScale& page = MakePage();
    TDMScaleSettings& settings = Settings();
    // Keyed by the data set's address, so an editor bound to any other data set fails the lookup.
    const std::map<const platform::DataSet*, const char*> tables{
        {&settings.QueryScaleGeneral, schema::scale_general::Table},
        {&settings.QueryScaleDisplay, schema::scale_display::Table},
        {&settings.QueryScalePort, schema::scale_port::Table},
        {&settings.QueryScaleDataPacket, schema::scale_data_packet::Table},
        {&settings.QueryScaleServer, schema::scale_server::Table},
        {&settings.QueryScaleUDPClient, schema::scale_udp_client::Table},
        {&settings.QueryScaleRemoteDisplayPort, schema::scale_remote_display_port::Table},
        {&settings.QueryScaleDisplayAnimation, schema::scale_display_scale_animation::Table},
        {&settings.QueryScaleDisplayCaption, schema::scale_display_scale_caption::Table},
        {&settings.QueryScaleDisplayLayout, schema::scale_display_scale_layout::Table},
    };
    const std::unique_ptr<platform::Connection> file = OpenDatabase(ScaleDatabasePath());
    int checked = 0;
    for (QWidget* widget : page.findChildren<QWidget*>()) {
        auto* editor = dynamic_cast<platform::DbDataAware*>(widget);
        if (!editor || !editor->GetDataSource() || editor->DataField().isEmpty()) continue;
        const std::string name = widget->objectName().toStdString() + " (" + editor->DataField().toStdString() + ")";
        platform::Field* field = editor->GetField();
        ASSERT_NE(field, nullptr) << name << " names a column its data set does not have";
        platform::DataSet& dataSet = *editor->GetDataSource()->GetDataSet();
        const auto table = tables.find(&dataSet);
        ASSERT_NE(table, tables.end()) << name << " is bound to a data set of no settings table";

        const QVariant value = OtherValue(*field);
        dataSet.Edit();
        field->SetValue(value);
        dataSet.Post();
        // The row is found by the scale name of the data set's current row, the one just posted.
        const QString scale = dataSet.FieldByName("name").AsString();
        const QString sql = QString("SELECT %1 FROM %2 WHERE name = :name").arg(editor->DataField(), table->second);
        const auto rows = Rows(*file, sql, {{"name", scale}});
        ASSERT_FALSE(rows.empty()) << name;
        // Both sides are converted to the field's type before comparing, so a stored text "1" and
        // an integer 1 compare equal.
        const auto typed = [&](const QVariant& v) { return platform::fieldvalue::ConvertTo(field->DataType(), v); };
        EXPECT_EQ(typed(rows.front().front()), typed(value)) << name;
        EXPECT_EQ(typed(editor->FieldValue()), typed(value)) << name;
        ++checked;
    }
    // Fails if the page has no bound editor at all, so the loop cannot pass by checking nothing.
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace kestrelon::test
