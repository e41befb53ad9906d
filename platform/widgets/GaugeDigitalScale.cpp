// The segment read-out: text laid out in character cells and drawn as 14 or 7 segments, or as a 5x8 or
// 8x14 matrix of dots or squares.
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/widgets/GaugeControl.h"

namespace kestrelon::platform {

namespace {

// One character cell: the character and whether a decimal point follows it.
struct Cell {
    // A default cell is blank; padding cells and cells holding only a point draw with every
    // segment or pixel off.
    QChar ch = ' ';
    bool point = false;
};

// Both '.' and ',' count as decimal points, so either separator lights the point of the cell
// before it.
bool IsPoint(QChar c) {
    return c == '.' || c == ',';
}

// Right-aligned in the digit count; a text longer than the count gets more cells rather than losing digits.
std::vector<Cell> LayoutCells(const QString& text, int digitCount) {
    std::vector<Cell> cells;
    for (QChar c : text) {
        if (IsPoint(c)) {
            // A point with no character before it, or following another point, gets its own blank
            // cell: ".5" gives a blank cell with its point lit and then "5", and "1.." gives "1"
            // with a point, then a blank cell with a point.
            if (cells.empty() || cells.back().point) cells.push_back({});
            cells.back().point = true;
        } else {
            cells.push_back({c, false});
        }
    }
    // Negative counts act as 0. Example: "12.5" with digitCount 6 makes 3 cells ("1", "2" with
    // point, "5"), so 3 blank cells go in front; a text of 9 cells with digitCount 6 gets no
    // padding and keeps all 9.
    const size_t wanted = std::max<size_t>(static_cast<size_t>(std::max(digitCount, 0)), cells.size());
    cells.insert(cells.begin(), wanted - cells.size(), Cell{});
    // Empty text with a count of 0 still yields one blank cell, so Paint never divides by a cell
    // count of zero.
    if (cells.empty()) cells.push_back({});
    return cells;
}

// --- Segments ---

// Bits of the 7-segment font: a top, b upper right, c lower right, d bottom, e lower left, f upper left, g middle.
quint16 SevenSegmentBits(QChar c) {
    static const QHash<QChar, quint16> font{
        {'0', 0x3F}, {'1', 0x06}, {'2', 0x5B}, {'3', 0x4F}, {'4', 0x66}, {'5', 0x6D}, {'6', 0x7D}, {'7', 0x07},
        {'8', 0x7F}, {'9', 0x6F}, {'-', 0x40}, {'_', 0x08}, {'=', 0x48}, {'A', 0x77}, {'B', 0x7C}, {'C', 0x39},
        {'D', 0x5E}, {'E', 0x79}, {'F', 0x71}, {'G', 0x3D}, {'H', 0x76}, {'I', 0x06}, {'J', 0x1E}, {'L', 0x38},
        {'N', 0x54}, {'O', 0x3F}, {'P', 0x73}, {'R', 0x50}, {'S', 0x6D}, {'T', 0x78}, {'U', 0x3E}, {'Y', 0x6E},
    };
    // Upper-casing lets lower-case letters share the capital's pattern; characters absent from the
    // table get 0 and show with all segments off.
    return font.value(c.toUpper(), 0);
}

// Bits of the 14-segment font: the seven above with the middle split (6 left, 7 right), then 8 upper-left
// diagonal, 9 upper vertical, 10 upper-right diagonal, 11 lower-left diagonal, 12 lower vertical,
// 13 lower-right diagonal.
quint16 FourteenSegmentBits(QChar c) {
    // Bit positions must match the order in which PaintSegmentCell pushes its polygons, because
    // bit s lights segments[s].
    constexpr quint16 a = 1 << 0, b = 1 << 1, cc = 1 << 2, d = 1 << 3, e = 1 << 4, f = 1 << 5, g1 = 1 << 6, g2 = 1 << 7,
                      h = 1 << 8, i = 1 << 9, j = 1 << 10, k = 1 << 11, l = 1 << 12, m = 1 << 13;
    static const QHash<QChar, quint16> font{
        {'0', a | b | cc | d | e | f | j | k},
        {'1', b | cc | j},
        {'2', a | b | g1 | g2 | e | d},
        {'3', a | b | cc | d | g2},
        {'4', f | g1 | g2 | b | cc},
        {'5', a | f | g1 | g2 | cc | d},
        {'6', a | f | e | d | cc | g1 | g2},
        {'7', a | b | cc},
        {'8', a | b | cc | d | e | f | g1 | g2},
        {'9', a | b | cc | d | f | g1 | g2},
        {'-', g1 | g2},
        {'+', g1 | g2 | i | l},
        {'/', j | k},
        {'_', d},
        {'=', d | g1 | g2},
        {'*', g1 | g2 | h | i | j | k | l | m},
        {'A', a | b | cc | e | f | g1 | g2},
        {'B', a | b | cc | d | g2 | i | l},
        {'C', a | d | e | f},
        {'D', a | b | cc | d | i | l},
        {'E', a | d | e | f | g1},
        {'F', a | e | f | g1},
        {'G', a | cc | d | e | f | g2},
        {'H', b | cc | e | f | g1 | g2},
        {'I', a | d | i | l},
        {'J', b | cc | d | e},
        {'K', e | f | g1 | j | m},
        {'L', d | e | f},
        {'M', b | cc | e | f | h | j},
        {'N', b | cc | e | f | h | m},
        {'O', a | b | cc | d | e | f},
        {'P', a | b | e | f | g1 | g2},
        {'Q', a | b | cc | d | e | f | m},
        {'R', a | b | e | f | g1 | g2 | m},
        {'S', a | cc | d | f | g1 | g2},
        {'T', a | i | l},
        {'U', b | cc | d | e | f},
        {'V', e | f | k | j},
        {'W', b | cc | e | f | k | m},
        {'X', h | j | k | m},
        {'Y', h | j | l},
        {'Z', a | d | j | k},
    };
    // Lookup works as in SevenSegmentBits: case-folded, and 0 for any character not in the table.
    return font.value(c.toUpper(), 0);
}

// A bar with pointed ends from p0 to p1, as segment displays draw them.
QPolygonF Bar(QPointF p0, QPointF p1, double thickness) {
    const QPointF along = p1 - p0;
    const double length = std::hypot(along.x(), along.y());
    // A zero-length bar returns an empty polygon, which draws nothing.
    if (length <= 0) return {};
    const QPointF u = along / length;
    const QPointF n(-u.y(), u.x());
    const double half = thickness / 2;
    // The hexagon widens from the tip at p0 to full thickness half a thickness along, then narrows
    // to the tip at p1, so bars meeting at a corner touch only at their tips.
    return QPolygonF{p0, p0 + u * half + n * half, p1 - u * half + n * half,
                     p1, p1 - u * half - n * half, p0 + u * half - n * half};
}

// A diagonal: a parallelogram between two corners of a quadrant, kept clear of the bars around it.
QPolygonF Diagonal(QPointF from, QPointF to, double thickness) {
    const QPointF along = to - from;
    const double length = std::hypot(along.x(), along.y());
    const QPointF u = along / length;
    const QPointF n(-u.y(), u.x());
    // Each end is pulled in by 1.1 thicknesses so the diagonal stops short of the bars it points
    // at, and its width of 0.8 thicknesses keeps it thinner than them.
    const QPointF p0 = from + u * thickness * 1.1;
    const QPointF p1 = to - u * thickness * 1.1;
    const double half = thickness * 0.4;
    return QPolygonF{p0 + n * half, p1 + n * half, p1 - n * half, p0 - n * half};
}

void PaintSegmentCell(QPainter& painter, const QRectF& cell, const Cell& glyph, bool fourteen, const QColor& on,
                      const QColor& off) {
    // The glyph spans 74% of the cell width, leaving the right part for the decimal point; bars
    // are 17% of that span thick. Example: a 50-pixel cell gives w 37 and t about 6.3.
    const double w = cell.width() * 0.74;
    const double t = w * 0.17;
    // L, R, T and B are bar centre lines, inset by half a thickness so the outer bar edges span
    // exactly w, with the whole glyph moved 4% of the cell width in from the left.
    const double L = cell.left() + t / 2 + cell.width() * 0.04;
    const double R = L + w - t;
    const double T = cell.top() + t / 2;
    const double B = cell.bottom() - t / 2;
    const double M = (T + B) / 2;
    const double C = (L + R) / 2;
    // gap shortens every bar at both ends so neighbouring bars stay apart at corners.
    const double gap = t * 0.12;
    auto h = [&](double x0, double x1, double y) { return Bar({x0 + gap, y}, {x1 - gap, y}, t); };
    auto v = [&](double x, double y0, double y1) { return Bar({x, y0 + gap}, {x, y1 - gap}, t); };

    // Pushed in bit order a to f; the middle bar or bars and the diagonals follow, so segments[s]
    // always pairs with bit s.
    std::vector<QPolygonF> segments{h(L, R, T), v(R, T, M), v(R, M, B), h(L, R, B), v(L, M, B), v(L, T, M)};
    quint16 bits;
    if (fourteen) {
        segments.push_back(h(L, C, M));
        segments.push_back(h(C, R, M));
        segments.push_back(Diagonal({L, T}, {C, M}, t));
        segments.push_back(v(C, T, M));
        segments.push_back(Diagonal({R, T}, {C, M}, t));
        segments.push_back(Diagonal({L, B}, {C, M}, t));
        segments.push_back(v(C, M, B));
        segments.push_back(Diagonal({R, B}, {C, M}, t));
        bits = FourteenSegmentBits(glyph.ch);
    } else {
        segments.push_back(h(L, R, M));
        bits = SevenSegmentBits(glyph.ch);
    }
    painter.setPen(Qt::NoPen);
    for (size_t s = 0; s < segments.size(); ++s) {
        // Unlit segments are still drawn, in the off colour, so the whole segment pattern stays
        // visible.
        painter.setBrush((bits >> s) & 1 ? on : off);
        painter.drawPolygon(segments[s]);
    }
    const double dot = t * 1.1;
    painter.setBrush(glyph.point ? on : off);
    // The point is centred between the right bar's outer edge and the cell's right side, on the
    // bottom bar's centre line, 1.1 thicknesses across; like a segment it is drawn lit or unlit.
    painter.drawEllipse(QPointF(R + t * 0.5 + (cell.right() - R - t * 0.5) / 2, B), dot / 2, dot / 2);
}

// --- Matrices ---

using Bitmap = std::vector<bool>;  // rows of columns, top row first

// The digits as 5x7 character generators draw them (the eighth row stays clear below the text).
const std::array<std::array<quint8, 7>, 10>& Matrix5x7Digits() {
    // Indexed by digit value; each byte is one row, top first, whose low five bits are the columns
    // with bit 4 leftmost, as MatrixGlyph and Wide8x14Digit read them.
    static const std::array<std::array<quint8, 7>, 10> digits{{
        {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},
        {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
        {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},
        {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
        {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},
        {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
        {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},
        {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
        {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},
        {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    }};
    return digits;
}

// Any other character: its glyph in a bold fixed-pitch font, sampled onto the matrix.
Bitmap SampledGlyph(QChar c, int columns, int rows, int textRows) {
    // Rendering at 12 image pixels per matrix pixel lets each matrix pixel be decided by averaging
    // a 12x12 block.
    constexpr int kScale = 12;
    QImage image(columns * kScale, rows * kScale, QImage::Format_Grayscale8);
    image.fill(0);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setBold(true);
    // The font is 1.3 times the text rows tall: for the 5x8 matrix, 7 * 12 * 13 / 10 = 109 pixels.
    font.setPixelSize(textRows * kScale * 13 / 10);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QFontMetrics metrics(font);
    const QRect glyph = metrics.boundingRect(c);
    // A glyph wider than the matrix is squeezed horizontally to fit; narrower glyphs keep their
    // width and are centred.
    const double sx = glyph.width() > columns * kScale ? double(columns * kScale) / glyph.width() : 1.0;
    painter.translate((columns * kScale - glyph.width() * sx) / 2 - glyph.left() * sx, 0);
    painter.scale(sx, 1.0);
    // The baseline sits at the bottom of the text rows, so rows below textRows receive only
    // descenders.
    painter.drawText(QPointF(0, textRows * kScale - metrics.descent() * 0.1), QString(c));
    painter.end();
    Bitmap bitmap(static_cast<size_t>(columns * rows));
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            int sum = 0;
            for (int y = 0; y < kScale; ++y)
                for (int x = 0; x < kScale; ++x) sum += qGray(image.pixel(col * kScale + x, row * kScale + y));
            // A matrix pixel is lit when its block averages above 40% of white: the sum must
            // exceed 255 * 144 * 2 / 5 = 14688.
            bitmap[static_cast<size_t>(row * columns + col)] = sum > 255 * kScale * kScale * 2 / 5;
        }
    }
    return bitmap;
}

// The 8x14 digits: the 5x7 patterns doubled in height and widened by one column per side where a
// stroke meets the edge, so the digits read the same in both matrix sizes.
Bitmap Wide8x14Digit(int digit) {
    Bitmap bitmap(8 * 14);
    const auto& rowsOf5 = Matrix5x7Digits()[static_cast<size_t>(digit)];
    // Matrix columns 0 and 7 take no source column and stay unlit; source column 2 fills both
    // columns 3 and 4, and the other source columns move right by one or two.
    static constexpr std::array<int, 8> kSourceColumn{-1, 0, 1, 2, 2, 3, 4, -1};
    for (int row = 0; row < 14; ++row) {
        // Each source row fills two consecutive matrix rows, so the 7 source rows cover all 14.
        const quint8 bits = rowsOf5[static_cast<size_t>(std::min(row / 2, 6))];
        for (int col = 0; col < 8; ++col) {
            const int source = kSourceColumn[static_cast<size_t>(col)];
            if (source < 0) continue;
            // Shifting by 4 - source reads bit 4 as the leftmost source column.
            bitmap[static_cast<size_t>(row * 8 + col)] = (bits >> (4 - source)) & 1;
        }
    }
    return bitmap;
}

const Bitmap& MatrixGlyph(QChar c, bool large) {
    // The cache is static, so each character is built or sampled once per matrix size and later
    // paints only look it up.
    static QHash<quint32, Bitmap> cache;
    // The UTF-16 code unit is shifted up to leave the low bit for the size flag, so one character
    // has separate entries for the two matrices.
    const quint32 key = (static_cast<quint32>(c.unicode()) << 1) | (large ? 1 : 0);
    auto found = cache.find(key);
    if (found != cache.end()) return *found;
    const int columns = large ? 8 : 5;
    const int rows = large ? 14 : 8;
    Bitmap bitmap(static_cast<size_t>(columns * rows));
    // Only ASCII digits use the fixed patterns; other Unicode digits are sampled from the font
    // like any other character.
    if (c.isDigit() && c.unicode() < 128) {
        const int digit = c.unicode() - '0';
        if (large) {
            bitmap = Wide8x14Digit(digit);
        } else {
            const auto& pattern = Matrix5x7Digits()[static_cast<size_t>(digit)];
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    bitmap[static_cast<size_t>(row * 5 + col)] = (pattern[row] >> (4 - col)) & 1;
        }
    } else if (c == '-') {
        // The minus is set directly: row 3 across all five columns in the small matrix, rows 6 and
        // 7 across columns 1 to 6 in the large one.
        const int row = large ? 6 : 3;
        for (int col = large ? 1 : 0; col < (large ? 7 : 5); ++col) {
            bitmap[static_cast<size_t>(row * columns + col)] = true;
            if (large) bitmap[static_cast<size_t>((row + 1) * columns + col)] = true;
        }
    } else if (!c.isSpace()) {
        // Spaces keep the all-off bitmap; other glyphs are sampled with their baseline at row 7 of
        // 8 or row 13 of 14.
        bitmap = SampledGlyph(c, columns, rows, large ? 13 : 7);
    }
    return *cache.insert(key, std::move(bitmap));
}

void PaintMatrixCell(QPainter& painter, const QRectF& cell, const Cell& glyph, bool large, bool dots, const QColor& on,
                     const QColor& off) {
    const int columns = large ? 8 : 5;
    const int rows = large ? 14 : 8;
    // Pitch comes from the height alone; the aspects Paint uses (6/8 and 9/14) make the cell
    // exactly one pitch wider than the glyph columns, and that spare column holds the point.
    const double pitch = cell.height() / rows;
    // Each dot or square leaves 12% of the pitch clear on every side so neighbours stay apart.
    const double inset = pitch * 0.12;
    const Bitmap& bitmap = MatrixGlyph(glyph.ch, large);
    painter.setPen(Qt::NoPen);
    auto pixel = [&](double x, double y, bool lit) {
        painter.setBrush(lit ? on : off);
        const QRectF r(x + inset, y + inset, pitch - 2 * inset, pitch - 2 * inset);
        if (dots)
            painter.drawEllipse(r);
        else
            painter.drawRect(r);
    };
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col)
            pixel(cell.left() + col * pitch, cell.top() + row * pitch,
                  bitmap[static_cast<size_t>(row * columns + col)]);
    // The decimal point sits in the gap after the cell, level with the text's last row.
    const int pointRow = large ? 12 : 6;
    pixel(cell.left() + columns * pitch, cell.top() + pointRow * pitch, glyph.point);
    // The large matrix lights two rows for the point, as its digits use two rows per source row.
    if (large) pixel(cell.left() + columns * pitch, cell.top() + (pointRow + 1) * pitch, glyph.point);
}

}  // namespace

void GaugeDigitalScale::SetValue(const QString& text) {
    // An equal value returns early, so setting the same text again asks the control for no paint.
    if (value_ == text) return;
    value_ = text;
    Changed();
}

void GaugeDigitalScale::SetDigitCount(int digits) {
    // Negative counts are stored as 0, the automatic cell count.
    digits = std::max(0, digits);
    if (digitCount_ == digits) return;
    digitCount_ = digits;
    Changed();
}

void GaugeDigitalScale::SetDisplayMode(int mode) {
    // Codes 0 to 5 map onto the enum in order.
    const auto next =
        (mode >= 0 && mode <= 5) ? static_cast<GaugeDigitalDisplayMode>(mode) : GaugeDigitalDisplayMode::Segment7;
    if (displayMode_ == next) return;
    displayMode_ = next;
    Changed();
}

void GaugeDigitalScale::SetSegmentColorOn(WindowsColor colour) {
    if (colorOn_ == colour) return;
    colorOn_ = colour;
    Changed();
}

void GaugeDigitalScale::SetSegmentColorOff(WindowsColor colour) {
    if (colorOff_ == colour) return;
    colorOff_ = colour;
    Changed();
}

void GaugeDigitalScale::Paint(QPainter& painter, const QRectF& box) const {
    const GaugeColorScheme& scheme = Scheme();
    // kGaugeDefaultColor picks the scheme's segment colours through GaugeColor.
    const QColor on = GaugeColor(colorOn_, scheme.SegmentOn);
    const QColor off = GaugeColor(colorOff_, scheme.SegmentOff);
    // Saving and restoring keeps the pen and brush set here from reaching scales painted after
    // this one.
    painter.save();
    if (ShowBackground()) {
        painter.setPen(QPen(scheme.Rim, 2));
        painter.setBrush(scheme.Face);
        const double radius = std::min(box.width(), box.height()) * 0.08;
        // The one-pixel inset keeps the 2-pixel rim pen inside the box; the corner radius is 8% of
        // the smaller side.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    }

    const std::vector<Cell> cells = LayoutCells(value_, digitCount_);
    const auto n = static_cast<double>(cells.size());
    // Width over height of one cell, the gap for the decimal point included.
    double aspect = 0.62;
    // Each matrix aspect counts its glyph columns plus one point column over its rows: 6 of 8, or
    // 9 of 14; the segment modes keep 0.62.
    switch (displayMode_) {
        case GaugeDigitalDisplayMode::Matrix5x8Dots:
        case GaugeDigitalDisplayMode::Matrix5x8Squares:
            aspect = 6.0 / 8.0;
            break;
        case GaugeDigitalDisplayMode::Matrix8x14Dots:
        case GaugeDigitalDisplayMode::Matrix8x14Squares:
            aspect = 9.0 / 14.0;
            break;
        default:
            break;
    }
    const QRectF inner =
        box.adjusted(box.width() * 0.04, box.height() * 0.12, -box.width() * 0.04, -box.height() * 0.12);
    // Cells take the full inner height unless the row would then be too wide. Example: a 240x120
    // box with 6 seven-segment cells has an inner 220.8 x 91.2; 220.8 / (6 * 0.62) is about 59.4,
    // so cells are 59.4 high and 36.8 wide.
    const double cellHeight = std::min(inner.height(), inner.width() / (n * aspect));
    const double cellWidth = cellHeight * aspect;
    // The row of cells is centred both ways in the inner box, so leftover space is split evenly on
    // both sides.
    const double left = inner.center().x() - cellWidth * n / 2;
    const double top = inner.center().y() - cellHeight / 2;
    for (size_t i = 0; i < cells.size(); ++i) {
        const QRectF cell(left + cellWidth * static_cast<double>(i), top, cellWidth, cellHeight);
        switch (displayMode_) {
            case GaugeDigitalDisplayMode::Segment14:
                PaintSegmentCell(painter, cell, cells[i], true, on, off);
                break;
            case GaugeDigitalDisplayMode::Segment7:
                PaintSegmentCell(painter, cell, cells[i], false, on, off);
                break;
            case GaugeDigitalDisplayMode::Matrix5x8Dots:
                PaintMatrixCell(painter, cell, cells[i], false, true, on, off);
                break;
            case GaugeDigitalDisplayMode::Matrix5x8Squares:
                PaintMatrixCell(painter, cell, cells[i], false, false, on, off);
                break;
            case GaugeDigitalDisplayMode::Matrix8x14Dots:
                PaintMatrixCell(painter, cell, cells[i], true, true, on, off);
                break;
            case GaugeDigitalDisplayMode::Matrix8x14Squares:
                PaintMatrixCell(painter, cell, cells[i], true, false, on, off);
                break;
        }
    }
    painter.restore();
}

}  // namespace kestrelon::platform
