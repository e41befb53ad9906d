// PDF files written object by object, so the viewer's tests control every byte: page sizes beyond what a
// PDF writer makes, form fields of each kind, and fields that are broken on purpose.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QSizeF>
#include <QString>
#include <vector>

namespace kestrelon::test {

// Numbered objects and a cross-reference table that points at each.
class PdfObjects {
public:
    int Reserve() {
        objects_.emplace_back();
        return static_cast<int>(objects_.size());
    }
    int Add(const QByteArray& body) {
        objects_.push_back(body);
        return static_cast<int>(objects_.size());
    }
    void Set(int number, const QByteArray& body) { objects_[static_cast<size_t>(number - 1)] = body; }

    static QByteArray Ref(int number) { return QByteArray::number(number) + " 0 R"; }
    static QByteArray Stream(const QByteArray& dictionary, const QByteArray& data) {
        return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
               "\nendstream";
    }

    void Save(const QString& path, int root) const {
        QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::vector<qsizetype> offsets;
        for (size_t i = 0; i < objects_.size(); ++i) {
            offsets.push_back(out.size());
            out += QByteArray::number(static_cast<int>(i + 1)) + " 0 obj\n" + objects_[i] + "\nendobj\n";
        }
        const qsizetype xref = out.size();
        out += "xref\n0 " + QByteArray::number(static_cast<int>(objects_.size() + 1)) + "\n0000000000 65535 f \n";
        for (qsizetype offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(static_cast<int>(objects_.size() + 1)) + " /Root " +
               Ref(root) + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(out);
    }

private:
    std::vector<QByteArray> objects_;
};

inline QByteArray Num(double value) {
    return QByteArray::number(value, 'f', 2);
}

// A document of pages of the given sizes in points; each page carries "Page n" and a frame of rules, so a
// rendering has text and lines anywhere on the page.
inline void WriteSizedPagesPdf(const QString& path, const std::vector<QSizeF>& sizes) {
    PdfObjects pdf;
    const int catalog = pdf.Reserve();
    const int pages = pdf.Reserve();
    const int font = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    QByteArray kids;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const double w = sizes[i].width();
        const double h = sizes[i].height();
        const QByteArray content = "0.2 0.3 0.8 RG 4 w 10 10 " + Num(w - 20) + " " + Num(h - 20) + " re S " + "0 0 m " +
                                   Num(w) + " " + Num(h) + " l S " + "BT /F1 40 Tf 150 " + Num(h - 300) + " Td (Page " +
                                   QByteArray::number(static_cast<int>(i + 1)) + ") Tj ET";
        const int stream = pdf.Add(PdfObjects::Stream({}, content));
        const int page = pdf.Add("<< /Type /Page /Parent " + PdfObjects::Ref(pages) + " /MediaBox [0 0 " + Num(w) +
                                 " " + Num(h) + "] /Resources << /Font << /F1 " + PdfObjects::Ref(font) +
                                 " >> >> /Contents " + PdfObjects::Ref(stream) + " >>");
        kids += PdfObjects::Ref(page) + " ";
    }
    pdf.Set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(static_cast<int>(sizes.size())) +
                       " >>");
    pdf.Set(catalog, "<< /Type /Catalog /Pages " + PdfObjects::Ref(pages) + " >>");
    pdf.Save(path, catalog);
}

// A one-page form (US Letter): text "Name" ("Old name"), read-only text "Reference" ("R-17"), check box
// "Agree" (off), radio group "Axle" ("Single", "Tandem", none chosen), combo box "Vehicle" (Truck, Bus, Van;
// "Truck"). The page lists them in that order, which is the form's tab order.
inline void WriteFormPdf(const QString& path) {
    PdfObjects pdf;
    const int catalog = pdf.Reserve();
    const int pages = pdf.Reserve();
    const int page = pdf.Reserve();
    const int form = pdf.Reserve();
    const int font = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const QByteArray box = "/Type /XObject /Subtype /Form /BBox [0 0 18 18]";
    const int off = pdf.Add(PdfObjects::Stream(box, "0 G 1 w 0.5 0.5 17 17 re S"));
    const int on = pdf.Add(PdfObjects::Stream(box, "0 G 1 w 0.5 0.5 17 17 re S 0 g 4 4 10 10 re f"));
    const QByteArray widget = "/Type /Annot /Subtype /Widget /F 4 /P " + PdfObjects::Ref(page) + " ";
    const QByteArray da = "/DA (/Helv 12 Tf 0 g) ";
    const int name = pdf.Add("<< " + widget + "/FT /Tx /T (Name) /TU (Driver name) " + da +
                             "/Rect [150 700 450 722] /V (Old name) >>");
    const int reference =
        pdf.Add("<< " + widget + "/FT /Tx /T (Reference) /Ff 1 " + da + "/Rect [150 660 450 682] /V (R-17) >>");
    const int agree =
        pdf.Add("<< " + widget + "/FT /Btn /T (Agree) /V /Off /AS /Off /Rect [150 620 168 638] " +
                "/AP << /N << /Yes " + PdfObjects::Ref(on) + " /Off " + PdfObjects::Ref(off) + " >> >> >>");
    const int axle = pdf.Reserve();
    const auto radio = [&](const QByteArray& state, int x) {
        return pdf.Add("<< " + widget + "/Parent " + PdfObjects::Ref(axle) + " /AS /Off /Rect [" + Num(x) + " 580 " +
                       Num(x + 18) + " 598] /AP << /N << /" + state + " " + PdfObjects::Ref(on) + " /Off " +
                       PdfObjects::Ref(off) + " >> >> >>");
    };
    const int single = radio("Single", 150);
    const int tandem = radio("Tandem", 250);
    pdf.Set(axle, "<< /FT /Btn /Ff 49152 /T (Axle) /V /Off /Kids [" + PdfObjects::Ref(single) + " " +
                      PdfObjects::Ref(tandem) + "] >>");
    const int vehicle = pdf.Add("<< " + widget + "/FT /Ch /Ff 131072 /T (Vehicle) " + da +
                                "/Rect [150 540 330 562] /Opt [(Truck) (Bus) (Van)] /V (Truck) >>");
    const QByteArray labels =
        "BT /F1 14 Tf 40 705 Td (Name:) Tj 0 -40 Td (Reference:) Tj 0 -40 Td (Agree:) Tj "
        "0 -40 Td (Axle:) Tj 130 0 Td (Single) Tj 100 0 Td (Tandem) Tj -230 -40 Td (Vehicle:) "
        "Tj ET BT /F1 24 Tf 40 750 Td (Weighing order) Tj ET";
    const int contents = pdf.Add(PdfObjects::Stream({}, labels));
    const QByteArray annots = PdfObjects::Ref(name) + " " + PdfObjects::Ref(reference) + " " + PdfObjects::Ref(agree) +
                              " " + PdfObjects::Ref(single) + " " + PdfObjects::Ref(tandem) + " " +
                              PdfObjects::Ref(vehicle);
    pdf.Set(page, "<< /Type /Page /Parent " + PdfObjects::Ref(pages) +
                      " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + PdfObjects::Ref(font) +
                      " >> >> /Contents " + PdfObjects::Ref(contents) + " /Annots [" + annots + "] >>");
    pdf.Set(form, "<< /Fields [" + PdfObjects::Ref(name) + " " + PdfObjects::Ref(reference) + " " +
                      PdfObjects::Ref(agree) + " " + PdfObjects::Ref(axle) + " " + PdfObjects::Ref(vehicle) +
                      "] /DR << /Font << /Helv " + PdfObjects::Ref(font) + " >> >> /DA (/Helv 12 Tf 0 g) >>");
    pdf.Set(pages, "<< /Type /Pages /Kids [" + PdfObjects::Ref(page) + "] /Count 1 >>");
    pdf.Set(catalog,
            "<< /Type /Catalog /Pages " + PdfObjects::Ref(pages) + " /AcroForm " + PdfObjects::Ref(form) + " >>");
    pdf.Save(path, catalog);
}

// A form whose fields are broken in the ways a careless writer breaks them: a rectangle that is no array, a
// value that is a number, choices that are no array, a check box without appearances, a widget whose parent
// does not exist. The good field "Kept" ("stays") sits beside them.
inline void WriteMalformedFormPdf(const QString& path) {
    PdfObjects pdf;
    const int catalog = pdf.Reserve();
    const int pages = pdf.Reserve();
    const int page = pdf.Reserve();
    const QByteArray widget = "/Type /Annot /Subtype /Widget /F 4 /P " + PdfObjects::Ref(page) + " ";
    const std::vector<int> fields{
        pdf.Add("<< " + widget + "/FT /Tx /T (Kept) /Rect [100 700 300 720] /V (stays) >>"),
        pdf.Add("<< " + widget + "/FT /Tx /T (BadRect) /Rect (oops) /V (hidden) >>"),
        pdf.Add("<< " + widget + "/FT /Tx /T (Count) /Rect [100 660 300 680] /V 42 >>"),
        pdf.Add("<< " + widget + "/FT /Ch /Ff 131072 /T (Kind) /Rect [100 620 300 640] /Opt 7 /V (Van) >>"),
        pdf.Add("<< " + widget + "/FT /Btn /T (Bare) /V /Yes /Rect [100 580 118 598] >>"),
        pdf.Add("<< " + widget + "/Parent 99 0 R /AS /Off /Rect [100 540 118 558] >>"),
    };
    QByteArray refs;
    for (int field : fields) refs += PdfObjects::Ref(field) + " ";
    const int contents = pdf.Add(PdfObjects::Stream({}, "0 g 50 50 100 100 re f"));
    pdf.Set(page, "<< /Type /Page /Parent " + PdfObjects::Ref(pages) + " /MediaBox [0 0 612 792] /Contents " +
                      PdfObjects::Ref(contents) + " /Annots [" + refs + "] >>");
    const int form = pdf.Add("<< /Fields [" + refs + "] >>");
    pdf.Set(pages, "<< /Type /Pages /Kids [" + PdfObjects::Ref(page) + "] /Count 1 >>");
    pdf.Set(catalog,
            "<< /Type /Catalog /Pages " + PdfObjects::Ref(pages) + " /AcroForm " + PdfObjects::Ref(form) + " >>");
    pdf.Save(path, catalog);
}

// A one-page document (US Letter) whose page draws an image declared 100000 x 100000 pixels that holds 10
// bytes, under the line "Weighing ticket": a file of a few hundred bytes that takes a renderer minutes, as it
// scales every pixel the image declares. With plainPage, a second page with only that line follows.
inline void WriteHugeImagePdf(const QString& path, bool plainPage) {
    PdfObjects pdf;
    const int catalog = pdf.Reserve();
    const int pages = pdf.Reserve();
    const int font = pdf.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const int image = pdf.Add(PdfObjects::Stream(
        "/Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceGray /BitsPerComponent 8",
        "0123456789"));
    const int contents = pdf.Add(
        PdfObjects::Stream({}, "q 612 0 0 600 0 0 cm /Im1 Do Q BT /F1 24 Tf 72 700 Td (Weighing ticket) Tj ET"));
    const int page = pdf.Add("<< /Type /Page /Parent " + PdfObjects::Ref(pages) +
                             " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + PdfObjects::Ref(font) +
                             " >> /XObject << /Im1 " + PdfObjects::Ref(image) + " >> >> /Contents " +
                             PdfObjects::Ref(contents) + " >>");
    QByteArray kids = PdfObjects::Ref(page);
    if (plainPage) {
        const int text = pdf.Add(PdfObjects::Stream({}, "BT /F1 24 Tf 72 700 Td (Weighing ticket) Tj ET"));
        kids +=
            " " + PdfObjects::Ref(pdf.Add("<< /Type /Page /Parent " + PdfObjects::Ref(pages) +
                                          " /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                                          PdfObjects::Ref(font) + " >> >> /Contents " + PdfObjects::Ref(text) + " >>"));
    }
    pdf.Set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray(plainPage ? "2" : "1") + " >>");
    pdf.Set(catalog, "<< /Type /Catalog /Pages " + PdfObjects::Ref(pages) + " >>");
    pdf.Save(path, catalog);
}

inline void WriteHugeImagePdf(const QString& path) {
    WriteHugeImagePdf(path, false);
}

// A one-page document (US Letter) of one filled path of 200,000 segments, each from the page's foot to its
// head: a file of 1.9 MB whose drawing takes a renderer a minute and gigabytes, all inside one operator.
inline void WriteManySegmentsPdf(const QString& path) {
    constexpr int kSegments = 200000;
    QByteArray content = "0.2 0.3 0.8 rg 10 10 m";
    content.reserve(kSegments * 10);
    for (int i = 0; i < kSegments; ++i) {
        content += " " + QByteArray::number(i * 7919 % 590 + 11) + (i % 2 == 0 ? " 12 l" : " 780 l");
    }
    content += " f";
    PdfObjects pdf;
    const int catalog = pdf.Reserve();
    const int pages = pdf.Reserve();
    const int contents = pdf.Add(PdfObjects::Stream({}, content));
    const int page = pdf.Add("<< /Type /Page /Parent " + PdfObjects::Ref(pages) +
                             " /MediaBox [0 0 612 792] /Contents " + PdfObjects::Ref(contents) + " >>");
    pdf.Set(pages, "<< /Type /Pages /Kids [" + PdfObjects::Ref(page) + "] /Count 1 >>");
    pdf.Set(catalog, "<< /Type /Catalog /Pages " + PdfObjects::Ref(pages) + " >>");
    pdf.Save(path, catalog);
}

}  // namespace kestrelon::test
